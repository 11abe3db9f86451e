#pragma once
// The insert slots' windows. Each shows the plug-in's own editor or, for a plug-in without one, the
// generic editor (a picture slider per parameter with the parameter's name, value and unit), and
// ends in the 26-pixel preset bar: the current program and its name (a pop-up of the programs), next
// and previous program, Load and Save for preset files, and the bypass box.
// A plug-in's own editor parents itself into a native X11 child window that sits over the window's
// content (platform/toolbox/native_child.h); where there is none (headless, or no X11 display) the
// plug-in is shown with the generic editor instead, when it has few enough parameters for one.
// Thread: main thread.

#include "editor/common/GWslider.h"
#include "editor/plugins/rur_vstgeneric.h"
#include "editor/common/rur_types.h"
#include "platform/vst/vst2.h"

// Insertion: disposes of the slot's window and makes the one for the plug-in about to be opened.
void RUR_ReplaceVSTWindow(int16_t slot);
// Insertion: opens the effect's own editor in the window, or builds the generic editor, sizes, titles
// and shows the window. False on failure with, when the effect gave one, its error code in *code.
bool RUR_OpenVSTEditor(int16_t slot, int32_t* code, bool* haveCode);
// Removal: closes the effect's own editor (effEditClose) and its native child, hides the window and
// disposes of the generic sliders. The window stays for the next insertion.
void RUR_CloseVSTEditor(int16_t slot);
// Quit: disposes of every slot window.
void RUR_DisposeVSTWindows();

// The slot (0 to 4) whose window is w, -1 for any other window.
int16_t RUR_SlotOfVSTWindow(WindowRef w);
// The Window menu's plug-in item: shows and selects the slot's window and marks it shown.
void RUR_ShowVSTWindow(int16_t slot);
// While plug-in windows float (gFloatVSTPref): hides the shown windows of the VST and Audio Unit
// slots in use (a file dialog or sheet comes up), and shows them again (it has closed). With plug-in
// windows as documents both leave every window as it is. Installed as the hiding routines of
// editor/common/rur_plug_windows.h.
void RUR_HideFloatingPlugWindows();
void RUR_ShowFloatingPlugWindows();
// The close box: hides the window and clears shown (the plug-in keeps running).
void RUR_HideVSTWindow(int16_t slot);

// Redraws the slot's window; with isUpdate inside BeginUpdate and EndUpdate.
void RUR_UpdateVSTWindow(int16_t slot, Boolean isUpdate);
// Redraws the preset bar.
void RUR_UpdatePresetWindow(int16_t slot);
// With isIdle the editor's idle call; otherwise a mouse-down at the global point where.
void RUR_VSTEvent(Boolean isIdle, Point where, int16_t slot);
// A key-down for the slot's own editor.
void RUR_VSTKeypress(const EventRecord* event, int16_t slot);
// The program pop-up at the local point where.
void RUR_DoPresetPopup(int16_t slot, Point where);
// The generic sliders' callback: data is the slot record, index the parameter. Sets the parameter to
// *value / 100 and leaves in *value what the plug-in accepted (truncate(100 x getParameter)).
void vsteditorCB(int32_t* value, void* data, int32_t index);
// The preset bar's program text: "%ld : %s" shortened to maxWidth pixels in the bar's font, ending
// in "..." when characters were dropped.
void RUR_PresetBarText(int32_t program, const char* name, int16_t maxWidth, Str255 out);

