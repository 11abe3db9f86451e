#pragma once
// VST preset files (".vpp", Finder type 'vstS', creator 'veVA'), all values big-endian:
//   version (2 bytes, 0x0201 written), the plug-in's unique ID (4), then either the chunk form (a
//   plug-in whose programs are chunks: the chunk's size N (4) and its N bytes, as effGetChunk gives
//   them) or the parameter form (the parameter count N (2) and N 32-bit floats, parameter 0 first).
// Files of version 256 or lower use the old layout, read only: a count N (2) and N entries of a
// 256-byte length-prefixed parameter name and a float; each sets the parameter of the same name.
// Versions 257 to 512 load nothing. A file is checked whole before the plug-in is touched: a size or
// count that reaches past the file's end, or a short read, refuses it with nothing changed.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "platform/vst/vst2.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr OSType kVSTPresetType = 0x76737453;    // 'vstS'
constexpr OSType kVSTPresetCreator = 0x76655641; // 'veVA'
constexpr uint16_t kVSTPresetVersion = 0x0201;

// The preset file's bytes for the effect's present state.
std::vector<uint8_t> RUR_VSTPresetBytes(AEffect* effect);

enum class VSTPresetOutcome : uint8_t
{
    loaded,       // the parameters (or the chunk) were set
    otherVersion, // a version from 257 to 512: nothing loaded
    otherPlugIn,  // the unique ID is another plug-in's: nothing loaded
    damaged,      // sizes or counts do not fit the file: nothing loaded
    noMemory,     // the chunk's block could not be had: nothing loaded
};
// Sets the effect from a preset file's bytes. With damaged, why says what did not fit.
VSTPresetOutcome RUR_ApplyVSTPreset(AEffect* effect, const uint8_t* bytes, size_t size, std::string* why);

// Writes the slot's preset to target through a temporary file beside it; errors are reported
// ("Opening vst preset."). noErr when written.
OSErr RUR_WriteVSTPresetFile(int16_t slot, const FSSpec& target);
// Reads target into the slot's plug-in and moves the generic sliders; every failure is told to the
// user and leaves the plug-in unchanged. True when loaded.
bool RUR_ReadVSTPresetFile(int16_t slot, const FSSpec& target);

// The preset bar's Save and Load buttons: ask for a file, then write or read it. Cancel does nothing.
void RUR_SaveVSTPreset(int16_t slot);
void RUR_LoadVSTPreset(int16_t slot);
