#include "editor/playback/rur_driver_output.h"

#include "editor/common/rur_zs.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_record.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int64_t kLevelDivisor16 = 164;
constexpr int64_t kLevelDivisor32 = 10737418;
constexpr int64_t kFullScale24In32 = 0x7FFFFF00;

// Samples in the buffers are in this processor's byte order; packed 24-bit samples keep that order.
inline int32_t Read16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int32_t Read24(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
}
inline int32_t Read32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Write16(uint8_t* p, int32_t v)
{
    const int16_t s = int16_t(v);
    std::memcpy(p, &s, 2);
}
inline void Write24(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline void Write32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}
// A 24-bit value in the low three bytes of a little-endian word whose top byte is zero.
inline void WriteLow24(uint8_t* p, int32_t v)
{
    const uint32_t w = uint32_t(v) & 0xFFFFFFu;
    std::memcpy(p, &w, 4);
}
// A word meant to hold a 24-bit value, scaled to 32 bits; a value beyond 24 bits is held at full
// scale instead of wrapping around.
inline int32_t Scale24In32(int32_t word)
{
    return int32_t(std::clamp<int64_t>(int64_t(word) * 256, -2147483647LL, 2147483647LL));
}

// One row of the conversion table: reads a source sample, writes the output sample and gives the
// measured value and the value compared with full scale.
struct Measure
{
    int64_t peak = 0;
    int run = 0; // consecutive full-scale values
    bool clip = false;
    void Take(int64_t measured, int64_t compared, int64_t fullScale)
    {
        const int64_t a = measured < 0 ? -measured : measured;
        if (a > peak)
            peak = a;
        const int64_t c = compared < 0 ? -compared : compared;
        if (c == fullScale)
        {
            if (++run >= 2)
                clip = true;
        }
        else
            run = 0;
    }
};

// Runs one row over the block: Row(const uint8_t* src, uint8_t* dst, int64_t* measured, int64_t*
// compared). Output sample i goes to position i, or B - 1 - i when reversed.
template <typename Row>
void ConvertBlock(Row row, const uint8_t* source, int32_t width, int channels, uint8_t* left, uint8_t* right,
                  int32_t outWidth, int32_t frames, bool reversed, int64_t fullScale, Measure* ml, Measure* mr)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        const int32_t at = (reversed ? frames - 1 - i : i) * outWidth;
        const uint8_t* s = source + int64_t(i) * channels * width;
        int64_t m, c;
        row(s, left + at, &m, &c);
        ml->Take(m, c, fullScale);
        if (channels == 2)
        {
            row(s + width, right + at, &m, &c);
            mr->Take(m, c, fullScale);
        }
        else
            std::memcpy(right + at, left + at, size_t(outWidth));
    }
    if (channels != 2)
        *mr = *ml;
}

int32_t OutputWidth(int32_t type)
{
    switch (type)
    {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
    case 27:
        return 4;
    default:
        return 0;
    }
}

void Fade(uint8_t* buffer, int32_t frames, int32_t n, bool atEnd)
{
    n = std::min(n, frames);
    for (int32_t k = 0; k < n; ++k)
    {
        uint8_t* p = buffer + 4 * (atEnd ? frames - 1 - k : k);
        Write32(p, int32_t(int64_t(Read32(p)) * k / n));
    }
}

void HoldLevel(std::atomic<int32_t>& level, int32_t previous, int32_t now, std::atomic<uint32_t>& lastUpdate)
{
    const uint32_t ticks = TickCount();
    if (now < previous && ticks - lastUpdate.load(std::memory_order_relaxed) < 4)
        now = previous;
    else if (now >= previous)
        lastUpdate.store(ticks, std::memory_order_relaxed);
    level.store(now, std::memory_order_relaxed);
}

// One block on its way to an output pair: the source samples, the pair's halves, and the levels
// measured as the samples are converted.
struct OutputRun
{
    const uint8_t* source;
    int32_t width; // of one source sample
    int channels;
    uint8_t* left;
    uint8_t* right;
    int32_t outWidth;
    int32_t frames;
    int64_t fullScale;
    Measure ml, mr;

