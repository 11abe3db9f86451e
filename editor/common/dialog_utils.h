#pragma once
// The small routines every dialog and window of the editor uses: numbers and texts in edit fields,
// control values, keys held, flashing a button, little-endian integers, safe file names, window
// bounds through one shared rectangle, and short texts in the theme's small system font. Texts are
// length-prefixed Mac Roman strings unless said otherwise.

#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Lists.h"

#include <cstdint>

// The one rectangle the CA_ bounds accessors fill and return; each call overwrites it.
extern Rect helperRect;
// The one region the CA_ region accessors fill and return: made on first use, never disposed of; each
// call overwrites it.
extern RgnHandle helperRgn;

int16_t CheckMonitorDepth();
Rect* CheckMonitorResolution(Rect* out);

// Key codes 55 Command, 56 Shift, 57 Caps Lock, 58 Option and 59 Control follow the modifier state;
// every other virtual key code is read from the keyboard map.
Boolean isPressed(int16_t keyCode);
// Only with Command-period held: asks (alert 3000) whether to cancel `what`; true when item 1 is chosen.
Boolean CmdPeriodCancel(const char* what);
// Flashes a button chosen from the keyboard.
void ButtonIlluminate(DialogRef dialog, int16_t item);
// Does nothing: the default button draws its own ring on this system.
void ButtonHilite(DialogRef dialog, int16_t item);
void HiliteDialogItemControl(DialogRef dialog, int16_t item, Boolean disable);
int16_t GetDialogItemControlValue(DialogRef dialog, int16_t item);
void SetDialogItemControlValue(DialogRef dialog, int16_t item, int16_t value);
void SetBooleanControl(DialogRef dialog, int16_t item, int16_t value);
// Sets 1 when the low byte of the value was 0, else 0; the new value.
int16_t ToggleControl(DialogRef dialog, int16_t item);

// Edit fields. The OSErr forms answer -50 for a null control or buffer.
OSErr GetEditTextText(ControlRef control, Str255 out);
OSErr SetEditTextText(ControlRef control, ConstStr255Param text, Boolean redraw);
OSErr SetEditTextSelection(ControlRef control, int16_t start, int16_t end);
// The List Manager list of a list-box control; -50 when an argument is null.
OSErr GetListBoxListHandle(ControlRef control, ListHandle* out);
// A one-column list of 9-point Monaco rows in the box of a dialog's user item, the vertical scroll
// bar inside the box's right edge (the dialog's port must be current); null when it cannot be made.
ListHandle CA_NewMonacoList(DialogRef dialog, DialogItemIndex item);
void SetETToString(DialogRef dialog, int16_t item, const char* text);
void GetETToString(DialogRef dialog, int16_t item, char* out); // at most 255 characters and the zero
void SetETToLong(DialogRef dialog, int16_t item, int32_t value);
void SetETToShort(DialogRef dialog, int16_t item, int16_t value);
void SetETToFloat(DialogRef dialog, int16_t item, float value);
void SetETToDouble(DialogRef dialog, int16_t item, double value);
int32_t GetETToLong(DialogRef dialog, int16_t item);
int16_t GetETToShort(DialogRef dialog, int16_t item);
float GetETToFloat(DialogRef dialog, int16_t item);
// The item's text read as a double (std::atof: 0 when it does not start with a number).
double GetETToDouble(DialogRef dialog, int16_t item);
// Seconds shown in a time unit: 1 samples, 2 seconds, 3 milliseconds; other units leave the field.
void SetETUnitsField(DialogRef dialog, int16_t item, int16_t unit, double seconds, float sampleRate);
// The field read back as seconds in the unit; 0 for other units.
float GetETUnitsField(DialogRef dialog, int16_t item, int16_t unit, float sampleRate);
// A static text item's text, given in UTF-8 and kept whole (characters without a Mac Roman form, more
// than 255 bytes).
void SetStaticItemText(DialogRef dialog, int16_t item, const char* utf8);
// Gives an edit text item the keyboard focus with all its text selected, so that typing replaces it
// (a value refused, or a field to fill first).
void SelectEditTextItem(DialogRef dialog, int16_t item);
// Draws the label right-aligned in front of the item.
void LabelEditTextItem(DialogRef dialog, int16_t item, ConstStr255Param label);

// Strings and numbers.
char* P2Cstrcpy(char* dst, ConstStr255Param src);
StringPtr P2Pstrcpy(StringPtr dst, ConstStr255Param src);
int32_t Intel2MacLong(const unsigned char* p);
// The file name a document, region or marker name gives, in place: ':' and '/' (the separators of Mac
// and POSIX paths) and control characters become '-', a name longer than 31 bytes keeps its last 31
// (whole UTF-8 characters, so perhaps fewer), and a name of dots alone (".", "..") becomes dashes, so
// the file always lands in the folder meant for it. An empty name stays empty.
void MakeNameFSFriendly(char* name);

// Window bounds in helperRect.
Rect* CA_GetPortRect(WindowRef window);
int16_t CA_GetWindowPortLeft(WindowRef window);
int16_t CA_GetWindowPortTop(WindowRef window);
int16_t CA_GetWindowPortBottom(WindowRef window);
int16_t CA_GetWindowPortRight(WindowRef window);
// Visible regions in helperRgn: of the dialog's port, of the window's port, and a list's view rectangle.
RgnHandle CA_GetDlgVisRgn(DialogRef dialog);
RgnHandle CA_GetVisRgn(WindowRef window);
RgnHandle CA_GetListVisRgn(ListHandle list);
// Text in the theme's small system font, into the current port.
int16_t CA_SmallAppTextWidth(ConstStr255Param text);
void CA_DrawSmallAppTextL(ConstStr255Param text, int16_t h, int16_t v, Boolean erase);
void CA_DrawSmallAppTextRect(ConstStr255Param text, Rect r);
void CA_DrawSmallAppTextRJ(ConstStr255Param text, int16_t h, int16_t v, Boolean erase);
// The same for a text given in UTF-8, as the editor keeps names (bytes that are not UTF-8, a name read
// from an older file, are read as Mac Roman), so that a name in any script is drawn with its characters.
int16_t CA_SmallAppTextWidthUTF8(const char* utf8);
void CA_DrawSmallAppTextUTF8(const char* utf8, int16_t h, int16_t v, Boolean erase);
