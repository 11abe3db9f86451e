// Burning an audio CD: the checks, the track layout, the producer and the burn passes.

#include "editor/dialogs/rur_burn.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/dialogs/rur_burnopts.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_markers.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/aps_bounce.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_win_open.h"
#include "platform/cf/CFString.h"
#include "platform/files/files.h"
#include "platform/toolbox/Dialogs.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

constexpr int32_t kBlockBytes = 2352;
constexpr int32_t kBlockFrames = kBlockBytes / 4; // 588 stereo frames of 16 bits
constexpr int32_t kMinTrackBlocks = 300;          // 4 seconds: the shortest track of an audio CD
constexpr int32_t kCDRate = 44100;
// 0x500000 bytes are 1310720 frames of 4 bytes, so a request cut to this limit still ends on a
// whole stereo frame.
constexpr int32_t kMaxProduceBytes = 0x500000;
// 0x140000 bytes are 327680 whole stereo frames, a little over 7 seconds of audio.
constexpr int32_t kMaxVerifyBytes = 0x140000;
constexpr double kCDSeconds = 4440.0; // 74 minutes

// Gives true with *folder set when a folder was chosen and its path could be made. On cancel or a
// failed path it gives false, leaving *folder and the remembered folder as they were.
Boolean ChooseWithDialog(std::string* folder)
{
    StandardFileReply reply{};
    // The dialog starts in the last image's folder while it is still there, else where dialogs start.
    FSRef last{};
    // The remembered path is turned back into a file spec for the dialog to start from. If either
    // call fails, the spec is cleared, so that nothing half filled in reaches the dialog.
    if (!TheDialogs().burn.sLastImageFolder.empty() &&
        (FSPathMakeRef(reinterpret_cast<const uint8_t*>(TheDialogs().burn.sLastImageFolder.c_str()), &last,
                       nullptr) != noErr ||
         FSGetCatalogInfo(&last, 0, nullptr, nullptr, &reply.sfFile, nullptr) != noErr))
        reply.sfFile = FSSpec{};
    Str255 prompt;
    PStrFromUTF8("Choose the folder for the disc image:", prompt);
    RUR_GetNavFolder(&reply, false, prompt, nullptr, nullptr); // the title asks; no prompt repeats it
    // The reference is released before sfGood is tested, so a cancelled dialog gives it up as
    // well.
    if (reply.sfReserved1)
        CFRelease(reply.sfReserved1);
    if (!reply.sfGood)
        return false;
    FSRef ref{};
    uint8_t path[1024] = {};
    // The path has to fit 1024 bytes with its terminator; a longer one ends here as if no folder
    // had been chosen.
    if (FSpMakeFSRef(&reply.sfFile, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return false;
    *folder = reinterpret_cast<const char*>(path);
    // Remembered after every check has passed, so the next dialog starts from a folder that once
    // gave a usable path.
    TheDialogs().burn.sLastImageFolder = *folder;
    return true;
}

// The name the image's files take: the playlist's file or the document's title, without its extension.
std::string ImageName(RURWin* doc)
{
    std::string name;
    if (TheDialogs().burn.gBurningPlaylist && currPL)
    {
        // The file's whole name: an FSSpec of a long name carries only its short catalog form.
        if (currPL->file.vRefNum != kAPSUntitledVolume && currPL->file.name[0])
            name = RUR_WholeFileName(currPL->file);
        else
            name = "Untitled Playlist";
    }
    else if (doc)
    {
        // The document's name as its window shows it: its file's whole name, else its title.
        if (CFStringRef whole = RUR_CopyDocumentName(doc))
        {
            name = platform::cf::ToUTF8(whole);
            CFRelease(whole);
        }
    }
    // The name is cut at its last dot when at most four characters follow it. "Song.aiff" has 9
    // characters with the dot at 4, and 9 - 4 = 5, so it becomes "Song"; "Live.at Home" gives 8
    // and stays whole. A leading dot is kept, since cutting there would leave nothing.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0 && name.size() - dot <= 5)
        name.erase(dot);
    // An image needs some name, so a missing document or an empty title falls back to a fixed one.
    return name.empty() ? std::string("Audio CD") : name;
}

// True when the image's files (NAME.bin, .toc, .cue) may be written in the folder: none is there, or
// the user chose to overwrite those that are, asked with the question a save asks.
bool ImageMayReplace(const std::string& folder, const std::string& base)
{
    std::vector<std::string> there;
    for (const char* extension : {".bin", ".cue", ".toc"})
    {
        struct stat st;
        // lstat looks at the entry itself and not at what it points to, so a symbolic link of that
        // name counts as present even when its target is gone.
        if (::lstat((folder + "/" + base + extension).c_str(), &st) == 0)
            there.push_back(base + extension);
    }
    if (there.empty())
        return true;
    std::string names;
    // The separator depends on the place in the list: two files read "A.bin and A.cue", three read
    // "A.bin, A.cue and A.toc".
    for (size_t i = 0; i < there.size(); ++i)
        names += (i == 0 ? "" : i + 1 == there.size() ? " and " : ", ") + there[i];
    const std::string text = "Are you sure you want to overwrite " + names +
                             "?  This operation will replace the file" + (there.size() > 1 ? "s" : "") +
                             " and cannot be undone.";
    // The answer 2 permits the overwrite. With any other answer DoBurnAudioCD leaves its loop
    // before a burn object is made.
    return RUR_AskBeforeReplacing(kAlertCautionAlert, text.c_str(), "No") == 2;
}

void ShowText(const char* utf8)
{
    ErrMessText(utf8, 0);
}

// The result is the number of the button pressed: 1 for the one labelled ok, 2 for the one
// labelled cancel. The callers test for these numbers, so the order of the two labels matters.
int16_t Ask(int16_t type, const char* text, const char* detail, const char* ok, const char* cancel)
{
    Str255 t, d, o, c;
    PStrFromUTF8(text, t);
    PStrFromUTF8(detail, d);
    PStrFromUTF8(ok, o);
    PStrFromUTF8(cancel, c);
    return RUR_StandardAlert(type, 0, t, d, o, c);
}

// "There may be too much audio" for a length in seconds: true to go on.
bool LengthFits(double seconds)
{
    // A length of exactly 74 minutes passes without a question. A longer one is left to the user,
    // who can go on: 4500 seconds is reported as 75.00 minutes.
    if (seconds <= kCDSeconds)
        return true;
    char detail[200];
    std::snprintf(
        detail, sizeof detail,
        "Please be sure your media can hold %3.2lf minutes of audio or the resulting CD may not contain all "
        "the tracks.",
        seconds / 60.0);
    return Ask(kAlertCautionAlert, "There may be too much audio data to fit on an audio CD.", detail,
               "Continue", "Stop") == 1;
}

// Each pointer is nulled after its delete, and delete[] on null does nothing, so this works after
// a partial allocation and when called twice.
void FreeBuffers()
{
    for (uint8_t** b : {&TheDialogs().burn.gBurnBuffer, &TheDialogs().burn.gBurnBufferM,
                        &TheDialogs().burn.gVerifyBurnBuffer})
    {
        delete[] * b;
        *b = nullptr;
    }
}

// Each buffer is requested only if the one before it was obtained, so a non-null gVerifyBurnBuffer
// proves that all three exist. On failure whatever was obtained is freed again, and the caller has
// nothing to undo.
bool AllocateBuffers()
{
    TheDialogs().burn.gBurnBuffer = new (std::nothrow) uint8_t[kBurnBufferBytes];
    TheDialogs().burn.gBurnBufferM =
        TheDialogs().burn.gBurnBuffer ? new (std::nothrow) uint8_t[kBurnBufferMBytes] : nullptr;
    TheDialogs().burn.gVerifyBurnBuffer =
        TheDialogs().burn.gBurnBufferM ? new (std::nothrow) uint8_t[kBurnBufferBytes] : nullptr;
    if (TheDialogs().burn.gVerifyBurnBuffer)
        return true;
    FreeBuffers();
    return false;
}

// Gives the marker's position in frames. An id that FindMarker does not know gives 0, which is
// also the position of a marker at the very start.
int32_t MarkerPosition(RURWin* doc, int16_t markerID)
{
    const int16_t i = FindMarker(doc, markerID);
    return i >= 0 ? doc->markers[i].position : 0;
}

// The selected events' indexes in playlist order.
std::vector<int16_t> SelectedEvents(PlaylistRecord* p)
{
    // A null playlist gives an empty list. The place in this list decides the track number, both
    // in createTracks and in RUR_BuildCDText, so the two must go on using the same order.
    std::vector<int16_t> out;
    for (int16_t i = 0; p && i < p->eventCount; ++i)
        if (APS_EventIsSelected(p, i))
            out.push_back(i);
    return out;
}

// An event's gap in frames of the burned document: its door's pause offset (never positive) turned
// into frames at 44.1 kHz.
int32_t GapOf(PlaylistRecord* p, int16_t event)
{
    const SDDoor* d = SD_GetDoor(p->timeline, event);
    // The minus sign turns the negative pause offset into a positive length. For a playlist at
    // 88200 Hz the factor is 0.5, so an offset of -176400 becomes a gap of 88200 frames, 2
    // seconds. An event without a door has no gap.
    return d ? int32_t(std::trunc(d->pauseOffset * -TheDialogs().burn.gBurnSRCFactor)) : 0;
}

// The ISRC characters of a CD-Text block (12 characters after its length byte, whatever it says).
std::string ISRCOf(const CDTextBlock* b)
{
    // No block gives an empty string, which AddISRC then declines to write.
    if (!b)
        return {};
    return std::string(reinterpret_cast<const char*>(b->code + 1), 12);
}

CFStringRef PascalString(const unsigned char* slot)
{
    // The new string belongs to the caller. Its encoding is the one RUR_BuildCDText creates the
    // CD-Text block with.
    return CFStringCreateWithPascalString(nullptr, slot, kCFStringEncodingISOLatin1);
}

void SetText(DRCDTextBlockRef cdText, CFIndex index, CFStringRef key, const unsigned char* slot)
{
    CFStringRef s = PascalString(slot);
    if (s)
    {
        DRCDTextBlockSetValue(cdText, index, key, s);
        CFRelease(s);
    }
}

// The bytes are passed on as they are, so a caller with a counted field has to step over its
// length byte first, as RUR_SetCDTextBlockIndexed does with code + 1.
void SetData(DRCDTextBlockRef cdText, CFIndex index, CFStringRef key, const unsigned char* bytes,
             CFIndex length)
{
    CFDataRef d = CFDataCreate(nullptr, bytes, length);
    DRCDTextBlockSetValue(cdText, index, key, d);
    CFRelease(d);
}

// ---- production ---------------------------------------------------------------------------------------

void PutLE16(uint8_t* out, int16_t v)
{
    // The low byte goes first whatever the machine's own byte order: -2 is 0xFFFE and is stored as
    // FE FF. The cast to unsigned keeps the shift for the high byte free of sign bits.
    out[0] = uint8_t(uint16_t(v) & 0xff);
    out[1] = uint8_t(uint16_t(v) >> 8);
}

// Reads frames [from, from + frames) of the document and writes them to out as 16-bit little-endian
// stereo: mono samples doubled, 8-bit samples widened, 24-bit samples cut to their upper 16 bits (the
// same way on every pass, so a verification compares exactly what was written). Frames beyond the
// document are silence. Works through the read buffer in pieces that fit it.
void ProduceFrames(uint8_t* out, int32_t from, int32_t frames)
{
    // createTracks sets sBurnDoc before it makes any track, and DoBurnAudioCD clears it after the
    // last pass, so production has to fall between the two.
    RURWin* doc = TheDialogs().burn.sBurnDoc;
    const int16_t channels = doc->editList->channels == 2 ? 2 : 1;
    const int16_t bits = doc->bits;
    // 24-bit samples are held in 4 bytes, not 3, so 24-bit stereo takes 8 bytes a frame in the
    // read buffer.
    const int32_t sampleBytes = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    uint8_t* buffer = channels == 2 ? TheDialogs().burn.gBurnBuffer : TheDialogs().burn.gBurnBufferM;
    const int32_t bufferBytes = channels == 2 ? kBurnBufferBytes : kBurnBufferMBytes;
    // The output is larger than the read buffer can serve at once, so the loop below takes at most
    // this many frames in each turn.
    const int32_t pieceFrames = bufferBytes / (sampleBytes * channels);
    const int32_t length = doc->editList->length;
    for (int32_t done = 0; done < frames;)
    {
        const int32_t n = std::min(pieceFrames, frames - done);
        const int32_t at = from + done;
        // 16-bit stereo inside the document is read as it is: the samples are held as the disc takes them.
        if (bits == 16 && channels == 2 && std::endian::native == std::endian::little && at >= 0 &&
            at + n <= length)
        {
            // Here the document's samples go straight into the output, with no read buffer and no
            // conversion. The test on at and at + n keeps this path to pieces that lie wholly
            // inside the document.
            RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(out + size_t(done) * 4), at, at + n, 2, length, 0, -1,
                           false);
            done += n;
            continue;
        }
        // The piece is cleared first, and the load then covers just the part that the document
        // has. What lies before frame 0 or past the end stays zero, which is silence.
        std::memset(buffer, 0, size_t(n) * size_t(sampleBytes * channels));
        if (at < length && at + n > 0)
        {
            // With at = -100 and n = 588, first is 0: frames 0 to 487 of the document are loaded
            // at frame 100 of the buffer, and the 100 frames before them stay silent.
            const int32_t first = std::max(at, 0);
            RUR_LoadBuffer(
                doc, reinterpret_cast<Ptr>(buffer + size_t(first - at) * size_t(sampleBytes * channels)),
                first, std::min(at + n, length), channels == 2 ? 2 : 0, length, 0, -1, false);
        }
        uint8_t* o = out + size_t(done) * 4;
        for (int32_t f = 0; f < n; ++f)
        {
            int16_t s[2];
            for (int c = 0; c < channels; ++c)
            {
                // Samples of a stereo frame are interleaved, so channel c of frame f is sample f x
                // channels + c of the buffer.
                const uint8_t* p = buffer + (size_t(f) * size_t(channels) + size_t(c)) * size_t(sampleBytes);
                if (sampleBytes == 1)
                    s[c] = int16_t(int8_t(p[0]) * 256);
                else if (sampleBytes == 2)
                {
                    // memcpy reads the sample without asking the byte pointer to be aligned for a
                    // wider type.
                    int16_t v;
                    std::memcpy(&v, p, 2);
                    s[c] = v;
                }
                else
                {
                    int32_t v;
                    std::memcpy(&v, p, 4);
                    // The 24-bit value sits in the low three bytes of the 32-bit integer, so
                    // dropping 8 bits leaves the upper 16: 0x123456 becomes 0x1234. Nothing random
                    // is added, which verification relies on.
                    s[c] = int16_t(v >> 8);
                }
            }
            if (channels == 1)
                s[1] = s[0];
            PutLE16(o + size_t(f) * 4, s[0]);
            PutLE16(o + size_t(f) * 4 + 2, s[1]);
        }
        done += n;
    }
}

// Serves audio for writing and, through verificationCallback, for comparing. The place in the
// track is kept in gDRPosition between requests, so the requests for one track have to arrive in
// order, from its start to its end.
OSStatus productionCallback(DRTrackRef track, DRTrackProductionInfo* info)
{
    // The track is recognised by its reference in gAudioCD. A reference that is not in the table
    // has no frames to give, so the layout is reported as bad.
    const int16_t i = FindAudioTrack(track);
    if (i < 0)
        return kDRBadLayoutErr;
    // A change of track is noticed by comparing with the track served last, and it restarts the
    // position. gLastTrack is set to -1 before each pass, so the first track also restarts, even
    // on a second copy of a one-track disc.
    if (i != TheDialogs().burn.gLastTrack)
    {
        // The same seed at the start of each track gives rand() the same sequence in the writing
        // pass and in the verifying pass.
        srand(1000);
        TheDialogs().burn.gDRPosition = 0;
        TheDialogs().burn.gLastTrack = i;
        // Verification skips a playlist track's pregap, which is never compared.
        if (TheDialogs().burn.gVerifyBurnStarted && TheDialogs().burn.gBurningPlaylist)
            TheDialogs().burn.gDRPosition = TheDialogs().burn.sTrackGaps[i];
    }
    // Requests are counted in bytes; the division keeps whole frames, and actCount below reports
    // what was really filled.
    int32_t frames = int32_t(info->reqCount / 4);
    int32_t bytes = frames * 4;
    if (bytes > kMaxProduceBytes)
    {
        frames = kMaxProduceBytes / 4;
        bytes = kMaxProduceBytes;
    }
    // firstFrame already lies a gap before the track's start, so the pregap and the audio are one
    // continuous run. With the start at 88200 and a gap of 88200, the pregap reads frames 0 to
    // 88199 and the first data request goes on at 88200.
    ProduceFrames(static_cast<uint8_t*>(info->buffer),
                  TheDialogs().burn.gAudioCD.entries[i].firstFrame + TheDialogs().burn.gDRPosition, frames);
    info->actCount = uint32_t(bytes);
    TheDialogs().burn.gDRPosition += frames;
    // The cancel set by druProgressCallback takes effect here, at the next request for audio; the
    // error returned stops the engine.
    if (TheDialogs().burn.gBurnCancelRequested.load())
        return kDRUserCanceledErr;
    // This is the sign of life that druBurn waits for once its run loop has returned without a
    // final state.
    TheDialogs().burn.gStillEating.store(1);
    return 0;
}

// Used for the pregaps of a document burn. It leaves gDRPosition and gLastTrack alone, so the
// first request for data still begins at the track's own first frame.
OSStatus produceEmptyPregap(DRTrackRef, DRTrackProductionInfo* info)
{
    std::memset(info->buffer, 0, info->reqCount);
    info->actCount = info->reqCount;
    TheDialogs().burn.gStillEating.store(1);
    return TheDialogs().burn.gBurnCancelRequested.load() ? OSStatus(kDRUserCanceledErr) : OSStatus(0);
}

OSStatus verificationCallback(DRTrackRef track, DRTrackProductionInfo* info)
{
    // The first verify request of a pass sets the state up. gVerifyBurnStarted must be set before
    // productionCallback runs, because that is how it knows to skip the pregap, and gLastTrack =
    // -1 makes it treat the track as new.
    if (!TheDialogs().burn.gVerifyBurnStarted)
    {
        TheDialogs().burn.gDRPosition = 0;
        TheDialogs().burn.gVerifyBurnStarted = 1;
        TheDialogs().burn.gLastTrack = -1;
        srand(1000);
        TheDialogs().burn.gVerifyOffset = 0;
    }
    // The request is cut before it is copied into mine, so that producing, comparing and the count
    // reported all use the same size.
    if (info->reqCount > uint32_t(kMaxVerifyBytes))
        info->reqCount = kMaxVerifyBytes;
    // The audio is produced again into a buffer of our own, because info->buffer holds the bytes
    // read back from the disc and they are still needed for the comparison.
    DRTrackProductionInfo mine = *info;
    mine.buffer = TheDialogs().burn.gVerifyBurnBuffer;
    const OSStatus status = productionCallback(track, &mine);
    if (status == kDRUserCanceledErr)
        return status;
    const uint8_t* produced = TheDialogs().burn.gVerifyBurnBuffer;
    const uint8_t* read = static_cast<const uint8_t*>(info->buffer);
    const int32_t count = int32_t(info->reqCount);
    bool failed = false;
    // The data read back may start some bytes later than what was written. The loop ends
    // gVerifyOffset bytes early, so that the shifted index stays inside the data read.
    for (int32_t i = 0; i < count - TheDialogs().burn.gVerifyOffset; ++i)
    {
        if (produced[i] == read[i + TheDialogs().burn.gVerifyOffset])
            continue;
        // A mismatch first tries the next byte offset and compares again from the beginning; i =
        // -1 becomes 0 at the loop's increment. If the data lies 4 bytes late, the offset grows
        // from 0 to 4 and then stays for the requests that follow. When the offset reaches its
        // limit, a mismatch counts as a failure.
        if (TheDialogs().burn.gVerifyOffset <= 2048 &&
            TheDialogs().burn.gVerifyOffset < int32_t(info->blockSize))
        {
            ++TheDialogs().burn.gVerifyOffset;
            i = -1;
            continue;
        }
        failed = true;
    }
    info->actCount = info->reqCount;
    return failed ? OSStatus(kDRVerificationFailedErr) : OSStatus(0);
}

// ---- the pass -----------------------------------------------------------------------------------------

struct BurnProgressInfo
{
    // The run loop of the thread that called druBurn, to which the notification source is added.
    CFRunLoopRef runLoop;
    int32_t completion; // 1 done, 0 failed
    // Retained here, and released when a newer state replaces it or in druBurn's clean-up.
    CFStringRef lastState;
    int32_t lastTrack;
    // Retained when the burn ends, for the failure message. It stays null when the burn never
    // reported an end.
    CFDictionaryRef finalStatus;
    // The wording now on display, kept so that the progress window is reopened only when the words
    // change.
    char text[81];
};

// Called from the run loop that druBurn is running. It follows the burn's state, stops that run
// loop at the end, and turns a cancel in the progress window into the flag that the producer
// reads.
void druProgressCallback(DRNotificationCenterRef, void* observer, CFStringRef, CFTypeRef,
                         CFDictionaryRef status)
{
    auto* info = static_cast<BurnProgressInfo*>(observer);
    CFStringRef state = CFStringRef(CFDictionaryGetValue(status, kDRStatusStateKey));
    // The display counts to 100, so a fraction of 0.37 shows as 37. It stays 0 when the status
    // carries no percentage.
    float fraction = 0;
    if (auto n = CFNumberRef(CFDictionaryGetValue(status, kDRStatusPercentCompleteKey)))
        CFNumberGetValue(n, kCFNumberFloat32Type, &fraction);
    // Stays 0 when the status names no track, and the messages below then leave the number out or
    // are not shown.
    int32_t track = 0;
    if (auto n = CFNumberRef(CFDictionaryGetValue(status, kDRStatusCurrentTrackKey)))
        CFNumberGetValue(n, kCFNumberSInt32Type, &track);
    // The test for a missing lastState comes first, so CFEqual is not given a null on the first
    // notification.
    const bool changed = !info->lastState || !CFEqual(state, info->lastState) || track != info->lastTrack;
    if (changed && (CFEqual(state, kDRStatusStateDone) || CFEqual(state, kDRStatusStateFailed)))
    {
        if (info->finalStatus)
            CFRelease(info->finalStatus);
        // The status is kept beyond this call, so it needs a reference of its own; druBurn
        // releases it after any message has been made from it.
        info->finalStatus = CFDictionaryRef(CFRetain(status));
        info->completion = CFEqual(state, kDRStatusStateDone) ? 1 : 0;
        TheDialogs().burn.gDRBurnFinished = 1;
        // This makes CFRunLoopRun in druBurn return. completion and gDRBurnFinished are set before
        // it, because druBurn looks at them at once.
        CFRunLoopStop(CFRunLoopGetCurrent());
    }
    else if (changed)
    {
        if (info->lastState)
            CFRelease(info->lastState);
        info->lastState = CFStringRef(CFRetain(state));
        info->lastTrack = track;
        char text[81] = {};
        if (CFEqual(state, kDRStatusStatePreparing))
            track ? std::snprintf(text, sizeof text, "Preparing Track %d ...", int(track))
                  : std::snprintf(text, sizeof text, "Preparing...");
        else if (CFEqual(state, kDRStatusStateTrackWrite) && track)
            std::snprintf(text, sizeof text, "Writing Track %d ...", int(track));
        else if (CFEqual(state, kDRStatusStateSessionClose) || CFEqual(state, kDRStatusStateTrackClose))
            std::snprintf(text, sizeof text, "Closing...");
        else if (CFEqual(state, kDRStatusStateVerifying) && track)
            std::snprintf(text, sizeof text, "Verifying Track %d...", int(track));
        else if (CFEqual(state, kDRStatusStateErasing))
            std::snprintf(text, sizeof text, "Erasing...");
        // A state with no wording leaves the display as it is. Closing a track and closing the
        // session share the text "Closing...", so going from one to the other does not reopen the
        // window.
        if (text[0] && std::strcmp(text, info->text) != 0)
        {
            std::snprintf(info->text, sizeof info->text, "%s", text);
            // The old progress display is ended before a new one begins. gDRProgressActive records
            // whether one is up, and druBurn's clean-up uses it to close the last one.
            if (TheDialogs().burn.gDRProgressActive)
                APM_ProgressFinish();
            showingBAR = 0;
            Str255 p;
            PStrFromUTF8(text, p);
            APM_ProgressInitiate(0, 100, 0, p, true);
            TheDialogs().burn.gDRProgressActive = 1;
        }
    }
    // Command-period in the progress display stops the burn through the producer.
    if (TheDialogs().burn.gDRProgressActive && APM_ProgressUpdate(int32_t(fraction * 100.0f)) == 2)
        TheDialogs().burn.gBurnCancelRequested.store(1);
}

// The pass's burn object with the options' properties.
DRBurnRef MakeBurn(DRDeviceRef device)
{
    // The caller owns the burn object and releases it. createPLTracks must have run first in a
    // playlist burn, since it builds the CD-Text that is attached here.
    DRBurnRef burn = DRBurnCreate(device);
    CFMutableDictionaryRef p = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    // The stored index may come from a device with a longer list, so it is clamped: index 9 in a
    // list of 4 speeds takes the last one, index 3. With no list the speed is 1x.
    const int16_t speed = TheDialogs().burnOptions.gNumBurnSpeeds > 0
                              ? TheDialogs().burnOptions.gBurnSpeedsList[std::clamp<int16_t>(
                                    ThePreferences().gBurnPrefs.speedIndex, 0,
                                    int16_t(TheDialogs().burnOptions.gNumBurnSpeeds - 1))]
                              : 1;
    // The property is a transfer rate and not a multiple, so speed 8 asks for eight times the 1x
    // rate.
    const float kb = float(speed) * kDRDeviceBurnSpeedCD1x;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &kb);
    CFDictionarySetValue(p, kDRBurnRequestedSpeedKey, n);
    CFRelease(n);
    CFDictionarySetValue(p, kDRBurnVerifyDiscKey,
                         ThePreferences().gBurnPrefs.verify ? kCFBooleanTrue : kCFBooleanFalse);
    CFDictionarySetValue(p, kDRBurnAppendableKey,
                         ThePreferences().gBurnPrefs.appendable ? kCFBooleanTrue : kCFBooleanFalse);
    if (ThePreferences().gBurnPrefs.testBurn)
        CFDictionarySetValue(p, kDRBurnTestingKey, kCFBooleanTrue);
    if (ThePreferences().gBurnPrefs.underrunProtection)
        CFDictionarySetValue(p, kDRBurnUnderrunProtectionKey, kCFBooleanTrue);
    CFDictionarySetValue(p, kDRBurnStrategyKey, kDRBurnStrategyCDSAO);
    // CD-Text needs both the preference and a playlist, because the texts come from the playlist's
    // own blocks.
    if (TheDialogs().burn.gBurningPlaylist && ThePreferences().gBurnPrefs.cdText && TheDialogs().burn.sCDText)
        CFDictionarySetValue(p, kDRCDTextKey, TheDialogs().burn.sCDText);
    if (TheDialogs().burn.gBurningPlaylist && currPL && currPL->discCDText && currPL->discCDText->code[0])
    {
        // 13 digits and a terminator.
        char mcn[14];
        // The catalogue number is used when its length byte says 13 and RUR_DiscMCN accepts it.
        // Otherwise the user is told and the burn goes on without it; an empty number was already
        // passed over silently.
        if (currPL->discCDText->code[0] == 13 && RUR_DiscMCN(currPL->discCDText, mcn))
        {
            CFDataRef d = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(mcn), 13);
            CFDictionarySetValue(p, kDRMediaCatalogNumberKey, d);
            CFRelease(d);
        }
        else
            ShowText("The disc's catalogue number is not 13 digits, so it is not written to the disc.");
    }
    DRBurnSetProperties(burn, p);
    CFRelease(p);
    return burn;
}

