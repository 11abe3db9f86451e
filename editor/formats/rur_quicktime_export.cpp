// Saving a document as a movie: the sound track of a new movie, or the source movie's edited track
// replaced, written into a temporary file beside the target that then takes the target's place.

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_encode.h"
#include "editor/formats/rur_quicktime.h"
#include "editor/formats/rur_save.h"
#include "platform/alert/alert.h"
#include "platform/files/Aliases.h"
#include "platform/graphics/text_layout.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

using platform::FourCC;

namespace
{

constexpr OSErr kCancelled = -128;

struct Feed
{
    RURWin* document;
    int32_t position = 0;
    int16_t outBits = 16;
};

// Hands the writer the document's frames as 16-bit samples; 8-bit output keeps their high byte, as
// the unsigned bytes it writes then hold.
int32_t Pull(int16_t* buffer, int32_t frames, void* ref)
{
    auto* feed = static_cast<Feed*>(ref);
    RURWin* doc = feed->document;
    AAMEditList* list = doc->editList;
    const int channels = list->channels == 2 ? 2 : 1;
    const int held = doc->bits <= 8 ? 1 : doc->bits <= 16 ? 2 : 4;
    int32_t done = 0;
    while (done < frames && feed->position < list->length)
    {
        Ptr p = nullptr;
        const int32_t got =
            AAM_GetSample(doc, feed->position, channels == 2 ? 2 : 0, list, 0, -1, -1,
                          std::min(frames - done, list->length - feed->position), &p, nullptr, false);
        if (got <= 0 || !p)
            return -1;
        const int32_t run = std::min({got, frames - done, list->length - feed->position});
        const uint8_t* in = reinterpret_cast<const uint8_t*>(p);
        for (int32_t i = 0; i < run * channels; ++i)
        {
            int16_t v = RUR_HeldSampleTo16(in + size_t(i) * size_t(held), doc->bits);
            if (feed->outBits == 8)
                v = int16_t(v & ~0xFF);
            buffer[size_t(done) * size_t(channels) + size_t(i)] = v;
        }
        done += run;
        feed->position += run;
    }
    return done;
}

OSErr ExportProgress(Movie, int16_t message, int16_t, Fixed percent, long)
{
    if (message != movieProgressUpdatePercent)
        return noErr;
    return APM_ProgressUpdate(int32_t((int64_t(percent) * 100) >> 16)) == 2 ? kCancelled : noErr;
}

// The workspace the document plays, whole and alone, when that is still the decoding of the source
// movie's sound track `trackID` as the movie file now is; else null.
RURFile* UnchangedMovieSound(RURWin* window, long trackID, const FSSpec& movie)
{
    AAMEditList* list = window->editList;
    if (list->editCount != 1 || !list->edits)
        return nullptr;
    const AAMEdit& edit = AAM_Edits(list)[0];
    RURFile* file = edit.file;
    if (!file || file->movieTrack == 0 || file->movieTrack != trackID || edit.docStart != 0 ||
        edit.srcStart != 0 || edit.docEnd != list->length || edit.srcEnd != file->frames ||
        file->frames != list->length || file->channels != (list->channels == 2 ? 2 : 1) ||
        file->rate != list->rate || file->movieStamp != MovieFileStamp(movie))
        return nullptr;
    return file;
}

// The source track's compression, the question whether to keep it, and the answer: 0 go on, 2
// cancel, 3 the source is uncompressed (or in a coding that is not written again): save uncompressed.
// Keeping a lossy coding encodes edited audio again, which loses more of it; the question says so, and
// its default (Return) saves uncompressed, so that no quality is lost without the user choosing it.
// Audio not changed since it was read keeps the track's own packets, which the question says instead.
// Edited audio that the movie's kind of file cannot hold encoded again in place (AAC in Matroska,
// which keeps no record of the encoder's priming and would play it 1024 samples late) is not offered
// the source's compression: the question says why and offers saving uncompressed or cancelling.
int16_t PromptReplace(Track source, const FSSpec& movie, OSType* compression, bool unchanged)
{
    SoundDescription d{};
    SoundDescriptionPtr dp = &d;
    GetMediaSampleDescription(GetTrackMedia(source), 1, &dp);
    const OSType f = d.dataFormat;
    if (f == FourCC("raw ") || f == FourCC("NONE") || f == FourCC("twos") || f == FourCC("sowt") ||
        f == FourCC("in24") || f == FourCC("in32") || f == FourCC(".mp3") || !MovieCanWriteCompression(f))
    {
        *compression = FourCC("raw ");
        return 3;
    }
    const bool keepable = unchanged || MovieCanEncodeInto(movie, f);
    if (*compression == f && keepable)
        return 0;
    // The compressor's name where the list knows it, else its four-character code.
    std::string coding;
    for (int16_t i = TheFileFormats().compression.gNumSoundCompressors - 1; i >= 0 && coding.empty(); --i)
        if (TheFileFormats().compression.compressorList[i].type == f &&
            TheFileFormats().compression.compressorList[i].name[0])
            coding =
                platform::graphics::MacRomanToUTF8(TheFileFormats().compression.compressorList[i].name + 1,
                                                   TheFileFormats().compression.compressorList[i].name[0]);
    if (coding.empty())
        coding = std::string{char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
    char text[400];
    std::snprintf(
        text, sizeof text,
        !keepable   ? "Track %ld was originally compressed using %s.  A Matroska file cannot hold that "
                      "compression encoded again in place: the edited audio would play 1024 samples "
                      "late.  It is saved uncompressed, which keeps every sample."
        : unchanged ? "Track %ld was originally compressed using %s.  Its audio has not been changed, so "
                      "keeping that compression keeps the track's audio as it is; saving it "
                      "uncompressed keeps every sample too, in a larger file."
                    : "Track %ld was originally compressed using %s.  Keeping that compression encodes "
                      "the audio again, which loses some of its quality; saving it uncompressed keeps "
                      "every sample.",
        GetTrackID(source), coding.c_str());
    CFStringRef title =
        CFStringCreateWithCString(nullptr, "Replace QuickTime Audio Track\r", kCFStringEncodingUTF8);
    CFStringRef message = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    AlertStdCFStringAlertParamRec param{};
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.defaultText = keepable ? CFSTR("Keep Compression") : CFSTR("Uncompressed");
    param.cancelText = CFSTR("Cancel");
    param.otherText = keepable ? CFSTR("Uncompressed") : nullptr;
    param.defaultButton = keepable ? kAlertStdAlertOtherButton : kAlertStdAlertOKButton;
    param.cancelButton = kAlertStdAlertCancelButton;
    DialogRef alert = nullptr;
    DialogItemIndex hit = DialogItemIndex(param.defaultButton);
    if (CreateStandardAlert(kAlertCautionAlert, title, message, &param, &alert) == noErr)
        RunStandardAlert(alert, nullptr, &hit);
    CFRelease(title);
    CFRelease(message);
    if (hit == kAlertStdAlertCancelButton)
        return 2;
    *compression = keepable && hit == kAlertStdAlertOKButton ? f : FourCC("raw ");
    return 0;
}

// A free "ZephSaveTEMP.%ld" name in the target's folder, created empty.
bool MakeTemporary(const FSSpec& target, FSSpec* temp)
{
    const uint32_t base = TickCount();
    for (uint32_t n = 0; n < 1000; ++n)
    {
        char text[64];
        std::snprintf(text, sizeof text, "ZephSaveTEMP.%lu", static_cast<unsigned long>(base + n));
        Str255 name;
        name[0] = uint8_t(std::strlen(text));
        std::memcpy(name + 1, text, name[0]);
        const OSErr made = FSMakeFSSpec(target.vRefNum, target.parID, name, temp);
        if (made == noErr)
            continue;
        if (made != fnfErr)
            return !FileErrorText(made, "Creating New Movie file.");
        const OSErr err = FSpCreate(temp, FourCC("TVOD"), FourCC("MooV"), 0);
        if (err == dupFNErr)
            continue;
        if (err == noErr)
            RUR_NoteSaveTemporary(*temp);
        return !FileErrorText(err, "Creating New Movie file.");
    }
    return false;
}

// Whether the file's name asks for the MPEG-4 file format (.mp4, .m4a or .m4v, in any case).
bool NamesMP4(const FSSpec& file)
{
    std::string name(reinterpret_cast<const char*>(file.name + 1), file.name[0]);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ending = name.substr(dot + 1);
    for (char& ch : ending)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ending == "mp4" || ending == "m4a" || ending == "m4v";
}

void DeleteTemporary(const FSSpec& temp)
{
    const OSErr err = FSpDelete(&temp);
    if (err != noErr && err != fnfErr && err != -47)
        FileErrorText(err, "Deleting temporary file from save exchange.");
    RUR_ForgetSaveTemporary(temp);
}

} // namespace

Boolean RUR_SaveQuickTime(RURWin* window, OSType compression, Boolean newFile, int16_t, CFStringRef,
                          FSSpec target, Boolean)
{
    AAMEditList* list = window ? window->editList : nullptr;
    if (!list)
        return false;
    EnterMovies();
    if (window->loopCount > 0 || window->regionCount > 0)
        ErrMessText(
            "Warning: QuickTime™ does not store loops or regions.  These items will not be saved into the "
            "file.",
            0);

    // The source movie, when the document came from one.
    FSSpec source{};
    bool fromMovie = false;
    if (window->fileAlias)
    {
        FSRef ref;
        Boolean changed = false;
        const OSErr err = FSResolveAlias(nullptr, window->fileAlias, &ref, &changed);
        if (err == noErr)
            fromMovie = FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &source, nullptr) == noErr;
        else if (!newFile)
        {
            FileErrorText(err, "Retrieving QuickTime™ document from alias.");
            return false;
        }
    }
    if (!newFile && !fromMovie)
        return false;

