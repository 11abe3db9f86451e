#include "editor/documents/rur_callbacks.h"

#include "platform/base/byte_order.h"
#include "editor/documents/documents_upcalls.h"
#include "editor/documents/rur_aq.h"
#include "editor/common/rur_zs.h"

#include <cstdint>
#include <cstring>
#include <thread>

std::atomic<uint8_t> gBusyInInterrupt{0};
std::atomic<uint8_t> gInDiskReadCallback{0};
std::atomic<uint8_t> gDiskTooSlowWarning2{0};
std::atomic<int16_t> diskTooSlowWarning{0};
std::atomic<int16_t> gPlaylistReadCount{0};
std::atomic<uint8_t> gPlaylistReadProcessRequest{0};
std::atomic<uint32_t> gReadCompletions{0};
std::atomic<RURInsertChain> gInsertChain{nullptr};
std::atomic<uint8_t> gInsertsActive{0};
std::atomic<RURInsertPreparation> gInsertPreparation{nullptr};
std::atomic<RURPlaylistReadProcessing> gPlaylistReadProcessing{nullptr};

namespace
{

std::atomic<bool> sEditListChanging{false};
int sChangeDepth = 0; // main thread only

int16_t Clip16(int64_t v)
{
    return int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

int32_t Clip24(int64_t v)
{
    return int32_t(v > 8388607 ? 8388607 : v < -8388607 ? -8388607 : v);
}

int16_t Load16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Store16(uint8_t* p, int16_t v)
{
    std::memcpy(p, &v, 2);
}

int32_t Load32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}

} // namespace