// Closes the document the playlist burn bounced.
void CloseBurnDocument(uint32_t serial)
{
    // The document is found by its serial, because its index in gafmWin may have changed since the
    // bounce. The search ends with the kill, so it does not walk on over a table that has just
    // been altered.
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].serial == serial)
        {
            RUR_WinKill(i, 1, 1, 1);
            return;
        }
}

} // namespace

// ---- tracks -------------------------------------------------------------------------------------------

int16_t FindAudioTrack(DRTrackRef track)
{
    // Entries past count are ignored, so setting count to 0 is enough to make every track unknown
    // to the producer.
    for (int16_t i = 0; i < TheDialogs().burn.gAudioCD.count; ++i)
        if (TheDialogs().burn.gAudioCD.entries[i].track == track)
            return i;
    return -1;
}

void AddISRC(CFMutableDictionaryRef properties, const char* isrc)
{
    // The code is written when there is one, the preference asks for it, the chosen device can
    // write it and its form is valid. In all other cases the track simply goes without.
    if (!isrc || !*isrc || !ThePreferences().gBurnPrefs.isrc || !TheDialogs().burnOptions.gCanWriteISRC ||
        !isISRCValid(isrc))
        return;
    // An ISRC has 12 characters; the terminator is not part of the data.
    CFDataRef d = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(isrc), 12);
    CFDictionarySetValue(properties, kDRTrackISRCKey, d);
    CFRelease(d);
}

