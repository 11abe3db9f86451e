/*
 * Shared support for the program's modal dialogs and lists. A dialog loop passes its events
 * through myAboutFilter, which records the modifier keys, lets the list and controls track the
 * mouse, and turns keys and events into item numbers; what it does not settle goes to the standard
 * filter. The other routines set up edit fields and pop-ups, draw group boxes and list dialogs,
 * select list rows by typing, and show a status line during long work. Filters and callers
 * communicate through the globals below, so a dialog that uses a list or a sheet answer must set
 * them before its loop starts.
 */
#include "editor/common/dialog_helpers.h"

#include "editor/common/dialog_utils.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/DialogLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

uint8_t kbdCMD = 0, kbdOPT = 0, kbdSHIFT = 0, kbdCTL = 0;
// While set, the filter ends a null event with kFilterIdleItem, giving the dialog's own loop a
// turn when nothing happens. Otherwise null events go on to the standard filter.
uint8_t gMDWantsNullEvents = 0;
// While set, update events for the dialog's window go to the standard filter instead of being
// answered with kFilterRedrawItem.
uint8_t gDoNotSelfUpdate = 0;
uint8_t gDragSliderFlag = 0;
Rect gGrowBounds = {22, 0, 32767, 32767};
// A value of -1 arms the filter to note the key that answers a sheet: 1 for Return or Enter, 2 for
// Command-period, 3 for Command-D. At any other value, such as the initial -2, keys are not noted.
int16_t gSheetAnswer = -2;
ModalFilterUPP myAboutFilterUPP = nullptr;
ControlKeyFilterUPP NumericFilterUPP = nullptr;
uint8_t gListActive = 0;
ListHandle theList = nullptr;
int16_t gListFont = 0;
uint32_t lastKeyListTime = 0;
char gLastKeyString[256] = {};

namespace
{

// Virtual key codes the filter tells keys apart by.
enum : uint8_t
{
    kKeyD = 2,
    kKeyR = 15,
    kKeyReturn = 36,
    kKeyPeriod = 47,
    kKeyEnter = 52,
    kKeyEscape = 53,
    kKeyPadEnter = 76,
    kKeyDown = 125,
    kKeyUp = 126,
};

constexpr long kNoControlRef = 0x6E636F6E;    // 'ncon': a control the filter leaves alone
constexpr long kStickySliderRef = 0x7374736C; // 'stsl': a slider whose thumb drags are noted

// The plain list's scroll bar lies against its view's right edge.
constexpr int16_t kListScrollBarWidth = 16;
// Keys further apart than this start a new type-to-select prefix.
constexpr uint32_t kKeyListTicks = 60;
// One less than the size of gLastKeyString, which leaves room for the terminating zero.
constexpr size_t kMaxKeyString = 255;

// The group boxes' frame colour.
constexpr RGBColor kAreaBoxColour = {0x8000, 0x8000, 0x8000};

Boolean Answer(DialogItemIndex* itemHit, DialogItemIndex item)
{
    *itemHit = item;
    return true;
}

} // namespace

// Must run before either filter is handed to a dialog: DialogItemText passes on the value of
// NumericFilterUPP as it stands at that moment.
void DialogHelpersInit()
{
    myAboutFilterUPP = NewModalFilterUPP(myAboutFilter);
    NumericFilterUPP = NewControlKeyFilterUPP(NumericFilter);
}

