/*
 * Keeps the handed-over block without copying it and frees it on destruction.
 */
#include "tessel/core/ZResource.h"

#include <cstdlib>
#include <cstring>

namespace orvel
{

ZResource::ZResource(ZString name, const char* type, void* data, unsigned long size)
    : mName(name), mData(data), mSize(size)
{
    // The last byte stays zero from the member's initialiser, so a cut type is still terminated.
    if (type)
        std::strncpy(mType, type, sizeof mType - 1);
}

ZResource::ZResource(long id, const char*, void* data, unsigned long size) : mID(id), mData(data), mSize(size)
{
}

ZResource::~ZResource()
{
    std::free(mData);
}

} // namespace orvel
