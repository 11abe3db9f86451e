#pragma once
// The Record dialog (520): the take's format, its live waveform, the recording time left on the record
// disk, Record, Pause and Stop; after the take, the save of each segment as a new document or the
// append to the open document. The Record Settings dialog (553). The shared modal filter of the
// recording dialogs (the 64-bit time formatter is in rur_time.h).
// Thread: main thread only.

#include "editor/common/rur_time.h"
#include "editor/common/rur_types.h"
#include "editor/dialogs/rur_record_dialog_state.h"
#include "platform/toolbox/Dialogs.h"

#include <cstdint>
#include <string>

// Runs the dialog to its end, with the save or append of the take.
void RUR_DoRecordDialog();
// One pass of the shared modal loop: the next item, or 500 for an idle pass.
void MyModalRecordDialog(DialogItemIndex* item, DialogRef dialog);
Boolean myRecordFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* item);
// Draws the time left into item 9 when it changed.
void RUR_UpdateTimeLeft(DialogRef dialog);
// Draws the newest part of the take's overview into the rect of the dialog's port.
void DrawRecordingBuffer(DialogRef dialog, Rect r);
void FrameRectWithShading(Rect r);

// The Record Settings dialog; noErr, or the refusal's code after its message.
OSErr DoRecordSettingsDialog();

// Ends a take after the dialog has closed: finishes its files, then saves each segment (asking for a
// name) or appends the first to the current document, opens saved segments when asked, and deletes
// what the take leaves over.
void RUR_SGStopRecording();
// Inserts segment 0 of the finished take into the current document at its selection; true on success.
Boolean RUR_AppendRecordingToFile();

// The file name a saved segment takes from the name chosen for it (UTF-8): the name itself, or for a
// split segment the name with ".L" (side 0) or ".R" after it. A name too long for the 255 bytes of a
// Linux file name is cut before the suffix, never inside a character.
std::string RUR_RecordingFileName(const std::string& chosen, int16_t side, bool split);