// True means the event is settled and itemHit holds the answer, except for a window drag, which
// returns true without setting an item. False returns the event to the Dialog Manager. Cases that
// leave the switch by break go on to the standard filter at the end.
Boolean myAboutFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    // A modal dialog keeps the main event loop from running, so the deferred main-thread work,
    // such as the audio queue, is done here for each event.
    RUR_TaskManager();
    kbdCMD = (event->modifiers & cmdKey) ? 1 : 0;
    kbdOPT = (event->modifiers & optionKey) ? 1 : 0;
    kbdSHIFT = (event->modifiers & shiftKey) ? 1 : 0;
    kbdCTL = (event->modifiers & controlKey) ? 1 : 0;
    WindowRef window = nullptr;
    WindowPartCode windowPart = FindWindow(event->where, &window);
    WindowRef dialogWindow = GetDialogWindow(dialog);
    uint8_t keyCode = uint8_t((event->message & keyCodeMask) >> 8);
    bool command = event->modifiers & cmdKey;

    switch (event->what)
    {
    case nullEvent:
        if (gMDWantsNullEvents)
            return Answer(itemHit, kFilterIdleItem);
        break;
    case osEvt:
        if (event->message & 1) // a resume
            return Answer(itemHit, kFilterRedrawItem);
        break;
    case updateEvt:
        // No playlist is open in this build, so the dialog's own window is drawn by the dialog loop.
        if (reinterpret_cast<WindowRef>(event->message) == dialogWindow && dialogWindow && !gDoNotSelfUpdate)
        {
            // The caller redraws the whole dialog for this answer; the update is taken as done here,
            // or the same update would come back at once, for ever, and the screen never be shown.
            BeginUpdate(dialogWindow);
            EndUpdate(dialogWindow);
            return Answer(itemHit, kFilterRedrawItem);
        }
        break;
    case mouseDown:
    {
        if (windowPart == inDrag && window && window == dialogWindow)
        {
            DragWindow(window, event->where, &gGrowBounds);
            return true;
        }
        // The close box answers item 2, as Escape and Command-period do, so item 2 must be the
        // dialog's cancel button.
        if (windowPart == inGoAway && window && window == dialogWindow && TrackGoAway(window, event->where))
            return Answer(itemHit, 2);
        if (!dialogWindow)
            break;
        Rect content;
        GetWindowBounds(dialogWindow, kWindowContentRgn, &content);
        // Events carry global coordinates, while lists and controls expect them relative to the
        // window's content. With the content's corner at v 100, h 200, a click at v 130, h 250
        // becomes v 30, h 50.
        Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        // The list is offered the click before any control. While gListActive is set, theList must
        // be a live list belonging to this dialog.
        if (gListActive)
        {
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPortDialogPort(dialog);
            if (gListFont)
            {
                TextFont(gListFont);
                TextSize(9);
            }
            // LClick tracks the mouse until release and returns true for a double-click, which is
            // answered apart from a plain selection.
            if (LClick(local, event->modifiers, theList))
            {
                TextFont(systemFont);
                TextSize(12);
                SetPort(saved);
                return Answer(itemHit, kFilterListDoubleItem);
            }
            Rect view{};
            GetListViewBounds(theList, &view);
            // A list's view excludes its scroll bar. Widening it by 16 pixels counts a click there
            // as the list's too, so that it is not tracked a second time as a control.
            view.right = int16_t(view.right + kListScrollBarWidth);
            if (PtInRect(local, &view))
                return false; // the list has handled it
        }
        if (!window)
            break;
        ControlRef control = nullptr;
        ControlPartCode part = FindControl(local, window, &control);
        if (!control)
            break;
        long ref = GetControlReference(control);
        // Dragging this slider's thumb is tracked here without an action routine. The flag is set
        // when the mouse is released on the part, and the filter does not clear it, so the dialog
        // that reads it has to.
        if (part == kControlIndicatorPart && ref == kStickySliderRef)
        {
            if (TrackControl(control, local, nullptr))
                gDragSliderFlag = 1;
            return false;
        }
        // A control whose reference is 0, the default, or one of the two marks is left to the
        // Dialog Manager. A control with any other reference is tracked here with its own stored
        // action.
        if (ref == kNoControlRef || ref == kStickySliderRef || ref == 0)
            return false;
        *itemHit = 0;
        if (TrackControl(control, local, kControlUseStoredAction))
            return false; // the Dialog Manager reports the item
        break;
    }
    case keyDown:
        // The first matching key replaces -1, so later keys cannot change the answer. The key is
        // still handled as usual below.
        if (gSheetAnswer == -1)
        {
            if (command && keyCode == kKeyD)
                gSheetAnswer = 3;
            else if (command && keyCode == kKeyPeriod)
                gSheetAnswer = 2;
            else if (keyCode == kKeyReturn || keyCode == kKeyEnter || keyCode == kKeyPadEnter)
                gSheetAnswer = 1;
        }
        if (command && keyCode == kKeyR)
            return Answer(itemHit, kFilterCommandRItem);
        if (keyCode == kKeyReturn || keyCode == kKeyEnter || keyCode == kKeyPadEnter)
        {
            // Makes the button respond visibly, since a key press does not go through the button's
            // own tracking.
            ButtonIlluminate(dialog, 1);
            return Answer(itemHit, 1);
        }
        if ((command && keyCode == kKeyPeriod) || keyCode == kKeyEscape)
        {
            ButtonIlluminate(dialog, 2);
            return Answer(itemHit, 2);
        }
        if (keyCode == kKeyDown)
            return Answer(itemHit, kFilterDownItem);
        if (keyCode == kKeyUp)
            return Answer(itemHit, kFilterUpItem);
        break;
    default:
        break;
    }
    ModalFilterUPP standard = nullptr;
    if (GetStdFilterProc(&standard) != noErr || !standard)
        return false;
    return InvokeModalFilterUPP(dialog, event, itemHit, standard);
}

