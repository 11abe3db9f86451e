#include "editor/processing/process_timemachine.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/processing.h"
#include "editor/windows/rur_win_view.h"
#include "platform/memory/memory.h"
#include "platform/timepitch/timepitch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// The engine's buffers: interleaved in and out, and each channel's floats.
constexpr Size kBufferBytes = 1592320;
// The kit's largest block, in two channels of 32-bit words, fits them.
static_assert(Size(kElastiqueMaxFramesNeeded) * 2 * 4 <= kBufferBytes);
constexpr int kStretchBlockFrames = 256;
constexpr int16_t kStretchProgressInterval = 10;

const char kStretchNoDocument[] =
    "Zeph™ cannot configure this DSP process without an audio document.  Please open and "
    "select some audio before attempting to configure this process.";

// In double: 2147483647 as a float rounds up to 2^31, which no 32-bit word holds.
double StretchFullScale(int16_t bits)
{
    return bits <= 16 ? 32767.0 : bits <= 24 ? 8388607.0 : 2147483647.0;
}

// Everything a run holds, released on every way out.
struct Run
{
    Ptr in = nullptr, out = nullptr;
    Ptr inChannels[2] = {nullptr, nullptr}, outChannels[2] = {nullptr, nullptr};
    ElastiqueHandle kit = nullptr;
    RURFile* workspace = nullptr;

    bool Allocate()
    {
        in = ZephNewPtrClear(kBufferBytes);
        out = in ? ZephNewPtrClear(kBufferBytes) : nullptr;
        for (int c = 0; c < 2 && out; ++c)
        {
            inChannels[c] = ZephNewPtrClear(kBufferBytes);
            outChannels[c] = inChannels[c] ? ZephNewPtrClear(kBufferBytes) : nullptr;
            if (!outChannels[c])
                return false;
        }
        return out != nullptr;
    }
    float* const* Ins() const { return reinterpret_cast<float* const*>(inChannels); }
    float* const* Outs() const { return reinterpret_cast<float* const*>(outChannels); }
    ~Run()
    {
        for (Ptr p : {in, out, inChannels[0], inChannels[1], outChannels[0], outChannels[1]})
            if (p)
                ZephDisposePtr(p);
        Elastique_DestroyInstance(kit);
        if (workspace)
            APM_DeleteWorkspace(workspace);
    }
};

// The factors a ratio envelope's value at a position gives: a pitch factor at an unchanged length,
// or a stretch.
void Factors(const Envelope* envelope, float position, int32_t scale, bool pitch, float* stretch,
             float* pitchFactor)
{
    const float value = GetEnvelopeMeasurement(envelope, position);
    *stretch = pitch ? 1.0f : float(envConvert(scale, value));
    *pitchFactor = pitch ? value : 1.0f;
}

// A kit's error code, reported with what it means after the step's name.
void ReportKitError(int code)
{
    std::string context = "Èlastique Processing Error.";
    if (const char* words = Elastique_ErrorText(code))
        context = context + "  " + words;
    FileErrorText(OSErr(code), context.c_str());
}

// Writes n output frames at frame at of the workspace; false after the disk message.
bool WriteOut(Run& run, int32_t at, int32_t n, int16_t bits, int16_t channels)
{
    if (n <= 0)
        return true;
    MakeInterleavedInt(run.out, run.Outs(), bits, channels, n);
    if (RUR_WriteRURSamps(run.workspace, at, n, run.out))
        return true;
    ErrMessText(kDiskError, 0);
    return false;
}

