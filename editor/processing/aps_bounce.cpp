// Bouncing the playlist to a new document: the range, the rendering through the playback renderer
// into a workspace, the bit-depth conversion, the track marking and the file.

#include "editor/processing/aps_bounce.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/rur_dither.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_srateconvert.h"
#include "editor/windows/rur_win_open.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kMaxInsertStep = 131072; // the most frames the chain takes at once

constexpr OSType Code(const char (&t)[5])
{
    return OSType(uint8_t(t[0])) << 24 | OSType(uint8_t(t[1])) << 16 | OSType(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

Boolean ChooseWithDialog(const char* defaultName, OSType type, OSType creator, FSSpec* file)
{
    Str255 name, prompt;
    PStrFromUTF8(defaultName, name);
    PStrFromUTF8("Save this audio document as...", prompt);
    StandardFileReply reply{};
    // A typed name gets the format's extension as a document's save does (a JAM image has none).
    const char* extension = type == Code("AIFF") ? ".aif" : creator == Code("veVA") ? ".sd2" : nullptr;
    if (RUR_SaveGenericDocument(&reply, name, prompt, kNotSavedBounce, type, creator, extension) != noErr ||
        !reply.sfGood)
        return false;
    *file = reply.sfFile;
    return true;
}

bool IsOpenDocumentFile(const FSSpec& file)
{
    for (int16_t i = 0; i < numRURWin; ++i)
        if (CompareFSSpec(gafmWin[i].fileSpec, file) || CompareFSSpec(gafmWin[i].saveSpec, file))
            return true;
    return false;
}

// A packed native 24-bit sample and back.
int32_t Load24(const uint8_t* p)
{
    int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    return (v << 8) >> 8;
}
void Store24(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// Converts a rendered block (the playlist's depth) to the document's depth in place or into `out`;
// returns the block to write.
const uint8_t* ConvertDepth(const uint8_t* block, size_t samples, int16_t fromBits, int16_t toBits,
                            Boolean dither, int16_t channels, int32_t rate, std::vector<uint8_t>* out)
{
    if (fromBits == 24 && toBits == 16)
    {
        out->resize(samples * 2);
        auto* o = reinterpret_cast<int16_t*>(out->data());
        if (dither)
        {
            for (size_t i = 0; i < samples; i += size_t(channels))
            {
                int32_t left = Load24(block + 3 * i);
                int32_t right = channels > 1 ? Load24(block + 3 * (i + 1)) : 0;
                DoPOWRDither24To16(&left, &right, rate);
                o[i] = int16_t(left >> 8);
                if (channels > 1)
                    o[i + 1] = int16_t(right >> 8);
            }
        }
        else
        {
            for (size_t i = 0; i < samples; ++i)
                o[i] = int16_t(Load24(block + 3 * i) >> 8); // the upper two bytes
        }
        return out->data();
    }
    if (fromBits == 16 && toBits == 24)
    {
        out->resize(samples * 3);
        const auto* s = reinterpret_cast<const int16_t*>(block);
        for (size_t i = 0; i < samples; ++i)
            Store24(out->data() + 3 * i, int32_t(s[i]) * 256); // a zero low byte
        return out->data();
    }
    return block;
}

// The preview engine's callbacks stay out of the render (the chain would hand them its input) and the
// engine counts as busy while it runs, so the driver's idle output leaves the insert chain alone; its
// flag goes back as it was when the render ends or gives up.
struct PreviewEngineHeld
{
    uint8_t saved;
    PreviewEngineHeld() : saved(ThePlayback().preview.gGAPBEngine.load())
    {
        ThePlayback().preview.gGACallBack.store(nullptr);
        ThePlayback().preview.gGARTCallBack.store(nullptr);
        ThePlayback().preview.gGAPBEngine.store(1);
    }
    ~PreviewEngineHeld() { ThePlayback().preview.gGAPBEngine.store(saved); }
};

// Runs the insert chain over a rendered block of n frames that starts at playlist frame `at`, in steps
// of the inserts' block size. Each step marks the event playing there as having its plug-in state
// applied. False when the plug-in lock could not be had.
bool RunInserts(PlaylistRecord* p, uint8_t* block, int32_t at, int32_t n, int16_t channels, int16_t bits,
                int32_t step)
{
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    for (int32_t offset = 0; offset < n; offset += step)
    {
        const double seconds = double(at + offset) / p->rate;
        for (int16_t i = int16_t(p->eventCount - 1); i >= 0; --i)
            if (PlaylistEvent* e = APS_GetEvent(p, i); e->start <= seconds)
            {
                e->pluginStateApplied = 1;
                break;
            }
        ThePlayback().soundOut.SamplesPlayed.store(at + offset); // the render time an Audio Unit is given
        if (!TheProcessing().bounce.sInserts.process(Ptr(block + size_t(offset) * frameBytes), channels,
                                                     std::min(step, n - offset), bits))
            return false;
    }
    return true;
}

// The index of the window's document, -1 when it has gone.
int16_t IndexOf(const RURWin* w)
{
    const ptrdiff_t i = w - gafmWin;
    return i >= 0 && i < numRURWin ? int16_t(i) : int16_t(-1);
}

// A pause of the bounce: frames [from, to) from its first, at the playlist's rate, where no door
// lies (before, between or after the events); silent while every sample rendered there is 0.
struct BouncePause
{
    int32_t from, to;
    bool silent;
};

// The converted document's frames of a rendered pause [from, to) at the factor: those outside the
// regions the track marking moves to trunc(position x factor), [trunc(from x factor), trunc(to x
// factor)), within the new length.
std::pair<int32_t, int32_t> ConvertedPause(const BouncePause& pause, double factor, int32_t newLength)
{
    const auto at = [&](int32_t frame)
    { return int32_t(std::clamp(std::trunc(double(frame) * factor), 0.0, double(newLength))); };
    return {at(pause.from), at(pause.to)};
}

// Converts the bounced document (L frames at the playlist's rate) to the requested rate with the sinc
// converter: its length becomes trunc(L x rate / its rate), its markers (and so its regions) move by
// the same factor, and "Convert Sample Rate" is its last undo step. The converter's filter reaches some
// dozens of frames either side of a sudden start or end of sound, into the pauses around the events:
// the frames of every pause that was rendered silent are made silent again, so that a track's pregap on
// a disc (and the pause in a bounce) stays digital silence. 0, or -1 after the message.
int16_t ConvertBounceRate(RURWin* w, int32_t L, double rate, const std::vector<BouncePause>& pauses)
{
    const double wanted = std::trunc(double(L) * rate / w->rate);
    if (!(wanted >= 1.0) || wanted > double(INT32_MAX) / 2)
    {
        ErrMessText(
            "An error occurred and Zeph was unable to convert the sample rate of the bounced playlist.", 0);
        return -1;
    }
    const auto newLength = int32_t(wanted);
    const int16_t slot = APM_MakeWorkspace(w, 0, 0, newLength, w->bits);
    if (slot < 0)
    {
        ErrMessText(
            "Unable to perform Sample Rate Conversion.  All scratch disks may be full, or the process may "
            "have been canceled.",
            0);
        return -1;
    }
    RURFile* ws = &availRUR[slot];
    const int16_t quality = kCARLTopQuality;
    const int16_t status = w->editList->channels == 2
                               ? RUR_ConvertSampleRateStereo(w, 0, L, rate, quality, slot)
                               : RUR_ConvertSampleRate(w, 0, L, rate, quality, slot);
    if (status != kCARLDone || TheProcessing().rateConvert.ceLastWritePos < newLength)
    {
        APM_DeleteWorkspace(ws);
        ErrMessText(
            "An error occurred and Zeph was unable to convert the sample rate of the bounced playlist.", 0);
        return -1;
    }
    // The converter writes one frame more than the whole frames when the length does not divide: the
    // document keeps trunc(L / ratio).
    ws->frames = newLength;
    ws->rate = rate;
    std::vector<uint8_t> zeros;
    for (const BouncePause& pause : pauses)
    {
        if (!pause.silent)
            continue;
        const auto [from, to] = ConvertedPause(pause, rate / w->rate, newLength);
        constexpr int32_t kStep = 65536;
        zeros.assign(size_t(kStep) * size_t(std::max<int16_t>(ws->channels, 1)) * 4, 0); // any sample width
        for (int32_t at = from; at < to; at += kStep)
            if (!RUR_WriteRURSamps(ws, at, std::min(kStep, to - at), Ptr(zeros.data())))
            {
                APM_DeleteWorkspace(ws);
                ErrMessText("An error occurred and Zeph was unable to convert the sample rate of the bounced "
                            "playlist.",
                            0);
                return -1;
            }
    }
    std::vector<int32_t> markersBefore;
    for (int16_t m = 0; m < w->markerCount; ++m)
        markersBefore.push_back(w->markers[m].position);
    w->selStart = 0;
    w->selEnd = L;
    // Laid over the bounced audio (the marker table stays; the markers move below), then cut to length.
    if (APM_AcceptWorkspace(w, ws, true, 1, -1, -1, 0, L) != 0)
    {
        ErrMessText("Sample Rate Conversion could not complete because an error occured", 0);
        return -1;
    }
    for (int16_t m = 0; m < w->markerCount && size_t(m) < markersBefore.size(); ++m)
    {
        int32_t at = markersBefore[size_t(m)];
        if (at >= 0 && at <= L)
            at = int32_t(std::trunc(double(at) * rate / w->rate));
        w->markers[m].position = std::min(at, newLength - 1);
    }
    w->selStart = w->selEnd = 0;
    AAMEditList* list = w->editList;
    list->length = newLength;
    AAMEdit* edits = AAM_Edits(list);
    for (int16_t i = 0; i < list->editCount; ++i)
        if (edits[i].docEnd > newLength)
        {
            const int32_t cut = edits[i].docEnd - std::max(newLength, edits[i].docStart);
            edits[i].docEnd -= cut;
            edits[i].srcEnd -= cut;
        }
    list->rate = rate;
    if (list->editCount > 0 && edits[0].file)
        edits[0].file->rate = rate;
    w->rate = rate;
    RUR_WinMakeUndoable(w, "Convert Sample Rate", 0, L, true);
    return 0;
}

} // namespace

void APS_SetBounceFileChooser(APSBounceFileChooser choose)
{
    TheProcessing().bounce.sChooseFile = choose;
}

namespace
{
// A burn of a playlist with one event of several selected asks whether to burn just that one; "All"
// selects every event.
void OfferToBurnAll(PlaylistRecord* p)
{
    int selected = 0;
    for (int16_t i = 0; i < p->eventCount; ++i)
        selected += APS_EventIsSelected(p, i) ? 1 : 0;
    if (p->eventCount <= 1 || selected != 1)
        return;
    Str255 text, detail, one, all;
    PStrFromUTF8("Burn just one item?", text);
    PStrFromUTF8(
        "Only one item is currently selected in the playlist.  Would you like to continue and burn this "
        "one item, or would you like to burn all of the items in the playlist?",
        detail);
    PStrFromUTF8("One", one);
    PStrFromUTF8("All", all);
    if (RUR_StandardAlert(kAlertNoteAlert, 0, text, detail, one, all) != 1)
    {
        SD_SelectDoor(p->timeline, -1, true);
        for (int16_t i = 0; i < p->eventCount; ++i)
            APS_GetEvent(p, i)->selected = 1;
        APS_RebuildPlaylistDB(p);
        APS_RedrawDoors(p);
    }
}

// What a bounce renders: from the first selected track's pause to the end of the last selected door.
struct BounceRange
{
    int16_t first = -1, last = -1; // the selected events' span
    double firstFrame = 0;         // where the first one's pause begins, on the timeline
    int32_t startFrame = 0, endFrame = 0;
};

BounceRange SelectedRange(PlaylistRecord* p)
{
    BounceRange r;
    for (int16_t i = 0; i < p->eventCount; ++i)
        if (APS_EventIsSelected(p, i))
        {
            if (r.first < 0)
                r.first = i;
            r.last = i;
        }
    const SDDoor* f = SD_GetDoor(p->timeline, r.first);
    // The range in frames comes straight from the doors: a time in seconds multiplied back by the rate
    // can land a hair below its whole frame (30007 / 44100 x 44100 is 30006.99...), and the bounce would
    // lose the playlist's last frame.
    r.firstFrame = std::max(0.0, f->start + f->trackOffset + f->pauseOffset);
    r.startFrame = int32_t(std::trunc(r.firstFrame));
    r.endFrame = int32_t(std::trunc(SD_GetDoor(p->timeline, r.last)->end));
    return r;
}

// The bounce's file type and creator for the save format (1 Sound Designer II, 8 a burn's, else AIFF).
void BounceFileType(int16_t fileType, OSType* type, OSType* creator)
{
    *type = Code("AIFF");
    *creator = Code("veVA");
    if (fileType == 1)
        *type = Code("Sd2f");
    else if (fileType == 8)
        *type = Code("Sd2f"), *creator = Code("CDa2");
}

// Asks for the file the bounce is saved to, proposing the playlist's name with the format's
// extension; an open document's file is refused. False when the user cancels.
bool AskForBounceFile(const PlaylistRecord* p, int16_t fileType, FSSpec* target)
{
    OSType type, creator;
    BounceFileType(fileType, &type, &creator);
    std::string name = "Untitled Playlist";
    if (p->file.vRefNum != kAPSUntitledVolume && p->file.name[0])
    {
        name.assign(reinterpret_cast<const char*>(p->file.name + 1), p->file.name[0]);
        // The playlist file's own extension is no part of the bounce's name: "Album.zpl" is
        // bounced to "Album.aif", not "Album.zpl.aif".
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".zpl") == 0)
            name.resize(name.size() - 4);
        name += fileType == 0 ? ".aif" : fileType == 1 ? ".sd2" : "";
    }
    for (;;)
    {
        if (!(TheProcessing().bounce.sChooseFile ? TheProcessing().bounce.sChooseFile
                                                 : &ChooseWithDialog)(name.c_str(), type, creator, target))
            return false;
        if (!IsOpenDocumentFile(*target))
            return true;
        ErrMessText(
            "Zeph cannot overwrite a file that is an open audio document.  Please choose another file "
            "name.",
            0);
    }
}

// The workspace the audio is rendered into: a record of its own, refused when every record is in use
// (the record table says so). Null after the message.
RURFile* MakeBounceWorkspace(int32_t frames, int16_t channels, int16_t bits, double rate)
{
    const int bytesOut = bits == 24 ? 3 : 2;
    const int16_t slot = RUR_CreateTempFile(int64_t(frames) * channels * bytesOut);
    if (slot < 0)
    {
        ErrMessText("Zeph™ could not complete this operation because a temporary file could not be created.  "
                    "There may not be enough disk space free.",
                    0);
        return nullptr;
    }
    RURFile* ws = &availRUR[slot];
    ws->channels = channels;
    ws->bits = bits;
    ws->rate = rate;
    ws->frames = 0;
    return ws;
}

// How the playlist is rendered into the workspace.
struct BounceRender
{
    int16_t channels;
    int16_t bits; // the bounce's
    Boolean dither;
    bool inserts; // through the insert plug-ins
    int32_t insertBlock;
    const char* progress;
    std::vector<BouncePause>* pauses; // each one's silent flag cleared where a sample sounds
};

// The pauses of the range: where no door of the playlist lies (every door renders, selected or not),
// from the range's first frame, within its L frames; each silent until the render finds a sample there.
std::vector<BouncePause> PausesOf(PlaylistRecord* p, const BounceRange& range, int32_t L)
{
    std::vector<std::pair<int32_t, int32_t>> doors;
    const int16_t n = std::min(p->eventCount, p->timeline->doorCount);
    for (int16_t i = 0; i < n; ++i)
    {
        const SDDoor* d = SD_GetDoor(p->timeline, i);
        // The renderer plays a door's frames [trunc(start), trunc(end)).
        const int64_t from = std::max<int64_t>(int64_t(std::trunc(d->start)) - range.startFrame, 0);
        const int64_t to = std::min<int64_t>(int64_t(std::trunc(d->end)) - range.startFrame, L);
        if (to > from)
            doors.emplace_back(int32_t(from), int32_t(to));
    }
    std::sort(doors.begin(), doors.end());
    std::vector<BouncePause> pauses;
    int32_t at = 0;
    for (const auto& [from, to] : doors)
    {
        if (from > at)
            pauses.push_back({at, from, true});
        at = std::max(at, to);
    }
    if (at < L)
        pauses.push_back({at, L, true});
    return pauses;
}

// Clears the silent flag of every pause where the rendered block of n frames at bounce frame `at`
// (samples of `width` bytes) holds a sample that is not 0.
void NoteSound(std::vector<BouncePause>* pauses, const uint8_t* block, int32_t at, int32_t n, int16_t channels,
               int width)
{
    if (!pauses)
        return;
    const size_t frameBytes = size_t(channels) * size_t(width);
    for (BouncePause& pause : *pauses)
    {
        const int32_t from = std::max(pause.from, at), to = std::min(pause.to, at + n);
        if (!pause.silent || to <= from)
            continue;
        const uint8_t* first = block + size_t(from - at) * frameBytes;
        const uint8_t* last = block + size_t(to - at) * frameBytes;
        pause.silent = std::all_of(first, last, [](uint8_t b) { return b == 0; });
    }
}

// Renders the range block by block into the workspace, with the progress display; false when the
// user stops it or a block fails (after its message), the workspace then deleted.
bool RenderBounce(PlaylistRecord* p, const BounceRange& range, RURFile* ws, const BounceRender& how)
{
    const int16_t channels = how.channels, plBits = p->bits;
    const int32_t startFrame = range.startFrame, endFrame = range.endFrame;
    if (!APS_InitPlaylistPlayback())
    {
        APM_DeleteWorkspace(ws);
        ErrMessText("This operation could not be completed because Zeph ran out of memory.", 0);
        return false;
    }
    const int32_t blockFrames = std::max<int32_t>(1, PB_BUFFER_SIZE / ((plBits == 24 ? 3 : 2) * channels));
    std::vector<uint8_t> block(size_t(blockFrames) * size_t(channels) * (plBits == 24 ? 3 : 2));
    // The renderer's block is dbIncSize frames; playback sets it again when it next starts.
    ThePlayback().soundOut.dbIncSize.store(blockFrames);
    std::vector<uint8_t> converted;
    Str255 progressText;
    PStrFromUTF8(how.progress, progressText);
    APM_ProgressInitiate(0, endFrame - startFrame, 1, progressText, false);
    const uint8_t savedSpecial = gSpecialVSTRead24Bit;
    std::optional<PreviewEngineHeld> previewEngine(std::in_place);
    // Every dithered bounce starts its dither from the same state and seed, so the same playlist
    // bounced twice (by the bounce command and by a burn or a DDP export) gives the same samples.
    if (how.dither)
    {
        RUR_ResetDitherState();
        RUR_SeedDither(1);
    }
    for (int32_t at = startFrame; at < endFrame;)
    {
        if (APM_ProgressUpdate(at - startFrame) == 2)
        {
            APM_ProgressFinish();
            gSpecialVSTRead24Bit = savedSpecial;
            gPlaylistReadCount = 0;
            APM_DeleteWorkspace(ws);
            return false; // cancelled: nothing was made, no file was touched
        }
        const int32_t n = std::min(blockFrames, endFrame - at);
        std::fill(block.begin(), block.end(), uint8_t(0));
        RUR_RenderPlaylistFromSD(p, Ptr(block.data()), channels, plBits, 0, at, at + n, false);
        if (how.inserts && !RunInserts(p, block.data(), at, n, channels, plBits == 24 ? 24 : 16,
                                       std::min({how.insertBlock, n, kMaxInsertStep})))
        {
            APM_ProgressFinish();
            gPlaylistReadCount = 0;
            APM_DeleteWorkspace(ws);
            ErrMessText("Processor overload.", 0);
            return false;
        }
        const uint8_t* out = ConvertDepth(block.data(), size_t(n) * size_t(channels), plBits, how.bits,
                                          how.dither, channels, int32_t(p->rate), &converted);
        const int outWidth = out == block.data() ? (plBits == 24 ? 3 : 2) : (how.bits == 24 ? 3 : 2);
        NoteSound(how.pauses, out, at - startFrame, n, channels, outWidth);
        gSpecialVSTRead24Bit = how.bits == 24 ? 1 : 0;
        const Boolean written = RUR_WriteRURSamps(ws, at - startFrame, n, Ptr(const_cast<uint8_t*>(out)));
        gSpecialVSTRead24Bit = savedSpecial;
        if (!written)
        {
            APM_ProgressFinish();
            gPlaylistReadCount = 0;
            APM_DeleteWorkspace(ws);
            ErrMessText(
                "Zeph™ could not complete this operation because a disk error occurred.  This problem may "
                "have occurred because there was not enough free disk space.",
                0);
            return false;
        }
        at += n;
    }
    APM_ProgressFinish();
    previewEngine.reset();
    gPlaylistReadCount = 0;
    ws->frames = endFrame - startFrame;
    return true;
}

// The new document that takes the rendered workspace; null when it cannot be made (the workspace is
// then gone).
RURWin* MakeBounceDocument(RURFile* ws, int16_t channels, int16_t bits, double rate, Boolean invisible)
{
    if (!RUR_WinNew(false, nullptr, invisible))
    {
        APM_DeleteWorkspace(ws);
        return nullptr;
    }
    if (!RUR_WinSetup(nullptr, invisible))
    {
        RUR_WinKill(currRURWin, 1, 1, 1);
        APM_DeleteWorkspace(ws);
        return nullptr;
    }
    RURWin* w = &gafmWin[currRURWin];
    w->editList->channels = channels;
    w->editList->rate = rate;
    w->selChannel = channels;
    w->bits = bits;
    w->rate = rate;
    w->selStart = w->selEnd = 0;
    if (APM_AcceptWorkspace(w, ws, true, 0, -1, -1, 0, 0) != 0)
    {
        // The rendered audio did not become the document's: the bounce has failed, and says why.
        ErrMessText("This operation could not be completed because Zeph ran out of memory.", 0);
        if (const int16_t index = IndexOf(w); index >= 0)
            RUR_WinKill(index, 1, 1, 1);
        return nullptr;
    }
    w->selStart = w->selEnd = 0;
    return w;
}

// One selected event's region (with its CD flags and ISRC) from its track's start to its end, or to
// the next track's start where they overlap; the source document's own markers within the event's
// source range come along.
void MarkBounceRegion(PlaylistRecord* p, RURWin* w, const BounceRange& range, int16_t i, int32_t L)
{
    SDControl* c = p->timeline;
    const double s0 = range.firstFrame;
    auto place = [&](int32_t at) { return std::min(at, L - 1); };
    auto trackStart = [&](int16_t k)
    {
        const SDDoor* d = SD_GetDoor(c, k);
        return int32_t(std::trunc(d->start - s0 + d->trackOffset));
    };
    const PlaylistEvent* e = APS_GetEvent(p, i);
    const SDDoor* d = SD_GetDoor(c, i);
    const int32_t start = trackStart(i);
    int32_t end = int32_t(std::trunc(d->end - s0));
    const SDDoor* next = i + 1 < p->eventCount ? SD_GetDoor(c, int16_t(i + 1)) : nullptr;
    if (next && d->end > next->start)
        end = trackStart(int16_t(i + 1));
    const int16_t id = RUR_NewRegion(w, place(start), place(end), 0, 0, e->name, false, false);
    if (const int16_t r = id > 0 ? RUR_FindRegion(w, id) : int16_t(-1); r >= 0)
    {
        RURRegion& region = w->regions[r];
        if (e->trackCDText)
            std::memcpy(region.isrc, e->trackCDText->code + 1, sizeof region.isrc);
        region.emphasis = e->emphasis;
        region.copyProtect = e->copyProtect;
    }
    if (RURWin* doc = APS_DocumentForWindow(e->sourceWindow))
    {
        const int32_t in = int32_t(std::trunc(d->sourceStart)), out = int32_t(std::trunc(d->sourceEnd));
        for (int16_t m = 0; m < doc->markerCount; ++m)
        {
            const RURMarker& marker = doc->markers[m];
            if (!AWM_MarkerIsMarker(doc, marker.markerID) || marker.position < in || marker.position > out)
                continue;
            RUR_NewMarker(w, place(int32_t(std::trunc(marker.position - in + d->start - s0))), marker.name,
                          false, false);
        }
    }
}

// Track marking: a marker or a region for each selected event's track; marks past the bounce's end go
// to its last frame.
void MarkBounceTracks(PlaylistRecord* p, RURWin* w, const BounceRange& range, int32_t L, int16_t trackMarking)
{
    SDControl* c = p->timeline;
    for (int16_t i = range.first; i <= range.last; ++i)
    {
        if (!APS_EventIsSelected(p, i))
            continue;
        const SDDoor* d = SD_GetDoor(c, i);
        const int32_t start = int32_t(std::trunc(d->start - range.firstFrame + d->trackOffset));
        if (start > L)
            continue;
        if (trackMarking == kBounceMarkers)
            RUR_NewMarker(w, std::min(start, L - 1), APS_GetEvent(p, i)->name, false, false);
        else
            MarkBounceRegion(p, w, range, i, L);
    }
    // Markers at or past the end move to the last frame.
    for (int16_t m = 0; m < w->markerCount; ++m)
        if (w->markers[m].position >= L)
            w->markers[m].position = L - 1;
    RUR_SortMarkers(w);
    RUR_SortRegions(w);
}

// Saves the bounced document to the file asked for; false when the save failed (it said why).
bool SaveBounce(RURWin* w, int16_t fileType, const FSSpec& target)
{
    const int16_t format = fileType == 8 ? int16_t(8) : fileType == 1 ? int16_t(1) : int16_t(0);
    CFStringRef name = CFStringCreateWithPascalString(nullptr, target.name, kCFStringEncodingMacRoman);
    const Boolean saved = RUR_SaveFile(w, 1, format, name, target, false);
    if (name)
        CFRelease(name);
    if (!saved)
        return false;
    if (IndexOf(w) >= 0)
        w->modified = 0;
    return true;
}

// The document shows at its opening extent: the whole of it, or the opening's longest view.
void ShowBounce(RURWin* w)
{
    const double docRate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
    w->viewStart = 0;
    w->viewEnd = double(w->editList->length) / docRate > ThePreferences().OpenDocumentMaxSeconds
                     ? int32_t(ThePreferences().OpenDocumentMaxSeconds * docRate)
                     : w->editList->length;
    w->redrawMode = -1;
    w->drawnStart = w->drawnEnd = -1;
    Rect port{};
    GetWindowPortBounds(w->window, &port);
    InvalWindowRect(w->window, &port);
}

} // namespace

