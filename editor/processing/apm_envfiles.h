#pragma once
// Envelope files of the envelope library: the folder "Zeph Envelopes" in the Preferences folder holds
// envelope files by name ('env2': a big-endian 16-bit point count, then each point's position and level
// times 100000 as big-endian 32-bit integers; the older 'envE': the same count, then raw big-endian
// 32-bit floats). The crossfade presets of the playlist load their shapes from here by name.
// Thread: main thread only.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"

#include <string>
#include <vector>

constexpr OSType kEnvelopeFileType = 0x656E7632;    // 'env2'
constexpr OSType kOldEnvelopeFileType = 0x656E7645; // 'envE'
constexpr OSType kEnvelopeCreator = 0x76655641;     // 'veVA'

// Why the points are no envelope a file may hold (English, for the message), or null when they are
// one: at least two points, the first at position 0 and the last at 1, positions ascending (equal
// neighbours allowed), every position and level within 0..1.
const char* EnvelopeFileFault(const Envelope& envelope);

// Reads the reply's file into the envelope: 0 when read, 1 when nothing was chosen or the read failed
// (the envelope is then left as it was). A volume reference of -999 asks the user for the file first.
// The file is read whole into a separate envelope, which replaces the given one only when it passes
// EnvelopeFileFault; a file that does not is reported by name with the reason. File Manager failures
// are reported through FileError. chosen, when given, receives the file read.
int16_t LoadEnvelope(Envelope* envelope, StandardFileReply reply, FSSpec* chosen = nullptr);
// Writes the envelope as an 'env2' file (creator 'veVA') at target: into a new file in the same folder
// first, flushed, then put in the target's place in one step, so a failed write leaves an existing
// file as it was. Each value is stored times 100000, truncated toward zero. The File Manager's result.
OSErr WriteEnvelopeToFile(const Envelope& envelope, const FSSpec& target);
// Asks where to save the envelope ("Save this envelope as:", starting in the envelopes folder when
// there is one) under the name proposed ("Current Envelope" gets ".env" appended) and writes it there.
// 0 when written (saved, when given, receives the file), 1 after a cancel or a reported failure.
int16_t SaveEnvelope(const Envelope* envelope, const char* name, FSSpec* saved = nullptr);
// The envelope files directly inside the envelopes folder ('env2' and 'envE', in catalog order), for
// the presets pop-up; empty without the folder.
struct EnvelopePreset
{
    std::string name; // as the folder names it
    OSType type;
};
std::vector<EnvelopePreset> FindEnvelopePresets();
// The envelopes folder; false when the Preferences folder holds none.
bool FindEnvelopesFolder(int16_t* vRefNum, int32_t* dirID);
// Loads the file of that name from the envelopes folder: 0 when read, 1 otherwise. A missing folder or
// file is not reported; a file that exists but cannot be read is.
int16_t LoadEnvelopePreset(Envelope* envelope, const char* name);
// Puts the envelope files the application ships into the envelopes folder, so that the crossfade
// presets of the playlist and the envelope editor's pop-up find them: each file of shippedFolder (by
// default the folder "Zeph Envelopes" among the bundle's resources) whose name the envelopes folder
// does not hold yet is copied there as an 'env2' file (creator 'veVA'), the envelopes folder being
// made in the Preferences folder when there is none. A file already there under that name, the
// user's own or an edited copy, is never replaced; a shipped file that is no envelope is not copied.
// Called at start-up, where a failure is no error: nothing is reported. The number of files copied.
int APM_InstallEnvelopePresets(const char* shippedFolder = nullptr);
