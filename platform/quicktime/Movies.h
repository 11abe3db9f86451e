#pragma once
// Movies: the Movie Toolbox calls the editor makes, over FFmpeg (libavformat, libavcodec,
// libswresample, libswscale). A movie is any file FFmpeg can read: a QuickTime or MPEG-4 movie, a
// Matroska file, or a plain sound file (.au, WAVE of any coding, FLAC, MP3, Ogg, M4A ...), which reads
// as a movie of one sound track. Tracks are the file's streams: sound ('soun'), video ('vide') and
// text ('text', subtitle streams). A movie's time scale is 600.
//
// The cue-point convention of the editor's movies: a text track whose '©SEP' user data item holds
// the length-prefixed string "SoundEdit Cue Point Data". In a file this is a subtitle stream whose
// handler name (QuickTime, MPEG-4) or title (Matroska) is that string; it is written disabled.
//
// Thread: main thread; a Movie is used by one thread at a time.

#include "platform/base/MacTypes.h"
#include "platform/files/files.h"
#include "platform/graphics/QuickDraw.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct MovieRecord* Movie;
typedef struct TrackRecord* Track;
typedef struct MediaRecord* Media;
typedef struct UserDataRecord* UserData;
typedef int32_t TimeValue;
typedef int32_t TimeScale;
typedef struct MovieExportRecord* MovieExportComponent;
typedef int32_t Fixed;
typedef uint32_t UnsignedFixed; // 16.16 fixed point: the whole number in the high half

constexpr OSType SoundMediaType = 0x736F756E;        // 'soun'
constexpr OSType VideoMediaType = 0x76696465;        // 'vide'
constexpr OSType TextMediaType = 0x74657874;         // 'text'
constexpr OSType kCuePointUserDataType = 0xA9534550; // '©SEP'

// Errors of this layer, with the Movie Toolbox's numbers.
enum : OSErr
{
    couldNotResolveDataRef = -2000,
    badImageDescription = -2001,
    cantFindHandler = -2003,
    invalidMedia = -2008,
    invalidTrack = -2009,
    invalidMovie = -2010,
    noMovieFound = -2048,
    userDataItemNotFound = -2026,
    invalidDataRef = -2041,
    movieToolboxUninitialized = -2020,
};

// NewMovieFromFile flags.
enum : int16_t
{
    newMovieActive = 1 << 0,
};

// GetMovieIndTrackType flags.
enum : int32_t
{
    movieTrackMediaType = 1 << 0,
};

// ConvertMovieToFile flags.
enum : int32_t
{
    createMovieFileDeleteCurFile = int32_t(1u << 31),
    movieToFileOnlyExport = 1 << 2,
};

// GetMediaNextInterestingTime flags.
enum : int16_t
{
    nextTimeMediaSample = 1 << 0,
    nextTimeMediaEdit = 1 << 1,
    nextTimeEdgeOK = 1 << 14,
};

// Progress messages.
enum : int16_t
{
    movieProgressOpen = 0,
    movieProgressUpdatePercent = 1,
    movieProgressClose = 2,
};

// A progress procedure: percentDone is 16.16 fixed (0x10000 = done); a non-zero answer cancels the
// operation, which then fails with userCanceledErr (-128).
typedef OSErr (*MovieProgressProcPtr)(Movie movie, int16_t message, int16_t whatOperation, Fixed percentDone,
                                      long refcon);

// A sound track's first sample description (the version-0 fields), and the rate in whole hertz as
// the version-2 description carries it, for rates the 16.16 field cannot hold.
struct SoundDescription
{
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revlevel;
    int32_t vendor;
    int16_t numChannels;
    int16_t sampleSize;
    int16_t compressionID;
    int16_t packetSize;
    UnsignedFixed sampleRate;
    double audioSampleRate;
};
typedef SoundDescription* SoundDescriptionPtr;
typedef SoundDescriptionPtr* SoundDescriptionHandle;

