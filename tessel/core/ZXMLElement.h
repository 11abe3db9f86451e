#pragma once
// One XML element: its tag (name and attributes) and its content, which is the text of the document it
// derives from. Objects read their settings with the typed getters (each has a fixed answer for an
// absent attribute) and write themselves with the typed adders. Used by one thread at a time.

#include "tessel/core/ZList.h"
#include "tessel/core/ZXMLDocument.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>

namespace orvel
{

class ZString;

// One attribute, as GetAttrList lists it.
struct ZXMLNameValue
{
    char name[64];
    char value[1024];
};

class ZXMLElement : public ZXMLDocument
{
public:
    ZXMLElement();
    // Throws ZException for a name longer than 63 characters.
    explicit ZXMLElement(const char* name);
    explicit ZXMLElement(ZXMLTag* tag);
    // An element of a copy of `tag` whose text is the `length` characters at `text`, in `block`,
    // shared until the element is changed.
    ZXMLElement(const ZXMLTag& tag, std::shared_ptr<char> block, const char* text, long length);
    ZXMLElement(const ZXMLElement& other);
    ~ZXMLElement() override;

    void Print() override;
    // Its text is whole and the text it was read from held its end tag (or it had none to find).
    bool IsWhole() override;

    const char* Name() const { return mTag.mName; }

    void AddAttr(const char* name, const char* value);
    const char* GetAttr(int i) const;
    const char* GetValue(int i) const;
    bool HasAttr(const char* name) const;
    // Points into the attribute block: valid until the next attribute is added.
    const char* GetValue(const char* name) const;
    bool IsName(const char* name) const;
    bool IsValue(const char* name, const char* value) const;
    // Appends every attribute; throws ZException for one longer than a ZXMLNameValue holds.
    void GetAttrList(ZList<ZXMLNameValue>* list) const;

    int8_t GetInt8(const char* name) const;
    uint8_t GetUInt8(const char* name) const;
    int16_t GetInt16(const char* name) const;
    uint16_t GetUInt16(const char* name) const;
    int32_t GetInt32(const char* name) const;
    uint32_t GetUInt32(const char* name) const;
    int64_t GetInt64(const char* name) const;
    uint64_t GetUInt64(const char* name) const;
    float GetFloat(const char* name) const;
    double GetDouble(const char* name) const;
    float GetZFloat(const char* name) const;
    // The number GetZFloat reads from an attribute's value text (as GetValue answers it).
    static float ReadZFloat(const char* value);
    bool GetBool(const char* name) const;
    // The last attribute of that name, or an empty pointer.
    boost::shared_ptr<ZString> GetZString(const char* name) const;

    void AddInt8(const char* name, int8_t value);
    void AddUInt8(const char* name, uint8_t value);
    void AddInt16(const char* name, int16_t value);
    void AddUInt16(const char* name, uint16_t value);
    void AddInt32(const char* name, int32_t value);
    void AddUInt32(const char* name, uint32_t value);
    void AddInt64(const char* name, int64_t value);
    void AddUInt64(const char* name, uint64_t value);
    void AddFloat(const char* name, float value);
    void AddDouble(const char* name, double value);
    void AddZFloat(const char* name, float value);
    void AddBool(const char* name, bool value);
    void AddZString(const char* name, const ZString& s);
    void AddZString(const char* name, boost::shared_ptr<ZString> s);

    long mID = 0;
    // The element's tag, held in the element itself: a text read into a tree makes one heap block
    // less per element.
    ZXMLTag mTag;
    // False for an element that the reader opened and the text ended inside before its end tag.
    bool mEnded = true;

private:
    // Start of the name of attribute `i` in the packed block, or null.
    const char* AttrAt(int i) const;
};

// A debugging registry of elements; nothing registers itself, so it stays empty.
// Thread: any; each change takes the list's lock.
class ZXMLDebug
{
public:
    ZXMLDebug();
    ~ZXMLDebug();
    void Add(ZXMLElement* e);
    void Remove(ZXMLElement* e);

    std::unique_ptr<ZList<ZXMLElement*>> mList;
};

extern ZXMLDebug xmldebug;

} // namespace orvel
