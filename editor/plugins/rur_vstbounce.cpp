#include "editor/plugins/rur_vstbounce.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/prefs/rur_prefs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr int32_t kBounceLockTimeout = 1000000; // microseconds
constexpr int kFlushBlocks = 20;

// An envelope of exactly two points, both at level 1, is fully wet: no blend is made.
bool FullyWet(const Envelope& e)
{
    return e.points.size() == 2 && e.points[0].level == 1.0f && e.points[1].level == 1.0f;
}

// The document's 24-bit samples come from a read as sign-extended 32-bit words; the chain and the
// workspace writer take them packed, three bytes each in this processor's order.
void Pack24(uint8_t* data, size_t samples)
{
    for (size_t i = 0; i < samples; ++i)
        std::memmove(data + 3 * i, data + 4 * i, 3);
}

// Runs the chain over one block while holding the plug-in lock, so no audio-side pass shares its
// buffers; false when the lock could not be had within a second.
bool RunChain(uint8_t* block, int16_t channels, int32_t frames, int16_t bits, const Envelope* envelope,
              int32_t position, int32_t total)
{
    const int32_t locked = ZS_AcquireWithTimeout(0, kBounceLockTimeout);
    if (locked == 1)
        return false;
    RUR_ProcessWithVSTPlugs(reinterpret_cast<Ptr>(block), channels, frames, bits, envelope, position, total);
    if (locked == 0)
        ZS_Release(0);
    return true;
}

// Gives the driver back to whoever had it before the bounce.
struct PreviewFlag
{
    uint8_t saved;
    PreviewFlag() : saved(ThePlayback().preview.gGAPBEngine.load())
    {
        ThePlayback().preview.gGACallBack.store(nullptr);
        ThePlayback().preview.gGARTCallBack.store(nullptr);
        ThePlayback().preview.gGAPBEngine.store(1);
    }
    ~PreviewFlag() { ThePlayback().preview.gGAPBEngine.store(saved); }
};

} // namespace

