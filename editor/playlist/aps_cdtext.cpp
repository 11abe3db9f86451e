/*
 * Checks, stores and reads back the codes and texts of a CD text block. A typed code is cleaned by
 * RUR_CleanCDTextCode, judged by RUR_CDTextCodeProblem and stored by RUR_SetCDTextCode;
 * RUR_TrackISRC and RUR_DiscMCN later take it out again in plain C form. Track number 0 selects
 * the 13-digit catalogue number, other numbers the 12-character ISRC. Codes and text slots carry
 * their length in byte 0, and slots hold one byte per character, converted from and to UTF-8.
 */
#include "editor/playlist/aps_cdtext.h"

#include "editor/common/rur_utils.h"
#include "editor/playlist/playlist_upcalls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// Lower case is refused, so a code has to go through RUR_CleanCDTextCode before it can pass.
bool UpperOrDigit(char c)
{
    return Digit(c) || (c >= 'A' && c <= 'Z');
}

// Characters [first, first + count) of the text, fewer (perhaps none) where the text ends before.
std::string Part(const std::string& text, size_t first, size_t count)
{
    // The test is needed because substr throws when the start lies beyond the end of the text.
    return first < text.size() ? text.substr(first, count) : std::string();
}

} // namespace

// False also when no editor has been registered with the playlist's upcalls, in which case the
// block is unchanged.
bool RUR_DoCDTextSettings(CDTextBlock* block, int32_t trackNumber)
{
    const RURCDTextEditor edit = ThePlaylistUpcalls().dialogs.editCDText;
    if (!block || trackNumber < 0 || !edit)
        return false;
    return edit(block, trackNumber);
}

// The first five characters may be capitals or digits, the other seven must be digits. The loop
// stops at a terminator, so a short text is never read past its end; whatever follows the twelfth
// character is not looked at.
bool isISRCValid(const char* text)
{
    if (!text)
        return false;
    for (int i = 0; i < 12; ++i)
    {
        const char c = text[i];
        if (c == 0 || !(i < 5 ? UpperOrDigit(c) : Digit(c)))
            return false;
    }
    return true;
}

// An empty text passes, so a caller that needs digits to be there must test the length as well.
bool RUR_JustDigits(const char* text)
{
    if (!text)
        return false;
    for (; *text; ++text)
        if (!Digit(*text))
            return false;
    return true;
}

// The terminator is not a digit, which makes a short text fail without being read further. The
// check digit is not tested here; RUR_CDTextCodeProblem does that.
bool RUR_IsMCNValid(const char* text)
{
    if (!text)
        return false;
    for (int i = 0; i < 13; ++i)
        if (!Digit(text[i]))
            return false;
    return true;
}

// Byte 0 of each slot is its length, so one non-zero byte is enough. The block's code is not among
// the slots: a block with only a code gives false.
bool RUR_CDTextHoldsText(const CDTextBlock* b)
{
    if (!b)
        return false;
    for (const unsigned char* slot :
         {b->title, b->performer, b->songwriter, b->composer, b->arranger, b->message, b->discIdentification})
        if (slot[0] != 0)
            return true;
    return false;
}

void RUR_CleanCDTextCode(char* text)
{
    if (!text)
        return;
    makeupper(text);
    RemoveSpacesAndDashes(text);
}

