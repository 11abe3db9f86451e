#pragma once
// Bouncing the playlist to a new audio document: the selected part of the playlist (from the first
// selected track's pause to the end of the last selected door, every event between included) is
// rendered offline through the playback renderer into a workspace, at the document's bit depth, and
// becomes a new document with a region (or a marker) for every selected event. With a file asked for,
// the document is then saved to it in the chosen format; the file is written through a temporary file
// and replaces the target only when whole, so a cancelled or failed bounce leaves no file behind.
// Thread: main thread only.

#include "editor/playlist/aps_playlist.h"
#include "editor/processing/aps_bounce_state.h"

// Track marking.
constexpr int16_t kBounceRegions = 1;
constexpr int16_t kBounceMarkers = 2;

// 0 on success (the new document is the current one), -1 when refused, cancelled or failed (after a
// message where there is one). fileType: 0 AIFF, 1 Sound Designer II, 8 JAM Image, 11 no file.
// At a rate other than the playlist's the bounced document is converted by the sinc converter (its
// last undo step "Convert Sample Rate") before a file asked for is written, so the file holds the
// converted audio.
int16_t APS_CreateDocumentFromPlaylist(PlaylistRecord* playlist, Boolean show, Boolean askForFile,
                                       int16_t fileType, int16_t trackMarking, int16_t bits, Boolean dither,
                                       double rate, Boolean burnQuestion, Boolean invisible);

void APS_SetBounceFileChooser(APSBounceFileChooser choose);
