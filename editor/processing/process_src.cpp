#include "editor/processing/process_src.h"

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/job_thread.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_view_hooks.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/processing.h"
#include "editor/windows/apm_poll.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

constexpr unsigned long kLargestBlock = 524288;
constexpr float kMinimumRatio = 0.05f;
constexpr int16_t kConvertRateProgressInterval = 10;

const char kConvertRateNoDocument[] =
    "Zeph™ cannot configure this DSP process without an audio document.  Please open and "
    "select some audio before attempting to configure this process.";
const char kOneSide[] =
    "You cannot perform this operation on one side of a stereo audio document.  Make a stereo "
    "selection and try again.";
const char kConvertRateHelp[] =
    "Convert sample rate changes the sample rate of the sound without changing the pitch or "
    "length.  Enter the new sample rate for this audio document.";
const char kTooLow[] =
    "Unable to perform Sample Rate Conversion. New sample rate cannot be less than current "
    "sample rate divided by 20.";
const char kNoMemory[] =
    "There is not enough memory available to carry out this action.  Try closing some windows "
    "or increasing the application's RAM from the Finder.";
const char kNoWorkspace[] =
    "Unable to perform Sample Rate Conversion.  All scratch disks may be full, or the process "
    "may have been canceled.";
const char kWriteFailed[] =
    "Zeph™ could not complete this operation because a disk error occurred.  This problem "
    "may have occurred because there was not enough free disk space.";
const char kSpliceFailed[] = "Sample Rate Conversion could not complete because Zeph™ ran out of memory.";

struct WorkBuffer
{
    Ptr data = nullptr;
    ~WorkBuffer()
    {
        if (data)
            ZephDisposePtr(data);
    }
};

// The second channel's conversions, in order, on a thread that lives for the run. A block's second
// channel is handed over before its first channel is converted, and the block is written after the
// next block's first channel: the thread has a block's time to start, which on a busy machine a
// thread made (or woken) for each block and waited for at once would not have. Without a thread the
// jobs run as they are posted.
using SecondChannel = JobThread;

// One channel of the words at source (16-bit words up to 16 bits, else 32-bit) into floats.
void ChannelToFloat(int16_t bits, Ptr source, int32_t channels, int32_t channel, int32_t frames, float* to)
{
    if (bits <= 16)
        orvel::SRCCopyFromInt16(to, reinterpret_cast<const int16_t*>(source), channels, channel, frames);
    else if (bits == 24)
        orvel::SRCCopyFromInt24(to, reinterpret_cast<const int32_t*>(source), channels, channel, frames);
    else
        orvel::SRCCopyFromInt32(to, reinterpret_cast<const int32_t*>(source), channels, channel, frames);
}

void FloatToChannel(int16_t bits, const float* from, Ptr to, int32_t channels, int32_t channel,
                    int32_t frames)
{
    if (bits <= 16)
        orvel::SRCCopyToInt16(from, reinterpret_cast<int16_t*>(to), channels, channel, frames);
    else if (bits == 24)
        orvel::SRCCopyToInt24(from, reinterpret_cast<int32_t*>(to), channels, channel, frames);
    else
        orvel::SRCCopyToInt32(from, reinterpret_cast<int32_t*>(to), channels, channel, frames);
}

// Cuts the edit list back to length frames: edits past it end there, edits wholly past it go.
void CutEditList(AAMEditList* list, int32_t length)
{
    list->length = length;
    AAMEdit* edits = AAM_Edits(list);
    for (int16_t i = 0; i < list->editCount; ++i)
        if (edits[i].docEnd > length)
        {
            const int32_t cut = edits[i].docEnd - std::max(length, edits[i].docStart);
            edits[i].docEnd -= cut;
            edits[i].srcEnd -= cut;
        }
}

} // namespace

int16_t ZSRCSettings(ProcessDescriptor* descriptor)
{
    return ZSRCDoSettings(descriptor);
}