    long replaceID = 0;
    RURFile* unchanged = nullptr; // the workspace that still is the replaced track's sound
    if (fromMovie)
    {
        int16_t ref = 0;
        if (FileErrorText(OpenMovieFile(&source, &ref, fsRdWrPerm),
                          "Zeph™ was unable to open the original QuickTime movie."))
            return false;
        Movie movie = nullptr;
        if (NewMovieFromFile(&movie, ref, nullptr, nullptr, newMovieActive, nullptr) != noErr)
        {
            CloseMovieFile(ref);
            ErrMessText("Zeph™ could not open the QuickTime movie for saving.", 0);
            return false;
        }
        int16_t answer = 3;
        if (Track old = GetMovieTrack(movie, window->movieVideoTrack))
        {
            replaceID = GetTrackID(old);
            unchanged = UnchangedMovieSound(window, replaceID, source);
            answer = PromptReplace(old, source, &compression, unchanged != nullptr);
        }
        DisposeMovie(movie);
        CloseMovieFile(ref);
        if (answer == 2)
            return false;
    }
    if (compression == FourCC("NONE") || compression == FourCC("twos") || compression == 0)
        compression = FourCC("raw ");

    FSSpec temp;
    if (!MakeTemporary(target, &temp))
        return false;
    Feed feed{window};
    feed.outBits = compression == FourCC("raw ") && TheFileFormats().save.gBitDepthSetting == 1 ? 8 : 16;
    MovieSoundTrackWrite request;
    request.source = fromMovie ? &source : nullptr;
    request.replaceTrackID = replaceID;
    request.target = &temp;
    request.channels = list->channels == 2 ? 2 : 1;
    request.rate = int32_t(list->rate);
    request.sampleSize = feed.outBits;
    request.compression = compression == FourCC("raw ") ? FourCC("twos") : compression;
    request.frames = list->length;
    request.pull = Pull;
    request.ref = &feed;
    AddQTMarkerCues(window, &request);
    request.mp4 = NamesMP4(target);
    request.progress = ExportProgress;
    request.progressRef = 999;
    bool copied = false;
    request.copySound = unchanged != nullptr;
    request.sourceStamp = unchanged ? unchanged->movieStamp : 0;
    request.soundCopied = &copied;
    Str255 title;
    PStrFromUTF8("Saving QuickTime™...", title);
    APM_ProgressInitiate(0, 100, 10, title, false);
    const OSErr err = WriteMovieWithSoundTrack(request);
    APM_ProgressFinish();
    if (err != noErr)
    {
        DeleteTemporary(temp);
        if (err != kCancelled)
            ErrMessText("Zeph™ could not save this QuickTime audio track because an error occurred.", 0);
        return false;
    }