// The engine; stretchOf gives the factors at a position in the selection (0..1).
template <typename FactorsAt>
int16_t Engine(RURWin* win, uint8_t option, const char* name, const char* progress, FactorsAt factorsAt)
{
    if (!win || !win->editList)
        return -1;
    const int32_t start = std::min(win->selStart, win->selEnd), end = std::max(win->selStart, win->selEnd);
    const int16_t channels = std::clamp<int16_t>(win->editList->channels, 1, 2);
    const int16_t bits = win->bits;
    if (end <= start)
        return -1;
    if (bits <= 8)
    {
        ErrMessText("This operation works on 16-, 24- and 32-bit audio only.", 0);
        return -1;
    }
    Run run;
    if (!run.Allocate())
    {
        ErrMessText("Out of memory error.  Unable to perform time/pitch conversion.", 0);
        return -1;
    }
    if (Elastique_CreateInstance(&run.kit, kStretchBlockFrames, channels, option ? 0 : 1,
                                 float(win->editList->rate)) != 0)
    {
        ErrMessText("Unable to initialize Elastique.", 0);
        return -1;
    }
    float stretch = 1, pitch = 1;
    factorsAt(0.0f, &stretch, &pitch);
    if (Elastique_SetStretchQPitchFactor(run.kit, &stretch, pitch) != 0)
    {
        ErrMessText("Unable to initialize Elastique.", 0);
        return -1;
    }
    const float firstStretch = stretch;
    // The new length is the selection's times the stretch, in whole frames. The stretch comes back from
    // a float envelope a hair off the ratio asked for (80 % as 0.79999995), so a product within the
    // float's own error below a whole number is taken as that number: otherwise 80 % of 441,000 frames
    // would lose the last of its 352,800. The kit ends its output at the product rounded to the
    // nearest frame, and on a long selection the float's error spans more than a frame (80 % of ten
    // minutes at 44.1 kHz, 21,168,000.3 frames, is 5 under that allowance): the length never goes past
    // the nearest whole number, or the workspace would wait for frames the kit never gives.
    const double exact = double(stretch) * (end - start);
    const int32_t length = std::max<int32_t>(
        1, int32_t(std::min(std::floor(exact * (1.0 + 2.0 * FLT_EPSILON)), std::round(exact))));
    const int16_t slot = APM_MakeWorkspace(win, 0, 0, length, bits);
    if (slot < 0)
    {
        ErrMessText(("Unable to perform " + std::string(name) +
                     ".  All scratch disks may be full, or the process may have been canceled.")
                        .c_str(),
                    0);
        return -1;
    }
    run.workspace = &availRUR[slot];
    run.workspace->frames = length;

    Str255 title;
    title[0] = uint8_t(std::strlen(progress));
    std::memcpy(title + 1, progress, title[0]);
    APM_ProgressInitiate(start, end, kStretchProgressInterval, title, false);
    const int32_t documentEnd = win->editList->length;
    const size_t frameBytes = size_t(channels) * (bits <= 16 ? 2 : 4);
    bool changed = false, ok = true;
    int32_t written = 0;
    // While the stretch stays as it was the workspace keeps its length and the output past it is
    // dropped; a varying stretch takes all of it.
    auto room = [&](int32_t n) { return changed ? n : std::clamp(length - written, 0, n); };
    for (int32_t p = start; ok && p < end;)
    {
        if (APM_ProgressUpdate(p) == 2)
        {
            ok = false;
            break;
        }
        const int32_t n = Elastique_GetFramesNeeded(run.kit);
        // The last block may reach past the selection: the frames there are the document's. Past the
        // document's end there are none, and the kit is given only the frames there are: a block
        // short of what it asked for is its input's last, which it continues itself (silence made up
        // here would be an abrupt end, and the stretcher's output overshoots before one).
        std::memset(run.in, 0, size_t(n) * frameBytes);
        const int32_t readable = std::clamp(documentEnd - p, 0, n);
        if (readable > 0)
        {
            g24Kludge = 1;
            RUR_LoadBuffer(win, run.in, p, p + readable, channels == 2 ? 2 : 0, p + readable, 0, -1, false);
            g24Kludge = 0;
        }
        MakeDeinterleavedFloat(run.Ins(), run.in, bits, channels, readable);
        const int result = Elastique_ProcessData(run.kit, run.Ins(), readable, run.Outs());
        if (result != 0)
        {
            ReportKitError(result);
            ok = false;
            break;
        }
        const int32_t m = room(kStretchBlockFrames);
        if (!WriteOut(run, written, m, bits, channels))
        {
            ok = false;
            break;
        }
        written += m;
        float s = 1, f = 1;
        factorsAt(float(double(p - start) / double(end - start)), &s, &f);
        Elastique_SetStretchQPitchFactor(run.kit, &s, f);
        changed = changed || s != firstStretch;
        p += n;
    }
    for (int result = 0; ok && (result = Elastique_ProcessData(run.kit, nullptr, 0, run.Outs())) != -1;)
    {
        if (result != 0)
        {
            ReportKitError(result);
            ok = false;
            break;
        }
        const int32_t m = room(kStretchBlockFrames);
        ok = WriteOut(run, written, m, bits, channels);
        written += m;
    }
    if (ok)
    {
        const int32_t m = room(Elastique_FlushBuffer(run.kit, run.Outs()));
        ok = WriteOut(run, written, m, bits, channels);
        written += m;
    }
    APM_ProgressFinish();
    // A workspace the kit did not fill is never spliced in: its missing frames would be silence.
    if (ok && !changed && written < length)
    {
        ReportKitError(kElastiqueStarved);
        ok = false;
    }
    if (!ok)
        return -1;
    if (changed)
        run.workspace->frames = std::max<int32_t>(written, 1);

    RURFile* workspace = run.workspace;
    run.workspace = nullptr; // the document holds it from here, or the splice deletes it
    const int16_t accepted = APM_SpliceWithUndo(
        win, workspace,
        APMSplice{true, 0, start, end, name, end - start,
                  "Change Duration could not complete because Zeph™ ran out of memory.", true});
    RUR_ForceRedraw(win, false);
    return accepted == 0 ? 0 : -1;
}

} // namespace

