#pragma once
// Burning an audio CD, session-at-once, from the playlist (its selected events bounced into a hidden
// 44.1 kHz 16-bit document, one track per event with its gap as the pregap, its flags, ISRC and
// CD-Text) or from the current document (the whole of it, or one track per region). The options and
// writer dialog runs first; the writer then pulls the audio through the track producer, which reads the
// document and hands over 16-bit little-endian stereo, and produces it again to compare with what was
// written when the disc is verified.
//
// Threads: everything here runs on the main thread except sampleTrackProducerCallback and what it
// calls, which run on the burn's own thread while the main thread waits in druBurn. The producer reads
// the document and converts in the burn buffers made when the command starts; it allocates nothing
// and takes no lock.

#include "editor/dialogs/rur_burn_state.h"
#include "editor/playlist/aps_playlist.h"
#include "platform/discrecording/DiscRecording.h"

#include <atomic>
#include <cstdint>
#include <string>

// The burn buffers, made when a burn starts and freed when the command ends.
constexpr int32_t kBurnBufferBytes = 0x500000;
constexpr int32_t kBurnBufferMBytes = 0x280000;

// The whole command: File > Burn Audio CD... and the playlist toolbar's burn item.
void DoBurnAudioCD();
// Bounces the playlist for the burn and lays out its tracks: a new array of tracks, or null.
CFArrayRef createPLTracks();
// Lays out the tracks of the current document (for a playlist burn, the bounced one): a new array of
// tracks (the caller releases it), or null after a message. The first argument has no effect.
CFArrayRef createTracks(int16_t ignored, Boolean fromPlaylist);
CFMutableDictionaryRef createAudioTrackProperties(int32_t startFrame, int32_t endFrame, Boolean hasPregap,
                                                  int32_t pregapFrames, Boolean writeIndexPoints,
                                                  const char* isrc, Boolean preEmphasis,
                                                  Boolean copyProtected);
// Adds the ISRC when one is given, the ISRC option is on, the writer can write ISRCs and it is valid.
void AddISRC(CFMutableDictionaryRef properties, const char* isrc);
// The index of the track's entry in gAudioCD; -1 when it is not there.
int16_t FindAudioTrack(DRTrackRef track);
// The producer of every track. Thread: the burn's.
OSStatus sampleTrackProducerCallback(DRTrackRef track, DRTrackMessage message, void* info);
// The alert's words when a burn cannot start: DiscRecording's status in words and as its whole 32-bit
// code, in decimal and hexadecimal.
std::string RUR_BurnLayoutFailureText(OSStatus status);
// One burn pass, waiting for its end: 1 done, 0 failed or stopped, -1 when it did not start.
int16_t druBurn(DRBurnRef burn, CFArrayRef trackArray);
// "OPERATION failed: DETAIL" from a final status.
int16_t druPrintFailureMessage(const char* operation, CFDictionaryRef status);

// The burn's CD-Text: the disc's block at index 0 and each selected event's (with its CD-Text on) at
// its track's index. The caller releases it.
DRCDTextBlockRef RUR_BuildCDText(PlaylistRecord* playlist);
void RUR_SetCDTextBlockIndexed(DRCDTextBlockRef cdText, const CDTextBlock* block, CFIndex index);

void RUR_SetBurnFolderChooser(RURBurnFolderChooser choose);