    template <typename Row> void Run(Row row, int64_t full, bool reversed)
    {
        ConvertBlock(row, source, width, channels, left, right, outWidth, frames, reversed, full, &ml, &mr);
    }
};

// 16-bit outputs (type 0), from 16-bit samples or the top of 24-bit ones.
void ConvertTo16(OutputRun& r, bool to16From24)
{
    if (to16From24)
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read24(s) >> 8;
                Write16(o, v);
                *m = *c = v;
            },
            r.fullScale, false);
    else
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read16(s);
                Write16(o, v);
                *m = *c = v;
            },
            r.fullScale, false);
}

// Packed 24-bit outputs (type 1), from 16-bit or 24-bit samples.
void ConvertTo24(OutputRun& r)
{
    if (ThePlayback().driverOutput.gASIO16To24.load(std::memory_order_relaxed))
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read16(s);
                Write24(o, v * 256);
                *m = int64_t(v) * 65536;
                *c = v; // the 16-bit sample itself meets full scale
            },
            0x7FFF, false);
    else
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read24(s);
                Write24(o, v);
                *m = *c = int64_t(v) * 256;
            },
            r.fullScale, false);
}

// 32-bit outputs (type 2), from 16-, 24- or 32-bit samples, or from words that hold 24-bit values;
// played backwards when reversed. The level divisor of what was measured.
int64_t ConvertTo32(OutputRun& r, bool rev, bool lowIn32)
{
    int64_t divisor = kLevelDivisor32;
    if (ThePlayback().driverOutput.gASIO24To32.load(std::memory_order_relaxed) && !lowIn32)
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read24(s);
                Write32(o, v * 256);
                *m = *c = int64_t(v) * 256;
            },
            r.fullScale, rev);
    else if (lowIn32)
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Scale24In32(Read32(s));
                Write32(o, v);
                *m = *c = v;
            },
            kFullScale24In32, false);
    else if (ThePlayback().driverOutput.gASIO16To32.load(std::memory_order_relaxed))
    {
        divisor = kLevelDivisor16;
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read16(s);
                Write32(o, v * 65536);
                *m = *c = v;
            },
            r.fullScale, rev);
    }
    else
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read32(s);
                Write32(o, v);
                *m = *c = v;
            },
            r.fullScale, rev);
    return divisor;
}

// 24 bits in the low bytes of 32-bit words (type 27), from 16-, 24- or 32-bit samples. The level
// divisor of what was measured.
int64_t ConvertToLow24(OutputRun& r, int16_t bps, bool lowIn32)
{
    int64_t divisor = kLevelDivisor32;
    if (bps == 2)
    {
        divisor = kLevelDivisor16;
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read16(s);
                WriteLow24(o, v * 256);
                *m = *c = v;
            },
            r.fullScale, false);
    }
    else if (bps == 3)
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read24(s);
                WriteLow24(o, v);
                *m = *c = int64_t(v) * 256;
            },
            r.fullScale, false);
    else if (lowIn32)
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t w = Read32(s);
                WriteLow24(o, w);
                *m = *c = int64_t(int32_t(uint32_t(w) << 8) >> 8) * 256;
            },
            kFullScale24In32, false);
    else
        r.Run(
            [](const uint8_t* s, uint8_t* o, int64_t* m, int64_t* c)
            {
                const int32_t v = Read32(s);
                WriteLow24(o, v >> 8);
                *m = *c = v;
            },
            r.fullScale, false);
    return divisor;
}

// The short fades at the start and end of a play, on 32-bit outputs.
void FadePlayEdges(ASIODriverRecord* d, uint8_t* left, uint8_t* right, int32_t frames, uint8_t fadeIn,
                   uint8_t fadeOut)
{
    const double rate = d->rate.load(std::memory_order_relaxed);
    const bool timed = ThePlayback().queue.numAQ.load(std::memory_order_relaxed) != 0 && rate > 0.0;
    if (fadeIn)
    {
        const int32_t n = timed ? int32_t(0.00145 * rate) : 64;
        Fade(left, frames, n, false);
        Fade(right, frames, n, false);
    }
    if (fadeOut)
    {
        const int32_t n = timed ? int32_t(0.003 * rate) : 128;
        Fade(left, frames, n, true);
        Fade(right, frames, n, true);
    }
}

