#pragma once
// Cutting UTF-8 text to a byte limit (a file name's 255 bytes, a Pascal string's 255, a fixed field)
// without leaving half a character at the end. Thread: any.

#include <cstddef>
#include <string_view>

namespace platform
{

// The length of the longest prefix of `text` that holds at most `limit` bytes and does not end inside
// a UTF-8 character: the whole text when it fits, else `limit` moved back to the start of the character
// that its byte continues (any byte 0x80-0xBF is taken for a continuation byte).
constexpr size_t UTF8PrefixLength(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace platform
