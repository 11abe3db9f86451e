/*
 * Reads a text file of quoted "key" = "value"; entries into a map. ParseStringsFile first has
 * FileText turn the bytes into UTF-8, then StringsReader walks that text with a single cursor,
 * mPos, which its helpers move forward. White space and comments may stand between any two tokens,
 * so Read skips them before each one. The first syntax error ends the parse with false.
 */
#include "strings_file.h"

#include "CFString.h"
#include "platform/base/byte_order.h"

#include <charconv>

namespace platform::cf
{

namespace
{

// Turns the file's bytes into UTF-8 text: UTF-16 when it starts with a byte-order mark, else UTF-8.
std::string FileText(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    {
        bool little = bytes[0] == 0xFF;
        std::u16string units;
        // The loop starts after the mark, and i + 1 < size keeps both bytes of a unit inside the
        // buffer. The bytes 41 00 in little-endian order give U+0041.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += char16_t(little ? ReadLE16(bytes.data(), i) : ReadBE16(bytes.data(), i));
        CFString* text = MakeString(std::move(units));
        std::string utf8 = ToUTF8(text);
        CFRelease(text);
        return utf8;
    }
    // A UTF-8 byte-order mark is dropped, as it would otherwise stand where the first quote is
    // expected.
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    return std::string(bytes.begin() + std::ptrdiff_t(start), bytes.end());
}

void AppendUnitUTF8(std::string& out, uint32_t cp)
{
    // The cast loses nothing, because the caller parses exactly four hexadecimal digits and so
    // passes at most 0xFFFF.
    CFString* text = MakeString(std::u16string(1, char16_t(cp)));
    out += ToUTF8(text);
    CFRelease(text);
}

class StringsReader
{
public:
    explicit StringsReader(std::string text) : mText(std::move(text)) {}

    // A repeated key keeps its last value. Entries stored before an error stay in the map, so a
    // caller that gets false may find it partly filled.
    bool Read(std::map<std::string, std::string>* entries)
    {
        for (;;)
        {
            if (!SkipSpaceAndComments())
                return false;
            // The end of the text is valid only here, between entries; inside one, the helpers
            // fail on it.
            if (mPos >= mText.size())
                return true;
            std::string key, value;
            if (!ReadQuoted(&key) || !SkipSpaceAndComments() || !Expect('=') || !SkipSpaceAndComments() ||
                !ReadQuoted(&value) || !SkipSpaceAndComments() || !Expect(';'))
                return false;
            (*entries)[key] = value;
        }
    }

private:
    bool SkipSpaceAndComments()
    {
        for (;;)
        {
            while (mPos < mText.size() &&
                   (mText[mPos] == ' ' || mText[mPos] == '\t' || mText[mPos] == '\n' || mText[mPos] == '\r'))
                ++mPos;
            // compare throws if mPos is beyond the size, so the cursor must stay at or below it.
            // At the very end it compares an empty piece, which does not match.
            if (mText.compare(mPos, 2, "/*") == 0)
            {
                size_t end = mText.find("*/", mPos + 2);
                if (end == std::string::npos)
                    return false;
                mPos = end + 2;
            }
            else if (mText.compare(mPos, 2, "//") == 0)
            {
                size_t end = mText.find('\n', mPos);
                // A line comment may end with the text instead of a newline, while an unclosed
                // block comment is an error.
                mPos = end == std::string::npos ? mText.size() : end + 1;
            }
            else
                return true;
        }
    }

    bool Expect(char c)
    {
        if (mPos >= mText.size() || mText[mPos] != c)
            return false;
        ++mPos;
        return true;
    }

    // Appends to out, so Read passes fresh strings for each entry. Running out of text before the
    // closing quote is a failure.
    bool ReadQuoted(std::string* out)
    {
        if (!Expect('"'))
            return false;
        while (mPos < mText.size())
        {
            char c = mText[mPos++];
            if (c == '"')
                return true;
            if (c != '\\')
            {
                *out += c;
                continue;
            }
            if (mPos >= mText.size())
                return false;
            char escaped = mText[mPos++];
            switch (escaped)
            {
            case 'n':
                *out += '\n';
                break;
            case 't':
                *out += '\t';
                break;
            case 'r':
                *out += '\r';
                break;
            case 'U':
            case 'u':
            {
                uint32_t cp = 0;
                // mPos is at most the size, so the subtraction cannot wrap, and the test keeps the
                // four digits inside the text.
                if (mText.size() - mPos < 4)
                    return false;
                auto [end, ec] = std::from_chars(mText.data() + mPos, mText.data() + mPos + 4, cp, 16);
                // from_chars stops at the first character that is not a digit, so end must show
                // that all four were used: "00e9" gives 0xE9, while "00g9" fails.
                if (ec != std::errc() || end != mText.data() + mPos + 4)
                    return false;
                mPos += 4;
                AppendUnitUTF8(*out, cp);
                break;
            }
            default:
                *out += escaped; // \" and \\ and any other character stand for themselves
            }
        }
        return false;
    }

    std::string mText;
    size_t mPos = 0;
};

} // namespace

bool ParseStringsFile(const std::vector<uint8_t>& bytes, std::map<std::string, std::string>* entries)
{
    return StringsReader(FileText(bytes)).Read(entries);
}

} // namespace platform::cf
