#pragma once
// The preferences file "Zeph 5.0 Preferences" in the user's Preferences folder: a 16-bit format
// version (592) and then tagged chunks {tag, length, data}, all big-endian, one chunk per preference
// global. ReadPreferences gives every preference its default and then applies the file; SavePreferences
// writes the whole set. The file holds settings of every layer (the values of editor/prefs/rur_prefs.h,
// the tempo, blending, Audio Info and scratch-disk settings, the output device). Main thread only,
// while no audio plays.

#include "editor/common/rur_types.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t kPrefsVersion = 592;

// What went wrong while reading, for start-up to tell the user once the splash is gone; empty when
// the file was read, absent or of an old version.
extern std::string gPrefsReadProblem;
// The scratch folders the file names that could not be found again (each disk then keeps its usual
// place), for start-up to tell the user; empty when every one was found.
extern std::string gScratchFolderProblem;

// Sets every preference to its default, then applies the file; returns 1. A damaged file (cut short,
// or with a chunk that runs past its end) leaves every preference at its default and sets
// gPrefsReadProblem; a chunk of a known tag whose length does not fit its preference is skipped.
int16_t ReadPreferences();
// Writes the whole set through a temporary file in the same folder that replaces the old file only
// once every byte is written and synced; noErr, or the error, which is reported (the old file stays).
OSErr SavePreferences();

// The file image SavePreferences writes, and the reading of one (for tests and the benchmark).
std::vector<uint8_t> RUR_PreferencesImage();
void RUR_DefaultPreferences();
// Applies a file image over the current values; false (with the reason) when the image is damaged.
bool RUR_ApplyPreferencesImage(const std::vector<uint8_t>& image, std::string* problem);
// The preferences file's path; empty when the Preferences folder cannot be found (or made, with create).
std::string RUR_PreferencesPath(bool create);
// Takes the recent-documents list as the one the preferences file now holds (just read or written):
// a later change to it is written to the file at once.
void RUR_NoteRecentListStored();
// Writes the preferences when the recent-documents list is no longer the one the file holds, so that
// the change outlasts a run that never quits normally.
void RUR_StoreChangedRecentList();
