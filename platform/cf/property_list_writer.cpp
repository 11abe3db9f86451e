/*
 * Turns a tree of CF objects into XML text by appending to one string during a depth-first walk.
 * WritePropertyList runs a PlistWriter over the root and adds header and footer once the walk has
 * succeeded. Write chooses the form by type ID and calls itself for array elements, while
 * WriteDictionary handles key and value pairs and calls back into Write. A value that has no form
 * here makes the walk return false at once, leaving partial text in the writer's output.
 */
#include "CFArray.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPropertyList.h"
#include "property_list_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

// Writing the XML form of property lists.

namespace platform::cf
{

namespace
{

constexpr char kXMLHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n";
constexpr char kXMLFooter[] = "</plist>\n";

// Writes the XML form, one element per line, indented with tabs as the platform's writer does.
class PlistWriter
{
public:
    // Holds a reference to the caller's string, which must outlive the writer.
    explicit PlistWriter(std::string* out) : mOut(*out) {}
    bool Write(CFTypeRef value, int depth);

private:
    void Indent(int depth) { mOut.append(size_t(depth), '\t'); }
    void AppendEscaped(const std::string& text);
    bool WriteDictionary(CFDictionaryRef dictionary, int depth);

    std::string& mOut;
};

// Covers the characters escaped in element content. Quotes stay as they are, since strings and
// keys are not written into attributes.
void PlistWriter::AppendEscaped(const std::string& text)
{
    for (char c : text)
    {
        if (c == '&')
            mOut += "&amp;";
        else if (c == '<')
            mOut += "&lt;";
        else if (c == '>')
            mOut += "&gt;";
        else
            mOut += c;
    }
}

bool PlistWriter::WriteDictionary(CFDictionaryRef dictionary, int depth)
{
    // Keys are written sorted, so the same dictionary always gives the same text.
    std::vector<std::pair<std::string, CFTypeRef>> entries;
    bool keysAreStrings = true;
    dictionary->ForEach(
        [&](const void* key, const void* value)
        {
            auto keyObject = static_cast<CFTypeRef>(key);
            // The callback has no way to stop the walk, so a key that is not a string sets a flag
            // that is tested afterwards. Nothing has been written by then.
            if (!keyObject || keyObject->TypeID() != kStringTypeID)
                keysAreStrings = false;
            else
                entries.emplace_back(ToUTF8(static_cast<CFStringRef>(keyObject)),
                                     static_cast<CFTypeRef>(value));
        });
    if (!keysAreStrings)
        return false;
    if (entries.empty())
    {
        Indent(depth);
        mOut += "<dict/>\n";
        return true;
    }
    // The order is that of the UTF-8 bytes, not of a language: "B" (0x42) comes before "a" (0x61).
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Indent(depth);
    mOut += "<dict>\n";
    for (const auto& [key, value] : entries)
    {
        Indent(depth + 1);
        mOut += "<key>";
        AppendEscaped(key);
        mOut += "</key>\n";
        // The value takes the same depth as its key, one below the dictionary, so the two line up.
        if (!Write(value, depth + 1))
            return false;
    }
    Indent(depth);
    mOut += "</dict>\n";
    return true;
}

bool PlistWriter::Write(CFTypeRef value, int depth)
{
    // The depth bound also stops an array or dictionary that holds itself.
    if (!value || depth > kMaxPropertyListDepth)
        return false;
    // Relies on the type ID to make the static_casts below valid; a type without a case fails the
    // whole write.
    switch (value->TypeID())
    {
    case kStringTypeID:
        Indent(depth);
        mOut += "<string>";
        AppendEscaped(ToUTF8(static_cast<CFStringRef>(value)));
        mOut += "</string>\n";
        return true;
    case kBooleanTypeID:
        Indent(depth);
        mOut += static_cast<CFBooleanRef>(value)->Value() ? "<true/>\n" : "<false/>\n";
        return true;
    case kNumberTypeID:
    {
        auto number = static_cast<CFNumberRef>(value);
        char buffer[64];
        Indent(depth);
        if (!number->IsFloat())
        {
            // 64 characters are ample for a 64-bit integer, which needs at most 20, so ec is not
            // examined. to_chars adds no terminating null, hence the append up to end.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number->IntegerValue());
            mOut += "<integer>";
            mOut.append(buffer, end);
            mOut += "</integer>\n";
            return true;
        }
        double real = number->FloatValue();
        mOut += "<real>";
        // These values get fixed spellings that ParseReal in the reader accepts.
        if (std::isnan(real))
            mOut += "nan";
        else if (std::isinf(real))
            mOut += real > 0 ? "+infinity" : "-infinity";
        else
        {
            // The shortest text that reads back as the same value; a Float32 at its own precision.
            auto result = number->Type() == kCFNumberFloat32Type
                              ? std::to_chars(buffer, buffer + sizeof buffer, float(real))
                              : std::to_chars(buffer, buffer + sizeof buffer, real);
            mOut.append(buffer, result.ptr);
        }
        mOut += "</real>\n";
        return true;
    }
    case kDataTypeID:
    {
        const std::vector<uint8_t>& bytes = static_cast<CFDataRef>(value)->Bytes();
        Indent(depth);
        mOut += "<data>\n";
        std::string line;
        // Three bytes become four digits. With the single byte 4D, group is 0x4D0000, the first
        // two digits are 'T' and 'Q', and the missing bytes become '=', giving "TQ==".
        for (size_t i = 0; i < bytes.size(); i += 3)
        {
            uint32_t group = uint32_t(bytes[i]) << 16;
            size_t have = std::min<size_t>(3, bytes.size() - i);
            if (have > 1)
                group |= uint32_t(bytes[i + 1]) << 8;
            if (have > 2)
                group |= bytes[i + 2];
            line += kBase64Digits[(group >> 18) & 63];
            line += kBase64Digits[(group >> 12) & 63];
            line += have > 1 ? kBase64Digits[(group >> 6) & 63] : '=';
            line += have > 2 ? kBase64Digits[group & 63] : '=';
            // The line grows by 4, so it is flushed at exactly 68 digits, which is 17 groups or 51
            // bytes. The second condition flushes a shorter last line. Empty data skips the loop
            // and leaves just the two tags.
            if (line.size() >= 68 || i + 3 >= bytes.size())
            {
                Indent(depth);
                mOut += line;
                mOut += '\n';
                line.clear();
            }
        }
        Indent(depth);
        mOut += "</data>\n";
        return true;
    }
    case kDateTypeID:
    {
        // floor rounds toward the past on both sides of 1970: half a second before it, -0.5,
        // becomes -1 and is written as 23:59:59 of the previous day. A plain cast would round it
        // to 0.
        double seconds = std::floor(static_cast<CFDateRef>(value)->Time() + kUnixToAbsoluteTime);
        time_t unixTime = time_t(seconds);
        std::tm fields{};
        if (!std::isfinite(seconds) || !gmtime_r(&unixTime, &fields))
            return false;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "<date>%04d-%02d-%02dT%02d:%02d:%02dZ</date>\n",
                      fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                      fields.tm_sec);
        Indent(depth);
        mOut += buffer;
        return true;
    }
    case kArrayTypeID:
    {
        const auto& values = static_cast<CFArrayRef>(value)->Values();
        Indent(depth);
        if (values.empty())
        {
            mOut += "<array/>\n";
            return true;
        }
        mOut += "<array>\n";
        for (const void* element : values)
        {
            if (!Write(static_cast<CFTypeRef>(element), depth + 1))
                return false;
        }
        Indent(depth);
        mOut += "</array>\n";
        return true;
    }
    case kDictionaryTypeID:
        return WriteDictionary(static_cast<CFDictionaryRef>(value), depth);
    default:
        return false;
    }
}

} // namespace

bool WritePropertyList(CFPropertyListRef propertyList, std::string* xml)
{
    // Collecting the text in a local string leaves *xml untouched when the write fails.
    std::string body;
    // The root sits at depth 0 inside <plist>, unindented, as the platform writes it.
    if (!PlistWriter(&body).Write(propertyList, 0))
        return false;
    *xml = kXMLHeader + body + kXMLFooter;
    return true;
}

} // namespace platform::cf
