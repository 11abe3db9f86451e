#pragma once
// Export of the playlist as a DDP 2.00 file set, the image a CD plant reads in place of a master disc:
// "DDPID" (the identifier), "DDPMS" (the map of the streams), "SUBCODES.DAT" (the PQ entries: track
// starts, pregaps, index points, ISRCs, the catalogue number, the lead-out), "AUDIO.DAT" (the disc's
// audio) and, when the playlist has CD-Text, "CDTEXT.BIN". The selected events are bounced into a hidden
// 44100 Hz document with a region per event; each region is a track, the event's pause its pregap, the
// plain markers inside it its index points.
//
// The audio stream is what a disc holds, always 16-bit stereo little-endian: a 24-bit playlist is
// bounced to 16 bits with dither, and a mono bounce has each sample written to both channels.
//
// One layout holds for every field of the set:
// - PQ times are disc times, 00:00:00 being the start of track 1's pregap, which lasts at least 2
//   seconds (150 blocks) as an audio CD's first pregap must: when the first event's pause is shorter,
//   every time moves later by the difference (silence before track 1).
// - "AUDIO.DAT" holds the disc from 00:02:00 (block 150) to the lead-out in whole blocks, the last one
//   padded with silence; the first 150 blocks, the silent start of track 1's pregap, are not in it, and
//   the map's audio record gives them as the pregap that is not in the stream ("0150"). Stream block
//   b is thus disc block b + 150, and the map's block count is the stream's size over 2352.
// - The lead-out is one PQ entry, at the stream's end.
// - The disc's and the tracks' CD-Text, when the playlist has any, is "CDTEXT.BIN": the CD-Text packs of
//   18 bytes (with their CRC) as a disc carries them in its lead-in, mapped by a third map record.
//
// The files are written beside their final names as temporary files and put in place together
// once all of them are complete, so a cancelled or failed export leaves no set behind (an earlier
// set of the folder stays as it was).
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"
#include "editor/processing/rur_ddp_state.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kDDPRecordSize = 128; // "DDPID" and each of the two map records
constexpr int kDDPEntrySize = 64;   // one PQ entry
constexpr int kDDPBlockSize = 2352; // one CD block: 588 stereo 16-bit frames
constexpr int kDDPTextWidth = 33;   // the identifier's text field

// Where the bounced document lies on the disc: disc frame = bounced frame + shift; the stream starts at
// bounced frame streamStart (disc frame 88200, block 150) and holds streamBlocks whole blocks, the last
// padded with silence.
struct DDPDiscLayout
{
    int32_t shift = 0;
    int32_t streamStart = 0;
    int32_t streamBlocks = 0;
};

// One track of the bounced document.
struct DDPTrack
{
    int32_t firstFrame = 0; // the start of the pregap: the track's start minus its gap
    int32_t endFrame = 0;   // the end of the track, before the next track's pregap
    int32_t gap = 0;        // the pregap, frames
    int32_t nextGap = 0;    // the next track's gap when it moved the end frame, else 0
    uint8_t emphasis = 0;
    uint8_t copyProtect = 0;
    char isrc[12] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    uint16_t indexCount = 0;
    std::vector<int32_t> indexPoints; // ascending
};

// The track record of track `track` (0-based) of a document.
using DDPTrackData = std::function<DDPTrack(int16_t track, RURWin* document)>;

// Track `track` of the bounced document: region `track` (its regions sorted), made from the playlist's
// track-th selected event, whose door's pause is the gap (at the playlist's rate, converted to 44100 Hz).
DDPTrack GetTrackData(int16_t track, RURWin* document, const PlaylistRecord* playlist);

// The layout of a bounced document of frameCount frames whose first track is `first`.
DDPDiscLayout ddp_DiscLayout(const DDPTrack& first, int32_t frameCount);

// The CD-Text packs of the playlist's selected events (each with its CD-Text on) and of the disc, in
// block 0 (English, ISO 8859-1): titles, performers, songwriters, composers, arrangers, the disc's
// message and identification, the catalogue number and the ISRCs, then the three size packs. Empty
// when none of them has any text.
std::vector<uint8_t> ddp_CreateCDTextPacks(const PlaylistRecord* playlist);

// Minutes, seconds and 1/75-second frames of a frame position. Milliseconds are rounded up first, so
// a position a few samples before a CD frame's start already counts as that frame.
void ddp_GetMinSecFrames(int32_t frames, double rate, int16_t* minutes, int16_t* seconds, int16_t* cdFrames);

// The identifier record: the disc's catalogue number (13 characters, or 13 spaces) and the disc's
// text. A text longer than the record's 33-character field is cut to it, its length field saying 33.
std::array<char, kDDPRecordSize> ddp_CreateDDPID(const std::string& mcn, const std::string& text);

// The map records: the PQ stream (its length in bytes), the audio stream (its whole blocks, from the
// layout of a bounce of frameCount frames) and, when cdTextBytes is not 0, the CD-Text stream (its
// length in bytes).
std::vector<char> ddp_CreateDDPMS(int16_t trackCount, const DDPTrackData& trackData, RURWin* document,
                                  int32_t frameCount, size_t cdTextBytes = 0);

// The PQ entries of the tracks, 64 bytes each, at disc times; their number goes to *entryCount.
std::vector<char> ddp_CreateDDPSS(int16_t trackCount, const DDPTrackData& trackData, RURWin* document,
                                  int32_t* entryCount, const std::string& mcn);

// The disc's catalogue number from the playlist's CD-Text: its first 13 characters when the code holds
// at least 13, else 13 spaces. Characters outside printable ASCII are written as spaces.
std::string ddp_DiscMCN(const PlaylistRecord* playlist);

// Asks for the set's folder (a new one, "DDP File Set" proposed), bounces the selected events and
// writes the set there. Every failure has been reported when it returns. bitDepth is the bounce
// dialog's choice; the stream is 16 bits whatever it says, dithered when reduced from 24 bits
// (dither asks for it at any depth).
void RUR_ExportDDP(PlaylistRecord* playlist, int16_t bitDepth, Boolean dither);

void RUR_SetDDPFolderChooser(DDPFolderChooser choose);
