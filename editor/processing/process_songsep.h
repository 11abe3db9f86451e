#pragma once
// Auto Define Tracks: splits a recording of several songs into tracks. It scans the selection's
// overview (the smallest and largest sample of every 256 frames) for silences at least the gap long,
// starts a track one block before the sound that ends each of them, and adds one region per track
// ("Track 01", "Track 02", ...), each reaching to the next track's start and the last one to the end of
// the range. Main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_songsep_state.h"

// The process's settings block, three doubles in this order.
struct SongSeparatorSettingsBlock
{
    double gap;          // the shortest silence that separates tracks, seconds
    double minimumTrack; // the shortest distance from one track start to the next, seconds
    double threshold;    // the level below which a block is silent, a fraction of full scale
};
constexpr SongSeparatorSettingsBlock kSongSeparatorDefaults{2.0, 10.0, 0.05};

// The most track starts one scan keeps; the scan stops taking starts once it holds this many.
constexpr int16_t kMaxSongSeparatorTracks = 1000;

// Scans frames [start, end) of the document window at index `window` (a last part block is not
// scanned) and returns the number of track starts found; with makeRegions it also adds their regions
// (as many as the region table takes). A selection shorter than 256 frames finds none. When `starts`
// is given it receives the start frames (room for kMaxSongSeparatorTracks).
int16_t SongSeparator(const SongSeparatorSettingsBlock* settings, Boolean makeRegions, int16_t window,
                      int32_t start, int32_t end, int32_t* starts = nullptr);

// The entry's settings block, made with the defaults on first use; null when memory is short.
SongSeparatorSettingsBlock* SongSeparatorStoredSettings(ProcessDescriptor* descriptor);
// The execute entry: SongSeparatorDoWork's result.
int16_t SongSeparatorExecute(ProcessDescriptor* descriptor);
// Defines the tracks of the current document's selection with the stored settings (the defaults when
// none are stored yet) as one undo step "Auto Define Tracks"; 0. Nothing without an open document.
int16_t SongSeparatorDoWork(ProcessDescriptor* descriptor);
