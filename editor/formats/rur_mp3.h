#pragma once
// MP3 export through the encoder bundle "Pardel.bundle" (Contents/Plug-ins of the application), whose
// LAME functions are bound by name at start-up; without the bundle, or with a bundle lacking any of
// them, MP3 is not offered. The encoder settings (bit rate, mono, quality) and the ID3 version 1 tag
// are preferences edited in the MP3 Settings dialog. An export encodes into a temporary file beside
// the target and puts it in the target's place only when it is complete, so a cancelled or failed
// export leaves an existing file as it was.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/formats/rur_mp3_state.h"
#include "platform/cf/CFBundle.h"
#include "platform/toolbox/Menus.h"

#include <cstddef>

// Frames per encoder call, and the sizes of the sample and encoded buffers.
constexpr int32_t LAME_FRAMES_PER_PASS = 1024;
constexpr int32_t kLAMEPCMBufferBytes = 8 * 1024;
constexpr int32_t kLAMEMP3BufferBytes = 2 * 1024 + 7200;

// The encoder settings. gSWAQuality (the bit-rate item), gLAMEQuality and gMPEGTag are preferences
// (editor/prefs).
// The entry points' names, in the order they are bound.
constexpr int kLAMEEntryPointCount = 22;
extern const char* const kLAMEEntryPointNames[kLAMEEntryPointCount];

// Binds the entry points of an encoder bundle: loads its executable and looks up every name. True
// only when all of them were found; otherwise nothing stays bound and MP3 is not offered.
bool RUR_BindLAME(CFBundleRef bundle);
// Forgets the bound entry points (MP3 is then not offered).
void RUR_UnbindLAME();
// True when the encoder is bound; the first call binds Contents/Plug-ins/Pardel.bundle of the
// application bundle (called once at start-up).
Boolean LAMEExists();

// kbit/s of a bit-rate pop-up item: 1 to 14 give 320, 256, 192, 160, 128, 112, 80, 64, 56, 48, 32,
// 24, 16, 8; any other item 80.
int16_t RUR_GetSWABitRate(int16_t item);
// Whether an MP3 file can hold audio at this sample rate (8 to 48 kHz, MPEG-1, 2 and 2.5 layer III).
bool RUR_MP3HoldsRate(double rate);
// Whether the encoder writes that many kbit/s at the sample rate as it stands: an MPEG-1 rate (32000,
// 44100, 48000 Hz) takes 32 to 320 kbit/s, an MPEG-2 or MPEG-2.5 rate (8000 to 24000 Hz) 8 to 160. At
// any other rate the encoder resamples first, and every bit rate is taken.
bool RUR_MP3BitRateFits(int16_t kbps, double rate);
// The bit-rate item written for the stored item at the document's rate, and shown for it by MP3
// Settings: the stored item where the encoder writes its rate there, else the nearest item below it (a
// lower rate) that it writes, else the nearest above. Items outside 1 to 14 count as the nearest end.
int16_t RUR_MP3FittingBitRateItem(int16_t stored, double rate);

static_assert(sizeof(LAMEEntryPoints) == kLAMEEntryPointCount * sizeof(void*));

// Encodes document `index` of the window table as an MP3 file at target (creator 'hook', type 'MPG3')
// with the settings above and the tag of gMPEGTag. The audio goes into a temporary file in the
// target's folder, which replaces the target (when replace is set and the target exists) only once
// it is complete and on the disk. noErr when the file was written; -128 (user cancelled) when the user
// stopped it in the progress display; another error after telling the user. In every case but noErr
// the target is as it was; no temporary file is left, except when the complete file could not take
// the target's place: it then keeps its temporary name, which the user is told. name is the file's
// full name, which the target's FSSpec already carries.
OSErr LAMEEncode(int16_t index, FSSpec target, CFStringRef name, Boolean replace);

// The MP3 Settings dialog (dialog 507), which the dialogs install as the program starts
// (FormatsUpcalls::Dialogs); without it the call does nothing. For the document being saved (null when none): its rate decides the bit rates offered, and the tag
// shown is the one typed for it.
void RUR_DoMPEG3Settings(const RURWin* document);

// The genre table: the 145 genres of the ID3 version 1 list, sorted by name, each name with a
// trailing space and its stored number (the ID3 number + 1).
struct RURGenre
{
    const char* name;
    int16_t number;
};
constexpr int kGenreCount = 145;
const RURGenre* RUR_GenreTable(); // kGenreCount entries
// The 0-based table index of the entry whose stored number is `number`; the number itself when none
// has it.
int16_t FindGenreID(int16_t number);
// The genre pop-up's menu (ID 9121, "Genre"), one item per table entry in table order, put in the
// menu list as a pop-up's menu. The caller deletes and disposes of it.
constexpr MenuID kGenreMenuID = 9121;
MenuRef BuildGenreMenu();

// The layout of gMPEGTag: "TAG", then title, artist, album (30 bytes each), year (4), comment (30)
// and the genre byte.
constexpr size_t kTagTitle = 3, kTagArtist = 33, kTagAlbum = 63, kTagYear = 93, kTagComment = 97,
                 kTagGenre = 127;