int16_t APS_CreateDocumentFromPlaylist(PlaylistRecord* p, Boolean show, Boolean askForFile, int16_t fileType,
                                       int16_t trackMarking, int16_t bits, Boolean dither, double rate,
                                       Boolean burnQuestion, Boolean invisible)
{
    if (!p || !p->timeline)
        return -1;
    // The insert plug-ins take part when the playlist uses them, they have been told a block size and
    // the output is the audio driver: the Sound Manager output plays the playlist without them, and its
    // bounce is the same.
    const int32_t insertBlock =
        TheProcessing().bounce.sInserts.blockSize ? TheProcessing().bounce.sInserts.blockSize() : 0;
    const bool inserts = TheProcessing().bounce.sInserts.process && APS_PlaylistUsesVST(p) &&
                         insertBlock > 0 && gSoundOutputDevice == kOutputDeviceDriver;
    if (RUR_AQCount() != 0)
    {
        ErrMessText("Please stop playback before creating a new audio document from the playlist.", 0);
        return -1;
    }
    if (APS_GetFirstSelectedEvent(p) < 0)
    {
        ErrMessText("You must first select the events in the playlist window that you wish to use.", 0);
        return -1;
    }
    if (burnQuestion)
        OfferToBurnAll(p);
    const double plRate = p->rate;
    if (!(plRate > 0.0))
        return -1;
    if (!(rate > 0.0) || !std::isfinite(rate))
    {
        ErrMessText(
            "An error occurred and Zeph was unable to convert the sample rate of the bounced playlist.", 0);
        return -1;
    }
    ThePlayback().render.gCurrPLPlayEvent = -1;
    APS_ValidatePlaylist(p, false);

    const BounceRange range = SelectedRange(p);
    const int32_t L = range.endFrame - range.startFrame;
    RURWin* source = APS_FirstEventDocument(p);
    if (L <= 0 || !source || !source->editList)
        return -1;
    const int16_t channels = source->editList->channels;
    // The inserts start the run afresh at the rate of the first event's document.
    if (TheProcessing().bounce.sInserts.prepare)
        TheProcessing().bounce.sInserts.prepare(source->editList->rate > 0 ? source->editList->rate
                                                                           : source->rate);

    // The file, asked for before anything is made.
    FSSpec target{};
    if (askForFile && !AskForBounceFile(p, fileType, &target))
        return -1;
    RURFile* ws = MakeBounceWorkspace(L, channels, bits, plRate);
    if (!ws)
        return -1;
    const char* progress = burnQuestion ? "Preparing for burn..." : "Bouncing Playlist...";
    std::vector<BouncePause> pauses = PausesOf(p, range, L);
    const BounceRender how{channels, bits, dither, inserts, insertBlock, progress, &pauses};
    if (!RenderBounce(p, range, ws, how))
        return -1;
    RURWin* w = MakeBounceDocument(ws, channels, bits, plRate, invisible);
    if (!w)
        return -1;
    // Track marking, skipped while Option is held.
    if (!kbdOPT && (trackMarking == kBounceRegions || trackMarking == kBounceMarkers))
        MarkBounceTracks(p, w, range, L, trackMarking);
    RUR_WinMakeUndoable(w, "to Original", 0, 0, true);
    w->modified = 1;
    // At another rate the audio is converted before any file is written, so the file holds it.
    if (std::fabs(rate - plRate) > 1e-6 && ConvertBounceRate(w, L, rate, pauses) != 0)
        return -1; // the conversion said why; the bounced document stays open at the playlist's rate
    if (askForFile && !SaveBounce(w, fileType, target))
        return -1; // the save said why; the bounced document stays open, unsaved
    if (show && w->window)
        ShowBounce(w);
    if (const int16_t index = IndexOf(w); index >= 0)
        ChangeCurrRURWin(index);
    gPlaylistReadCount = 0;
    return 0;
}
