#include "tessel/core/ZXMLElement.h"

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZThrow.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <system_error>

namespace orvel
{

ZXMLDebug xmldebug;

namespace
{

// Elements are made on any thread that reads a document (a reader that finds another one parsing
// scans the text and makes its own), so the counters are atomic.
std::atomic<long> sDefaultIDCounter{0};
std::atomic<long> sNameIDCounter{0};
std::atomic<long> sTagIDCounter{0};

// atoi as the dialect reads numbers; wider input keeps its low bits.
int32_t ReadInt(const char* value)
{
    return int32_t(std::strtoll(value, nullptr, 10));
}

// atof as the dialect reads numbers, in the calling thread's locale. The forms the writer's "%g"
// gives (an optional '-', digits with an optional fraction, an optional exponent, nothing after)
// are read by from_chars, which rounds to the nearest double as strtod does at a small part of its
// cost (a host's chunk asks for hundreds of thousands of them); a fraction only where the locale's
// decimal point is '.'. Everything else (spaces, '+', hexadecimal, infinities, out of range, a
// trailing text) is left to atof.
double ReadDouble(const char* value)
{
    const char* p = value;
    if (*p == '-')
        p++;
    long digits = 0;
    while (*p >= '0' && *p <= '9')
        p++, digits++;
    const bool point = *p == '.';
    if (point)
        for (p++; *p >= '0' && *p <= '9'; p++)
            digits++;
    bool plain = digits > 0;
    if (plain && (*p == 'e' || *p == 'E'))
    {
        p++;
        if (*p == '+' || *p == '-')
            p++;
        const char* exponent = p;
        while (*p >= '0' && *p <= '9')
            p++;
        plain = p != exponent;
    }
    if (plain && *p == 0 && (!point || std::strcmp(nl_langinfo(RADIXCHAR), ".") == 0))
    {
        double number = 0.0;
        const std::from_chars_result read = std::from_chars(value, p, number, std::chars_format::general);
        if (read.ec == std::errc() && read.ptr == p)
            return number;
    }
    return std::atof(value);
}

} // namespace

ZXMLElement::ZXMLElement() : mID(sDefaultIDCounter++), mTag() {}

ZXMLElement::ZXMLElement(const char* name) : mID(sNameIDCounter++), mTag(name) {}

ZXMLElement::ZXMLElement(ZXMLTag* tag) : mID(sTagIDCounter++), mTag(*tag) {}

ZXMLElement::ZXMLElement(const ZXMLTag& tag, std::shared_ptr<char> block, const char* text, long length)
    : ZXMLDocument(std::move(block), text, length, SharedText()), mID(sTagIDCounter++), mTag(tag)
{
}

ZXMLElement::ZXMLElement(const ZXMLElement& other)
    : ZXMLDocument(other), mID(0), mTag(other.mTag), mEnded(other.mEnded)
{
}

ZXMLElement::~ZXMLElement() = default;

bool ZXMLElement::IsWhole()
{
    return mEnded && ZXMLDocument::IsWhole();
}

void ZXMLElement::AddAttr(const char* name, const char* value)
{
    mTag.AddAttr(name, value);
}

const char* ZXMLElement::AttrAt(int i) const
{
    if (i < 0 || i >= mTag.mAttrCount)
        return nullptr;
    // Callers read the attributes in order: start from the last one found when it is not past i.
    long k = 0;
    const char* p = mTag.mAttrData;
    if (mTag.mCursorIndex <= i)
    {
        k = mTag.mCursorIndex;
        p += mTag.mCursorOffset;
    }
    for (; k < i; k++)
    {
        p += std::strlen(p) + 1; // name
        p += std::strlen(p) + 1; // value
    }
    mTag.mCursorIndex = i;
    mTag.mCursorOffset = p - mTag.mAttrData;
    return p;
}

const char* ZXMLElement::GetAttr(int i) const
{
    return AttrAt(i);
}

const char* ZXMLElement::GetValue(int i) const
{
    const char* name = AttrAt(i);
    return name ? name + std::strlen(name) + 1 : nullptr;
}

const char* ZXMLElement::GetValue(const char* name) const
{
    // One walk over each attribute's name, compared as it goes (a chunk loader asks each of hundreds
    // of thousands of entries for three or four attributes by name).
    const char* p = mTag.mAttrData;
    for (long k = 0; k < mTag.mAttrCount; k++)
    {
        const char* wanted = name;
        while (*p && *p == *wanted)
        {
            ++p;
            ++wanted;
        }
        const bool same = *p == 0 && *wanted == 0;
        while (*p)
            ++p;
        const char* value = p + 1;
        if (same)
            return value;
        p = value + std::strlen(value) + 1;
    }
    return nullptr;
}

bool ZXMLElement::HasAttr(const char* name) const
{
    return GetValue(name) != nullptr;
}

bool ZXMLElement::IsName(const char* name) const
{
    return std::strcmp(mTag.mName, name) == 0;
}

bool ZXMLElement::IsValue(const char* name, const char* value) const
{
    const char* v = GetValue(name);
    return v && std::strcmp(v, value) == 0;
}

void ZXMLElement::GetAttrList(ZList<ZXMLNameValue>* list) const
{
    for (int i = 0; i < mTag.mAttrCount; i++)
    {
        const char* name = GetAttr(i);
        const char* value = GetValue(i);
        ZXMLNameValue record;
        if (std::strlen(name) >= sizeof record.name || std::strlen(value) >= sizeof record.value)
            ZTHROW(-1, "XML attribute too long to list (names hold 63 characters, values 1023).");
        std::strcpy(record.name, name);
        std::strcpy(record.value, value);
        list->AddItem(record);
    }
}

int8_t ZXMLElement::GetInt8(const char* name) const
{
    const char* v = GetValue(name);
    return v ? int8_t(ReadInt(v)) : 0;
}

uint8_t ZXMLElement::GetUInt8(const char* name) const
{
    const char* v = GetValue(name);
    return v ? uint8_t(ReadInt(v)) : 255;
}

int16_t ZXMLElement::GetInt16(const char* name) const
{
    const char* v = GetValue(name);
    return v ? int16_t(ReadInt(v)) : -1;
}

uint16_t ZXMLElement::GetUInt16(const char* name) const
{
    const char* v = GetValue(name);
    return v ? uint16_t(ReadInt(v)) : 65535;
}

int32_t ZXMLElement::GetInt32(const char* name) const
{
    const char* v = GetValue(name);
    return v ? ReadInt(v) : -1;
}

uint32_t ZXMLElement::GetUInt32(const char* name) const
{
    const char* v = GetValue(name);
    return v ? uint32_t(ReadInt(v)) : 0xFFFFFFFFu;
}

int64_t ZXMLElement::GetInt64(const char* name) const
{
    const char* v = GetValue(name);
    return v ? int64_t(std::strtoll(v, nullptr, 10)) : -1;
}

uint64_t ZXMLElement::GetUInt64(const char* name) const
{
    const char* v = GetValue(name);
    return v ? uint64_t(std::strtoll(v, nullptr, 10)) : ~uint64_t(0);
}

float ZXMLElement::GetFloat(const char* name) const
{
    const char* v = GetValue(name);
    return v ? float(ReadDouble(v)) : 0.0f;
}

double ZXMLElement::GetDouble(const char* name) const
{
    const char* v = GetValue(name);
    return v ? ReadDouble(v) : 0.0;
}

float ZXMLElement::GetZFloat(const char* name) const
{
    return GetFloat(name);
}

float ZXMLElement::ReadZFloat(const char* value)
{
    return float(ReadDouble(value));
}

bool ZXMLElement::GetBool(const char* name) const
{
    const char* v = GetValue(name);
    return v && std::strcmp(v, "true") == 0;
}

boost::shared_ptr<ZString> ZXMLElement::GetZString(const char* name) const
{
    const char* last = nullptr;
    for (int i = 0; i < mTag.mAttrCount; i++)
        if (std::strcmp(GetAttr(i), name) == 0)
            last = GetValue(i);
    if (!last)
        return {};
    return boost::shared_ptr<ZString>(new ZString(last));
}

namespace
{

template <typename... Args>
void AddFormatted(ZXMLElement* e, const char* name, const char* format, Args... args)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    e->AddAttr(name, buffer);
}

} // namespace