// The frames are positions in the burned document, with the pregap given apart from them and not
// counted in the track's length. The caller owns the dictionary returned.
CFMutableDictionaryRef createAudioTrackProperties(int32_t startFrame, int32_t endFrame, Boolean hasPregap,
                                                  int32_t pregapFrames, Boolean writeIndexPoints,
                                                  const char* isrc, Boolean preEmphasis,
                                                  Boolean copyProtected)
{
    CFMutableDictionaryRef p = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    const auto put = [p](CFStringRef key, int32_t value)
    {
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
        CFDictionarySetValue(p, key, n);
        CFRelease(n);
    };
    // Frames become whole blocks, rounding down: 88200 x 4 / 2352 = 150. The parameter is 64 bits
    // wide, so multiplying a long document's frames by 4 does not overflow.
    const auto blocks = [](int64_t frames) { return int32_t(frames * 4 / kBlockBytes); };
    put(kDRBlockSizeKey, kBlockBytes);
    for (CFStringRef key : {kDRBlockTypeKey, kDRDataFormKey, kDRSessionFormatKey, kDRTrackModeKey})
        put(key, 0);
    if (hasPregap)
        put(kDRPreGapLengthKey, blocks(pregapFrames));
    put(kDRTrackLengthKey, blocks(int64_t(endFrame) - startFrame));
    if (writeIndexPoints && TheDialogs().burnOptions.gCanWriteIndexes && TheDialogs().burn.sBurnDoc)
    {
        RURWin* doc = TheDialogs().burn.sBurnDoc;
        // Sorting puts the markers in order of position, so the index points are collected in
        // ascending order.
        RUR_SortMarkers(doc);
        CFMutableArrayRef points = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (int16_t m = 0; m < doc->markerCount; ++m)
        {
            // A marker becomes an index point if it lies from the start up to, but not including,
            // the end, and does not mark the edge of a region; region edges already shape the
            // tracks.
            const RURMarker& marker = doc->markers[m];
            if (marker.position < startFrame || marker.position >= endFrame ||
                RUR_IsMarkerInRegion(doc, marker.markerID) != 0)
                continue;
            // Index points are counted in blocks from the track's start: a marker 44100 frames
            // into the track gives block 75.
            const int32_t at = blocks(int64_t(marker.position) - startFrame);
            CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &at);
            CFArrayAppendValue(points, n);
            CFRelease(n);
        }
        CFDictionarySetValue(p, kDRIndexPointsKey, points);
        CFRelease(points);
    }
    AddISRC(p, isrc);
    CFDictionarySetValue(p, kDRAudioPreEmphasisKey, preEmphasis ? kCFBooleanTrue : kCFBooleanFalse);
    CFDictionarySetValue(p, kDRSerialCopyManagementStateKey,
                         copyProtected ? kDRSCMSCopyrightProtectedOriginal : kDRSCMSCopyrightFree);
    // With this type the data read back is handed to the track's callback, where
    // kDRTrackMessageVerifyData leads to verificationCallback.
    if (ThePreferences().gBurnPrefs.verify)
        CFDictionarySetValue(p, kDRVerificationTypeKey, kDRVerificationTypeReceiveData);
    return p;
}

