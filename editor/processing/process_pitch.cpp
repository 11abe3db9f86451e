#include "editor/processing/process_pitch.h"

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/rur_smout.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_timemachine.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_srateconvert.h"
#include "editor/windows/rur_win_view.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The cents of the entry's settings word, or the last amounts while it has none.
void StoredCents(const ProcessDescriptor* descriptor, int16_t* coarse, int16_t* fine)
{
    *coarse = TheProcessing().pitch.lastPitchChangeAmount;
    *fine = TheProcessing().pitch.lastFinePitchChangeAmount;
    if (descriptor && descriptor->settings && GetHandleSize(descriptor->settings) >= 4)
    {
        int32_t word = 0;
        std::memcpy(&word, *descriptor->settings, 4);
        *coarse = int16_t(uint32_t(word) >> 16);
        *fine = int16_t(word & 0xFFFF);
    }
}

// Resamples [start, end) to the rate R / F into a workspace that replaces it: played at the document's
// rate the selection sounds F times higher and lasts 1 / F as long.
int16_t Resample(RURWin* w, int32_t start, int32_t end, float R, float F)
{
    const char kCannot[] =
        "Unable to perform Change Pitch.  All scratch disks may be full, or the process may "
        "have been canceled.";
    if (end <= start)
        return -1;
    const double newRate = double(R) / double(F);
    const int32_t length = int32_t((double(end - start) / R) * newRate);
    if (length < 1)
    {
        ErrMessText(kCannot, 0);
        return -1;
    }
    const int16_t slot = APM_MakeWorkspace(w, 0, 0, length, w->bits);
    if (slot < 0)
    {
        ErrMessText(kCannot, 0);
        return -1;
    }
    RURFile* workspace = &availRUR[slot];
    workspace->frames = length;
    TheProcessing().rateConvert.gChangingPitch = 1;
    // The result is written into the document: the converter's top quality, not the preference.
    const int16_t status = w->editList->channels == 2
                               ? RUR_ConvertSampleRateStereo(w, start, end, newRate, kCARLTopQuality, slot)
                               : RUR_ConvertSampleRate(w, start, end, newRate, kCARLTopQuality, slot);
    TheProcessing().rateConvert.gChangingPitch = 0;
    if (status != kCARLDone)
    {
        APM_DeleteWorkspace(workspace);
        return -1;
    }
    // The converter may write one frame past the truncated length; that frame is dropped.
    workspace->frames = length;
    const int16_t accepted =
        APM_SpliceWithUndo(w, workspace,
                           APMSplice{true, 0, start, end, "Change Pitch", end - start,
                                     "Change Pitch could not complete because an error occured", true});
    // The document's length changed: its buffered samples are stale and the view may reach past its
    // new end.
    w->docBuffer.channelMode = -1;
    w->viewEnd = std::min(w->viewEnd, std::max(w->editList->length - 1, 0));
    RUR_ForceRedraw(w, false);
    RUR_ViewUpdateSlider(w);
    return accepted == 0 ? 0 : -1;
}

} // namespace

int32_t PitchSettingsWord(int16_t coarse, int16_t fine)
{
    return int32_t((uint32_t(uint16_t(coarse)) << 16) | uint16_t(fine));
}

int16_t CentsToMenu(int16_t cents)
{
    return int16_t(cents / 100);
}

int16_t MenuToCents(int16_t value)
{
    return int16_t(value * 100);
}

float CentsToRate(int16_t cents)
{
    // Equal temperament: each cent multiplies the frequency by 2^(1/1200), so semitones and cents
    // combine as one power, whatever their signs. (Adding the cents' excess to the semitones' factor
    // instead would shift -5 semitones + 50 cents by -463 cents rather than -450.)
    return float(std::pow(2.0, double(cents) / 1200.0));
}

int32_t PitchRateFixed(float rate)
{
    const double whole = std::floor(rate);
    const int32_t hundredths = int32_t((double(rate) - whole) * 100.0);
    return (int32_t(whole) << 16) + hundredths * 65536 / 100;
}

int16_t OurAlterPitch(float rate)
{
    return RUR_SMSetRate(rate, uint32_t(PitchRateFixed(rate)));
}

int16_t PitchChangeSettings(ProcessDescriptor* descriptor)
{
    return PitchChangeDoSettings(descriptor);
}

int16_t PitchChangeDoSettings(ProcessDescriptor* descriptor)
{
    if (!RUR_FrontDocument())
    {
        ErrMessText("Zeph™ cannot configure this DSP process without an audio document.  Please open and "
                    "select some audio before attempting to configure this process.",
                    0);
        return -1;
    }
    int16_t coarse = 0, fine = 0;
    StoredCents(descriptor, &coarse, &fine);
    if (!TheProcessing().pitch.sPitchDialog || TheProcessing().pitch.sPitchDialog(&coarse, &fine) != 0)
        return -1;
    if (descriptor)
    {
        if (!descriptor->settings || GetHandleSize(descriptor->settings) < 4)
        {
            if (descriptor->settings)
                DisposeHandle(descriptor->settings);
            descriptor->settings = NewHandleClear(4);
            if (!descriptor->settings)
                return -1;
        }
        const int32_t word = PitchSettingsWord(coarse, fine);
        std::memcpy(*descriptor->settings, &word, 4);
    }
    TheProcessing().pitch.lastPitchChangeAmount = coarse;
    TheProcessing().pitch.lastFinePitchChangeAmount = fine;
    return 0;
}

int16_t PitchChangeExecute(ProcessDescriptor* descriptor)
{
    return PitchChangeDoWork(descriptor);
}

int16_t PitchChangeDoWork(ProcessDescriptor* descriptor)
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return -1;
    RURWin* w = &gafmWin[currRURWin];
    int16_t coarse = 0, fine = 0;
    StoredCents(descriptor, &coarse, &fine);
    const float R = float(w->editList->rate), F = CentsToRate(int16_t(coarse + fine));
    if (!(R > 0))
        return -1;
    if (TheProcessing().pitch.gPCPreserveDuration)
    {
        // The ratio envelope holds R / (R / F): the pitch factor.
        Envelope envelope;
        const float value = R / (R / F);
        NewSegment(&envelope, 0.0f, value);
        NewSegment(&envelope, 1.0f, value);
        return ElastiqueChangePitchNTime(w, &envelope, 2, 1, 1);
    }
    const int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
    return Resample(w, start, end, R, F);
}
