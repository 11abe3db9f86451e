#include "byte_order.h"

namespace platform
{

std::string FourCCString(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
    {
        const char c = char((code >> (24 - 8 * i)) & 0xFF);
        s[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

} // namespace platform
