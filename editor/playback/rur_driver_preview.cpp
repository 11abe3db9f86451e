#include "editor/playback/rur_driver_preview.h"

#include "editor/documents/rur_aq.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_meters.h"
#include "platform/mp/timing.h"

#include <cstring>
#include <thread>

std::atomic<uint8_t> gGAPBEngine{0};
std::atomic<float> gGARate{44100.0f};
std::atomic<int16_t> gGAChannels{2};
std::atomic<APEFillProc> gGACallBack{nullptr};
std::atomic<APERealTimeProc> gGARTCallBack{nullptr};
std::atomic<int32_t> gGAPBStartOffset{0};
std::atomic<int32_t> gGAPBPos{0};

namespace
{

// How long a start waits for the reads its fill callback issued.
constexpr uint32_t kStartReadWaitTicks = 120;

void ClearClipFlags()
{
    gASIOMeters.leftClip.store(0);
    gASIOMeters.rightClip.store(0);
}

} // namespace

void APE_Setup(double rate, int16_t channels, int16_t bytesPerSample, APEFillProc fill, APERealTimeProc realTime)
{
    gASIOStarting.store(1);
    if (dbIncSize.load() == 0 && channels > 0)
        dbIncSize.store(PB_BUFFER_SIZE / (channels * 2));
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (d)
        d->mode.store(kASIOModeIdle);
    gGARate.store(float(rate));
    gGAChannels.store(channels);
    gGACallBack.store(fill);
    gGARTCallBack.store(realTime);
    gASIOStereo.store(channels == 2);
    if (d)
    {
        d->recordBlocks = 1;
        d->recordBlock = 0;
    }
    ClearClipFlags();
    gASIOPlayBPS.store(bytesPerSample);
    RUR_ASIOClearConversion();
    if (d)
    {
        RUR_ASIOSelectFormat(d->outputTypes ? d->outputTypes[d->bufferInfos[0].channelNum] : 2);
        d->entry.setSampleRate(rate);
    }
    for (Ptr b : {gdb[0], gdb[1]})
        if (b)
            std::memset(b + 16, 0, size_t(BUFFER_SIZE) * 2);
    gGAPBEngine.store(1);
    gASIOStarting.store(0);
}

int16_t APE_Start(int32_t position)
{
    gGAPBEngine.store(1);
    gASIOStarting.store(1);
    const uint32_t now = TickCount();
    gLastLMeterUpdate.store(now - 10);
    gLastRMeterUpdate.store(now - 10);
    gRate = 1.0f;
    SamplesPlayed.store(position);
    gGAPBPos.store(position);
    gGAPBStartOffset.store(position);
    whichBuffer.store(0);
    lastReadClick.store(now);
    gTickStart.store(now);
    gTimeToStop.store(0);
    const int32_t D = dbIncSize.load();
    if (APEFillProc fill = gGACallBack.load(); fill && gdb[1])
        fill(SamplesPlayed.load(), D, gdb[1] + 16);
    SamplesPlayed.fetch_add(D);
    if (APEFillProc fill = gGACallBack.load(); fill && gdb[0])
        fill(SamplesPlayed.load(), D, gdb[0] + 16);
    const uint32_t until = TickCount() + kStartReadWaitTicks;
    while (RUR_ReadRequestsArePending() && TickCount() < until)
        Delay(1, nullptr);
    if (ASIODriverRecord* d = RUR_CurrentASIODriver(); d && d->bufferInfos)
        for (int32_t i = 0; i < 4 && i < d->outputBuffers + d->inputsUsed; ++i)
        {
            ClearOutputBuffer(0, i);
            ClearOutputBuffer(1, i);
        }
    XmitPlayBuffers(gASIOWhichBuffer.load(), 0, 1, 0);
    gASIOPlaybarOffset.store(D);
    gLastIndex.fetch_add(D);
    if (ASIODriverRecord* d = RUR_CurrentASIODriver())
        d->mode.store(kASIOModePlaying);
    gASIOStarting.store(0);
    return 1;
}

void APE_Stop(uint8_t fromCallback)
{
    if (!fromCallback)
    {
        const uint32_t until = TickCount() + 20;
        while (gInASIOInterrupt.load() && TickCount() < until)
            std::this_thread::yield();
    }
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (d)
        d->mode.store(kASIOModeIdle);
    gTimeToStop.store(1);
    RUR_ASIOClearConversion();
    gASIOMeters.left.store(0);
    gASIOMeters.right.store(0);
    gASIOPlaybarOffset.store(0);
    if (!fromCallback)
        Delay(5, nullptr);
    if (d)
    {
        d->entry.setSampleRate(44100.0);
        d->rate.store(44100.0);
    }
    gGAPBEngine.store(0);
}
