/*
 * Makes codes printable and converts between double and the 80-bit float, whose writer and reader
 * both rely on an exponent bias of 16383.
 */
#include "platform/base/byte_order.h"

#include <algorithm>
#include <cmath>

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

void WriteExtended80BE(uint8_t out[10], double value)
{
    std::memset(out, 0, 10);
    if (!(value > 0.0) || !std::isfinite(value))
        return;
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent); // value = fraction x 2^exponent, 0.5 <= f < 1
    // The fraction is at least 0.5, so scaling by 2^64 sets the top bit, the format's explicit
    // integer bit.
    const uint64_t mantissa = uint64_t(std::ldexp(fraction, 64));
    WriteBE16(out, uint16_t(exponent - 1 + 16383));
    WriteBE64(out + 2, mantissa);
}

double ReadExtended80BEWhole(const uint8_t in[10])
{
    const int exponent = ReadBE16(in) & 0x7FFF;
    const uint32_t top = ReadBE16(in, 2);
    // Whole-number halving: fractions are dropped.
    const int shift = exponent - 16398;
    // 44100 is stored with exponent 16398 and top word 44100, giving shift 0; 22050 has the same
    // top word but shift -1, which halves it.
    if (shift >= 0)
        return std::ldexp(double(top), std::min(shift, 1100));
    return shift <= -16 ? 0.0 : double(top >> -shift);
}

} // namespace platform
