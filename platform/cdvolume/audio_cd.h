#pragma once
// Audio CDs as volumes of the File Manager: the disc in a drive, or a disc image the user opened (a
// CUE sheet or a cdrdao TOC file with its BIN), shows as a read-only volume named "Audio CD" whose
// root folder lists first an invisible "Disc Contents.txt" (the track table as text) and then one
// file per audio track, "1 Audio Track.aiff", "2 Audio Track.aiff" and so on, or "1 <title>.aiff" for a
// track whose CD-Text gives it a title (fit for a file name, the whole name at most 63 bytes). A track
// file is an AIFF-C file of 2 channels, 44100 Hz, 16 bits whose sample data are the CD's own bytes, least
// significant byte first (compression 'sowt'); its 'SSND' data start at byte 72. Its Finder type
// is 'trak'. Sample data are read on demand through cdio-paranoia, from a drive with its full
// verification and error correction; from an image libcdio's image drivers serve the same reads,
// which paranoia passes through unverified (a file reads back the same bytes every time, so a second
// reading to compare with can find nothing). A sector that cannot be read, after retries, makes the
// read fail with ioErr instead of returning silence.
// Thread: mounting and unmounting on the main thread; reads from any thread, one at a time per disc.

#include "platform/base/MacTypes.h"

#include <cstdint>
#include <string>

namespace platform::cdvolume
{

// The file-system ID an audio CD volume reports (PBXGetVolInfoSync's ioVFSID).
constexpr int16_t kAudioCDFileSystemID = 0x4A48;
// What every track file holds before its sample data.
constexpr int64_t kTrackHeaderBytes = 72;
constexpr int32_t kBytesPerSector = 2352;
constexpr OSType kTrackFileType = 0x7472616B; // 'trak'

// Whether a file name looks like a disc image this layer mounts: it ends in ".cue" or ".toc" (any case).
bool IsDiscImageName(const std::string& name);

// Mounts the image whose CUE sheet or TOC file is at path. The volume's reference number; 0 with
// *error set to a sentence that says what is wrong when the image cannot be read, lists no audio
// track, or is damaged (a track that lies beyond the end of its data file, a data file cut short
// inside a sector, an unreadable sector at a track's start or end). An image mounted before from
// the same path is unmounted first (when none of its files is open).
int16_t MountDiscImage(const std::string& path, std::string* error);

// Mounts the audio CD of the first drive that holds one, unless it is mounted already; the volume's
// reference number, or 0 with *error set when no drive holds an audio CD.
int16_t MountDriveDisc(std::string* error);

// Unmounts an audio CD volume; fBsyErr while one of its files is open.
OSErr UnmountAudioCD(int16_t vRefNum);
// Unmounts every disc image volume none of whose files is open.
void UnmountDiscImages();

// An opened disc image's CUE or TOC sheet is rewritten into a private folder of its own,
// "$TMPDIR/zeph-disc-<process ID>-XXXXXX" (or under /tmp), removed when the image is unmounted. At
// start-up this removes such folders of the user's whose process has ended (a run that crashed or was
// killed) with what they hold, and never those of a process still running; the number removed.
int RemoveStaleDiscFolders();

// The track number of a track file's name ("12 Audio Track.aiff" or "12 Some Title.aiff" gives 12), 0
// for any other name.
int TrackNumberOfName(const std::string& name);

} // namespace platform::cdvolume
