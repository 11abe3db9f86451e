/*
 * Mixes two blocks frame by frame: each frame's place in the block sets two weights, and the
 * weighted sum is truncated, clipped and written back at the sample's own width.
 */
#include "editor/common/apm_blend.h"

#include <cmath>
#include <cstring>

int16_t gBlendInMilliseconds = 100;
uint8_t gBlendIsLinear = 0;

double BlendLevel(double x)
{
    return x < 0 ? 0 : x > 1 ? 1 : x;
}

void CrossFade(const Ptr first, const Ptr second, Ptr output, int32_t frames, int16_t channels,
               int16_t channel, int16_t bits, Boolean linear)
{
    const int64_t top = bits <= 8 ? 127 : bits <= 16 ? 32767 : bits <= 24 ? 8388607 : 2147483647;
    const size_t width = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    for (int32_t i = 0; i < frames; ++i)
    {
        // The last frame stops one step short of 1: four frames give 0, 0.25, 0.5 and 0.75. A
        // single frame is all second signal.
        const double e = BlendLevel(frames > 1 ? double(i) / double(frames) : 1.0);
        const double a = linear ? 1.0 - e : std::sqrt(1.0 - e);
        const double b = linear ? e : std::sqrt(e);
        const size_t at = (size_t(i) * size_t(channels) + size_t(channel)) * width;
        // Both samples are read before the write at the same offset, so output may be either input
        // block.
        int64_t x = 0, y = 0;
        if (width == 1)
            x = int8_t(first[at]), y = int8_t(second[at]);
        else if (width == 2)
        {
            int16_t p, q;
            std::memcpy(&p, first + at, 2);
            std::memcpy(&q, second + at, 2);
            x = p, y = q;
        }
        else
        {
            int32_t p, q;
            std::memcpy(&p, first + at, 4);
            std::memcpy(&q, second + at, 4);
            x = p, y = q;
        }
        int64_t v = int64_t(a * double(x) + b * double(y));
        // Square-root weights add up to more than 1: at level 0.5, two 16-bit samples of 30000
        // give 42426, held here at 32767.
        v = v > top ? top : v < -top ? -top : v;
        if (width == 1)
            output[at] = char(v);
        else if (width == 2)
        {
            const int16_t o = int16_t(v);
            std::memcpy(output + at, &o, 2);
        }
        else
        {
            const int32_t o = int32_t(v);
            std::memcpy(output + at, &o, 4);
        }
    }
}