// Starting and opening. EnterMovies prepares the layer (noErr).
OSErr EnterMovies();
// Opens the file for NewMovieFromFile; a refnum of this layer (not a File Manager one). A file with an
// empty data fork whose resource fork holds a sampled 'snd ' resource (8 or 16 bits, uncompressed: a
// System 7 sound) reads as a movie of that one sound track.
OSErr OpenMovieFile(const FSSpec* fileSpec, int16_t* resRefNum, int8_t permission);
OSErr CloseMovieFile(int16_t resRefNum);
// Reads the opened file as a movie: invalidMovie when FFmpeg cannot read it or it has no sound,
// video or text track it can decode. resId, resName and dataRefWasChanged may be null.
OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* resId, StringPtr resName,
                       int16_t newMovieFlags, Boolean* dataRefWasChanged);
void DisposeMovie(Movie theMovie);
OSErr GetMoviesError();
void SetMovieProgressProc(Movie theMovie, MovieProgressProcPtr proc, long refcon);

// Tracks (indexes from 1).
long GetMovieTrackCount(Movie theMovie);
Track GetMovieIndTrack(Movie theMovie, long index);
Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags);
Track GetMovieTrack(Movie theMovie, long trackID);
long GetTrackID(Track theTrack);
Media GetTrackMedia(Track theTrack);
Boolean GetTrackEnabled(Track theTrack);
void SetTrackEnabled(Track theTrack, Boolean isEnabled);
UserData GetTrackUserData(Track theTrack);
// The index'th item of the type, into data (resized): the cue signature of a cue track is the only
// item this layer holds. userDataItemNotFound when there is none.
OSErr GetUserDataItem(UserData theUserData, Handle data, OSType udType, long index);

// Media.
void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName,
                                OSType* creatorManufacturer);
// Fills descH (at least sizeof(SoundDescription)) for a sound medium; other media leave it unchanged.
void GetMediaSampleDescription(Media theMedia, long index, SoundDescriptionHandle descH);
TimeScale GetMediaTimeScale(Media theMedia);
// The frames a sound track's stream header declares it holds (a FLAC stream's total samples), at the
// track's own sample rate: 0 where the header states no total, or where the count is not one of samples
// that decoding yields exactly (a lossy coding's, whose decoder drops the encoder's delay and padding; a
// container's count of whole packets). FLAC, WavPack and TTA give one. A decoding that yields fewer
// frames tells of a file cut short.
int64_t GetSoundTrackHeaderFrames(Track theTrack);
// The first sample start after time (at time with nextTimeEdgeOK) of a text medium, and its length;
// -1 when there is none.
void GetMediaNextInterestingTime(Media theMedia, int16_t interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
// The text sample that covers time: its bytes into dataOut (grown up to maxSizeToGrow bytes; a larger
// sample is cut there), its full size into size.
OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample);

// The movie's box, time and picture.
void GetMovieBox(Movie theMovie, Rect* boxRect);
void SetMovieBox(Movie theMovie, const Rect* boxRect);
TimeScale GetMovieTimeScale(Movie theMovie);
TimeValue GetMovieDuration(Movie theMovie);
TimeValue GetMovieTime(Movie theMovie, void* currentTime);
void SetMovieTimeValue(Movie theMovie, TimeValue newtime);
void GoToBeginningOfMovie(Movie theMovie);
// Where the picture is drawn: the port's box given by SetMovieBox.
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
// Draws the frame at the movie's time into its port when it is not drawn there yet.
void MoviesTask(Movie theMovie, long maxMilliSecToUse);
OSErr UpdateMovie(Movie theMovie);

// Export of one sound track to an AIFF file: the component whose description sets the output's
// channels (1 or 2) and sample size (24, or else 16 bits) at the track's rate.
MovieExportComponent OpenMovieExportComponent(OSType fileType);
void CloseMovieExportComponent(MovieExportComponent exporter);
OSErr MovieExportSetSampleDescription(MovieExportComponent exporter, SoundDescriptionHandle desc,
                                      OSType mediaType);