// The block's levels and clips go to the meters, held against the levels before it; a side that
// does not sound shows nothing.
void StoreOutputLevels(const OutputRun& r, int64_t divisor, bool leftOnly, bool rightOnly,
                       int32_t previousLeft, int32_t previousRight)
{
    const Measure& ml = r.ml;
    const Measure& mr = r.mr;
    int32_t levelLeft = int32_t(ml.peak / divisor);
    int32_t levelRight = int32_t(mr.peak / divisor);
    uint8_t clipLeft = ml.clip, clipRight = mr.clip;
    if (leftOnly)
    {
        levelRight = 0;
        clipRight = 0;
    }
    if (rightOnly)
    {
        levelLeft = 0;
        clipLeft = 0;
    }
    if (clipLeft)
        ThePlayback().meters.gASIOMeters.leftClip.store(1, std::memory_order_relaxed);
    if (clipRight)
        ThePlayback().meters.gASIOMeters.rightClip.store(1, std::memory_order_relaxed);
    if (leftOnly)
        ThePlayback().meters.gASIOMeters.rightClip.store(0, std::memory_order_relaxed);
    if (rightOnly)
        ThePlayback().meters.gASIOMeters.leftClip.store(0, std::memory_order_relaxed);
    HoldLevel(ThePlayback().meters.gASIOMeters.left, previousLeft, levelLeft, ThePlayback().driverOutput.gLastLMeterUpdate);
    HoldLevel(ThePlayback().meters.gASIOMeters.right, previousRight, levelRight, ThePlayback().driverOutput.gLastRMeterUpdate);
}

} // namespace

void RUR_ASIOClearConversion()
{
    for (auto* f : {&ThePlayback().driverOutput.gASIO32To16, &ThePlayback().driverOutput.gASIO24To16, &ThePlayback().driverOutput.gASIO24To24, &ThePlayback().driverOutput.gASIO16To24, &ThePlayback().driverOutput.gASIO24To32, &ThePlayback().driverOutput.gASIO16To32,
                    &ThePlayback().driverOutput.gASIO24LTo32})
        f->store(0, std::memory_order_relaxed);
}

void RUR_ASIOSelectFormat(int32_t type)
{
    gASIODeviceFormat = int16_t(type);
    const int16_t bps = ThePlayback().driverOutput.gASIOPlayBPS.load();
    if (type == 0 && bps == 4)
        ThePlayback().driverOutput.gASIO32To16 = 1;
    else if (type == 0 && bps == 3)
        ThePlayback().driverOutput.gASIO24To16 = 1;
    else if (type == 1 && bps == 3)
        ThePlayback().driverOutput.gASIO24To24 = 1;
    else if (type == 1 && bps == 2)
        ThePlayback().driverOutput.gASIO16To24 = 1;
    else if ((type == 2 || type == 27) && bps == 3)
        ThePlayback().driverOutput.gASIO24To32 = 1;
    else if (type == 2 && bps == 2)
        ThePlayback().driverOutput.gASIO16To32 = 1;
}

