#pragma once
// Envelope files of the envelope library: the folder "Zeph Envelopes" in the Preferences folder holds
// envelope files by name ('env2': a big-endian 16-bit point count, then each point's position and level
// times 100000 as big-endian 32-bit integers; the older 'envE': the same count, then raw big-endian
// 32-bit floats). The crossfade presets of the playlist load their shapes from here by name.
// Thread: main thread only.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"

constexpr OSType kEnvelopeFileType = 0x656E7632;    // 'env2'
constexpr OSType kOldEnvelopeFileType = 0x656E7645; // 'envE'

// Reads the reply's file into the envelope: 0 when read, 1 when nothing was chosen or the read failed
// (the envelope is then left as it was). A volume reference of -999 asks the user for the file first.
// File Manager failures are reported through FileError.
int16_t LoadEnvelope(Envelope* envelope, StandardFileReply reply);
// The envelopes folder; false when the Preferences folder holds none.
bool FindEnvelopesFolder(int16_t* vRefNum, int32_t* dirID);
// Loads the file of that name from the envelopes folder: 0 when read, 1 otherwise. A missing folder or
// file is not reported; a file that exists but cannot be read is.
int16_t LoadEnvelopePreset(Envelope* envelope, const char* name);