// Judges one key at a time and does not look at the text as a whole: an entry such as 1-2:3 can be
// typed, so the reader of the field must still check it. Keys pressed with Command pass, which
// keeps the shortcuts working in the field.
ControlKeyFilterResult NumericFilter(ControlRef, int16_t*, int16_t* charCode, EventModifiers* modifiers)
{
    uint8_t c = uint8_t(*charCode & 0xFF);
    if ((c >= '0' && c <= '9') || (*modifiers & cmdKey))
        return kControlKeyFilterPassKey;
    switch (*charCode)
    {
    case 8:
    case 28:
    case 29:
    case 30:
    case 31:
    case '-':
    case '.':
    case ':':
        return kControlKeyFilterPassKey;
    default:
        return kControlKeyFilterBlockKey;
    }
}

// The filter is attached before the text is set, and the returned status is that of the text
// alone. The text must not be null, because its length is measured.
OSStatus DialogItemText(DialogRef dialog, int16_t item, const char* text, Boolean numericOnly)
{
    ControlRef control = nullptr;
    if (OSErr err = GetDialogItemAsControl(dialog, item, &control))
        return err;
    if (numericOnly)
        SetControlData(control, 0, kControlEditTextKeyFilterTag, sizeof NumericFilterUPP, &NumericFilterUPP);
    return SetControlData(control, 0, kControlEditTextTextTag, Size(std::strlen(text)), text);
}

// Prepares a dialog once its items exist: item 1 becomes the default button and edit fields get
// the small system font. Numbers that name no item, or a control of another kind, are passed over,
// so the fixed range to 99 suits dialogs of different sizes.
void FixEditTextControls(DialogRef dialog)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    WindowRef window = GetDialogWindow(dialog);
    ControlRef first = nullptr;
    if (GetDialogItemAsControl(dialog, 1, &first) == noErr)
        SetWindowDefaultButton(window, first);
    // With documents open, the frontmost visible document window is placed behind the dialog.
    if (numRURWin > 0)
        if (WindowRef front = GetFrontWindowOfClass(kDocumentWindowClass, true))
            SendBehind(front, window);
    for (int16_t item = 0; item < 100; ++item)
    {
        ControlRef control = nullptr;
        ControlKindRec kind{};
        if (GetDialogItemAsControl(dialog, item, &control) != noErr ||
            GetControlData(control, 0, kControlKindTag, sizeof kind, &kind, nullptr) != noErr ||
            kind.kind != kControlKindEditText)
            continue;
        ControlFontStyleRec style{};
        style.flags = kControlUseFontMask;
        style.font = kControlFontSmallSystemFont;
        SetControlData(control, 0, kControlFontStyleTag, sizeof style, &style);
    }
    SetPort(saved);
}