double envConvert(int32_t scale, double value)
{
    return double(scale) * std::fabs(value);
}

void MakeDeinterleavedFloat(float* const channels[], const void* interleaved, int16_t bits,
                            int16_t channelCount, int32_t frames)
{
    const double scale = StretchFullScale(bits);
    for (int32_t i = 0; i < frames; ++i)
        for (int16_t c = 0; c < channelCount; ++c)
        {
            const size_t k = size_t(i) * size_t(channelCount) + size_t(c);
            const double v = bits <= 16 ? double(static_cast<const int16_t*>(interleaved)[k])
                                        : double(static_cast<const int32_t*>(interleaved)[k]);
            channels[c][i] = float(v / scale);
        }
}

void MakeInterleavedInt(void* interleaved, float* const channels[], int16_t bits, int16_t channelCount,
                        int32_t frames)
{
    const double scale = StretchFullScale(bits);
    for (int32_t i = 0; i < frames; ++i)
        for (int16_t c = 0; c < channelCount; ++c)
        {
            float& x = channels[c][i];
            x = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
            const size_t k = size_t(i) * size_t(channelCount) + size_t(c);
            // In double, so that full scale at 32 bits stays within range rather than rounding past it.
            const double v = std::trunc(double(x) * scale);
            if (bits <= 16)
                static_cast<int16_t*>(interleaved)[k] = int16_t(v);
            else
                static_cast<int32_t*>(interleaved)[k] = int32_t(v);
        }
}

int16_t ElastiqueChangePitchNTime(RURWin* win, Envelope* envelope, int32_t scale, uint8_t option,
                                  uint8_t pitch)
{
    if (!envelope)
        return -1;
    return Engine(win, option, pitch ? "Change Pitch" : "Change Duration",
                  pitch ? "Change Pitch..." : "Change Duration...",
                  [&](float at, float* s, float* f) { Factors(envelope, at, scale, pitch != 0, s, f); });
}

int16_t ElastiqueRunFixed(RURWin* win, float stretch, float pitch, uint8_t option, const char* undoName)
{
    const std::string progress = std::string(undoName) + "...";
    return Engine(win, option, undoName, progress.c_str(),
                  [&](float, float* s, float* f)
                  {
                      *s = stretch;
                      *f = pitch;
                  });
}

int16_t RUR_ChangeDuration(RURWin* win, Envelope* envelope, int16_t scale, int32_t, int32_t, int32_t,
                           uint8_t option)
{
    return ElastiqueChangePitchNTime(win, envelope, scale, option, 0);
}

int16_t TimeMachineSettings(ProcessDescriptor* descriptor)
{
    return TimeMachineDoSettings(descriptor);
}

int16_t TimeMachineExecute(ProcessDescriptor* descriptor)
{
    return TimeMachineDoExecute(descriptor);
}

int16_t TimeMachineDoSettings(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
    {
        ErrMessText(kStretchNoDocument, 0);
        return -1;
    }
    if (w->editList->channels == 2 && w->selChannel != 2)
    {
        ErrMessText(
            "You cannot perform this operation on one side of a stereo audio document.  Make a stereo "
            "selection and try again.",
            0);
        return -1;
    }
    if (!descriptor)
        return -1;
    if (!descriptor->settings || GetHandleSize(descriptor->settings) < Size(sizeof(TICESettings)))
    {
        if (descriptor->settings)
            DisposeHandle(descriptor->settings);
        descriptor->settings = NewHandleClear(sizeof(TICESettings));
        if (!descriptor->settings)
            return -1;
        const TICESettings defaults;
        std::memcpy(*descriptor->settings, &defaults, sizeof defaults);
    }
    TICESettings s;
    std::memcpy(&s, *descriptor->settings, sizeof s);
    if (!TheProcessing().timeMachine.sTICEDialog || TheProcessing().timeMachine.sTICEDialog(&s) != 0)
        return -1;
    std::memcpy(*descriptor->settings, &s, sizeof s);
    return 0;
}

int16_t TimeMachineDoExecute(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
        return -1;
    TICESettings s;
    if (descriptor && descriptor->settings &&
        GetHandleSize(descriptor->settings) >= Size(sizeof(TICESettings)))
        std::memcpy(&s, *descriptor->settings, sizeof s);
    const int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
    const double rate = w->editList->rate;
    double value = s.ratio;
    if (s.targetLength != 0 && rate > 0 && end > start)
    {
        const double current = (end - start) / rate;
        const double target = s.mode == 4 ? s.percentage / 100.0 * current : s.targetLength;
        value = target / current / 20.0;
        if (target < current)
            value = -value;
    }
    Envelope ratio;
    NewSegment(&ratio, 0.0f, float(value));
    NewSegment(&ratio, 1.0f, float(value));
    return RUR_ChangeDuration(w, &ratio, s.envelopeScale, 0, start, end, s.option);
}
