#include "editor/formats/rur_quicktime.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_markers.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_system7.h"
#include "platform/alert/alert.h"
#include "platform/base/byte_order.h"
#include "platform/cf/CFString.h"
#include "platform/files/Aliases.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using platform::FourCC;

namespace
{

void EnsureMovies()
{
    if (!TheFileFormats().quickTime.sEntered)
        TheFileFormats().quickTime.sEntered = EnterMovies() == noErr;
}

void Say(const char* text)
{
    if (!TheFileFormats().quickTime.sQuiet)
        ErrMessText(text, 0);
}

bool SayError(OSErr err, const char* context)
{
    if (err == noErr)
        return false;
    if (!TheFileFormats().quickTime.sQuiet)
        FileErrorText(err, context);
    return true;
}

// The movie progress procedure: the progress bar's position, and a cancel from it.
OSErr Progress(Movie, int16_t message, int16_t, Fixed percent, long)
{
    if (message != movieProgressUpdatePercent)
        return noErr;
    return APM_ProgressUpdate(int32_t((int64_t(percent) * 100) >> 16)) == 2 ? OSErr(-128) : noErr;
}

// The file's whole name (UTF-8) in quotes, for a message about it.
std::string QuotedName(const FSSpec& spec)
{
    return RUR_Quoted(RUR_WholeFileName(spec));
}

// A file whose audio could not be decoded, in words: which file, what may be wrong, what to do.
void SayUndecodable(const FSSpec& spec)
{
    Say(("Zeph™ could not import " + QuotedName(spec) +
         " for editing: no audio it can decode could be read from it.  The file may be damaged or cut "
         "short, or hold a kind of sound Zeph™ does not know; a WAVE or AIFF copy made by another program "
         "may open.")
            .c_str());
}

std::string Code4(OSType t)
{
    char c[5] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 0};
    return c;
}

// Converts the chosen track into a new workspace; the record then reads it.
bool ImportQuickTimeTrack(RURWin* window, RURFile* file, Movie movie, Track track)
{
    // The track's description, read before the workspace is made: with its data fork closed the
    // record is free, and the workspace may take (and clear) its very slot.
    const int16_t channels = file->channels, bits = file->bits;
    const double rate = file->rate;
    const FSSpec source = file->spec; // the movie, named in a message about it
    const int16_t slot = RUR_CreateTempFile(-1);
    if (slot < 0)
        return false;
    RURFile* temp = &availRUR[slot];
    SayError(FSClose(temp->dataRef), "Closing QuickTime™ scratch file.");
    temp->dataRef = 0; // the slot is free again; the file stays for the document
    const FSSpec tempSpec = temp->spec;

    MovieExportComponent exporter = OpenMovieExportComponent(FourCC("AIFF"));
    if (!exporter)
    {
        Say("Zeph™ was unable to complete this task because the required QuickTime software component was "
            "not "
            "found.");
        FSpDelete(&tempSpec);
        return false;
    }
    SoundDescription description{};
    description.descSize = 36;
    description.dataFormat = FourCC("NONE");
    description.dataRefIndex = 1;
    description.numChannels = int16_t(std::min<int>(channels, 2));
    // The workspace keeps the source's resolution: 24 bits for a deeper or floating-point source
    // (rounded), 16 for one of 16 bits or fewer and for compressed sound.
    description.sampleSize = int16_t(bits > 16 ? 24 : 16);
    description.sampleRate = uint32_t(std::min<double>(rate, 65535)) << 16;
    description.audioSampleRate = rate;
    SoundDescriptionPtr descriptionPtr = &description;
    MovieExportSetSampleDescription(exporter, &descriptionPtr, SoundMediaType);

    Str255 title;
    PStrFromUTF8("Importing...", title);
    APM_ProgressInitiate(0, 100, 10, title, false);
    SetMovieProgressProc(movie, Progress, 100);
    FSSpec output = tempSpec;
    const OSErr err = ConvertMovieToFile(movie, track, &output, FourCC("AIFF"), FourCC("veVA"), 0, nullptr,
                                         createMovieFileDeleteCurFile | movieToFileOnlyExport, exporter);
    APM_ProgressFinish();
    CloseMovieExportComponent(exporter);
    if (err != noErr)
    {
        // A failure of the disk is told as such; any other means the audio could not be decoded.
        if (err != -128 && RUR_OSErrText(err))
            Say(("Zeph™ could not import " + QuotedName(source) + " for editing.  " + RUR_OSErrText(err))
                    .c_str());
        else if (err != -128)
            SayUndecodable(source);
        FSpDelete(&tempSpec);
        return false;
    }
    // The conversion made the file anew: it is the user's alone again, like every scratch copy.
    RUR_KeepPrivate(tempSpec);
    if (window)
        window->fileSpec = file->spec;
    file->spec = tempSpec;
    file->dataRef = 0;
    if (SayError(FSpOpenDF(&tempSpec, fsRdWrPerm, &file->dataRef), "Opening QuickTime™ edit file."))
    {
        file->dataRef = 0;
        FSpDelete(&tempSpec);
        return false;
    }
    return true;
}