// Works on the current document and fills gAudioCD and sTrackGaps beside the array it returns,
// which the caller releases. Null means that no burn can be made; refusals for too many or too
// short tracks have been shown to the user by then.
CFArrayRef createTracks(int16_t, Boolean fromPlaylist)
{
    if (currRURWin < 0 || currRURWin >= numRURWin)
        return nullptr;
    RURWin* doc = &gafmWin[currRURWin];
    if (!doc->editList)
        return nullptr;
    // Set before any track is made, since both the index points and the producer take their
    // document from here.
    TheDialogs().burn.sBurnDoc = doc;
    // The code below takes region k + 1 to be the one that follows region k on the disc, which
    // holds only once they are sorted.
    RUR_SortRegions(doc);
    const bool regions = ThePreferences().gBurnPrefs.regionsAsTracks && doc->regionCount > 0;
    const int32_t count = regions ? doc->regionCount : 1;
    // An audio CD, and the track table, hold 99 tracks.
    if (count > kMaxBurnTracks)
    {
        char text[200];
        std::snprintf(
            text, sizeof text,
            "An audio CD can hold at most 99 tracks, and this burn would make %d.  Please burn fewer "
            "regions or events.",
            int(count));
        ShowText(text);
        return nullptr;
    }
    // The k-th selected event is matched with the k-th region of the bounced document; its name,
    // gap, flags and ISRC go to track k.
    const std::vector<int16_t> events = fromPlaylist ? SelectedEvents(currPL) : std::vector<int16_t>{};
    const int32_t length = doc->editList->length;
    // A playlist's tracks lie back to back on the disc, in whole blocks counted from the first track's
    // pregap: each track's start moves back to the first frame of its block and its pregap is cut to
    // whole blocks, and a track ends where the next one's pregap begins. So where a crossfade puts a
    // track's start inside a block, no frame of the bounce is left out between two tracks (or burned
    // twice), and the image holds the bounce sample for sample.
    std::vector<int32_t> gridStart, gridGap;
    if (fromPlaylist && regions && currPL)
    {
        int32_t base = 0;
        for (int32_t k = 0; k < count; ++k)
        {
            int32_t start = MarkerPosition(doc, doc->regions[k].startMarkerID);
            // One frame short of 2 seconds is taken as 2 seconds, 88200 frames or exactly 150
            // blocks; left at 88199, the start would fall back to block 149.
            if (start == 88199)
                start = 88200;
            const int32_t gap = size_t(k) < events.size() ? std::max(0, GapOf(currPL, events[size_t(k)])) : 0;
            // The grid begins where the first track's pregap begins, so later starts are whole
            // blocks from there and not from the document's frame 0.
            if (k == 0)
                base = start - gap;
            // With base 0, a start at frame 1000000 lies 1700 whole blocks in, so it moves back to
            // frame 999600.
            const int32_t blocks = int32_t(std::max<int64_t>(0, int64_t(start) - base) / kBlockFrames);
            gridStart.push_back(base + blocks * kBlockFrames);
            // The pregap is cut to whole blocks and cannot reach back past the base.
            int32_t gridGapFrames = std::min(gap / kBlockFrames, blocks) * kBlockFrames;
            // The track before keeps every frame of its region, up to the end of the block that holds
            // its last frame: this track's pregap begins no earlier (it is shortened instead), so no
            // frame of the region before it is lost into the pause.
            if (k > 0)
            {
                const int32_t before = gridStart[size_t(k - 1)];
                const int32_t regionEnd = MarkerPosition(doc, doc->regions[k - 1].endMarkerID);
                // The region before is rounded up to whole blocks. If that track starts at 88200
                // and its region ends at 500000, its 411800 frames take 701 blocks and held is
                // 500388.
                const int32_t held = before + int32_t((std::max<int64_t>(0, int64_t(regionEnd) - before) +
                                                       kBlockFrames - 1) /
                                                      kBlockFrames * kBlockFrames);
                // With this track starting at 588000 and a gap of 88200, only 588000 - 500388 =
                // 87612 frames are free, so the pregap shrinks from 150 to 149 blocks. If nothing
                // is free it becomes 0.
                gridGapFrames = std::max(0, std::min(gridGapFrames, gridStart.back() - held));
            }
            gridGap.push_back(gridGapFrames);
        }
    }
    CFMutableArrayRef tracks = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    TheDialogs().burn.gAudioCD.count = 0;
    std::vector<std::string> shortTracks;
    for (int32_t k = 0; k < count; ++k)
    {
        int32_t start = 0, end = length;
        if (regions)
        {
            start = MarkerPosition(doc, doc->regions[k].startMarkerID);
            if (start == 88199)
                start = 88200;
            // A region's track runs on to the start of the next region, and the last one to the
            // document's end, so audio between two regions belongs to the track before it.
            end = k + 1 < count ? MarkerPosition(doc, doc->regions[k + 1].startMarkerID) : length;
        }
        else if (fromPlaylist && currPL && currPL->audioCD)
            start = 88200;
        int32_t g = 0, h = 0;
        const PlaylistEvent* e = nullptr;
        if (fromPlaylist && size_t(k) < events.size())
        {
            // For a playlist the next event's gap is taken off this track's end, because the next
            // track plays those frames as its pregap.
            e = APS_GetEvent(currPL, events[size_t(k)]);
            g = GapOf(currPL, events[size_t(k)]);
            h = size_t(k + 1) < events.size() ? GapOf(currPL, events[size_t(k + 1)]) : 0;
            if (k < doc->regionCount && end >= MarkerPosition(doc, doc->regions[k].endMarkerID))
                end -= h;
        }
        if (size_t(k) < gridStart.size())
        {
            // Where the block grid was worked out, it replaces the start, end and gap computed
            // above. Start and pregap must both come from it, or neighbouring tracks would overlap
            // or leave frames out.
            start = gridStart[size_t(k)];
            g = gridGap[size_t(k)];
            if (size_t(k + 1) < gridStart.size())
                end = gridStart[size_t(k + 1)] - gridGap[size_t(k + 1)];
        }
        // A track that runs to the document's end and stops inside a block takes the whole block, its
        // frames past the end silent: the end of the person's audio is burned, not cut off.
        if (end >= length && end > start)
            end = start + int32_t((int64_t(end - start) + kBlockFrames - 1) / kBlockFrames * kBlockFrames);
        // An audio CD's track lasts at least 4 seconds (300 blocks) after its pregap: every shorter one is
        // named (all of them, in one message) rather than left for the writer to refuse the layout.
        if (int64_t(end - start) * 4 / kBlockBytes < kMinTrackBlocks)
        {
            // The event's name is preferred, then the region's; with neither, the track is given
            // by its number alone.
            const std::string name = e                                 ? std::string(e->name)
                                     : regions && doc->regions[k].name ? std::string(doc->regions[k].name)
                                                                       : std::string();
            char text[400];
            std::snprintf(text, sizeof text, "track %d%s%s%s lasts %.2f seconds", int(k + 1),
                          name.empty() ? "" : " (\"", name.c_str(), name.empty() ? "" : "\")",
                          std::max(0, end - start) / double(kCDRate));
            shortTracks.push_back(text);
            // The loop goes on after a short track to find the others, so the user learns of all
            // of them at once.
            continue;
        }
        // Once one track is too short the layout is refused, so the remaining turns only look for
        // more short ones and create nothing.
        if (!shortTracks.empty())
            continue;
        // The producer starts at the pregap, so the first frame lies a gap before the track's
        // start. createAudioTrackProperties gets the start itself, since the track's length leaves
        // the pregap out.
        TheDialogs().burn.gAudioCD.entries[k].firstFrame = start - g;
        TheDialogs().burn.sTrackGaps[k] = g;
        // Tracks of a document burn get a pregap of 2 seconds, 150 blocks, which
        // produceEmptyPregap fills with silence. A playlist's pregap has the length of its gap and
        // carries the bounce's own audio.
        const int32_t pregap = fromPlaylist ? g : 88200;
        // Declared outside the test so that the characters passed to createAudioTrackProperties
        // stay alive during the call.
        std::string isrc;
        if (e)
            isrc = ISRCOf(e->trackCDText);
        CFMutableDictionaryRef props =
            createAudioTrackProperties(start, end, true, pregap, ThePreferences().gBurnPrefs.indexPoints != 0,
                                       e ? isrc.c_str() : nullptr, e && e->emphasis, e && e->copyProtect);
        DRTrackRef track = DRTrackCreate(props, sampleTrackProducerCallback);
        DRSetRefCon(track, nullptr, nullptr);
        CFArrayAppendValue(tracks, track);
        // The table holds the bare reference; the array's own hold keeps the track alive. The
        // table must therefore be emptied when the array is released.
        TheDialogs().burn.gAudioCD.entries[k].track = track;
        TheDialogs().burn.gAudioCD.count = int16_t(k + 1);
        CFRelease(props);
        CFRelease(track);
    }
    if (!shortTracks.empty())
    {
        std::string list;
        for (size_t i = 0; i < shortTracks.size(); ++i)
            list += (i == 0 ? "" : i + 1 == shortTracks.size() ? " and " : ", ") + shortTracks[i];
        const bool one = shortTracks.size() == 1;
        const std::string text = "Audio CD tracks must last at least 4 seconds, but " + list + ".  Please make " +
                                 (one ? "it longer, or join it to its neighbour" : "them longer, or join them to their neighbours") +
                                 ", before burning.";
        ShowText(text.c_str());
        // The table is emptied before the array goes, since tracks made before the first short one
        // may already be in it.
        TheDialogs().burn.gAudioCD.count = 0;
        CFRelease(tracks);
        return nullptr;
    }
    return tracks;
}