// Greys the control out so that it takes no clicks; an item that is not a control is ignored.
void DisableAControl(DialogRef dialog, int16_t item)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == noErr)
        HiliteControl(control, kControlInactivePart);
}

void EnableAControl(DialogRef dialog, int16_t item)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == noErr)
        HiliteControl(control, 0);
}

// Makes the pop-up's own menu a copy of another menu's item texts and enabled states, and selects
// an item. The pop-up keeps its own menu, so later changes to the source need another call. When
// either menu or the control is missing, nothing is changed and the control is returned, null if
// the item was not found.
ControlRef AssignPopup(DialogRef dialog, int16_t item, MenuRef menu, int16_t, int16_t value)
{
    ControlRef control = nullptr;
    MenuRef popup = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) != noErr ||
        GetControlData(control, 0, kControlPopupButtonMenuRefTag, sizeof popup, &popup, nullptr) != noErr ||
        !popup || !menu)
        return control;
    static const unsigned char kSpace[] = {1, ' '};
    uint16_t count = CountMenuItems(menu);
    // Added items start as a single space and get their real text in the loop below. With 3 items
    // in the pop-up and 5 in the source, two are appended here; in the opposite case the last two
    // are deleted after the loop.
    while (CountMenuItems(popup) < count)
        AppendMenu(popup, kSpace);
    for (uint16_t i = 1; i <= count; ++i)
    {
        // Copied as the menus keep their texts (UTF-8): a name in any script keeps its characters.
        CFStringRef text = nullptr;
        if (CopyMenuItemTextAsCFString(menu, i, &text) == noErr && text)
        {
            SetMenuItemTextWithCFString(popup, i, text);
            CFRelease(text);
        }
        if (IsMenuItemEnabled(menu, i))
            EnableMenuItem(popup, i);
        else
            DisableMenuItem(popup, i);
    }
    // Deleting from the end leaves the numbers of the remaining items unchanged.
    while (CountMenuItems(popup) > count)
        DeleteMenuItem(popup, CountMenuItems(popup));
    HiliteControl(control, 0);
    // The maximum goes first, because a control limits a new value to its present range: choosing
    // item 5 while the maximum was still 3 would give 3.
    SetControl32BitMaximum(control, count);
    SetControlValue(control, value);
    return control;
}

// Draws a group box into the current port: a white outline one pixel up and left, the grey frame
// over it, and the title across the top line. A negative font number is used by its magnitude.
void MakeAreaBox(Rect r, int16_t font, ConstStr255Param title)
{
    TextSize(9);
    TextFace(bold);
    ForeColor(blackColor);
    TextFont(font < 0 ? int16_t(-font) : font);
    static const RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
    Rect shadow = r;
    OffsetRect(&shadow, -1, -1);
    RGBForeColor(&kWhite);
    FrameRoundRect(&shadow, 10, 10);
    Rect frame = r;
    frame.left = int16_t(frame.left + 4);
    RGBForeColor(&kAreaBoxColour);
    FrameRoundRect(&frame, 10, 10);
    ForeColor(blackColor);
    const int16_t width = CA_SmallAppTextWidth(title);
    // Clears the part of the frame the title will cover, so it has to come after the frames and
    // before the text. For a box at left 20, top 50 and a title 60 wide, it spans 20 to 86 across
    // and 47 to 57 down.
    Rect titleBox{int16_t(r.top - 3), r.left, int16_t(r.top + 7), int16_t(r.left + width + 6)};
    EraseRect(&titleBox);
    CA_DrawSmallAppTextL(title, int16_t(r.left - 1), r.top, false);
    // The title stands centred on the box's top line, 6 pixels above and below it: a dialog's items
    // must keep out of it, which the layout check sees through this note.
    GrafPtr port = nullptr;
    GetPort(&port);
    // A port whose window is not a dialog has no layout to note, so the box is just drawn there.
    if (DialogRef dialog = GetDialogFromWindow(GetWindowFromPort(port)))
        platform::toolbox::NoteDialogDrawnText(
            dialog,
            Rect{int16_t(r.top - 6), int16_t(r.left - 1), int16_t(r.top + 6), int16_t(r.left - 1 + width)},
            std::string(reinterpret_cast<const char*>(title + 1), title[0]));
    // The port is left with plain 12-point text in font 0, whatever it had before; callers wanting
    // another font must set it again.
    TextFace(normal);
    TextSize(12);
    TextFont(0);
}

