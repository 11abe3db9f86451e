#pragma once
// What every modal dialog of the editor shares: the modal filter that keeps the application running
// under it (myAboutFilter) and turns keys and conditions into item numbers, the numeric key filter of
// edit fields, and the small set-up helpers of dialog items.

#include "platform/files/files.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Lists.h"

#include <cstdint>

// Item numbers the shared filter hands a dialog loop besides 1 (default) and 2 (cancel).
enum : DialogItemIndex
{
    kFilterRedrawItem = 400,     // the application resumed, or the dialog's window needs drawing
    kFilterUpItem = 402,         // Up arrow
    kFilterDownItem = 403,       // Down arrow
    kFilterListDoubleItem = 450, // a double-click in the active list
    kFilterIdleItem = 500,       // a null event while gMDWantsNullEvents is set
    kFilterCommandRItem = 800,   // Command-R
};

// The modifier keys of the last event, 0 or 1; the main loop and the shared filter write them.
extern uint8_t kbdCMD, kbdOPT, kbdSHIFT, kbdCTL;
extern uint8_t gMDWantsNullEvents; // set by a dialog that wants an idle item on every null event
extern uint8_t gDoNotSelfUpdate;   // set by a dialog that draws its own window on update events
extern uint8_t gDragSliderFlag;    // a slider marked 'stsl' was dragged by its thumb
extern Rect gGrowBounds;           // the limits windows are dragged within
// A dialog that shows a plain list sets theList, its font (0 for none) and gListActive while it runs,
// so that the shared filter passes clicks in the dialog to the list.
extern uint8_t gListActive;
extern ListHandle theList;
extern int16_t gListFont;
// Type-to-select in list boxes: when the last key came, and the letters typed so far (at most 255).
extern uint32_t lastKeyListTime;
extern char gLastKeyString[256];
// The answer of the sheet on screen (RUR_DoSheet, rur_errors.h): -2 before the first sheet, -1 while one
// waits, then 1 (default button), 2 (cancel) or 3 (other).
extern int16_t gSheetAnswer;
extern ModalFilterUPP myAboutFilterUPP;
extern ControlKeyFilterUPP NumericFilterUPP;

// Makes the routine descriptors of this file's callbacks (once, at start-up).
void DialogHelpersInit();

// The shared modal filter: true when it consumed the event, with the item for the loop in *itemHit.
Boolean myAboutFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
// The key filter of numeric fields: digits, Backspace, arrows, '-', '.', ':' and anything with Command.
ControlKeyFilterResult NumericFilter(ControlRef control, int16_t* keyCode, int16_t* charCode,
                                     EventModifiers* modifiers);
// Sets an edit field from a C string, first giving it the numeric key filter when numericOnly is set.
OSStatus DialogItemText(DialogRef dialog, int16_t item, const char* text, Boolean numericOnly);
// The common set-up after a dialog is made: item 1 the default button, the dialog in front of the
// document windows, its edit fields in the small system font.
void FixEditTextControls(DialogRef dialog);
void DisableAControl(DialogRef dialog, int16_t item);
void EnableAControl(DialogRef dialog, int16_t item);
// Fills the item's pop-up with the menu's item texts and enabled states, activates it and sets its
// value; the pop-up control, or null when the item has none.
ControlRef AssignPopup(DialogRef dialog, int16_t item, MenuRef menu, int16_t unused, int16_t value);
// Draws a titled group box in the current port.
void MakeAreaBox(Rect r, int16_t font, ConstStr255Param title);
// Clamps in place: first to at most high, then to at least low (so low wins when it is above high).
void ForceLimit(int16_t* value, int16_t low, int16_t high);
// ASCII a to z upper-cased; every other value as it is.
char UPPER(char c);
// 1 when both name the same volume, folder and name (compared exactly), else 0.
int CompareFSSpec(FSSpec a, FSSpec b);
// Type-to-select for a key typed in a list box: keys less than a second apart build a prefix, and the
// first row (column 0) that starts with it, in any ASCII case, becomes the only selected row and is
// scrolled to the top; when none does, nothing is left selected. Keys past the 255th of one burst
// leave the prefix as it is.
void RUR_ProcessKeyList(ControlRef listBox, EventRecord* event);

// The list dialogs (edit history, a movie's sound tracks) share these. The first selected row of a
// one-column list, into *row; false when none is selected.
bool ListSelectedRow(ListHandle list, int16_t* row);
// Draws a list dialog on its update: the dialog's items, the list in 9-point Monaco and a frame around
// the list and its scroll bar. With okNeedsRow, item 1 is enabled only while a row is selected.
void DrawListDialog(DialogRef dialog, ListHandle list, bool okNeedsRow);
// A list dialog's filter: the shared one (which hands clicks to theList and answers a double click),
// and a single click inside theList answers item 3, so that the dialog can follow the selection.
Boolean ListDialogFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);

// A progress window that shows one line of text in its item 3 while a long run goes on (a batch
// run, an export of regions). Made from dialog resource id and shown at once when show is true;
// without the resource, or with show false, it does nothing. Closed when it goes out of scope.
class StatusDialog
{
public:
    explicit StatusDialog(int16_t id, bool show = true);
    ~StatusDialog();
    StatusDialog(const StatusDialog&) = delete;
    StatusDialog& operator=(const StatusDialog&) = delete;
    // Puts the UTF-8 text in item 3, shortened in its middle when it is wider than the item, and draws
    // the window at once.
    void Show(const char* utf8);

private:
    DialogRef mDialog = nullptr;
};
