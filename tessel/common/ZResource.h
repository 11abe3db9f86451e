#pragma once
// A block of bytes read from a resource, with its name or identifier; it owns the data (from
// malloc) and frees it.

#include "tessel/common/ZString.h"

namespace orvel
{

class ZResource
{
public:
    // Keeps the name, a copy of the type (at most 255 characters), the data and its size.
    ZResource(ZString name, const char* type, void* data, unsigned long size);
    // Keeps the identifier, the data and its size; the type is not kept.
    ZResource(long id, const char* type, void* data, unsigned long size);
    ~ZResource();
    ZResource(const ZResource&) = delete;
    ZResource& operator=(const ZResource&) = delete;

    void* GetData() const { return mData; }
    unsigned long GetSize() const { return mSize; }
    const ZString& Name() const { return mName; }
    const char* Type() const { return mType; }
    long ID() const { return mID; }

private:
    ZString mName;
    char mType[256] = {};
    long mID = 0;
    void* mData;
    unsigned long mSize;
};

} // namespace orvel
