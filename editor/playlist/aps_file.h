#pragma once
// The playlist file (".zpl", type 'PlV5', creator 'veVA') and the older 'PlV2' and 'Play' files.
// Reading is done in two steps: a byte reader that turns the file's bytes into plain values (no
// documents, no windows: tests and the fuzzer feed it memory), then the open routines that find the
// source documents and add the events to a new playlist. Every length a file gives is checked against
// the bytes that remain and against the field it fills; each event is read into a template of its own.
// Writing builds the whole file in memory and puts it in place through a temporary file in the same
// folder, synced and renamed over the old one, so a failed or cancelled save leaves the old file whole.
// All values in the files are big-endian.
// Thread: main thread only (the byte readers and the writer's byte builder: any thread).

#include "editor/playlist/aps_playlist.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

constexpr OSType kAPSTypePlV5 = 0x506C5635; // 'PlV5'
constexpr OSType kAPSTypePlV2 = 0x506C5632; // 'PlV2'
constexpr OSType kAPSTypePlay = 0x506C6179; // 'Play'
constexpr OSType kAPSCreator = 0x76655641;  // 'veVA'

// The largest gain the renderer represents: it multiplies by the gain as a 32-bit integer. Gains read
// from a file are limited to 0 .. this value; so is the gain an editor may enter.
constexpr double kAPSMaxGain = 2147483647.0;
// A gain limited to what the renderer represents; a value that is not a number becomes 0.
double APS_LimitGain(double gain);

// Why a byte reader stopped. kNone: the file was read. A version-5 file of its header alone is an
// empty playlist; one that goes on past its header ends after its events, as many as its event list
// gives: a file that ends before (at a chunk boundary or inside a chunk header) was cut short.
enum class APSReadError
{
    kNone = 0,
    kNotPlaylist,    // the magic is wrong: "...does not begin as a Zeph™ playlist does..."
    kOldVersion,     // version too old: "...saved in an early playlist format..."
    kReadError,      // a short header, a chunk running past the end, a negative length, a count past the file
    kNoRate,         // a version-5 header's sample rate is zero or less: "...it is damaged..."
    kCutShort,       // the file ends inside a chunk header or before the events it lists
    kBadValue,       // a time that is not a number or lies beyond any timeline, or a negative event count
    kRateOutOfRange, // a sample rate outside the rates a document can have
};

// The farthest a time in a playlist file may lie from zero, in frames: 999 events of at most 2^31
// frames each, with gaps of at most 2^31 frames between them, end before 2^42 frames.
constexpr double kAPSMaxFileFrames = 4398046511104.0; // 2^42

// One event as a file describes it; fresh for every event.
struct APSFileEvent
{
    int16_t status = 8003;
    double doorStart = 0.0, doorEnd = 0.0; // frames ('begn', 'end '); seconds × 1000 in the older files
    double start = 0.0, end = 0.0;         // seconds
    int32_t gap = 0;
    std::vector<uint8_t> alias;            // the alias record's bytes as filed
    int16_t regionID = 0;
    bool hasName = false;
    char name[32] = {};
    double sourceStart = 0.0, sourceEnd = 0.0;
    double trackStartOffset = 0.0, pauseOffset = 0.0;
    double gain = 32768.0;
    bool hasFadeIn = false, hasFadeOut = false;
    Envelope fadeIn, fadeOut;
    int32_t xfadeIn = 0, xfadeOut = 0;
    // Chunks after 'xfot', applied to the event once it is added.
    std::vector<uint8_t> pluginState;
    bool hasBypass = false;
    int16_t pluginBypass = 1;
    bool hasRstt = false, hasRent = false;
    double rstt = 0.0, rent = 0.0;
    std::shared_ptr<CDTextBlock> cdText; // null when the file has none for the event
    uint8_t cdTextEnabled = 0, emphasis = 0, copyProtect = 0;
    int16_t selected = 0;
};

// What a playlist file holds.
struct APSFileContents
{
    OSType kind = kAPSTypePlV5;
    uint16_t version = 0;
    int16_t headerCount = 0;
    int32_t rate = 0;
    std::shared_ptr<CDTextBlock> discCDText;
    bool hasPreRoll = false, hasPostRoll = false, hasNudge = false;
    double preRoll = 0.0, postRoll = 0.0, nudgeAmount = 0.0;
    int16_t ndgl = -1, auditionLoop = -1, showList = -1, audioCD = -1, showWaveform = -1;
    int16_t shuffle = -1, stagger = -1, preserveTiming = -1, scrollRegions = -1; // -1: not in the file
    bool hasViewStart = false, hasViewEnd = false, hasPlayTime = false;
    double viewStart = 0.0, viewEnd = 0.0;
    float playTime = 0.0f;
    int16_t channelMode = -1;
    bool sawENam = false;
    std::vector<APSFileEvent> events; // events that reached 'xfot' (or the end of their record)
};