// Null means nothing is wrong, and that includes an empty code, since a code is optional. The text
// must already be cleaned: a dash left in would count towards the length and shift the parts.
const char* RUR_CDTextCodeProblem(const char* cleaned, int32_t trackNumber)
{
    const std::string code = cleaned ? cleaned : "";
    if (code.empty())
        return nullptr;
    if (trackNumber == 0)
    {
        if (code.size() != 13)
            return kMCNLengthMessage;
        // A catalogue number is 13 digits; letters would be written to the disc as they stand.
        if (!RUR_JustDigits(code.c_str()))
            return kMCNDigitsMessage;
        // A catalogue number is an EAN-13 (a UPC-A with a leading 0): its last digit checks the others,
        // weighted 1, 3, 1, 3, ... from the first, so that a mistyped digit is caught here rather than
        // written to the disc.
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (code[size_t(i)] - '0') * (i % 2 == 0 ? 1 : 3);
        // For 1234567890128 the first twelve digits sum to 92, and 10 - 2 = 8 matches the last
        // one. The outer remainder turns 10 into 0 when the sum ends in 0. Digits and length must
        // have been tested before this sum.
        if (code[12] - '0' != (10 - sum % 10) % 10)
            return kMCNCheckDigitMessage;
        return nullptr;
    }
    // Year code: characters 6-7, serial number: 8-12 (1-based). A code too short to reach a part has
    // that part empty, which these two tests let pass; the length test below refuses it.
    const std::string year = Part(code, 5, 2), serial = Part(code, 7, 5);
    // Six characters leave a year of one and give the year message; ten leave a serial of three
    // and give the serial message; five leave both empty and reach the length test.
    if (!year.empty() && (year.size() != 2 || !RUR_JustDigits(year.c_str())))
        return kISRCYearCodeMessage;
    if (!serial.empty() && (serial.size() != 5 || !RUR_JustDigits(serial.c_str())))
        return kISRCSerialCodeMessage;
    if (code.size() != 12)
        return kISRCLengthMessage;
    return nullptr;
}

// Works on the text as typed and reports the first character that is neither a grouping mark nor
// an ASCII letter or digit; an empty result means none was found. A letter in the year or serial
// part passes here and is refused by RUR_CDTextCodeProblem.
std::string RUR_TypedISRCProblem(const char* typed)
{
    if (!typed)
        return {};
    int place = 0; // the character's place among the code's characters (grouping marks left out)
    for (const char* c = typed; *c;)
    {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b == ' ' || b == '-' || b == '/' || b == '.' || b == '_')
        {
            ++c;
            continue;
        }
        // The whole character: one byte, or a UTF-8 sequence.
        size_t length = 1;
        // The whole sequence is gathered so that the message quotes a complete character and not a
        // piece of one. The terminator is no continuation byte, so the loop cannot run past the
        // end.
        if (b >= 0xC0)
            for (; (static_cast<unsigned char>(c[length]) & 0xC0) == 0x80 && length < 4; ++length)
            {
            }
        // The range test comes first so that bytes outside ASCII never depend on the locale's idea
        // of a letter.
        if (!(b < 0x80 && std::isalnum(b)))
        {
            const std::string shown(c, length);
            static const char* const kParts[] = {"Country Code", "Registrant Code", "Year Code", "Serial Code"};
            // In "US-AB1-2?" six characters are counted before the question mark, so it has place
            // 6 and the message names the Year Code.
            const int part = place < 2 ? 0 : place < 5 ? 1 : place < 7 ? 2 : 3;
            std::string text = "ISRC ";
            text += place < 12 ? kParts[part] : "";
            text += place < 12 ? " cannot hold \"" : "cannot hold \"";
            text += shown;
            text += part < 2 && place < 12 ? "\": its country and registrant codes are letters and digits."
                                             : "\": its year and serial codes are digits.";
            return text;
        }
        ++place;
        c += length;
    }
    return {};
}

void RUR_SetCDTextCode(CDTextBlock* block, const char* cleaned)
{
    if (!block)
        return;
    // Clearing the whole field matters because RUR_TrackISRC copies 12 bytes without looking at
    // the length: leftovers of a longer code could otherwise complete a shorter one. A null text
    // simply removes the code.
    std::memset(block->code, 0, sizeof block->code);
    // 255 is the largest length that byte 0 can hold.
    const size_t length = cleaned ? std::min<size_t>(std::strlen(cleaned), 255) : 0;
    block->code[0] = uint8_t(length);
    if (length)
        std::memcpy(block->code + 1, cleaned, length);
}

std::string RUR_CDTextCodeShown(const CDTextBlock* block, int32_t trackNumber)
{
    if (!block || block->code[0] == 0)
        return {};
    const std::string code(reinterpret_cast<const char*>(block->code + 1), block->code[0]);
    // A zero byte inside the stored length ends the text there, and what precedes it is shown
    // ungrouped.
    if (code.find('\0') != std::string::npos)
        return code.substr(0, code.find('\0'));
    const size_t whole = trackNumber == 0 ? 13 : 12;
    if (code.size() != whole)
        return code;
    // USAB12345678 is shown as US-AB1-23-45678. A catalogue number is cut at the same places:
    // 1234567890128 becomes 12-345-67-890128.
    return code.substr(0, 2) + '-' + code.substr(2, 3) + '-' + code.substr(5, 2) + '-' + code.substr(7);
}