    // The new movie takes the target's place in one step; the old one goes with the temporary name.
    // The movie window lets the old movie go first and shows the saved one after.
    const bool shown = window->showsMovie && RUR_MovieWindowHooksClose();
    FInfo info{};
    OSErr placed;
    if (FSpGetFInfo(&target, &info) == noErr)
    {
        placed = FSpExchangeFiles(&temp, &target);
        if (placed == noErr)
            DeleteTemporary(temp);
    }
    else
    {
        placed = FSpRename(&temp, target.name);
        if (placed == noErr)
            RUR_ForgetSaveTemporary(temp);
    }
    if (placed != noErr)
    {
        FileErrorText(placed, "During safe file swap.");
        DeleteTemporary(temp);
        if (shown)
            RUR_MovieWindowHooksOpen(window, &target);
        return false;
    }
    // A copy, or batch output, leaves the document on its own movie, unchanged.
    if (RUR_SaveKeepsDocument())
    {
        if (shown && fromMovie)
            RUR_MovieWindowHooksOpen(window, &source);
        return true;
    }

    // The document now names the saved movie: its alias and its new sound track (its file and names
    // below, once it is saved).
    if (window->fileAlias)
        DisposeHandle(reinterpret_cast<Handle>(window->fileAlias));
    window->fileAlias = nullptr;
    NewAlias(nullptr, &target, &window->fileAlias);
    int16_t ref = 0;
    if (OpenMovieFile(&target, &ref, fsRdPerm) == noErr)
    {
        Movie saved = nullptr;
        if (NewMovieFromFile(&saved, ref, nullptr, nullptr, newMovieActive, nullptr) == noErr)
        {
            Track last = nullptr;
            for (long i = 1; Track t = GetMovieIndTrackType(saved, i, SoundMediaType, movieTrackMediaType);
                 ++i)
                last = t;
            window->movieVideoTrack = int32_t(GetTrackID(last));
            DisposeMovie(saved);
        }
        CloseMovieFile(ref);
    }
    // The saved track holds the very packets of the old one: the workspace is its decoding still.
    if (unchanged && copied)
    {
        unchanged->movieTrack = window->movieVideoTrack;
        unchanged->movieStamp = MovieFileStamp(target);
    }
    window->fileType = kRURFileQuickTime;
    window->compressionType = compression;
    if (shown)
        RUR_MovieWindowHooksOpen(window, &target);
    window->modified = 0;
    // The document is the saved movie from now on, as one reopened from it is: its file, title and
    // long name, its window's title, its Window menu item and the recent documents name it, and Save
    // writes it.
    RUR_DocumentIsSavedFile(window, target);
    return true;
}