CFArrayRef createPLTracks()
{
    if (!currPL)
        return nullptr;
    // The selected events are bounced into a new 16-bit document at 44.1 kHz in which each becomes
    // a region. A result other than 0 means there is no such document, and the burn ends without
    // tracks.
    if (APS_CreateDocumentFromPlaylist(currPL, true, false, 1, kBounceRegions, 16,
                                       ThePreferences().gBurnPrefs.dither != 0, kCDRate, true, true) != 0)
        return nullptr;
    // The bounced document is the last in the window table. It is made current because
    // createTracks works on the current document.
    currRURWin = int16_t(numRURWin - 1);
    // Built once and used for each copy; DoBurnAudioCD releases it at the end.
    if (ThePreferences().gBurnPrefs.cdText)
        TheDialogs().burn.sCDText = RUR_BuildCDText(currPL);
    return createTracks(0, true);
}

// ---- CD-Text ------------------------------------------------------------------------------------------

void RUR_SetCDTextBlockIndexed(DRCDTextBlockRef cdText, const CDTextBlock* b, CFIndex index)
{
    if (!cdText || !b)
        return;
    SetText(cdText, index, kDRCDTextTitleKey, b->title);
    SetText(cdText, index, kDRCDTextPerformerKey, b->performer);
    SetText(cdText, index, kDRCDTextSongwriterKey, b->songwriter);
    SetText(cdText, index, kDRCDTextComposerKey, b->composer);
    SetText(cdText, index, kDRCDTextArrangerKey, b->arranger);
    // The 12 characters after the length byte are a track's ISRC. For the disc's own block, index
    // 0, this entry is replaced below by the 13 digits of the catalogue number under the same key.
    SetData(cdText, index, kDRCDTextMCNISRCKey, b->code + 1, 12);
    if (index == 0)
    {
        SetText(cdText, index, kDRCDTextSpecialMessageKey, b->message);
        SetText(cdText, index, kDRCDTextDiscIdentKey, b->discIdentification);
        const int32_t genre = b->genre;
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &genre);
        DRCDTextBlockSetValue(cdText, index, kDRCDTextGenreCodeKey, n);
        CFRelease(n);
        SetData(cdText, index, kDRCDTextMCNISRCKey, b->code + 1, 13);
    }
}

