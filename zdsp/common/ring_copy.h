#pragma once
// Block copies into and out of a ring of floats whose capacity is a power of two, for the delay line
// and the block size converter.
// Thread: any; the caller keeps the ring from being used by others meanwhile.

#include <cstdint>
#include <cstring>

namespace orvel::detail
{

// Moves n samples into the ring from index start (taken modulo the capacity), in at most two pieces
// around the ring's end. A block longer than the ring (a caller's mistake) goes sample by sample, so
// that it wraps rather than overruns.
inline void RingCopyIn(float* ring, uint32_t capacity, uint32_t start, const float* in, uint32_t n)
{
    const uint32_t mask = capacity - 1;
    if (n > capacity)
    {
        for (uint32_t i = 0; i < n; ++i)
            ring[(start + i) & mask] = in[i];
        return;
    }
    start &= mask;
    const uint32_t first = capacity - start;
    if (n > first)
    {
        std::memcpy(ring + start, in, sizeof(float) * first);
        std::memcpy(ring, in + first, sizeof(float) * (n - first));
    }
    else if (n)
        std::memcpy(ring + start, in, sizeof(float) * n);
}

// The reverse of RingCopyIn: n samples out of the ring from index start, with the same wrapping.
inline void RingCopyOut(const float* ring, uint32_t capacity, uint32_t start, float* out, uint32_t n)
{
    const uint32_t mask = capacity - 1;
    if (n > capacity)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = ring[(start + i) & mask];
        return;
    }
    start &= mask;
    const uint32_t first = capacity - start;
    if (n > first)
    {
        std::memcpy(out, ring + start, sizeof(float) * first);
        std::memcpy(out + first, ring, sizeof(float) * (n - first));
    }
    else if (n)
        std::memcpy(out, ring + start, sizeof(float) * n);
}

} // namespace orvel::detail
