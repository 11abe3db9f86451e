/*
 * Parses XML text into a tree of CF objects by recursive descent. ReadPropertyList sets a
 * PlistReader over the caller's bytes; Read checks the encoding, skips the prologue and passes the
 * first value tag to ReadValue, which goes through ReadDictionary or ReadArray for containers and
 * gathers text with ReadText for scalars. The methods share one cursor, mPos, so call order
 * matters: a start tag is consumed first, then whoever reads the content also consumes the end
 * tag. On failure the error and its position are recorded once, and the callers unwind with null,
 * releasing what they hold.
 */
#include "CFArray.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPropertyList.h"
#include "property_list_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <vector>

// Reading the XML form of property lists.

namespace platform::cf
{

namespace
{

// The four white space characters of XML. Unlike isspace, the result does not depend on the
// locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII only: a byte of 0x80 or above ends the name, so ReadTag reports an accented element name
// as malformed markup.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '.' || c == '-';
}

// Takes the length of a sequence from the high bits of its lead byte, then rebuilds the code point
// to check its range. A stray continuation byte matches none of the lead patterns and fails.
bool IsValidUTF8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        uint8_t c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07;
        else
            return false;
        // The last continuation byte sits at i + extra, so that index must be below n. This has to
        // come before the loop that reads those bytes.
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. For E2 82 AC, cp starts as 2, becomes 0x82 and
            // ends as 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Indexed by extra: the smallest code point that needs that many continuation bytes. C0 80
        // decodes to 0, which is below 0x80, so the overlong form is refused.
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Expects a code point up to 0x10FFFF that is not a surrogate; ReadEntity checks this before
// calling, as nothing is checked here.
void AppendUTF8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800)
    {
        // For U+00E9, 0xE9 >> 6 is 3, giving 0xC3, and the low six bits are 0x29, giving 0xA9.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    else
    {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// from_chars accepts neither leading white space nor a plus sign, so both are removed first. It
// stops at the first character it cannot use, so end must reach the end of the text: "12abc"
// fails, as does a number too large for int64_t.
bool ParseInteger(std::string_view text, int64_t* value)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Works like ParseInteger. from_chars also understands "inf", "infinity" and "nan", so the
// "+infinity" that the writer produces reads back once the plus sign is gone.
bool ParseReal(std::string_view text, double* value)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (ec == std::errc::result_out_of_range)
        return false;
    return ec == std::errc() && end == text.data() + text.size();
}

// The caller must make sure that at + count lies within text; ParseDate does so by checking the
// length first.
bool ParseDigits(std::string_view text, size_t at, size_t count, int* value)
{
    *value = 0;
    for (size_t i = at; i < at + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

// "2001-01-01T00:00:00Z", always UTC.
bool ParseDate(std::string_view text, CFAbsoluteTime* time)
{
    text = Trim(text);
    // The exact length of 20 comes first because it makes the fixed indexes here and in the
    // ParseDigits calls valid. Fractions of a second and zone offsets do not fit this shape and
    // fail.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return false;
    int year, month, day, hour, minute, second;
    if (!ParseDigits(text, 0, 4, &year) || !ParseDigits(text, 5, 2, &month) ||
        !ParseDigits(text, 8, 2, &day) || !ParseDigits(text, 11, 2, &hour) ||
        !ParseDigits(text, 14, 2, &minute) || !ParseDigits(text, 17, 2, &second))
        return false;
    // Second 60 passes as a leap second. timegm carries it over, so 23:59:60 becomes 00:00:00 of
    // the next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so 2001-01 is stored as 101 and 0.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm takes the fields as UTC, where mktime would apply the local time zone. Its result
    // counts from 1970 and is then shifted to the epoch of CFAbsoluteTime.
    time_t unixTime = timegm(&fields);
    *time = double(unixTime) - kUnixToAbsoluteTime;
    return true;
}

int Base64Value(char c)
{
    // strchr also finds the terminating null of the alphabet, so a null character would come out
    // as digit 64 without the test below.
    const char* at = std::strchr(kBase64Digits, c);
    return c != '\0' && at ? int(at - kBase64Digits) : -1;
}

// Appends to bytes as it goes, so on failure they may hold a decoded prefix that the caller has to
// discard.
bool ParseBase64(std::string_view text, std::vector<uint8_t>* bytes)
{
    uint32_t group = 0;
    int groupLength = 0;
    int padding = 0;
    for (char c : text)
    {
        if (IsSpace(c))
            continue;
        if (c == '=')
        {
            // Padding is just counted here; whether the count fits the last group can be judged
            // only after the loop.
            ++padding;
            continue;
        }
        int value = Base64Value(c);
        if (value < 0 || padding > 0)
            return false; // a stray character, or digits after the padding
        // Four digits of six bits fill 24 bits, or three bytes. "TWFu" has the values 19, 22, 5
        // and 46, which make 0x4D616E, the bytes 4D 61 6E.
        group = (group << 6) | uint32_t(value);
        if (++groupLength == 4)
        {
            bytes->push_back(uint8_t(group >> 16));
            bytes->push_back(uint8_t(group >> 8));
            bytes->push_back(uint8_t(group));
            group = 0;
            groupLength = 0;
        }
    }
    // A final group of 2 or 3 digits carries 1 or 2 bytes; padding, when present, completes it.
    if (groupLength == 1 || padding > 2 || (padding > 0 && groupLength + padding != 4))
        return false;
    // Two digits hold 12 bits, one byte and four spare bits. "TQ" gives 0x4D0, and shifting by 4
    // leaves 0x4D.
    if (groupLength == 2)
        bytes->push_back(uint8_t(group >> 4));
    else if (groupLength == 3)
    {
        // Three digits hold 18 bits, two bytes and two spare bits. "TWE" gives 0x13584, from which
        // the shifts take 0x4D and 0x61.
        bytes->push_back(uint8_t(group >> 10));
        bytes->push_back(uint8_t(group >> 2));
    }
    return true;
}

// One start or end tag.
struct Tag
{
    std::string name;
    bool isEnd = false;
    bool isEmpty = false; // <name/>
};

// Reads the XML form. Every step checks the bounds of the text; the first error found is kept.
class PlistReader
{
public:
    // Keeps the pointer without copying the text, so the buffer must outlive the reader.
    PlistReader(const char* text, size_t length) : mText(text), mLength(length) {}

    CFPropertyListRef Read();
    PropertyListError Error() const { return mError; }
    // Lines count from 1: the newlines before the error position, plus one. The position is
    // recorded as an offset and turned into a line only on request.
    int ErrorLine() const { return int(std::count(mText, mText + std::min(mErrorAt, mLength), '\n')) + 1; }

private:
    // Returns false so that a method can record an error and leave in one statement. Since a later
    // call changes nothing, an outer method may report a general error without hiding the precise
    // one from an inner method. The position is taken from mPos, so callers that want another
    // place must move mPos first.
    bool Fail(PropertyListError error)
    {
        if (mError == PropertyListError::None)
        {
            mError = error;
            mErrorAt = mPos;
        }
        return false;
    }
    bool AtEnd() const { return mPos >= mLength; }
    // Relies on mPos never passing mLength, as the unsigned subtraction would otherwise wrap to a
    // huge value. Near the end the length test fails first and memcmp is not reached.
    bool LookingAt(std::string_view s) const
    {
        return mLength - mPos >= s.size() && std::memcmp(mText + mPos, s.data(), s.size()) == 0;
    }
    bool SkipPast(std::string_view terminator);
    bool SkipMisc();
    bool ReadTag(Tag* tag);
    bool ReadText(const std::string& element, std::string* text);
    bool ReadEntity(std::string* text);
    bool ReadEndTag(const std::string& element);
    CFPropertyListRef ReadValue(const Tag& tag, int depth);
    CFPropertyListRef ReadDictionary(const Tag& tag, int depth);
    CFPropertyListRef ReadArray(const Tag& tag, int depth);

    const char* mText;
    size_t mLength;
    size_t mPos = 0;
    PropertyListError mError = PropertyListError::None;
    size_t mErrorAt = 0;
};

// Leaves mPos just after the terminator. When there is none, mPos moves to the end before Fail, so
// the error is placed at the end of the text.
bool PlistReader::SkipPast(std::string_view terminator)
{
    const char* start = mText + mPos;
    const char* end = mText + mLength;
    const char* found = std::search(start, end, terminator.begin(), terminator.end());
    if (found == end)
    {
        mPos = mLength;
        return Fail(PropertyListError::UnexpectedEnd);
    }
    mPos = size_t(found - mText) + terminator.size();
    return true;
}

// Skips white space, comments, processing instructions and the document type declaration.
bool PlistReader::SkipMisc()
{
    // These items may come in any number and order, so the loop runs until a pass finds none of
    // them at mPos.
    for (;;)
    {
        while (!AtEnd() && IsSpace(mText[mPos]))
            ++mPos;
        if (LookingAt("<!--"))
        {
            // Stepping over the opening first keeps its own dashes from counting as part of the
            // closing "-->".
            mPos += 4;
            if (!SkipPast("-->"))
                return false;
        }
        else if (LookingAt("<?"))
        {
            size_t start = mPos;
            if (!SkipPast("?>"))
                return false;
            std::string_view pi(mText + start, mPos - start);
            if (pi.substr(0, 5) == "<?xml")
            {
                size_t at = pi.find("encoding");
                if (at != std::string_view::npos)
                {
                    size_t quote = pi.find_first_of("\"'", at);
                    // The closing quote must be of the same kind as the opening one. A missing
                    // opening quote hands npos on, so the single test below covers both cases.
                    size_t close = quote == std::string_view::npos ? quote : pi.find(pi[quote], quote + 1);
                    if (close == std::string_view::npos)
                        return Fail(PropertyListError::MalformedMarkup);
                    std::string encoding(pi.substr(quote + 1, close - quote - 1));
                    // Upper case makes the comparison ignore case, so "utf-8" is accepted. A
                    // declaration without an encoding skips this check and is read as UTF-8.
                    std::transform(encoding.begin(), encoding.end(), encoding.begin(), ::toupper);
                    if (encoding != "UTF-8" && encoding != "UTF8")
                        return Fail(PropertyListError::UnsupportedEncoding);
                }
            }
        }
        else if (LookingAt("<!DOCTYPE"))
        {
            // An internal subset in brackets may hold '>' characters of its own.
            int brackets = 0;
            for (;; ++mPos)
            {
                if (AtEnd())
                    return Fail(PropertyListError::UnexpectedEnd);
                char c = mText[mPos];
                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
                else if (c == '>' && brackets <= 0)
                    break;
            }
            // The loop breaks on the closing '>' itself, which still has to be stepped over.
            ++mPos;
        }
        else
            return true;
    }
}

// Expects mPos at '<' and leaves it just after '>'. The tag passed in must be fresh, because
// isEmpty is set here but not cleared.
bool PlistReader::ReadTag(Tag* tag)
{
    if (AtEnd())
        return Fail(PropertyListError::UnexpectedEnd);
    if (mText[mPos] != '<')
        return Fail(PropertyListError::TextOutsideElement);
    ++mPos;
    tag->isEnd = !AtEnd() && mText[mPos] == '/';
    if (tag->isEnd)
        ++mPos;
    size_t start = mPos;
    while (!AtEnd() && IsNameChar(mText[mPos]))
        ++mPos;
    if (AtEnd())
        return Fail(PropertyListError::UnexpectedEnd);
    if (mPos == start)
        return Fail(PropertyListError::MalformedMarkup);
    tag->name.assign(mText + start, mPos - start);
    // Attributes are read for their syntax only: no element of ours needs one.
    for (;;)
    {
        while (!AtEnd() && IsSpace(mText[mPos]))
            ++mPos;
        if (AtEnd())
            return Fail(PropertyListError::UnexpectedEnd);
        char c = mText[mPos];
        if (c == '>')
        {
            ++mPos;
            return true;
        }
        // An end tag does not enter this branch, so "</a/>" falls through to the malformed markup
        // error below.
        if (c == '/' && !tag->isEnd)
        {
            ++mPos;
            if (AtEnd())
                return Fail(PropertyListError::UnexpectedEnd);
            if (mText[mPos] != '>')
                return Fail(PropertyListError::MalformedMarkup);
            ++mPos;
            tag->isEmpty = true;
            return true;
        }
        if (tag->isEnd || !IsNameChar(c))
            return Fail(PropertyListError::MalformedMarkup);
        while (!AtEnd() && IsNameChar(mText[mPos]))
            ++mPos;
        while (!AtEnd() && IsSpace(mText[mPos]))
            ++mPos;
        if (AtEnd())
            return Fail(PropertyListError::UnexpectedEnd);
        if (mText[mPos] != '=')
            return Fail(PropertyListError::MalformedMarkup);
        ++mPos;
        while (!AtEnd() && IsSpace(mText[mPos]))
            ++mPos;
        if (AtEnd())
            return Fail(PropertyListError::UnexpectedEnd);
        char quote = mText[mPos];
        if (quote != '"' && quote != '\'')
            return Fail(PropertyListError::MalformedMarkup);
        ++mPos;
        // The value runs to the matching quote, so a '>' inside it does not end the tag.
        const void* close = std::memchr(mText + mPos, quote, mLength - mPos);
        if (!close)
        {
            mPos = mLength;
            return Fail(PropertyListError::UnexpectedEnd);
        }
        mPos = size_t(static_cast<const char*>(close) - mText) + 1;
    }
}

bool PlistReader::ReadEntity(std::string* text)
{
    size_t start = mPos; // at '&'
    // The window of 12 bytes counts both '&' and ';'. "&#x10FFFF;" takes 10, and a bare '&' cannot
    // pair up with a semicolon far away in the text.
    const void* semicolon = std::memchr(mText + mPos, ';', std::min<size_t>(mLength - mPos, 12));
    if (!semicolon)
        return Fail(PropertyListError::BadEntity);
    std::string_view name(mText + start + 1, static_cast<const char*>(semicolon) - (mText + start + 1));
    mPos = size_t(static_cast<const char*>(semicolon) - mText) + 1;
    static const struct
    {
        std::string_view name;
        char character;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& named : kNamed)
    {
        if (name == named.name)
        {
            *text += named.character;
            return true;
        }
    }
    // The size test also guarantees that name[1] exists for the hexadecimal check below.
    if (name.size() < 2 || name[0] != '#')
    {
        // mPos is already past the semicolon, so it goes back for the error to point at the '&'.
        mPos = start;
        return Fail(PropertyListError::BadEntity);
    }
    // "#x41" is read in base 16 from "41" and "#65" in base 10 from "65"; both give 'A'.
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t cp = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || cp == 0 ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        mPos = start;
        return Fail(PropertyListError::BadEntity);
    }
    AppendUTF8(*text, cp);
    return true;
}

// Reads the text of element up to and including its end tag, resolving references and sections.
bool PlistReader::ReadText(const std::string& element, std::string* text)
{
    for (;;)
    {
        if (AtEnd())
            return Fail(PropertyListError::UnexpectedEnd);
        char c = mText[mPos];
        if (c == '&')
        {
            if (!ReadEntity(text))
                return false;
        }
        else if (c != '<')
        {
            // Copies a whole run of plain text at once, up to the nearest '<' or '&'. The search
            // for '&' is limited to the bytes before that '<'. The character at mPos is neither of
            // the two, so the run is not empty and the loop moves forward.
            const void* next = std::memchr(mText + mPos, '<', mLength - mPos);
            size_t stop = next ? size_t(static_cast<const char*>(next) - mText) : mLength;
            const void* amp = std::memchr(mText + mPos, '&', stop - mPos);
            if (amp)
                stop = size_t(static_cast<const char*>(amp) - mText);
            text->append(mText + mPos, stop - mPos);
            mPos = stop;
        }
        else if (LookingAt("<![CDATA["))
        {
            mPos += 9;
            size_t start = mPos;
            if (!SkipPast("]]>"))
                return false;
            // mPos is now past the "]]>", hence the 3. The section is copied as it stands, so
            // "&lt;" inside it stays four characters.
            text->append(mText + start, mPos - 3 - start);
        }
        else if (LookingAt("<!--"))
        {
            // A comment inside text is dropped and the parts around it join: "a<!--x-->b" reads as
            // "ab".
            mPos += 4;
            if (!SkipPast("-->"))
                return false;
        }
        else if (LookingAt("</"))
            return ReadEndTag(element);
        else
            return Fail(PropertyListError::ElementInsideText);
    }
}

bool PlistReader::ReadEndTag(const std::string& element)
{
    Tag tag;
    if (!ReadTag(&tag))
        return false;
    if (!tag.isEnd || tag.name != element)
        return Fail(PropertyListError::MismatchedEndTag);
    return true;
}

// The caller owns the returned dictionary. Failures break out of the loop to one place that
// releases the partly filled dictionary, and the values already in it go with it.
CFPropertyListRef PlistReader::ReadDictionary(const Tag& tag, int depth)
{
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    if (tag.isEmpty)
        return dictionary;
    for (;;)
    {
        Tag keyTag;
        if (!SkipMisc() || !ReadTag(&keyTag))
            break;
        if (keyTag.isEnd)
        {
            if (keyTag.name == "dict")
                return dictionary;
            Fail(PropertyListError::MismatchedEndTag);
            break;
        }
        if (keyTag.name != "key")
        {
            Fail(PropertyListError::MissingKey);
            break;
        }
        std::string key;
        if (!keyTag.isEmpty && !ReadText("key", &key))
            break;
        Tag valueTag;
        if (!SkipMisc() || !ReadTag(&valueTag))
            break;
        if (valueTag.isEnd)
        {
            // Reached for a key followed directly by an end tag, such as "<key>a</key></dict>".
            Fail(PropertyListError::KeyWithoutValue);
            break;
        }
        CFPropertyListRef value = ReadValue(valueTag, depth + 1);
        if (!value)
            break;
        // The dictionary holds its own references to key and value, so the local ones are released
        // right after the insertion.
        CFStringRef keyString = MakeStringFromUTF8(key);
        CFDictionarySetValue(dictionary, keyString, value);
        CFRelease(keyString);
        CFRelease(value);
    }
    CFRelease(dictionary);
    return nullptr;
}

// Follows the same ownership scheme as ReadDictionary: the caller owns the result, and a failure
// releases the partial array.
CFPropertyListRef PlistReader::ReadArray(const Tag& tag, int depth)
{
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    if (tag.isEmpty)
        return array;
    for (;;)
    {
        Tag valueTag;
        if (!SkipMisc() || !ReadTag(&valueTag))
            break;
        if (valueTag.isEnd)
        {
            if (valueTag.name == "array")
                return array;
            Fail(PropertyListError::MismatchedEndTag);
            break;
        }
        CFPropertyListRef value = ReadValue(valueTag, depth + 1);
        if (!value)
            break;
        CFArrayAppendValue(array, value);
        CFRelease(value);
    }
    CFRelease(array);
    return nullptr;
}

CFPropertyListRef PlistReader::ReadValue(const Tag& tag, int depth)
{
    // The root has depth 0 and containers pass depth + 1 to their children. This bounds the
    // recursion, and with it the stack that deeply nested input can use.
    if (depth > kMaxPropertyListDepth)
    {
        Fail(PropertyListError::TooDeep);
        return nullptr;
    }
    const std::string& name = tag.name;
    if (name == "dict")
        return ReadDictionary(tag, depth);
    if (name == "array")
        return ReadArray(tag, depth);
    if (name == "true" || name == "false")
    {
        // The long form "<true></true>" is accepted too, with nothing but white space, comments
        // and the like between the tags.
        if (!tag.isEmpty && !(SkipMisc() && ReadEndTag(name)))
            return nullptr;
        // The two constants are shared objects. Retaining them lets callers release this result
        // like that of the other branches.
        return CFRetain(name == "true" ? kCFBooleanTrue : kCFBooleanFalse);
    }
    if (name != "string" && name != "integer" && name != "real" && name != "date" && name != "data")
    {
        Fail(PropertyListError::UnknownElement);
        return nullptr;
    }
    std::string text;
    // Points just after the start tag, for errors that show up only once the text has been read.
    size_t textStart = mPos;
    if (!tag.isEmpty && !ReadText(name, &text))
        return nullptr;
    // By now mPos is past the end tag, possibly lines further on, so it is moved back to make the
    // reported line the one where the text begins.
    auto failAtText = [&](PropertyListError error) -> CFPropertyListRef
    {
        mPos = textStart;
        Fail(error);
        return nullptr;
    };
    if (name == "string")
        return MakeStringFromUTF8(text);
    if (name == "integer")
    {
        int64_t value;
        if (!ParseInteger(text, &value))
            return failAtText(PropertyListError::BadInteger);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
    }
    if (name == "real")
    {
        double value;
        if (!ParseReal(text, &value))
            return failAtText(PropertyListError::BadReal);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
    }
    if (name == "date")
    {
        CFAbsoluteTime time;
        if (!ParseDate(text, &time))
            return failAtText(PropertyListError::BadDate);
        return CFDateCreate(nullptr, time);
    }
    std::vector<uint8_t> bytes;
    if (!ParseBase64(text, &bytes))
        return failAtText(PropertyListError::BadData);
    return new CFData(std::move(bytes));
}

CFPropertyListRef PlistReader::Read()
{
    if (!IsValidUTF8(reinterpret_cast<const uint8_t*>(mText), mLength))
    {
        Fail(PropertyListError::InvalidUTF8);
        return nullptr;
    }
    // A byte-order mark is neither white space nor '<', so ReadTag would otherwise report it as
    // text outside an element.
    if (LookingAt("\xEF\xBB\xBF"))
        mPos += 3;
    if (!SkipMisc())
        return nullptr;
    if (AtEnd())
    {
        Fail(PropertyListError::NoContent);
        return nullptr;
    }
    Tag tag;
    if (!ReadTag(&tag))
        return nullptr;
    if (tag.isEnd)
    {
        Fail(PropertyListError::MismatchedEndTag);
        return nullptr;
    }
    CFPropertyListRef value = nullptr;
    if (tag.name == "plist")
    {
        // The wrapper is optional; when present it holds exactly one value.
        Tag inner;
        if (tag.isEmpty)
            Fail(PropertyListError::NoContent);
        else if (SkipMisc() && ReadTag(&inner))
        {
            if (inner.isEnd)
                Fail(inner.name == "plist" ? PropertyListError::NoContent
                                           : PropertyListError::MismatchedEndTag);
            else if ((value = ReadValue(inner, 0)) && !(SkipMisc() && ReadEndTag("plist")))
            {
                // The value was complete but its wrapper was not closed properly, so the reference
                // held here is given up before returning null.
                CFRelease(value);
                value = nullptr;
            }
        }
    }
    else
        value = ReadValue(tag, 0);
    // Only white space, comments and the like may follow. If SkipMisc itself fails, on an unclosed
    // comment for instance, its error came first and TrailingContent does not replace it.
    if (value && !(SkipMisc() && AtEnd()))
    {
        Fail(PropertyListError::TrailingContent);
        CFRelease(value);
        value = nullptr;
    }
    return value;
}

} // namespace

CFPropertyListRef ReadPropertyList(const uint8_t* bytes, size_t length, PropertyListError* error, int* line)
{
    // A null pointer counts as empty text whatever the length, and so ends in NoContent.
    PlistReader reader(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
    CFPropertyListRef result = reader.Read();
    if (error)
        *error = reader.Error();
    if (line)
        *line = result ? 0 : reader.ErrorLine();
    return result;
}

} // namespace platform::cf