EditListChange::EditListChange()
{
    if (sChangeDepth++ > 0)
        return;
    sEditListChanging.store(true, std::memory_order_seq_cst);
    while (gBusyInInterrupt.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

EditListChange::~EditListChange()
{
    if (--sChangeDepth == 0)
        sEditListChanging.store(false, std::memory_order_seq_cst);
}

Boolean RUR_InterruptEnter()
{
    if (gBusyInInterrupt.exchange(1, std::memory_order_seq_cst))
    {
        diskTooSlowWarning.store(-1);
        return false;
    }
    // Both sides announce first and look second (sequentially consistent), so at most one of them
    // goes on.
    if (sEditListChanging.load(std::memory_order_seq_cst))
    {
        gBusyInInterrupt.store(0, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

Boolean RUR_InterruptEnterDeferred()
{
    uint8_t expected = 0;
    if (!gBusyInInterrupt.compare_exchange_strong(expected, 1, std::memory_order_seq_cst))
        return false;
    if (sEditListChanging.load(std::memory_order_seq_cst))
    {
        gBusyInInterrupt.store(0, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

void RUR_InterruptLeave()
{
    gBusyInInterrupt.store(0, std::memory_order_seq_cst);
}

void RUR_MarkPBDone(ParmBlkPtr request)
{
    if (request)
    {
        request->ioParam.ioResult.store(0, std::memory_order_release);
        reinterpret_cast<AFMIORequest*>(request)->claimed.store(0, std::memory_order_release);
    }
}

void AsyncDiskWriteCallBack(ParmBlkPtr request)
{
    RUR_MarkPBDone(request);
}

void AsyncDiskReadCallBack(ParmBlkPtr request)
{
    if (!request)
    {
        gInDiskReadCallback.store(0);
        return;
    }
    if (gInDiskReadCallback.exchange(1))
    {
        gDiskTooSlowWarning2.store(1);
        RUR_MarkPBDone(request);
        return;
    }
    auto* r = reinterpret_cast<AFMIORequest*>(request);
    r->pb.ioParam.ioResult.store(1, std::memory_order_relaxed); // busy while converting
    uint8_t* data = reinterpret_cast<uint8_t*>(r->pb.ioParam.ioBuffer);
    // Only the bytes that arrived are converted.
    int32_t n = std::min(r->pb.ioParam.ioReqCount, r->pb.ioParam.ioActCount);
    const int16_t flags = r->conversionFlags;

    if (flags & kConvSwap16)
        for (int32_t i = 0; i < n - 1; i += 2)
            std::swap(data[i], data[i + 1]);
    if (flags & kConvSwap24)
        for (int32_t i = 0; i + 2 < n; i += 3)
            std::swap(data[i], data[i + 2]);
    if (flags & kConvSwap32)
        for (int32_t i = 0; i + 3 < n; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    bool reducedTo16 = false;
    if (flags & kConvFloatToInt)
    {
        // Beyond full scale (and NaN) the value is clipped, as the synchronous readers do.
        auto toInt = [](const uint8_t* p)
        {
            const uint32_t bits = platform::ReadBE32(p, 0);
            float f;
            std::memcpy(&f, &bits, 4);
            const double d = 2147483647.0 * double(f);
            return !(d > -2147483647.0) ? (d != d ? 0 : -2147483647) : d >= 2147483647.0 ? INT32_MAX : int32_t(d);
        };
        if (flags & kConv32To16)
        {
            // Both steps in one pass: each integer's high half, packed to 16-bit values.
            const int32_t samples = n / 4;
            for (int32_t s = 0; s < samples; ++s)
                Store16(data + 2 * s, int16_t(toInt(data + 4 * s) >> 16));
            n = samples * 2;
            reducedTo16 = true;
        }
        else
            for (int32_t i = 0; i + 3 < n; i += 4)
                Store32(data + i, toInt(data + i));
    }
    if (flags & kConv24To16)
    {
        const int32_t samples = n / 3;
        for (int32_t s = 0; s < samples; ++s)
            Store16(data + 2 * s, int16_t(platform::ReadBE16(data, size_t(3 * s))));
        n = samples * 2;
    }
    if ((flags & kConv32To16) && !reducedTo16)
    {
        const int32_t samples = n / 4;
        for (int32_t s = 0; s < samples; ++s)
            Store16(data + 2 * s, int16_t(platform::ReadBE16(data, size_t(4 * s))));
        n = samples * 2;
    }
    if (flags & kConv24To32)
    {
        // n keeps counting the 24-bit bytes.
        platform::Widen24InPlace(data, n / 3, false);
    }
    // The playing document, read (not changed) while its entry plays. A playlist entry has no
    // document here: its reads are not reversed and get no inserts, and its gain, fades and mixing
    // are the playlist's read processing below.
    const RURPlayingDocument playing = TheDocumentsUpcalls().playback.playingDocument;
    const RURWin* doc = playing ? playing() : nullptr;
    const int16_t channels = doc && doc->editList && doc->editList->channels == 2 ? 2 : 1;
    if ((flags & kConvReverse) && r->scratch)
    {
        // Whole frames change places, so the channels of a stereo frame stay in their order.
        const int32_t unit = 2 * channels;
        const int32_t frames = n / unit;
        for (int32_t i = 0; i < frames; ++i)
            std::memcpy(r->scratch + unit * (frames - 1 - i), data + unit * i, size_t(unit));
        std::memcpy(data, r->scratch, size_t(frames) * size_t(unit));
    }

    // One unity convention for every width: a gain of 0x8000 leaves the samples as they are, and any
    // other gain scales them by gain / 0x8000.
    const int32_t g = r->gain;
    if (g != 0x8000)
    {
        if (flags & kConv24To32)
            for (int32_t s = 0; s < n / 3; ++s)
                Store32(data + 4 * s, Clip24((int64_t(Load32(data + 4 * s)) * g) >> 15));
        else if ((flags & (kConv24To16 | kConv32To16)) || gSoundOutputDevice != kOutputDeviceDriver)
            for (int32_t i = 0; i + 1 < n; i += 2)
                Store16(data + i, Clip16((int64_t(g) * Load16(data + i)) >> 15));
    }

    if (r->doneFlag)
        r->doneFlag->store(1);
    if (gSoundOutputDevice != kOutputDeviceDriver)
    {
        Ptr meter = gMeterBuffers[1 - whichBuffer.load()];
        if (meter && n > 0 && n <= 2 * BUFFER_SIZE)
            std::memcpy(meter, data, size_t(n));
        // The inserts run only when the lock is free at once: this routine never waits for the
        // main thread, which holds the lock while it changes the inserts.
        RURInsertChain chain = gInsertChain.load();
        if (chain && gInsertsActive.load() && doc && ZS_TryAcquire() == 0)
        {
            const int16_t bits = (flags & (kConv24To16 | kConv32To16)) || doc->bits <= 16 ? 16 : 32;
            chain(reinterpret_cast<Ptr>(data), channels, n / (bits / 8 * channels), bits);
            ZS_Release(0);
        }
    }
    if (gPlaylistReadCount.load() > 0 && gPlaylistReadCount.fetch_sub(1) == 1 &&
        gPlaylistReadProcessRequest.exchange(0))
        if (RURPlaylistReadProcessing process = gPlaylistReadProcessing.load())
            process(reinterpret_cast<Ptr>(data));
    r->pb.ioParam.ioReqCount = n; // the byte length of the converted data
    gReadCompletions.fetch_add(1, std::memory_order_release);
    RUR_MarkPBDone(request);
    gInDiskReadCallback.store(0);
}