int16_t ZSRCDoSettings(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
    {
        ErrMessText(kConvertRateNoDocument, 0);
        return -1;
    }
    if (w->editList->channels == 2 && w->selChannel != 2)
    {
        ErrMessText(kOneSide, 0);
        return -1;
    }
    int32_t stored = 0;
    if (descriptor && descriptor->settings && GetHandleSize(descriptor->settings) >= Size(sizeof stored))
        std::memcpy(&stored, *descriptor->settings, sizeof stored);
    const double initial = stored > 0 ? double(stored) : w->editList->rate;
    double rate = initial;
    // A rate outside those a sound file may declare would make a document that no player sounds and
    // that Zeph would not open again once saved: the dialog refuses it, its range given, and stays up
    // with the typed rate for another.
    if (APM_PollUserSRC("Convert Sample Rate", "Enter the new sample rate:", "Hz", kConvertRateHelp,
                        kLowestFileRate, kHighestFileRate, initial, &rate, "The new sample rate") != 0)
        return -1;
    const int32_t value = int32_t(std::clamp(rate, 0.0, 16777216.0));
    if (!descriptor)
        return 0;
    if (!descriptor->settings && !(descriptor->settings = NewHandleClear(sizeof value)))
        return -1;
    std::memcpy(*descriptor->settings, &value, sizeof value);
    return 0;
}

int16_t ZSRCExecute(ProcessDescriptor* descriptor)
{
    return ZSRCDoWork(descriptor);
}

namespace
{

// One converter per channel, always at the top quality (the run writes the user's file, whatever the
// DSP quality preference); false without the memory for one.
bool MakeConverters(int32_t channels, double ratio,
                    std::vector<std::unique_ptr<orvel::ZBandLtdSampleRateConverter>>* converters)
{
    const long quality = orvel::kBandLtdTopQuality;
    for (int32_t c = 0; c < channels; ++c)
    {
        auto converter = std::unique_ptr<orvel::ZBandLtdSampleRateConverter>(
            new (std::nothrow)
                orvel::ZBandLtdSampleRateConverter(kLargestBlock, kMinimumRatio, quality, float(ratio)));
        if (!converter || !converter->Table())
            return false;
        converter->SetRatio(ratio);
        converters->push_back(std::move(converter));
    }
    return true;
}

// The converted selection replaces the old one: the document takes the new rate, its markers inside
// the selection move with the ratio and those past the new end go to its last frame, and the change
// is undoable.
int16_t AcceptConvertedAudio(RURWin* w, RURFile* workspace, int32_t newRate, double ratio, int32_t start,
                             int32_t end, int32_t length)
{
    AAMEditList* list = w->editList;
    workspace->rate = double(newRate);
    std::vector<int32_t> markersBefore;
    for (int16_t i = 0; i < w->markerCount; ++i)
        markersBefore.push_back(w->markers[i].position);
    if (TheProcessing().src.gZSRCFailSplice)
    {
        APM_DeleteWorkspace(workspace);
        ErrMessText(kSpliceFailed, 0);
        return -1;
    }
    if (APM_AcceptWorkspace(w, workspace, true, 1, -1, -1, start, end) != 0)
    {
        ErrMessText(kSpliceFailed, 0);
        return -1;
    }
    // The markers move only once the new audio is in place: a failed splice leaves them where they were.
    const int32_t lastFrame = std::max(length - 1, 0);
    for (int16_t i = 0; i < w->markerCount; ++i)
    {
        int32_t& at = w->markers[i].position;
        if (size_t(i) < markersBefore.size())
            at = markersBefore[size_t(i)];
        if (at >= start && at <= end)
            at = int32_t(ratio * at + 0.5);
        if (at >= length)
            at = lastFrame;
    }
    CutEditList(list, length);
    list->rate = double(newRate);
    if (list->editCount > 0 && AAM_Edits(list)[0].file)
        AAM_Edits(list)[0].file->rate = double(newRate);
    w->rate = double(newRate);
    w->selEnd = std::min(w->selEnd, length);
    w->selStart = std::min(w->selStart, w->selEnd);
    w->docBuffer.channelMode = -1;
    w->viewEnd = std::min(w->viewEnd, lastFrame);
    RUR_WinMakeUndoable(w, "Convert Sample Rate", start, end - start, true);
    RUR_ViewUpdateWindow(currRURWin, true);
    RUR_ViewUpdateSlider(w);
    return 0;
}

} // namespace