DRCDTextBlockRef RUR_BuildCDText(PlaylistRecord* p)
{
    if (!p)
        return nullptr;
    // The block belongs to the caller. Index 0 describes the disc and the indexes from 1 on its
    // tracks.
    DRCDTextBlockRef cdText = DRCDTextBlockCreate(CFSTR(""), kCFStringEncodingISOLatin1);
    RUR_SetCDTextBlockIndexed(cdText, p->discCDText, 0);
    CFIndex k = 0;
    for (int16_t i : SelectedEvents(p))
    {
        // Every selected event counts, even one without CD-Text, so that the index stays equal to
        // the track number: with events 2, 5 and 7 selected and text off for 5, event 7 still
        // writes to index 3.
        ++k;
        const PlaylistEvent* e = APS_GetEvent(p, i);
        if (e->cdTextEnabled && k <= kMaxBurnTracks)
            RUR_SetCDTextBlockIndexed(cdText, e->trackCDText, k);
    }
    return cdText;
}

// ---- the producer -------------------------------------------------------------------------------------

OSStatus sampleTrackProducerCallback(DRTrackRef track, DRTrackMessage message, void* param)
{
    // The parameter is read as production info only in the messages that carry it; the others
    // leave it alone.
    auto* info = static_cast<DRTrackProductionInfo*>(param);
    switch (message)
    {
    case kDRTrackMessagePreBurn:
        TheDialogs().burn.gDRPosition = 0;
        return 0;
    case kDRTrackMessageProducePreGap:
        // A playlist's pregap may hold sound, such as the end of a fade, so it is read from the
        // bounce. A document burn has silence there.
        return TheDialogs().burn.gBurningPlaylist ? productionCallback(track, info)
                                                  : produceEmptyPregap(track, info);
    case kDRTrackMessageProduceData:
        return productionCallback(track, info);
    case kDRTrackMessageVerifyData:
        return verificationCallback(track, info);
    case kDRTrackMessageVerifyPreGap:
        // The whole pregap is reported as handled without a look at it, which matches
        // productionCallback starting a playlist track past its gap when verifying.
        info->actCount = info->reqCount;
        return 0;
    default:
        return 0;
    }
}