void CopyOutputData(int32_t half, Ptr sourcePtr, int32_t pair, uint8_t reverse, uint8_t fadeIn, uint8_t fadeOut)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d || !d->bufferInfos || !sourcePtr || half < 0 || half > 1 || pair < 0 ||
        2 * pair + 1 >= d->outputBuffers)
        return;
    const int32_t frames = d->bufferSize;
    const int channels = ThePlayback().driverOutput.gASIOStereo.load(std::memory_order_relaxed) ? 2 : 1;
    const int16_t bps = ThePlayback().driverOutput.gASIOPlayBPS.load(std::memory_order_relaxed);
    const bool to16From24 = ThePlayback().driverOutput.gASIO24To16.load(std::memory_order_relaxed) != 0;
    const bool to16From32 = ThePlayback().driverOutput.gASIO32To16.load(std::memory_order_relaxed) != 0;
    const bool lowIn32 = ThePlayback().driverOutput.gASIO24LTo32.load(std::memory_order_relaxed) != 0;
    const bool leftOnly = ThePlayback().driverOutput.gASIOLeftOnly.load(std::memory_order_relaxed) != 0;
    const bool rightOnly = ThePlayback().driverOutput.gASIORightOnly.load(std::memory_order_relaxed) != 0;

    // The insert chain over the block, in place, under the plug-in lock. The audio thread never
    // waits for the lock: while the main thread holds it (changing the inserts) the block plays
    // unprocessed.
    if (RURInsertChain chain = gInsertChain.load(std::memory_order_acquire);
        chain && gInsertsActive.load(std::memory_order_relaxed) && ZS_TryAcquire() == 0)
    {
        const int16_t bits = to16From32 ? 16 : int16_t(8 * bps);
        chain(sourcePtr, int16_t(channels), frames, bits);
        ZS_Release(0);
    }

    // The levels before this block, for the hold.
    const int32_t previousLeft = ThePlayback().meters.gASIOMeters.left.load(std::memory_order_relaxed);
    const int32_t previousRight = ThePlayback().meters.gASIOMeters.right.load(std::memory_order_relaxed);

    int64_t fullScale = bps == 3 ? 0x7FFFFF00 : bps == 4 ? 0x7FFFFFFF : 0x7FFF;
    if (to16From24 || to16From32)
        fullScale = 0x7FFF;

    const ASIOBufferInfo& li = d->bufferInfos[2 * pair];
    const ASIOBufferInfo& ri = d->bufferInfos[2 * pair + 1];
    uint8_t* left = static_cast<uint8_t*>(li.buffers[half]);
    uint8_t* right = static_cast<uint8_t*>(ri.buffers[half]);
    const int32_t type = d->outputTypes ? d->outputTypes[li.channelNum] : -1;
    const int32_t outWidth = OutputWidth(type);
    if (!left || !right || outWidth == 0)
        return;

    // The width of one source sample.
    const int32_t width = (type == 0 && !to16From24) ? 2 : bps;
    uint8_t* source = reinterpret_cast<uint8_t*>(sourcePtr);

    // Only one channel of stereo material sounds: the other is silenced in the block itself.
    if (channels == 2 && (leftOnly || rightOnly))
        for (int32_t i = 0; i < frames; ++i)
            std::memset(source + int64_t(i) * 2 * width + (leftOnly ? width : 0), 0, size_t(width));

    OutputRun r{source, width, channels, left, right, outWidth, frames, fullScale, {}, {}};
    const bool rev = reverse && type == 2;
    int64_t divisor = kLevelDivisor32;
    switch (type)
    {
    case 0:
        divisor = kLevelDivisor16;
        ConvertTo16(r, to16From24);
        break;
    case 1:
        ConvertTo24(r);
        break;
    case 2:
        divisor = ConvertTo32(r, rev, lowIn32);
        break;
    case 27:
        divisor = ConvertToLow24(r, bps, lowIn32);
        break;
    default:
        return;
    }
    if (type == 2 && (fadeIn || fadeOut))
        FadePlayEdges(d, left, right, frames, fadeIn, fadeOut);
    StoreOutputLevels(r, divisor, leftOnly, rightOnly, previousLeft, previousRight);
}

void ClearOutputBuffer(int32_t half, int32_t info)
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d || !d->bufferInfos || half < 0 || half > 1 || info < 0)
        return;
    const ASIOBufferInfo& b = d->bufferInfos[info];
    const int32_t* types = b.isInput ? d->inputTypes : d->outputTypes;
    if (!types || !b.buffers[half])
        return;
    const int32_t width = OutputWidth(types[b.channelNum]);
    if (width)
        std::memset(b.buffers[half], 0, size_t(width) * size_t(d->bufferSize));
}

void ClearOutputBuffers()
{
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d)
        return;
    for (int32_t i = 0; i < d->outputBuffers; ++i)
    {
        ClearOutputBuffer(0, i);
        ClearOutputBuffer(1, i);
    }
}