bool RUR_TrackISRC(const CDTextBlock* block, char isrc[13])
{
    if (!isrc)
        return false;
    isrc[0] = 0;
    if (!block)
        return false;
    // Copied before it is checked, so after a false result isrc may hold an invalid code; callers
    // must go by the result.
    std::memcpy(isrc, block->code + 1, 12);
    isrc[12] = 0;
    return isISRCValid(isrc);
}

bool RUR_DiscMCN(const CDTextBlock* block, char mcn[14])
{
    if (!mcn)
        return false;
    mcn[0] = 0;
    // Unlike RUR_TrackISRC this tests the stored length first and copies only a valid number, so
    // mcn stays empty on failure. Of a longer code the first 13 characters count.
    if (!block || block->code[0] < 13)
        return false;
    const char* code = reinterpret_cast<const char*>(block->code + 1);
    if (!RUR_IsMCNValid(code))
        return false;
    std::memcpy(mcn, code, 13);
    mcn[13] = 0;
    return true;
}

int32_t RUR_CDTextSlotFromUTF8(const char* utf8, unsigned char slot[256])
{
    std::memset(slot, 0, 256);
    if (!utf8)
        return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(utf8);
    int32_t replaced = 0;
    size_t length = 0;
    // Each character takes one slot byte, so stopping at 255 never splits one; the rest of the
    // text is dropped and not counted as replaced.
    while (*in && length < 255)
    {
        // One character: its code point, or -1 for a byte that starts no well-formed UTF-8 sequence
        // (which then stands alone).
        uint32_t point = *in;
        size_t extra = 0;
        if (point >= 0xF0 && point <= 0xF4)
            extra = 3, point &= 0x07;
        else if (point >= 0xE0 && point <= 0xEF)
            extra = 2, point &= 0x0F;
        else if (point >= 0xC2 && point <= 0xDF)
            extra = 1, point &= 0x1F;
        else if (point >= 0x80)
            extra = 0, point = 0xFFFFFFFFu;
        // Counts the lead byte and the continuation bytes accepted so far. In E2 82 41 the third
        // byte breaks the sequence, so two bytes are skipped as one "?" and the "A" is still read.
        size_t used = 1;
        for (size_t k = 0; k < extra && point != 0xFFFFFFFFu; ++k)
        {
            const unsigned char next = in[used];
            if ((next & 0xC0) != 0x80)
            {
                point = 0xFFFFFFFFu;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 x 64 + 0x29
            // = 0xE9, a single slot byte.
            point = point << 6 | (next & 0x3F);
            ++used;
        }
        // Overlong forms and surrogates are not characters.
        if (point != 0xFFFFFFFFu &&
            ((extra == 2 && point < 0x800) || (extra == 3 && (point < 0x10000 || point > 0x10FFFF)) ||
             (point >= 0xD800 && point <= 0xDFFF)))
            point = 0xFFFFFFFFu;
        in += used;
        // One test covers both cases, since the mark for a malformed sequence is also above 0xFF.
        // A euro sign, 0x20AC, becomes "?" and adds one to the result.
        if (point > 0xFF)
        {
            point = '?';
            ++replaced;
        }
        slot[1 + length++] = uint8_t(point);
    }
    slot[0] = uint8_t(length);
    return replaced;
}

std::string RUR_CDTextSlotToUTF8(const unsigned char slot[256])
{
    std::string out;
    for (int i = 1; i <= slot[0]; ++i)
    {
        const unsigned char c = slot[i];
        if (c == 0)
            break;
        if (c < 0x80)
            out += char(c);
        else
        {
            // Two bytes are enough for values up to 0xFF: 0xE9 becomes C3 A9, the reverse of
            // RUR_CDTextSlotFromUTF8.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
