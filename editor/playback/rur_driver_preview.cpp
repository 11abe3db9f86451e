/*
 * Feeds the driver's double buffer from a caller's fill callback instead of a queue entry. Setup
 * stores the format and callbacks that the buffer switch reads later; start fills both gdb
 * buffers, sends one block itself and sets the mode to playing. From then on ASIO_Interrupt drives
 * XmitPlayBuffers, which calls RUR_ASIOPreviewRefill at each block boundary. Stop returns the
 * driver to idle at 44100.
 */
#include "editor/playback/rur_driver_preview.h"

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_driver_play.h"
#include "platform/mp/timing.h"

#include <cstring>
#include <thread>

namespace
{
// How long a start waits for the reads its fill callback issued.
constexpr uint32_t kStartReadWaitTicks = 120;

void ClearClipFlags()
{
    ThePlayback().meters.gASIOMeters.leftClip.store(0);
    ThePlayback().meters.gASIOMeters.rightClip.store(0);
}

} // namespace

void APE_Setup(double rate, int16_t channels, int16_t bytesPerSample, APEFillProc fill, APERealTimeProc realTime)
{
    // While this is set, an idle switch priming the outputs leaves gASIOPlayBPS and the conversion
    // alone; otherwise it would put the width back to 4 bytes.
    ThePlayback().driverPlay.gASIOStarting.store(1);
    // A block size already set is kept. Otherwise it counts frames of 2-byte samples, so stereo
    // gets PB_BUFFER_SIZE / 4.
    if (ThePlayback().soundOut.dbIncSize.load() == 0 && channels > 0)
        ThePlayback().soundOut.dbIncSize.store(PB_BUFFER_SIZE / (channels * 2));
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (d)
        d->mode.store(kASIOModeIdle);
    ThePlayback().preview.gGARate.store(float(rate));
    ThePlayback().preview.gGAChannels.store(channels);
    ThePlayback().preview.gGACallBack.store(fill);
    ThePlayback().preview.gGARTCallBack.store(realTime);
    ThePlayback().driverOutput.gASIOStereo.store(channels == 2);
    if (d)
    {
        d->recordBlocks = 1;
        d->recordBlock = 0;
    }
    ClearClipFlags();
    ThePlayback().driverOutput.gASIOPlayBPS.store(bytesPerSample);
    RUR_ASIOClearConversion();
    if (d)
    {
        RUR_ASIOSelectFormat(d->outputTypes ? d->outputTypes[d->bufferInfos[0].channelNum] : 2);
        d->entry.setSampleRate(rate);
    }
    for (Ptr b : {gdb[0], gdb[1]})
        if (b)
            std::memset(b + 16, 0, size_t(BUFFER_SIZE) * 2);
    ThePlayback().preview.gGAPBEngine.store(1);
    ThePlayback().driverPlay.gASIOStarting.store(0);
}

int16_t APE_Start(int32_t position)
{
    ThePlayback().preview.gGAPBEngine.store(1);
    ThePlayback().driverPlay.gASIOStarting.store(1);
    const uint32_t now = TickCount();
    ThePlayback().driverOutput.gLastLMeterUpdate.store(now - 10);
    ThePlayback().driverOutput.gLastRMeterUpdate.store(now - 10);
    ThePlayback().driverPlay.gRate = 1.0f;
    ThePlayback().soundOut.SamplesPlayed.store(position);
    ThePlayback().preview.gGAPBPos.store(position);
    ThePlayback().preview.gGAPBStartOffset.store(position);
    whichBuffer.store(0);
    lastReadClick.store(now);
    ThePlayback().driverLink.gTickStart.store(now);
    // APE_Stop leaves this at 1, and XmitPlayBuffers sends only silence in playing mode while it
    // is set.
    ThePlayback().soundOut.gTimeToStop.store(0);
    const int32_t D = ThePlayback().soundOut.dbIncSize.load();
    // gdb[1] takes the first block because whichBuffer is 0 and the switch plays gdb[1 -
    // whichBuffer].
    if (APEFillProc fill = ThePlayback().preview.gGACallBack.load(); fill && gdb[1])
        fill(ThePlayback().soundOut.SamplesPlayed.load(), D, gdb[1] + 16);
    // The position stays one block ahead of what is heard. From 0 with D 1024 and 256-frame driver
    // buffers, play begins at 1024, offset 0 in gdb[1]; four buffers later it reaches 2048, and
    // gdb[1] is refilled from there while gdb[0] plays.
    ThePlayback().soundOut.SamplesPlayed.fetch_add(D);
    if (APEFillProc fill = ThePlayback().preview.gGACallBack.load(); fill && gdb[0])
        fill(ThePlayback().soundOut.SamplesPlayed.load(), D, gdb[0] + 16);
    const uint32_t until = TickCount() + kStartReadWaitTicks;
    while (RUR_ReadRequestsArePending() && TickCount() < until)
        Delay(1, nullptr);
    if (ASIODriverRecord* d = RUR_CurrentASIODriver(); d && d->bufferInfos)
        for (int32_t i = 0; i < 4 && i < d->outputBuffers + d->inputsUsed; ++i)
        {
            ClearOutputBuffer(0, i);
            ClearOutputBuffer(1, i);
        }
    XmitPlayBuffers(ThePlayback().driverPlay.gASIOWhichBuffer.load(), 0, 1, 0);
    // RUR_FollowTime subtracts this from gLastIndex, cancelling the D added next.
    ThePlayback().follow.gASIOPlaybarOffset.store(D);
    ThePlayback().soundOut.gLastIndex.fetch_add(D);
    if (ASIODriverRecord* d = RUR_CurrentASIODriver())
        d->mode.store(kASIOModePlaying);
    ThePlayback().driverPlay.gASIOStarting.store(0);
    return 1;
}

void APE_Stop(uint8_t fromCallback)
{
    if (!fromCallback)
    {
        // Skipped from the callback, where gInASIOInterrupt is already set by the caller's own
        // switch and the wait would just time out.
        const uint32_t until = TickCount() + 20;
        while (ThePlayback().driverPlay.gInASIOInterrupt.load() && TickCount() < until)
            std::this_thread::yield();
    }
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (d)
        d->mode.store(kASIOModeIdle);
    ThePlayback().soundOut.gTimeToStop.store(1);
    RUR_ASIOClearConversion();
    ThePlayback().meters.gASIOMeters.left.store(0);
    ThePlayback().meters.gASIOMeters.right.store(0);
    ThePlayback().follow.gASIOPlaybarOffset.store(0);
    if (!fromCallback)
        Delay(5, nullptr);
    if (d)
    {
        d->entry.setSampleRate(44100.0);
        d->rate.store(44100.0);
    }
    // Cleared last, so that switches during the delay and rate change still send silence.
    ThePlayback().preview.gGAPBEngine.store(0);
}
