#pragma once
// Apple events and the outside world: the handlers of the open, print, quit and preferences events
// and of the private events, opening dropped files and folders, the hand-off file "DigiCommFile"
// through which another program asks for documents at given selections, the search buffers, and the
// per-user socket through which a second launch hands its files to this running editor.

#include "editor/common/rur_types.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Events.h"

#include <string>
#include <vector>

// The depth of folders a drop opens below the dropped folder; deeper folders are passed over (once
// reported).
constexpr int kMaxDropFolderDepth = 32;

extern uint8_t gShowOpenStatus, gDisableGUITasks;
// The last texts of the private volume and file events: a name of up to 255 bytes of UTF-8, whole.
extern char sv[256], sf[256];
extern Ptr gTheResults, gBuffer;

Boolean SearchInit();
void SearchKill();
// noErr when the event has no missed required parameter, -1715 when it has, another error unchanged.
OSErr MyGotRequiredParams(const AppleEvent* event);

OSErr MyHandleODOC(const AppleEvent* event, AppleEvent* reply, long refcon);
OSErr MyHandleOAPP(const AppleEvent* event, AppleEvent* reply, long refcon);
OSErr MyHandlePDOC(const AppleEvent* event, AppleEvent* reply, long refcon);
OSErr MyHandleQUIT(const AppleEvent* event, AppleEvent* reply, long refcon);
OSErr MyHandlePrefs(const AppleEvent* event, AppleEvent* reply, long refcon);
OSErr MyHandleSetVolume(const AppleEvent* event, AppleEvent* reply, long refcon);
OSErr MyHandleSetFile(const AppleEvent* event, AppleEvent* reply, long refcon);
// Opens the file of the 'FILE' parameter and selects the 'Rgn ' record's 'Star' to 'Stop' in that
// document, clamped to it; nothing is selected when the open did not open a document.
OSErr MyHandleSDII(const AppleEvent* event, AppleEvent* reply, long refcon);
int16_t HandleMySpecialHLEvent(OSType eventID, const EventRecord* event);

// Opens the audio files of a folder tree: with folderName, only the folder of that name inside dirID;
// without, every qualifying file of dirID and of every folder below it. Links are never followed,
// a folder reached twice is walked once, and folders deeper than kMaxDropFolderDepth are passed over.
void EnumerateHFSCatalog(int16_t vRefNum, int32_t dirID, const char* folderName, int32_t outputDirID);
// The same walk; answers how many of its files qualified and were given to OpenAudio (opened or not).
int32_t RUR_OpenFolderSounds(int16_t vRefNum, int32_t dirID, const char* folderName);
// The message for a name given to be opened that is no file or folder: its path (UTF-8) and what to do.
std::string RUR_MissingFileText(const std::string& path);
// The message for a folder named to be opened that holds no sound file: its path (UTF-8) and what to do.
std::string RUR_EmptyFolderText(const std::string& path);
// Whether a file's Finder type or name makes it one the folder walk opens.
bool RUR_DropQualifies(OSType type, const StandardFileReply& reply);

// Acts on a fresh hand-off file (under 20 seconds old) in the Preferences folder, then deletes it.
// Each 62-byte record names a file by name, parent folder number and volume; a record whose folder
// number is 0 takes instead the next of the paths that follow the records (a big-endian uint16 length,
// then the path's UTF-8 bytes), since another program cannot know this program's folder numbers.
void RUR_CheckDigiComm();
// A selection from outside made safe for the document: both ends within [0, length], in order.
void RUR_ClampSelection(int32_t length, int32_t* start, int32_t* end);

// The per-user hand-off socket. RUR_HandOffLaunch: true when a running copy took the files (this launch
// then ends). RUR_ListenForLaunches: this copy listens (false, with a note on stderr, when it cannot:
// the editor then runs on its own). RUR_ServeLaunches: each waiting launch becomes an open-documents
// event (an open-application event for one without files); called by the main loop.
// RUR_QueueLaunch: this launch's own files (none for an open-application event), served with them, so
// that no dialog of the start-up (the first start's questions, the plug-in scan's notes) takes the
// event before the main loop sees it.
bool RUR_HandOffLaunch(const std::vector<std::string>& files);
bool RUR_ListenForLaunches();
void RUR_QueueLaunch(const std::vector<std::string>& files);
void RUR_ServeLaunches();
void RUR_StopListening();

// Installs the handlers of the open-application, open-documents, print, quit and preferences events.
void InstallAEHandlers();
void DoHighLevelEvent(const EventRecord* event);
// The files the open-documents events delivered (the first 1,024 since the last call), oldest first,
// whether or not they opened; the call empties the record.
std::vector<std::string> RUR_TakeDeliveredFiles();