void ZXMLElement::AddInt8(const char* name, int8_t value)
{
    AddFormatted(this, name, "%d", int(value));
}
void ZXMLElement::AddUInt8(const char* name, uint8_t value)
{
    AddFormatted(this, name, "%d", int(value));
}
void ZXMLElement::AddInt16(const char* name, int16_t value)
{
    AddFormatted(this, name, "%d", int(value));
}
void ZXMLElement::AddUInt16(const char* name, uint16_t value)
{
    AddFormatted(this, name, "%d", int(value));
}
void ZXMLElement::AddInt32(const char* name, int32_t value)
{
    AddFormatted(this, name, "%d", value);
}
void ZXMLElement::AddUInt32(const char* name, uint32_t value)
{
    AddFormatted(this, name, "%d", int32_t(value));
}
void ZXMLElement::AddInt64(const char* name, int64_t value)
{
    AddFormatted(this, name, "%lld", (long long)value);
}
void ZXMLElement::AddUInt64(const char* name, uint64_t value)
{
    AddFormatted(this, name, "%lld", (long long)value);
}
void ZXMLElement::AddFloat(const char* name, float value)
{
    AddFormatted(this, name, "%g", double(value));
}
void ZXMLElement::AddDouble(const char* name, double value)
{
    AddFormatted(this, name, "%g", value);
}
void ZXMLElement::AddZFloat(const char* name, float value)
{
    AddFormatted(this, name, "%g", double(value));
}
void ZXMLElement::AddBool(const char* name, bool value)
{
    AddAttr(name, value ? "true" : "false");
}

void ZXMLElement::AddZString(const char* name, const ZString& s)
{
    Zboost_char_array bytes(s);
    AddAttr(name, bytes.get() ? bytes.get() : "");
}

void ZXMLElement::AddZString(const char* name, boost::shared_ptr<ZString> s)
{
    AddZString(name, *s);
}

void ZXMLElement::Print()
{
    ZPRINT("\n---------------------------------------------------------\n");
    ZPRINT("                NAME : '%s'\n", mTag.mName);
    for (int i = 0; i < mTag.mAttrCount; i++)
        ZPRINT("         attribute %d : '%s' = '%s'\n", i + 1, GetAttr(i), GetValue(i));
    ZPRINT("             Element : ");
    ZPRINT("'");
    for (long i = 0; i < mLength; i++)
        if (static_cast<signed char>(mText[i]) > 10)
            ZPRINT("%c", mText[i]);
    ZPRINT("'");
    ZPRINT("\n---------------------------------------------------------\n");
}

ZXMLDebug::ZXMLDebug() : mList(new ZList<ZXMLElement*>("debuglist")) {}

ZXMLDebug::~ZXMLDebug()
{
    mList->RemoveAll();
}

void ZXMLDebug::Add(ZXMLElement* e)
{
    mList->AddItem(e);
}

void ZXMLDebug::Remove(ZXMLElement* e)
{
    mList->RemoveItem(e);
}

} // namespace orvel
