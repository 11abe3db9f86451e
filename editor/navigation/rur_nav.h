#pragma once
// The editor's file dialogs: the audio save dialog with its save-format controls (file type, bit
// depth, compression, dither, automatic name extensions), whose choices are left in the save state
// (rur_save.h); the open dialog's filter by Finder type and name ending and its preview area, which
// describes the selected audio file; and the generic open, save and choose-folder dialogs. Answers
// come back in a StandardFileReply. Main thread only.

#include "editor/common/rur_types.h"
#include "editor/navigation/rur_nav_items.h"
#include "editor/navigation/rur_nav_state.h"
#include "platform/toolbox/Navigation.h"

// A new mutable copy of name (up to 255 characters are looked at) with its extension replaced by the
// one of gFileType: a ".xyz" or ".wxyz" ending is removed first. The caller releases it.
CFMutableStringRef RUR_CreateFileNameWithExtension(CFStringRef name);
// The four characters from the name's last dot (".au" gives ".au" and a zero; a longer ending is
// cut to four), or '????' when the name has no dot past its first character; answers the name's
// length.
int16_t GetFourLetterWord(FSSpec spec, char ending[4]);
// The open dialog's filter: folders, items that cannot be looked at, and files whose type (taken
// from the name's ending when the ending is a known one) is an audio or playlist type.
Boolean MyNavObjectFilterCallback(AEDesc* item, void* info, void* callBackUD, NavFilterModes filterMode);
// Fills in a custom area's missing bottom and right; -50 when the area offered is too small.
OSStatus NegotiateCustomRectSize(Rect* area, int16_t width, int16_t height);
// Enables, dims and corrects the save dialog's controls for gFileType and the document's depth.
void MaintainSaveAsPopups(NavCBRecPtr params, RURWin* window);
// The event callbacks of the audio save dialog and of the generic put-file dialog.
void myEventProc(NavEventCallbackMessage selector, NavCBRecPtr params, void* callBackUD);
void myEventProc2(NavEventCallbackMessage selector, NavCBRecPtr params, void* callBackUD);
// The open dialog's event callback: adds the preview area ('DITL' 3780), describes each new selection
// there, and plays the selected file with its Play button (through the installed preview player).
void myOpenEventProc(NavEventCallbackMessage selector, NavCBRecPtr params, void* callBackUD);


// The open dialog. Without openNow, in single selection: the file chosen goes into outSpec. With
// openNow, several files may be chosen (Shift- and Control-clicks in the list) and each one is opened
// in turn through the installed opener; one that does not open does not stop the others. Without an
// opener, openNow answers paramErr. The type list is not used. A failure other than a cancel is
// reported.
OSErr MyOpenDocument(void* typeList, FSSpec* outSpec, Boolean openNow);
// Runs the open dialog into the reply's file; the good flag says whether a file was chosen.
Boolean GetSFRFilePointer(StandardFileReply* reply);
// The audio save dialog. The reply's file and good flag name the place chosen, its first reserved
// word the full name (the caller releases it); gFileType, gBitDepthSetting, gCompressor and gUsePOWR
// hold the choices. Nothing on disk is touched. With useGiven, fileType and compression are the
// starting choices; otherwise the document's own format where the editor writes it (a file imported
// through the movie layer without a picture is proposed in the format its name gives, or AIFF). The
// dialog starts in the folder of the document's file (an untitled document's in RUR_UserSaveFolder).
// With automatic extensions on, a typed name without the chosen type's extension gets it. A cancel
// leaves the good flag clear.
OSErr RUR_SaveAudioDocument(StandardFileReply* reply, CFStringRef defaultName, RURWin* window,
                            Boolean useGiven, int16_t fileType, int16_t compression);
// The folder a save dialog of a file that has no folder of its own starts in: the folder of the last
// file a save dialog answered, else the user's home folder; never the cache folder or a scratch disk's
// folder, where the editor keeps its temporary files. The answer names the folder itself.
OSErr RUR_UserSaveFolder(FSSpec* folder);
// A put-file dialog starting in the folder of the reply's file, with the given name and title. With an
// extension (".zpl") and automatic extensions on, a typed name that does not end in it gets it, as a
// document's save dialog puts its format's extension on. A folder that takes no file is said with the
// name, the system's reason and notDone, what has then not been done (kNotSavedPlaylist and the others of
// rur_save.h).
OSErr RUR_SaveGenericDocument(StandardFileReply* reply, ConstStr255Param defaultName, ConstStr255Param title,
                              const char* notDone, OSType fileType, OSType creator,
                              const char* extension = nullptr);
// A choose-folder dialog; the texts may be null. With newFolder, a dialog that names a new folder and
// where it goes, `message` being the name proposed: the folder is made there (a folder of that name
// that exists already is used, its reply's replacing flag set; a file of that name is an error, told
// to the user). With a choice the reply's file is the folder and the good flag is set.
void RUR_GetNavFolder(StandardFileReply* reply, Boolean newFolder, ConstStr255Param title,
                      ConstStr255Param message, ConstStr255Param actionLabel);
// An open dialog for files of one type ('****' for any), starting in startFolder.
OSErr RUR_GenericOpenDocument(StandardFileReply* reply, OSType fileType, FSSpec startFolder);

// Makes the audio save dialog the one RUR_SaveFile asks (for gWin), and the open dialog with its
// several files the one File > Open runs.
void RUR_InstallNavDialogs();