// The lower bound is tested last and so wins if the bounds cross: with low 5 and high 3, a value
// of 4 becomes 3 and then 5.
void ForceLimit(int16_t* value, int16_t low, int16_t high)
{
    if (*value > high)
        *value = high;
    if (*value < low)
        *value = low;
}

// Changes the letters a to z alone; accented characters and other bytes come back as they are.
char UPPER(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Returns 1 for the same file and 0 for different ones, the reverse of strcmp.
int CompareFSSpec(FSSpec a, FSSpec b)
{
    return RUR_SameFile(a, b) ? 1 : 0;
}

// Selects the first row, counted from the top, whose text begins with the keys typed in quick
// succession, ignoring the case of plain letters. Typing s and then n selects Snare ahead of a
// later SNAP. The typed prefix is global, so it carries over if another list gets the next key
// within the time.
void RUR_ProcessKeyList(ControlRef listBox, EventRecord* event)
{
    ListHandle list = nullptr;
    if (!event || GetListBoxListHandle(listBox, &list) != noErr || !list)
        return;
    uint32_t now = TickCount();
    // The unsigned difference stays right when the tick counter wraps. With the last key at tick
    // 100, a key at 130 extends the prefix. One at 200 empties it and moves the time to now, so
    // the next test sees 0 and the key starts a new prefix.
    if (now - lastKeyListTime > kKeyListTicks)
    {
        gLastKeyString[0] = 0;
        lastKeyListTime = now;
    }
    // A key exactly a second after the one before ends the burst and is dropped.
    if (now - lastKeyListTime >= kKeyListTicks)
    {
        gLastKeyString[0] = 0;
        return;
    }
    lastKeyListTime = now;
    size_t length = std::strlen(gLastKeyString);
    if (length < kMaxKeyString)
    {
        gLastKeyString[length++] = char(event->message & charCodeMask);
        gLastKeyString[length] = 0;
    }
    length = std::strlen(gLastKeyString);

    // Drawing is off while rows are deselected and scrolled, so the list appears once in its final
    // state. It must be switched on again before the redraw at the end.
    LSetDrawingMode(false, list);
    ListBounds data{};
    GetListDataBounds(list, &data);
    bool matched = false;
    for (int16_t row = 0; row < data.bottom && !matched; ++row)
    {
        char text[kMaxKeyString];
        int16_t textLength = int16_t(sizeof text);
        LGetCell(text, &textLength, Cell{row, 0}, list);
        // LGetCell sets textLength to the length of the cell's text. A cell shorter than the
        // prefix cannot match, and ruling it out here keeps the comparison within the text read.
        matched = size_t(textLength) >= length;
        for (size_t i = 0; matched && i < length; ++i)
            matched = UPPER(text[i]) == UPPER(gLastKeyString[i]);
        // Clears the old selection for each row tried, so typing a prefix that no row has leaves a
        // non-empty list with nothing selected.
        Cell selected{0, 0};
        while (LGetSelect(true, &selected, list))
            LSetSelect(false, selected, list);
        if (matched)
        {
            // LScroll moves relative to the present position, so the list goes back toward its top
            // first; moving down by the row number then brings the match to the top of the view.
            LScroll(-1000, -1000, list);
            LScroll(0, row, list);
            LSetSelect(true, Cell{row, 0}, list);
        }
    }
    LSetDrawingMode(true, list);
    Draw1Control(listBox);
}

// The search starts at the first cell, so with several rows selected the topmost is reported. The
// row is left unset when the result is false.
bool ListSelectedRow(ListHandle list, int16_t* row)
{
    Cell cell{0, 0};
    if (!LGetSelect(true, &cell, list))
        return false;
    *row = cell.v;
    return true;
}

// The dialog's items are drawn inside the update, where drawing is clipped to the damaged area.
// The list and its outline follow after EndUpdate, when that clip is gone. The list is drawn in
// 9-point type and the port then returns to the 12-point system font.
void DrawListDialog(DialogRef dialog, ListHandle list, bool okNeedsRow)
{
    constexpr int16_t kMonaco = 4;
    WindowRef window = GetDialogWindow(dialog);
    BeginUpdate(window);
    UpdateDialog(dialog, nullptr);
    EndUpdate(window);
    SetPortDialogPort(dialog);
    TextFont(kMonaco);
    TextSize(9);
    LUpdate(nullptr, list);
    TextFont(systemFont);
    TextSize(12);
    Rect view{};
    GetListViewBounds(list, &view);
    // The outline takes in the scroll bar and stands one pixel outside: a view from 10 to 110
    // across is framed from 9 to 127.
    view.right = int16_t(view.right + 16);
    InsetRect(&view, -1, -1);
    ForeColor(blackColor);
    FrameRect(&view);
    // Item 1 can be pressed only while a row is selected, so redrawing after a selection change
    // also brings the button up to date.
    if (okNeedsRow)
    {
        int16_t row = 0;
        if (ListSelectedRow(list, &row))
            EnableAControl(dialog, 1);
        else
            DisableAControl(dialog, 1);
    }
}

// Adds one answer to the shared filter: a press in the list's rows returns item 3, so the dialog
// can react to the new selection. A double-click has already been answered by the shared filter
// when gListActive is set.
Boolean ListDialogFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    // Read before the shared filter, which may change the event.
    const bool press = event->what == mouseDown;
    const Point where = event->where;
    if (myAboutFilter(dialog, event, itemHit))
        return true;
    if (press && theList && dialog)
    {
        Rect content, view{};
        GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &content);
        GetListViewBounds(theList, &view);
        const Point local{int16_t(where.v - content.top), int16_t(where.h - content.left)};
        // The view is not widened here, so a press in the scroll bar does not count as choosing a
        // row.
        if (PtInRect(local, &view))
        {
            *itemHit = 3;
            return true;
        }
    }
    return false;
}

