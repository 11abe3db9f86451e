#pragma once
// Auto Define Tracks' state, a part of the one Processing object (processing.h), apart from process_songsep.h
// so that the files that hold the object need not take in the concern's routines.

struct SongSeparatorSettingsBlock;

// Song Separator's state, held by Processing (processing.h): TheProcessing().songSep.
struct SongSeparatorState
{
    // The settings block in use by the last run or preview (null before the first).
    SongSeparatorSettingsBlock* gSSSettings = nullptr;
};