int16_t ZSRCDoWork(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
        return 0;
    int32_t newRate = 0;
    if (descriptor && descriptor->settings && GetHandleSize(descriptor->settings) >= Size(sizeof newRate))
        std::memcpy(&newRate, *descriptor->settings, sizeof newRate);
    AAMEditList* list = w->editList;
    const int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
    const double ratio = double(newRate) / list->rate;
    if (!(float(ratio) >= kMinimumRatio))
    {
        ErrMessText(kTooLow, 0);
        return -1;
    }
    const double outLength = ratio * double(end - start);
    if (outLength >= 2147483647.0)
    {
        ErrMessText(kNoMemory, 0);
        return -1;
    }
    const auto length = int32_t(outLength);
    const int32_t channels = std::max<int16_t>(list->channels, 1);
    const int16_t bits = w->bits;

    std::vector<std::unique_ptr<orvel::ZBandLtdSampleRateConverter>> converters;
    if (!MakeConverters(channels, ratio, &converters))
    {
        ErrMessText(kNoMemory, 0);
        return -1;
    }

    Size bufferBytes = 0;
    WorkBuffer buffer;
    buffer.data = APM_NewWorkBuffer(&bufferBytes);
    // One float run per channel, each as long as the integer buffer holds frames (and a little more).
    const size_t floatStride = size_t(bufferBytes) / size_t(std::max(channels, 1)) / 2 + 8;
    // A stereo run keeps two blocks in hand (see SecondChannel): a second integer buffer, and a
    // second float run for the second channel. Without the memory for them it keeps one.
    const bool twoBlocks = channels == 2;
    std::unique_ptr<float[]> floats;
    std::unique_ptr<char[]> spare;
    if (buffer.data && bufferBytes >= 1024)
    {
        floats.reset(new (std::nothrow) float[floatStride * size_t(channels + (twoBlocks ? 1 : 0))]);
        if (twoBlocks)
            spare.reset(new (std::nothrow) char[size_t(bufferBytes)]);
    }
    if (!buffer.data || bufferBytes < 1024 || !floats)
    {
        ErrMessText(kNoMemory, 0);
        return -1;
    }
    const int16_t slot = APM_MakeWorkspace(w, 0, 0, std::max(length, 1), bits);
    if (slot < 0)
    {
        ErrMessText(kNoWorkspace, 0);
        return -1;
    }
    RURFile* workspace = &availRUR[slot];
    const int32_t frameBytes = channels * (bits <= 16 ? 2 : 4);
    const int32_t bufferFrames = int32_t(bufferBytes / frameBytes);
    // The most input frames one block may take so that its outputs (at most ratio x frames + 1) fit.
    const int32_t blockLimit =
        ratio <= 1.0 ? bufferFrames : std::max<int32_t>(1, int32_t(double(bufferFrames - 2) / ratio));

    Str255 title;
    const char progressText[] = "Convert Sample Rate...";
    title[0] = uint8_t(sizeof progressText - 1);
    std::memcpy(title + 1, progressText, title[0]);
    const int32_t inputLength = end - start;
    // The tail reaches past the last input by the latency and one output step, so the last output
    // instant before the new length has been made.
    const auto latency = int32_t(converters[0]->Latency()) + int32_t(std::ceil(1.0 / ratio)) + 1;
    APM_ProgressInitiate(1, inputLength + latency, kConvertRateProgressInterval, title, false);

    // Each block is held in one of two stages: its integer words (buffer.data or spare) and the
    // second channel's float run. `stage` converts a block into one, the second channel on the
    // second thread; `finish` writes a held block once both channels are done, up to the new length.
    // The second thread leaves its outputs in its float run, and `finish` puts them among the words:
    // were both threads to write one block's interleaved words, which they finish at about the same
    // time, every cache line of them would pass back and forth between the two cores (a stereo run
    // took a quarter longer so).
    struct Stage
    {
        Ptr words = nullptr;
        float* second = nullptr;
        int32_t made = 0;
        int32_t secondMade = 0; // the second channel's outputs, in `second`
        uint64_t job = 0;       // the second channel's job
    } stages[2];
    stages[0].words = buffer.data;
    stages[1].words = spare ? reinterpret_cast<Ptr>(spare.get()) : nullptr;
    if (twoBlocks)
    {
        stages[0].second = floats.get() + floatStride;
        stages[1].second = floats.get() + floatStride * 2;
    }
    const int stageCount = stages[1].words ? 2 : 1;
    int32_t written = 0;
    // Declared after everything its jobs use, so that it ends (waiting for them) first.
    // A short run converts both channels on this thread (the jobs run as they are posted): the same
    // samples, without the cost of a thread.
    SecondChannel second;
    if (channels == 2 && length >= TheProcessing().src.gZSRCLeastTwoThreadLength)
        second.Start();
    auto stage = [&](Stage& held, Ptr source, int32_t frames)
    {
        if (channels == 2)
        {
            float* run = held.second;
            if (source)
                ChannelToFloat(bits, source, channels, 1, frames, run);
            else
                std::fill(run, run + frames, 0.0f);
            int32_t* made = &held.secondMade;
            second.Post(
                [&, run, made, frames]
                { *made = std::min(int32_t(converters[1]->Convert(run, run, frames)), bufferFrames); });
            held.job = second.Posted();
        }
        float* run = floats.get();
        if (source)
            ChannelToFloat(bits, source, channels, 0, frames, run);
        else
            std::fill(run, run + frames, 0.0f);
        held.made = std::min(int32_t(converters[0]->Convert(run, run, frames)), bufferFrames);
        FloatToChannel(bits, run, held.words, channels, 0, held.made);
    };
    // False after the disk message.
    auto finish = [&](Stage& held)
    {
        if (channels == 2)
        {
            second.WaitFor(held.job);
            FloatToChannel(bits, held.second, held.words, channels, 1, held.secondMade);
        }
        const int32_t made = std::min(held.made, length - written);
        if (made > 0 && !RUR_WriteRURSamps(workspace, written, made, held.words))
        {
            ErrMessText(kWriteFailed, 0);
            return false;
        }
        written += std::max(made, 0);
        return true;
    };
    // Stages a block and writes the one staged before it (or this one when there is one stage).
    bool finished = true;
    int64_t staged = 0;
    auto convertBlock = [&](Ptr source, int32_t frames)
    {
        Stage& held = stages[staged % stageCount];
        stage(held, source, frames);
        ++staged;
        if (stageCount == 1)
            return finish(held);
        return staged < 2 || finish(stages[(staged - 2) % stageCount]);
    };

    for (int32_t done = 0; done < inputLength && finished;)
    {
        const int32_t block = std::min(blockLimit, inputLength - done);
        Ptr source = nullptr;
        const int32_t got = AAM_GetSample(w, start + done, channels == 2 ? 2 : 0, list, 0, -1, -1, block,
                                          &source, nullptr, false);
        if (got <= 0 || !source)
        {
            ErrMessText(kWriteFailed, 0);
            finished = false;
            break;
        }
        const int32_t frames = std::min(got, block);
        finished = convertBlock(source, frames);
        done += frames;
        if (finished && APM_ProgressUpdate(done) == 2)
            finished = false;
    }
    // The tail: zeros until the converters have made the outputs that lagged the input.
    for (int32_t fed = 0; finished && fed < latency;)
    {
        const int32_t block = std::min(blockLimit, latency - fed);
        finished = convertBlock(nullptr, block);
        fed += block;
        if (finished && APM_ProgressUpdate(inputLength + fed) == 2)
            finished = false;
    }
    // The last block staged and not yet written.
    if (finished && stageCount == 2 && staged > 0)
        finished = finish(stages[(staged - 1) % stageCount]);
    APM_ProgressFinish();
    if (!finished || written < length)
    {
        APM_DeleteWorkspace(workspace);
        return -1;
    }

    return AcceptConvertedAudio(w, workspace, newRate, ratio, start, end, length);
}