Boolean Import(RURFile* file, RURWin* window)
{
    EnsureMovies();
    const FSSpec chosen = file->spec;
    if (file->dataRef != 0)
    {
        SayError(FSClose(file->dataRef), "Closing QuickTime™ movie.");
        file->dataRef = 0;
    }
    int16_t movieRef = 0;
    if (const OSErr err = OpenMovieFile(&chosen, &movieRef, fsRdPerm); err != noErr)
    {
        const char* words = RUR_OSErrText(err);
        Say(("Zeph™ could not open " + QuotedName(chosen) + ".  " +
             (words ? std::string(words)
                    : "It could not be read; check that it is still there and readable."))
                .c_str());
        return false;
    }
    Movie movie = nullptr;
    if (NewMovieFromFile(&movie, movieRef, nullptr, nullptr, newMovieActive, nullptr) != noErr)
    {
        CloseMovieFile(movieRef);
        SayUndecodable(chosen);
        return false;
    }
    auto fail = [&]()
    {
        DisposeMovie(movie);
        CloseMovieFile(movieRef);
        file->dataRef = 0;
        return Boolean(false);
    };
    if (window)
    {
        if (window->fileAlias)
            DisposeHandle(reinterpret_cast<Handle>(window->fileAlias));
        window->fileAlias = nullptr;
        if (SayError(NewAlias(nullptr, &chosen, &window->fileAlias), "Creating alias for QuickTime™ movie."))
            return fail();
    }
    Track track = TheFileFormats().quickTime.sQuiet
                      ? GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType)
                      : PickMovieSoundTrack(movie);
    if (!track)
        return fail();
    Rect box;
    GetMovieBox(movie, &box);
    const bool picture = box.right > box.left && box.bottom > box.top;

    SoundDescription d{};
    SoundDescriptionPtr dp = &d;
    GetMediaSampleDescription(GetTrackMedia(track), 1, &dp);
    SetTrackEnabled(track, true);
    if (window)
    {
        window->movieVideoTrack = int32_t(GetTrackID(track));
        window->editList->rootKey = 60;
        window->editList->lowKey = 0;
        window->editList->highKey = 127;
        window->markerCount = 0;
        window->loopCount = 0;
    }
    // The length the track's header states, against which the decoding is measured below.
    const int64_t headerFrames = GetSoundTrackHeaderFrames(track);
    file->channels = int16_t(std::min<int>(d.numChannels, 2));
    file->bits = d.sampleSize;
    file->rate = std::floor(d.audioSampleRate);
    file->dataOffset = 0;
    if (!ImportQuickTimeTrack(window, file, movie, track))
        return fail();
    // The workspace holds the track's decoding as it is (not mixed down): a save that keeps the
    // track's compression may copy its packets while the document plays the workspace unchanged.
    if (d.numChannels <= 2)
    {
        file->movieTrack = int32_t(GetTrackID(track));
        file->movieStamp = MovieFileStamp(chosen);
    }
    DisposeMovie(movie);
    CloseMovieFile(movieRef);
    if (window)
    {
        window->fileSpec = chosen;
        std::memcpy(window->title, chosen.name, size_t(chosen.name[0]) + 1);
        // A file without a picture is no movie to save back into: Save asks where and how to save it.
        if (!picture)
            window->mustSaveAs = 1;
    }
    if (window && picture && TheFileFormats().quickTime.sOpenMovieWindow)
        TheFileFormats().quickTime.sOpenMovieWindow(window, &chosen);
    // The workspace is read by the AIFF reader, as installed for the documents layer.
    file->format = kRURFileAIFF;
    const RURHeaderReader readAIFF = RUR_HeaderReader(kRURFileAIFF);
    const Boolean header = readAIFF && readAIFF(file, window);
    file->format = kRURFileQuickTime;
    if (!header)
    {
        if (file->dataRef == 0)
            FSpDelete(&file->spec);
        return false;
    }
    file->compressionType = FourCC("raw ");
    file->compressionRatio = 1.0;
    // The workspace goes with the document's record when it closes.
    file->temporary = 1;
    // A document holds mono or stereo audio: a track of more channels (a film's 5.1 sound) is mixed
    // into two by the movie layer's converter. The user is told so however the file came here, a
    // WAVE handed over without the track chooser (RF64) included.
    if (d.numChannels > 2)
        RUR_ReportFormatError(kFormatMovieChannelsMixed, std::to_string(d.numChannels).c_str());
    // A file cut short (a FLAC copy that stopped part way) decodes fewer frames than its header states:
    // opened as far as it goes, with a word naming it, as a cut WAVE or AIFF file is.
    if (headerFrames > file->frames)
        Say(("\"" + RUR_WholeFileName(chosen) + "\": " + RUR_FormatErrorText(kFormatMovieDataCut) +
             std::to_string(file->frames) + " of " + std::to_string(headerFrames))
                .c_str());

    if (window)
    {
        // The cue points fall within the workspace's length, which the document has from now on.
        window->editList->length = file->frames;
        window->editList->rate = file->rate;
        int16_t again = 0;
        if (OpenMovieFile(&chosen, &again, fsRdPerm) == noErr)
        {
            Movie cues = nullptr;
            if (NewMovieFromFile(&cues, again, nullptr, nullptr, newMovieActive, nullptr) == noErr)
            {
                ReadQTMarkerCues(window, cues, file->rate);
                DisposeMovie(cues);
            }
            CloseMovieFile(again);
        }
        // A System 7 sound keeps its loop in its 'snd ' resource.
        FInfo info{};
        if (FSpGetFInfo(&chosen, &info) == noErr && info.fdType == FourCC("sfil"))
        {
            const int16_t previous = CurResFile();
            const int16_t ref = FSpOpenResFile(&chosen, fsRdPerm);
            if (ref != -1)
            {
                UseResFile(ref);
                RUR_ReadSystemSevenHeader(file, window);
                CloseResFile(ref);
                if (previous != ref)
                    UseResFile(previous);
            }
        }
    }
    return true;
}

} // namespace