// The byte readers. On an error the contents hold what was read before it.
APSReadError APS_ReadPlaylist5Bytes(std::span<const uint8_t> bytes, APSFileContents* contents);
APSReadError APS_ReadPlaylist2Bytes(std::span<const uint8_t> bytes, APSFileContents* contents);
APSReadError APS_ReadPlaylistPlayBytes(std::span<const uint8_t> bytes, APSFileContents* contents);

// The version-5 file of a playlist, as the writer puts it on disk. The alias of event i is aliases[i]
// (an empty record when none). False when the progress callback (given the event index) asks to stop.
using APSProgressFn = bool (*)(int32_t index, void* context);
bool APS_BuildPlaylist5Bytes(const PlaylistRecord* playlist, const std::vector<std::vector<uint8_t>>& aliases,
                             float playTime, std::vector<uint8_t>* out, APSProgressFn progress = nullptr,
                             void* context = nullptr);
// The alias record filed for a file: its full path behind a big-endian header (user type, size, path
// length). Empty when the file has no path.
std::vector<uint8_t> APS_FileAlias(const FSSpec& file);
// Finds the file an alias record names: ours (its path), or for an alias record of the older system
// only the file name it keeps. noErr and the file's specification, or fnfErr with the recorded name in
// `name` (empty when the record names none) for the caller to look for.
OSErr APS_ResolveFileAlias(std::span<const uint8_t> alias, FSSpec* file, std::string* name);

// Converts a fade shape of the older versions: N + 1 points (N = 10 × n, at most an envelope's room
// less one) at b / N, with the square root of the old shape's level there. The old envelope is kept.
Envelope Zy4EnvConverter(const Envelope& envelope);
void ConvertZy4Envelopes(APSFileEvent* event);

// Closing and replacing the current playlist, which may save it first.
// Closes the current playlist (asking about unsaved changes) and creates a new one in its window (when
// the windows layer is installed) with its first undo snapshot "to OriginalPL". Null when the current
// playlist's close was cancelled, memory ran out or the window could not be made.
PlaylistRecord* APS_NewPlaylist();
// 1 Save, 2 Cancel, 3 Don't Save.
int16_t APS_PromptSaveChanges(PlaylistRecord* playlist);
// Closes the playlist; -1 when the user cancelled, else 0. A Save answer saves (APS_SavePlaylistPrompt);
// when that fails or is cancelled the playlist stays modified and the question comes again.
int16_t APS_KillPlaylist(PlaylistRecord* playlist);
// Saves the playlist when it is modified, asking for a file first when it is untitled. Non-zero on
// success.
int16_t APS_SavePlaylistPrompt(PlaylistRecord* playlist);
// Writes the playlist to the reply's file (through a temporary file whatever writeInPlace says: the
// flag is kept for the callers). 1 on success, 0 on failure (a message has been shown).
int16_t APS_SavePlaylist5(PlaylistRecord* playlist, const StandardFileReply* reply, Boolean writeInPlace);
// File > Save As: the playlist untitled and modified, saved, and its previous file back when the
// user cancelled. Non-zero on success.
int16_t APS_SavePlaylistAs(PlaylistRecord* playlist);
// Read a playlist file into a new current playlist. The file is read and checked, and the source
// documents of its events found (opened where they are not open), before the current playlist is
// closed: a file that cannot be read or is damaged, a source document that cannot be found and a read
// the user stops leave the current playlist as it was, and so does a cancelled close. True when the file
// opened as the new current playlist.
bool APS_OpenPlaylist5(const StandardFileReply* reply);
bool APS_OpenPlaylist2(const StandardFileReply* reply);
bool APS_OpenPlaylist(const StandardFileReply* reply);
// Copies a playlist file's bytes to a file the user chooses.
void APS_CreateBackupOfPlaylist(const StandardFileReply* reply);
// The tab-separated report of the playlist's events (the text the report file receives).
std::string APS_PlaylistReportText(const PlaylistRecord* playlist);
// Asks for a file and writes the report to it.
void APS_ExportAsText(PlaylistRecord* playlist);

// What the file routines ask of the layers above, each installed by its owner as the program starts.
// The shell opens an event's audio file as a document, and playback keeps the playlist position a file
// saves and restores (playlist_upcalls.h). While not installed no document opens.