// ---- the pass -----------------------------------------------------------------------------------------

int16_t druPrintFailureMessage(const char* operation, CFDictionaryRef status)
{
    // Kept when the burn ended without a final status or the status carries no error text.
    std::string detail = "Burn cancelled or failed.";
    if (auto error = status ? CFDictionaryRef(CFDictionaryGetValue(status, kDRErrorStatusKey)) : nullptr)
        if (auto text = CFStringRef(CFDictionaryGetValue(error, kDRErrorStatusErrorStringKey)))
        {
            char ascii[256] = {};
            const CFIndex n = std::min<CFIndex>(CFStringGetLength(text), 255);
            CFIndex used = 0;
            // At most 255 characters are taken and those outside ASCII become dots, which leaves
            // room in the 256 bytes for the terminator set below.
            CFStringGetBytes(text, CFRangeMake(0, n), kCFStringEncodingASCII, '.', false,
                             reinterpret_cast<uint8_t*>(ascii), 255, &used);
            ascii[used] = 0;
            detail = ascii;
        }
    char message[400];
    std::snprintf(message, sizeof message, "%s failed: %s\n", operation, detail.c_str());
    Str255 p;
    PStrFromUTF8(message, p);
    return ErrMess(p, 0);
}

std::string RUR_BurnLayoutFailureText(OSStatus status)
{
    // The code goes through uint32_t for the hexadecimal form, so a negative status shows 8 digits
    // even where long has 64 bits: -1 prints as 0xFFFFFFFF.
    char text[300];
    // What went wrong in words; the recorder's code only in brackets at the end.
    std::snprintf(text, sizeof text, "The burn failed: %s  (error %ld, 0x%08lX)", DRStatusDescription(status),
                  long(status), static_cast<unsigned long>(uint32_t(status)));
    return text;
}

// Runs one pass and waits for its end. It gives 1 when the burn finished, 0 when it failed, was
// cancelled or fell silent, and -1 when it could not be started. gBurnAnother is set only after a
// finished burn, from the user's answer.
int16_t druBurn(DRBurnRef burn, CFArrayRef trackArray)
{
    BurnProgressInfo info{};
    info.runLoop = CFRunLoopGetCurrent();
    DRNotificationCenterRef center = DRNotificationCenterCreate();
    DRRunLoopSourceRef source = DRNotificationCenterCreateRunLoopSource(center);
    CFRunLoopAddTimer(info.runLoop, source, kCFRunLoopCommonModes);
    // The observer is a variable on this function's stack, so no notification may arrive after the
    // return; cleanUp takes the source off the run loop on both ways out.
    DRNotificationCenterAddObserver(center, &info, druProgressCallback, kDRBurnStatusChangedNotification,
                                    burn);
    // A cancel left over from the pass before would stop this one at its first request for audio.
    TheDialogs().burn.gBurnCancelRequested.store(0);
    TheDialogs().burn.gDRBurnFinished = 0;
    const auto cleanUp = [&]
    {
        CFRunLoopTimerInvalidate(source);
        CFRelease(source);
        CFRelease(center);
        if (info.lastState)
            CFRelease(info.lastState);
        if (info.finalStatus)
            CFRelease(info.finalStatus);
        if (TheDialogs().burn.gDRProgressActive)
            APM_ProgressFinish();
        TheDialogs().burn.gDRProgressActive = 0;
        RUR_ForgetBurnTemporary(TheDialogs().burn.sBurnTemporary);
        TheDialogs().burn.sBurnTemporary.clear();
    };
    // A burn killed before it ends leaves its temporary image: noted, the next start removes it. Once
    // the burn has renamed or removed it, the note goes.
    DRSetImageTemporaryProc(
        [](const char* path)
        {
            TheDialogs().burn.sBurnTemporary = path;
            RUR_NoteBurnTemporary(path);
        });
    const OSStatus started = DRBurnWriteLayout(burn, trackArray);
    if (started != 0)
    {
        // The status is a 32-bit DiscRecording code: it is shown whole, with its words, never cut to
        // a 16-bit Macintosh error number.
        ShowText(RUR_BurnLayoutFailureText(started).c_str());
        cleanUp();
        return -1;
    }
    for (;;)
    {
        // Returns when druProgressCallback stops the loop at the end of the burn, but it can also
        // return earlier, which is why the state is tested afterwards and the loop repeated.
        CFRunLoopRun();
        std::this_thread::yield();
        if (info.completion == 1 || TheDialogs().burn.gDRBurnFinished)
            break;
        // Not finished: as long as the producer is still being asked for audio within 3 seconds, the
        // burn is alive and the wait goes on.
        TheDialogs().burn.gStillEating.store(0);
        bool eating = false;
        // 1000 / 60 is 16 in whole numbers, so 180 turns wait about 2.9 seconds. The wait also
        // ends as soon as the burn no longer runs.
        for (int tick = 0; tick < 180 && DRBurnIsRunning(burn); ++tick)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 60));
            // Reading and clearing happen in one step, so a request that comes in between is not
            // lost.
            if (TheDialogs().burn.gStillEating.exchange(0))
            {
                eating = true;
                break;
            }
        }
        if (!eating)
            break;
    }
    if (info.completion == 1)
    {
        // The finished note; "Yes" (the cancel button) asks for another copy.
        TheDialogs().burn.gBurnAnother = Ask(kAlertNoteAlert, "Your Audio CD is finished!",
                                             "Would you like to burn another copy?", "No", "Yes") == 2;
    }
    else
        druPrintFailureMessage("Burn", info.finalStatus);
    const int16_t result = int16_t(info.completion);
    // This comes after the failure message, which still reads finalStatus; cleanUp releases it.
    cleanUp();
    return result;
}

// A null chooser brings back the folder dialog, ChooseWithDialog.
void RUR_SetBurnFolderChooser(RURBurnFolderChooser choose)
{
    TheDialogs().burn.sChooseFolder = choose;
}