// Writes onlyTrack's sound (decoded, converted to the exporter's channels and sample size: 16 bits
// rounded as FFmpeg's converter does, 24 bits rounded to the nearest step) as an AIFF file at
// outputFile: fileType 'AIFF' only, with exporter.
OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, FSSpec* outputFile, OSType fileType, OSType creator,
                         ScriptCode scriptTag, int16_t* resID, long createMovieFileFlags,
                         MovieExportComponent exporter);

// Writing a movie whose sound track holds a document. With a source movie, every stream of it but
// the replaced sound track and its old cue tracks is copied packet for packet into the same kind
// of file; without one a new QuickTime movie holds the sound (and the cue track). The result is
// written to `target` (the caller's temporary file, replaced whole).
struct MovieCue
{
    TimeValue start;    // in units of 1/600 s
    TimeValue duration; // in units of 1/600 s
    std::string name;
};
// Hands out up to `frames` interleaved 16-bit frames; the number given, 0 at the end, -1 on failure.
typedef int32_t (*MovieSoundSource)(int16_t* buffer, int32_t frames, void* ref);
struct MovieSoundTrackWrite
{
    const FSSpec* source = nullptr; // null: a new movie
    long replaceTrackID = 0;        // the source's sound track to replace; 0 keeps them all
    const FSSpec* target = nullptr;
    int16_t channels = 2;
    int32_t rate = 44100;
    int16_t sampleSize = 16; // 8 (unsigned) or 16 for uncompressed output
    // 'twos'; else a Sound Converter compressor's type. AAC ('mp4a') is encoded at the bit rate of
    // the replaced track when that track is AAC (per channel, for the request's channels), else at
    // 128 kbit/s. AAC is not encoded into Matroska (MovieCanEncodeInto): such a request fails with
    // cantFindHandler unless the track's packets are copied.
    OSType compression = 0x74776F73;
    int64_t frames = 0;
    MovieSoundSource pull = nullptr;
    void* ref = nullptr;
    std::vector<MovieCue> cues; // none: no cue track
    // The MPEG-4 file format in place of QuickTime's (a target named .mp4, .m4a or .m4v); its sound
    // track holds no uncompressed samples, so uncompressed sound is written losslessly as ALAC.
    bool mp4 = false;
    MovieProgressProcPtr progress = nullptr;
    long progressRef = 0;
    // The replaced track's compressed packets are copied as they are, not encoded again from `pull`:
    // set when the document still holds exactly that track's decoded sound. The copy is made only
    // while the source file is as it was when read (`sourceStamp`, from MovieFileStamp) and the track
    // has the request's coding, channels and rate; otherwise the sound is encoded from `pull`.
    bool copySound = false;
    uint64_t sourceStamp = 0;
    // Set on success: whether the track's packets were copied (else the sound was encoded).
    bool* soundCopied = nullptr;
};
// noErr, userCanceledErr, or an error after which the target is to be discarded.
OSErr WriteMovieWithSoundTrack(const MovieSoundTrackWrite& request);
// A number that changes whenever the file is written again or replaced (its device, file number,
// size and time of last change to the nanosecond); 0 when the file cannot be found.
uint64_t MovieFileStamp(const FSSpec& file);
// Whether WriteMovieWithSoundTrack can write this compression ('twos', 'raw ', 'NONE' and the
// compressors of the Sound Converter that a movie file holds).
bool MovieCanWriteCompression(OSType compression);
// Whether WriteMovieWithSoundTrack, replacing a sound track of `movie`, can encode this compression
// into that movie's kind of file so that the track decodes to the document's samples in length and
// place: false for AAC into Matroska, which keeps no record of the encoder's priming frames (the
// track would decode 1024 frames late and 1024 longer); false too when the movie cannot be read.
bool MovieCanEncodeInto(const FSSpec& movie, OSType compression);

namespace platform::quicktime
{
// The file's path as the layer opens it.
bool PathOfSpec(const FSSpec& spec, std::string* path);
} // namespace platform::quicktime