// With show false no dialog is created here, and Show then returns at once, so callers need not
// test for the silent case. The window pointer -1 asks for the dialog in front of all others.
StatusDialog::StatusDialog(int16_t id, bool show)
{
    if (show)
        mDialog = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1));
    if (mDialog)
        ShowWindow(GetDialogWindow(mDialog));
}

StatusDialog::~StatusDialog()
{
    if (mDialog)
        DisposeDialog(mDialog);
}

// Replaces the text of item 3 and draws the dialog at once, so the line can change during work
// that runs no event loop. A null text shows as an empty line.
void StatusDialog::Show(const char* utf8)
{
    if (!mDialog)
        return;
    Handle h = nullptr;
    Rect box{};
    int16_t type = 0;
    GetDialogItem(mDialog, 3, &type, &h, &box);
    // The line names a file: a long name is shortened in its middle to the item's width in its font
    // (the system font), so that its start and its end (the take, the extension, the run's count) show.
    std::string line = utf8 ? utf8 : "";
    // If the text is not valid UTF-8 no string is created, and the line is passed on without being
    // shortened.
    if (CFStringRef whole = CFStringCreateWithCString(nullptr, line.c_str(), kCFStringEncodingUTF8))
    {
        if (CFMutableStringRef shown = CFStringCreateMutableCopy(nullptr, 0, whole))
        {
            TruncateThemeText(shown, kThemeSystemFont, kThemeStateActive, int16_t(box.right - box.left),
                              truncMiddle, nullptr);
            line = platform::cf::ToUTF8(shown);
            CFRelease(shown);
        }
        CFRelease(whole);
    }
    SetStaticItemText(mDialog, 3, line.c_str());
    WindowRef window = GetDialogWindow(mDialog);
    BeginUpdate(window);
    UpdateDialog(mDialog, nullptr);
    EndUpdate(window);
}
