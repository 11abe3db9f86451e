#pragma once
// Importing audio CD tracks as AIFF files (2 channels, 44100 Hz, 16 bits, samples most significant
// byte first). An audio CD, in a drive or as a disc image the user opened (a CUE sheet or a cdrdao
// TOC file with its BIN), is a volume whose files are its tracks (platform/cdvolume); the import
// copies a track file's samples, whole or a chosen range, exchanging the bytes of every sample. The
// File menu's "Import CD Track..." runs the track dialog and then the import; opening a track file,
// or a disc image, goes through the same importer.
// A track is written to a hidden temporary file in the chosen folder and takes its name only once
// every byte is written and flushed: a failed or cancelled import leaves no file behind, and a read
// or write error is reported as that error (not as a cancel).
// Thread: main thread, except MyXCDCallBack (the preview's buffer callback, on the audio driver's
// thread: it only issues asynchronous reads).

#include "editor/common/rur_types.h"

#include <string>

constexpr int kCDTrackTableSize = 100;

struct CDImportRecord
{
    uint8_t soundDescription[36]; // 'twos', 2 channels, 16 bits, 44100 Hz, data reference index 1
    FSSpec source;                // the track file on the CD volume
    FSSpec destination;           // the AIFF file; after the import, the file under its final name
};

struct CDTrackEntry
{
    char name[256]; // the imported file's name; first the track file's name
    uint8_t marked;
    FSSpec trackFile;
    uint8_t partial;              // a range was chosen
    int32_t rangeStart, rangeEnd; // frames
    CDImportRecord* importRecord;
};

extern CDTrackEntry tracks[kCDTrackTableSize];
extern int16_t numAudioCDTracks;
extern uint8_t gAudioCDFound;
extern int16_t gAudioCDvRefNum;
extern char gAudioCDName[256];
extern uint8_t CD_IMPORT_CANCEL; // the last import was cancelled by the user
extern uint8_t CD_IMPORT_FAILED; // the last import stopped on an error, already reported

// Finds the first mounted audio CD volume (a disc in a drive is mounted first when there is one);
// sets gAudioCDFound, gAudioCDvRefNum and gAudioCDName.
Boolean RUR_FindAudioCD();
// Lists the found volume's tracks into `tracks` (at most 99: an audio CD holds no more).
void FindCDAudioTracks();
// The listing loop over one folder of the CD volume: every entry after the first.
void FindCDTracks(int32_t directory);
// Frees every import record and clears the table.
void RUR_FreeCDTracks();

// Dialog 552 "Import CD Audio": 0 to import the marked tracks, -1 when cancelled, when no CD is
// mounted or when the dialog cannot be made.
int16_t DoImportCDDialog();
// Imports every marked track into a folder the user picks; 0 when done or when the folder dialog is
// cancelled, -1 on failure or cancel.
int16_t DoImportCD();
// Imports one track through its import record into the record's destination; track is the entry's
// index, -1 for the whole file without a range. With openAfter the new file opens as a document.
// 0 when done or when the user cancelled a name prompt; non-zero on failure or cancel.
int16_t CDImporter(CDTrackEntry* entry, int16_t openMode, Boolean openAfter, int16_t track);
// Copies the record's source samples (the entry's range when track names a partial entry) into the
// record's destination as AIFF. noErr, userCanceledErr when the user cancelled, or the error.
OSErr CDImporterOSX(CDImportRecord* record, int16_t track);

// Dialog 570: the range of a track, with a preview on the audio driver; true on OK (the range is
// stored in the entry).
Boolean CDImportXTrackPartial(int16_t track);
// The byte length of a track's sample data (opening its file as the preview's when none is open).
int32_t GetCDTrackLength(int16_t track);
// Starts the preview of the track's frames startFrame to endFrame on the driver's preview engine.
void PlayCDTrackX(int16_t track, int16_t ignored, int32_t startFrame, int32_t endFrame);
// The preview's fill callback. Thread: the audio driver's; issues one asynchronous read.
void MyXCDCallBack(int32_t ignored, int32_t frames, Ptr buffer);
// Stops the preview and closes the track file.
void RUR_StopCDPreview();

// A CD track file opened as a document: imported to a temporary file of the first scratch disk and
// opened from there. True when a document was opened.
Boolean RUR_OpenCDTrack(const StandardFileReply& reply);
// A disc image opened from the Open dialog: mounted as the audio CD (in place of an image mounted
// before), then the Import CD Audio dialog and the import run on it as for a disc in a drive.
Boolean RUR_OpenDiscImage(const StandardFileReply& reply);
// Whether the file is a disc image this system mounts (a name ending ".cue" or ".toc").
Boolean RUR_IsDiscImage(const FSSpec& spec);
// Whether the file is a track file of an audio CD volume.
Boolean RUR_IsCDTrackFile(const FSSpec& spec);