bool RUR_MovieWindowHooksClose()
{
    if (!TheFileFormats().quickTime.sCloseMovieWindow)
        return false;
    TheFileFormats().quickTime.sCloseMovieWindow();
    return true;
}

int16_t RUR_MovieWindowHooksOpen(RURWin* window, const FSSpec* movie)
{
    return TheFileFormats().quickTime.sOpenMovieWindow
               ? TheFileFormats().quickTime.sOpenMovieWindow(window, movie)
               : 0;
}

Boolean RUR_ImportQTTrack(RURFile* file, RURWin* window)
{
    TheFileFormats().quickTime.sQuiet = false;
    return Import(file, window);
}

Boolean RUR_ImportQTTrackQuietly(RURFile* file, RURWin* window)
{
    TheFileFormats().quickTime.sQuiet = true;
    const Boolean ok = Import(file, window);
    TheFileFormats().quickTime.sQuiet = false;
    return ok;
}

std::string RUR_SoundTrackRow(Track track)
{
    SoundDescription d{};
    SoundDescriptionPtr dp = &d;
    GetMediaSampleDescription(GetTrackMedia(track), 1, &dp);
    std::string row = "Track " + std::to_string(GetTrackID(track));
    if (d.numChannels == 1)
        row += "\tMono";
    else if (d.numChannels == 2)
        row += "\tStereo";
    row += "\t" + std::to_string(d.sampleSize) + "-bit";
    row += "\t" + std::to_string(unsigned(d.audioSampleRate)) + "Hz";
    if (d.dataFormat == FourCC("MAC3"))
        row += "\tMACE 3:1";
    else if (d.dataFormat == FourCC("MAC6"))
        row += "\tMACE 6:1";
    else if (d.dataFormat == FourCC("ima4"))
        row += "\tIMA 4:1";
    else if (d.dataFormat == FourCC("raw "))
        row += "\tRaw";
    else
        row += "\t" + Code4(d.dataFormat);
    return row;
}