// Burns the front playlist's selected events or, failing that, the current document. It checks
// format and length, then takes one turn of the loop for each copy: device, tracks on the first
// turn, image folder if needed, burn. The tracks, buffers and CD-Text serve all copies and are
// released together at the end.
void DoBurnAudioCD()
{
    // One burn at a time: its dialogs and alerts are modal, but a command that reaches here while one
    // of them is up (the playlist's burn button, the menu) must not start a second burn over the first's
    // tracks, buffers and CD-Text.
    static bool sRunning = false;
    if (sRunning)
    {
        SysBeep(1);
        return;
    }
    sRunning = true;
    // The destructor clears the flag on every way out, so the early returns below need not do it.
    struct Done
    {
        ~Done() { sRunning = false; }
    } done;
    TheDialogs().burn.gBurnAnother = 0;
    TheDialogs().burn.gBurningPlaylist = 0;
    PlaylistRecord* p = currPL;
    if (gPlaylistIsFront && p && p->eventCount > 0)
    {
        if (APS_GetFirstSelectedEvent(p) < 0)
        {
            // With nothing selected the whole playlist is burned. The events and their doors in
            // the timeline each hold a selection, so both are set.
            for (int16_t i = 0; i < p->eventCount; ++i)
            {
                APS_GetEvent(p, i)->selected = 1;
                SD_SelectDoor(p->timeline, i, true);
            }
            APS_RebuildPlaylistDB(p);
            APS_RedrawDoors(p);
        }
        TheDialogs().burn.gBurningPlaylist = 1;
    }
    if (numRURWin <= 0 ||
        (!TheDialogs().burn.gBurningPlaylist && (currRURWin < 0 || currRURWin >= numRURWin)))
        return;
    TheDialogs().burn.gBurnSRCFactor = 1.0;
    RURWin* doc = TheDialogs().burn.gBurningPlaylist ? nullptr : &gafmWin[currRURWin];
    const char* depthMessage =
        "Zeph™ can only burn 16 and 24-bit audio to a CD.  Please convert the audio to 16 or "
        "24-bit before attempting to burn to CD.";
    if (doc)
    {
        if (!doc->editList)
            return;
        // The rate is rounded first, so 44100.3 Hz passes as 44100.
        if (std::lround(doc->editList->rate) != kCDRate)
        {
            ShowText(
                "Audio CDs use a sampling rate of 44.1kHz.  You can use the DSP menu to Convert Sample Rate "
                "to 44.1kHz.");
            return;
        }
        if (doc->bits > 24)
        {
            ShowText(depthMessage);
            return;
        }
    }
    else
    {
        RURWin* first = APS_FirstEventDocument(p);
        if (first && first->bits > 24)
        {
            ShowText(depthMessage);
            return;
        }
        // Written this way round the test also refuses a rate that is not a number, and it keeps
        // the division below from dividing by zero.
        if (!(p->rate > 0))
            return;
        // GapOf uses this factor to turn playlist frames into burned frames, so it has to be set
        // before the tracks are made. A playlist at 88200 Hz gives 0.5.
        TheDialogs().burn.gBurnSRCFactor = double(kCDRate) / p->rate;
    }
    // From here on each early return has to free the buffers itself, as the length tests below do.
    if (!AllocateBuffers())
    {
        ShowText("Out of memory... unable to burn audio CD.");
        return;
    }
    // Length tests.
    if (TheDialogs().burn.gBurningPlaylist)
    {
        // The list cannot be empty here, as everything was selected above when nothing was;
        // front() and back() depend on that.
        const std::vector<int16_t> sel = SelectedEvents(p);
        const double from = APS_GetEvent(p, sel.front())->start, to = APS_GetEvent(p, sel.back())->end;
        if (!LengthFits(to - from))
        {
            FreeBuffers();
            return;
        }
        const SDDoor* last = SD_GetDoor(p->timeline, int16_t(p->eventCount - 1));
        // The door's end is in playlist frames, and the division makes it seconds, like the event
        // times used if there is no door.
        const double endSeconds = last ? last->end / p->rate : to;
        RURWin* source = APS_FirstEventDocument(p);
        const int16_t channels = source && source->editList ? source->editList->channels : 2;
        // 24-bit audio counts 4 bytes a sample, as it is held in memory. 16-bit stereo gives 16 /
        // 8 x 2 = 4 bytes a frame.
        const int32_t bytesPerFrame =
            (source && source->bits == 24 ? 4 : (source ? source->bits : 16) / 8) * channels;
        // Worked out in floating point because the product can pass what 32 bits hold. An hour of
        // 16-bit stereo at 44.1 kHz comes to 635040000 bytes, well under the limit of 2 to the
        // power 31.
        const float estimate = float(std::trunc(endSeconds - from)) * float(bytesPerFrame) * p->rate;
        if (estimate > 2147483648.0f)
        {
            ShowText("Zeph cannot burn a playlist larger than 2GB.");
            FreeBuffers();
            return;
        }
    }
    else if (!LengthFits(doc->editList->length / doc->editList->rate))
    {
        FreeBuffers();
        return;
    }
    CFArrayRef tracks = nullptr;
    uint32_t burnDocSerial = 0;
    DRDeviceRef device = nullptr;
    // Each turn makes one copy and asks for the device anew; the tracks of the first turn are used
    // again. Every break leads to the common release of everything below.
    for (;;)
    {
        device = druPromptForDevice(nullptr, druFilter_AnyBurner);
        if (!device)
            break;
        // The tracks (and their refusals: tracks too short, too many) come before the image's folder
        // is asked for, so that nothing is chosen for a burn that cannot be made.
        if (!tracks)
        {
            tracks = TheDialogs().burn.gBurningPlaylist ? createPLTracks() : createTracks(1, false);
            // The serial is taken before the test for missing tracks, so that a bounce whose
            // tracks were refused is closed at the end as well.
            if (TheDialogs().burn.gBurningPlaylist && currRURWin >= 0 && currRURWin < numRURWin &&
                TheDialogs().burn.sBurnDoc)
                burnDocSerial = TheDialogs().burn.sBurnDoc->serial;
            if (!tracks)
                break;
        }
        if (DRDeviceIsImageRecorder(device))
        {
            std::string folder;
            if (!(TheDialogs().burn.sChooseFolder ? TheDialogs().burn.sChooseFolder
                                                  : &ChooseWithDialog)(&folder))
                break;
            if (DRImageRecorderSetDestination(device, folder.c_str(), ImageName(doc).c_str()) != 0)
            {
                ShowText("The disc image cannot be written to that folder.");
                break;
            }
            // An earlier image of that name in the folder is replaced only when the user says so, as a
            // save asks before it replaces a file.
            if (!ImageMayReplace(folder, DRImageRecorderBaseName(device)))
                break;
        }
        // Reset for each copy, so that the producer starts at the first track's beginning and the
        // first verify request sets up its state again.
        TheDialogs().burn.gVerifyBurnStarted = 0;
        TheDialogs().burn.gLastTrack = -1;
        // The burn is started only while the media is held for this program. For a further copy a
        // missing reservation brings no message, and the loop goes back to the choice of device.
        if (druMediaIsReserved(device))
        {
            DRBurnRef burn = MakeBurn(device);
            druBurn(burn, tracks);
            CFRelease(burn);
        }
        else if (!TheDialogs().burn.gBurnAnother)
        {
            ShowText("The media in the selected device is reserved for use by another application.\n");
            break;
        }
        if (!TheDialogs().burn.gBurnAnother)
            break;
        // The device is let go before the next turn asks for one, since the same recorder may be
        // chosen again with a new disc.
        DRDeviceReleaseMediaReservation(device);
        CFRelease(device);
        device = nullptr;
    }
    // The serial is 0 unless a playlist was bounced, so a document the user opened is not closed
    // here.
    if (burnDocSerial)
        CloseBurnDocument(burnDocSerial);
    if (tracks)
        CFRelease(tracks);
    if (device)
    {
        DRDeviceReleaseMediaReservation(device);
        CFRelease(device);
    }
    if (TheDialogs().burn.sCDText)
        CFRelease(TheDialogs().burn.sCDText);
    TheDialogs().burn.sCDText = nullptr;
    // The table's references died with the array, so count goes to 0 and FindAudioTrack finds
    // nothing.
    TheDialogs().burn.gAudioCD.count = 0;
    TheDialogs().burn.sBurnDoc = nullptr;
    FreeBuffers();
    // A playlist burn ends with the playlist window in front, as it began: the hidden document the
    // burn bounced into was made current (which clears the front flag) and then closed, which made the
    // document before it current and brought that one's window forward.
    if (TheDialogs().burn.gBurningPlaylist && p && p == currPL && p->window)
    {
        // p == currPL has just shown that the playlist is still the one the burn began with, so
        // its window can be brought forward.
        SelectWindow(p->window);
        gPlaylistIsFront = 1;
        APS_MaintainMenus();
    }
}