int16_t RUR_VSTBounce(int32_t delay)
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
        return 0;
    // The current document, also while the playlist window is in front: the selection, the audio
    // read, the result and the undo step all belong to it.
    RURWin* w = &gafmWin[currRURWin];
    if (!w->editList || w->editList->length <= 0)
        return 0;
    if (w->selStart == w->selEnd)
    {
        w->selStart = 0;
        w->selEnd = w->editList->length;
        if (w->editList->channels == 2)
            w->selChannel = 2;
    }
    const int32_t S = std::min(w->selStart, w->selEnd);
    const int32_t E = std::max(w->selStart, w->selEnd);
    if (RUR_AQCount() > 0)
    {
        ErrMessText("Please stop playback before bouncing effects.", 0);
        return 0;
    }
    const int16_t bits = w->bits;
    const int16_t channels = w->editList->channels == 2 ? 2 : 1;
    if (bits != 16 && bits != 24 && bits != 32)
    {
        ErrMessText("Bounce Plug-Ins works on 16-, 24- and 32-bit documents only.", 0);
        return 0;
    }
    // The render runs delay frames past the selection; its length must stay a frame count.
    delay = std::clamp(delay, 0, std::numeric_limits<int32_t>::max() - (E - S));
    const Envelope* envelope =
        FullyWet(ThePreferences().VSTEnvelope) ? nullptr : &ThePreferences().VSTEnvelope;

    PreviewFlag preview;
    RUR_PrepareVSTForPlayback(w->editList->rate);
    // The block the inserts were told to expect: the driver's buffer, else the Sound Manager
    // engine's refill.
    const int32_t block = std::clamp<int32_t>(gOurVSTBlockSize.load(), 1, kVSTMaxBlock);
    // One block of up to two channels of up to four bytes, reused for the whole run.
    const size_t blockBytes = size_t(block) * 8;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[blockBytes]());
    if (!buffer)
    {
        ErrMessText(
            "There is not enough memory available to carry out this action.  Try closing some windows or "
            "increasing the application's RAM from the Finder.",
            0);
        return 0;
    }
    uint8_t* data = buffer.get();

    // The inserts start from silence, then from a fresh state: prepared again as for playback (each
    // effect switched off, told its rate and block and switched on; each unit reset), so that the
    // bounce is what a render of the selection from its first frame gives, with nothing of the
    // silence (a level follower's release, a parameter's glide) carried into it.
    for (int i = 0; i < kFlushBlocks; ++i)
    {
        std::memset(data, 0, blockBytes);
        if (!RunChain(data, channels, block, bits, nullptr, 0, 0))
        {
            ErrMessText("Processor overload.", 0);
            return 0;
        }
    }
    RUR_PrepareVSTForPlayback(w->editList->rate);

    const int16_t slot = APM_MakeWorkspace(w, 0, S, E, bits);
    if (slot < 0)
    {
        ErrMessText("Unable to perform Bounce Plug-Ins.  All scratch disks may be full.", 0);
        return 0;
    }
    RURFile* workspace = &availRUR[slot];

    const int32_t total = delay + (E - S);
    const int32_t length = w->editList->length;
    const size_t heldWidth = bits == 16 ? 2 : 4;
    Str255 title;
    PStrFromUTF8("Bounce Plug-Ins...", title);
    APM_ProgressInitiate(0, total, 10, title, false);
    ThePlayback().soundOut.SamplesPlayed.store(S);
    bool completed = true;
    for (int32_t l = 0; l < total;)
    {
        const int32_t m = std::min(block, total - l);
        // The frames S + l to S + l + m; past the document's end, silence.
        std::memset(data, 0, blockBytes);
        const int32_t from = S + l, to = std::min(S + l + m, length);
        if (to > from)
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(data), from, to, channels == 2 ? 2 : 0, to, 0, -1, false);
        if (bits == 24)
            Pack24(data, size_t(m) * size_t(channels));
        if (!RunChain(data, channels, m, bits, envelope, l, total))
        {
            ErrMessText("Processor overload.", 0);
            completed = false;
            break;
        }
        // The first delay frames of output are dropped: the latency of the inserts.
        if (l + m > delay)
        {
            const int32_t skip = std::max(0, delay - l);
            const size_t frameBytes = size_t(channels) * (bits == 24 ? 3 : heldWidth);
            const uint8_t saved = gSpecialVSTRead24Bit;
            gSpecialVSTRead24Bit = bits == 24 ? 1 : 0;
            const Boolean written = RUR_WriteRURSamps(workspace, l + skip - delay, m - skip,
                                                      reinterpret_cast<Ptr>(data + skip * frameBytes));
            gSpecialVSTRead24Bit = saved;
            if (!written)
            {
                ErrMessText(
                    "Zeph™ could not complete this operation because a disk error occurred.  This problem "
                    "may have occurred because there was not enough free disk space.",
                    0);
                completed = false;
                break;
            }
        }
        if (APM_ProgressUpdate(l) == 2)
        {
            completed = false;
            break;
        }
        ThePlayback().soundOut.SamplesPlayed.store(ThePlayback().soundOut.SamplesPlayed.load() + m);
        l += m;
    }
    APM_ProgressFinish();
    buffer.reset();
    if (!completed)
    {
        APM_DeleteWorkspace(workspace);
        return 0;
    }
    const int16_t editsBefore = w->editList->editCount;
    if (APM_AcceptWorkspace(w, workspace, false, 1, -1, -1, S, E) != 0)
    {
        ErrMessText("Bounce Effects could not complete because Zeph™ ran out of memory.", 0);
        // A failure before the splice leaves the workspace unused; one after it leaves a changed
        // document, which still gets its undo step so that the change can be taken back.
        if (w->editList->editCount == editsBefore)
        {
            APM_DeleteWorkspace(workspace);
            return 0;
        }
    }
    RUR_WinMakeUndoable(w, "Bounce Plug-Ins", S, E - S, true);
    w->redrawMode = -1;
    RUR_ResetAllPlugIns();
    RUR_PrepareVSTForPlayback(w->editList->rate);
    return 1;
}