Track PickMovieSoundTrack(Movie movie)
{
    long count = 0;
    while (GetMovieIndTrackType(movie, count + 1, SoundMediaType, movieTrackMediaType))
        ++count;
    if (count == 0)
    {
        // Named while a file is being opened, with the way on: the file holds pictures or text only.
        const std::string& name = RUR_OpeningFileName();
        Say(((name.empty() ? std::string() : "\"" + name + "\": ") +
             "Zeph™ couldn't find any audio to edit in this document.  It holds no sound track: open the "
             "file its sound came from, or a WAVE or AIFF copy of its sound made by another program.")
                .c_str());
        return nullptr;
    }
    if (count > 1 && TheFileFormats().quickTime.sChooseTrack)
        return TheFileFormats().quickTime.sChooseTrack(movie);
    // Several sound tracks without a chooser: the first enabled one (the one a player plays).
    for (long i = 1; i <= count; ++i)
        if (Track t = GetMovieIndTrackType(movie, i, SoundMediaType, movieTrackMediaType); GetTrackEnabled(t))
            return t;
    return GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType);
}

Track GetQTCueTrack(Movie movie, Media* media)
{
    if (media)
        *media = nullptr;
    Handle item = NewHandle(0);
    if (!item)
        return nullptr;
    Track found = nullptr;
    for (long i = GetMovieTrackCount(movie); i >= 1 && !found; --i)
    {
        Track t = GetMovieIndTrack(movie, i);
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(t), &type, nullptr, nullptr);
        if (type != TextMediaType)
            continue;
        const OSErr err = GetUserDataItem(GetTrackUserData(t), item, kCuePointUserDataType, 1);
        if (err == userDataItemNotFound)
            continue;
        if (err != noErr)
            break;
        const size_t n = size_t(GetHandleSize(item));
        if (n >= 25 && uint8_t((*item)[0]) == 24 &&
            std::memcmp(*item + 1, "SoundEdit Cue Point Data", 24) == 0)
            found = t;
    }
    DisposeHandle(item);
    if (found && media)
        *media = GetTrackMedia(found);
    return found;
}

int16_t ReadQTMarkerCues(RURWin* window, Movie movie, double rate)
{
    Media media = nullptr;
    if (!window || !GetQTCueTrack(movie, &media) || !media)
        return 0;
    Handle sample = NewHandle(0);
    if (!sample)
        return 0;
    const double scale = GetMovieTimeScale(movie);
    TimeValue time = 0;
    int16_t flags = nextTimeMediaSample | nextTimeEdgeOK;
    for (;;)
    {
        TimeValue next = -1, duration = 0;
        GetMediaNextInterestingTime(media, flags, time, 0x10000, &next, &duration);
        flags = nextTimeMediaSample;
        if (next < 0)
            break;
        time = next;
        long size = 0;
        if (GetMediaSample(media, sample, 250, &size, time, nullptr, nullptr) != noErr)
            break;
        if (size > 256 || GetHandleSize(sample) < 2)
            continue;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*sample);
        const size_t length = std::min<size_t>(p[1], size_t(GetHandleSize(sample)) - 2);
        const std::string name(reinterpret_cast<const char*>(p + 2), length);
        const int32_t frame = int32_t(std::trunc(rate * time / scale));
        RUR_NewMarker(window, frame, name.c_str(), true, false);
    }
    DisposeHandle(sample);
    return 0;
}

void AddQTMarkerCues(RURWin* window, MovieSoundTrackWrite* movie)
{
    if (!movie)
        return;
    movie->cues.clear();
    if (!window || !window->editList)
        return;
    std::vector<const RURMarker*> plain;
    for (int16_t i = 0; i < window->markerCount; ++i)
        if (AWM_MarkerIsMarker(window, window->markers[i].markerID))
            plain.push_back(&window->markers[i]);
    std::stable_sort(plain.begin(), plain.end(),
                     [](const RURMarker* a, const RURMarker* b) { return a->position < b->position; });
    const double rate = window->editList->rate > 0 ? window->editList->rate : 44100.0;
    auto at = [rate](int64_t frame) { return TimeValue(std::trunc(600.0 * double(frame) / rate)); };
    std::vector<MovieCue> cues;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const int64_t end = i + 1 < plain.size() ? plain[i + 1]->position : window->editList->length;
        MovieCue c;
        c.start = at(plain[i]->position);
        c.duration = at(end - plain[i]->position);
        c.name = plain[i]->name ? plain[i]->name : "";
        cues.push_back(std::move(c));
    }
    movie->cues = std::move(cues);
}
