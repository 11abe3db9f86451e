#pragma once
// The scrolling text dialogs' common parts: a text record that wraps a text into lines in the
// dialog font and draws them within its view, scrolled by whole lines, and the dialog each of the two
// scrolling text dialogs (the debug message dialog and the help dialog) is built on: item 1 the OK
// button, item 2 the text's frame, a vertical scroll bar to the right of it whose value is the first
// visible line and whose maximum is the line count. Main thread only.

#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"

#include <string>
#include <vector>

// A wrapped text shown in viewRect; destRect is where its first line lies, moved by scrolling.
struct ScrollTextRecord
{
    Rect viewRect{};
    Rect destRect{};
    std::string text;                 // Mac Roman
    std::vector<int32_t> lineStarts;  // offsets of each line's first byte, then the text's length
    std::vector<int16_t> lineHeights; // the line-height table: one entry a line
    int16_t ascent = 0;

    int16_t LineCount() const { return int16_t(lineHeights.size()); }
};

// The text (UTF-8) wrapped at the width of view in the system font at 12 points, each line break
// in the text starting a new line.
ScrollTextRecord* ScrollTextNew(const Rect& view, const char* utf8);
void ScrollTextDispose(ScrollTextRecord* record);
// Moves the text by dv pixels (positive: down) and redraws it.
void ScrollTextScroll(ScrollTextRecord* record, int16_t dv);
// As ScrollTextScroll, but never past the text's top (dv > 0) or past its last line (dv < 0).
void ScrollTextPinScroll(ScrollTextRecord* record, int16_t dv);
// Draws the visible lines over a blank view, into the current port.
void ScrollTextUpdate(const ScrollTextRecord* record);

// One scrolling text dialog's state while it is shown.
struct ScrollTextDialog
{
    ScrollTextRecord* text = nullptr;
    ControlRef scrollBar = nullptr;
    // How far the text item's rectangle is widened to the right when a click is tested against the
    // scroll bar.
    int16_t widen = 0;
};

// The dialog from its resources with the text shown and its scroll bar made; null when the dialog
// is missing.
DialogRef ScrollTextOpen(int16_t dialogID, const char* utf8, int16_t widen, ScrollTextDialog& state);
void ScrollTextClose(DialogRef dialog, ScrollTextDialog& state);
// Opens the dialog, publishes its text and scroll bar through *text and *scrollBar (the names its
// filter and scroll routines read) while it runs, draws it with update, runs it with filter until
// item 1 (OK) and closes it; false when the dialog is missing. The window's title is the dialog
// resource's: the window shows as soon as it is made, so a title set afterwards would show late.
bool ScrollTextRun(int16_t dialogID, const char* utf8, int16_t widen, ScrollTextDialog& state,
                   ModalFilterProcPtr filter, void (*update)(DialogRef), ScrollTextRecord** text,
                   ControlRef* scrollBar);
int16_t ScrollTextLineHeight(const ScrollTextDialog& state, int16_t line);
// Scrolls for a held part of the scroll bar: 20 and 21 one line up or down, 22 and 23 ten.
void ScrollTextScrollAction(ScrollTextDialog& state, ControlPartCode part);
// Tracks the thumb, then scrolls the text by the lines between the old and the new value.
void ScrollTextTrackThumb(ScrollTextDialog& state, Point local);
// Sets the scroll bar's maximum to the line count; its value.
int16_t ScrollTextAdjustScrollBar(ScrollTextDialog& state);
// Inverts the item's rectangle for 8 ticks.
void ScrollTextFlashItem(DialogRef dialog, DialogItemIndex item);
// Items, the text's frame (outset 2) and the text.
void ScrollTextRedraw(DialogRef dialog, const ScrollTextDialog& state);
// A mouse-down in the dialog's content on the scroll bar (within item 2 widened to the right):
// tracked, with action for the arrows and pages. False when it was not on the scroll bar.
bool ScrollTextClick(DialogRef dialog, ScrollTextDialog& state, const EventRecord& event,
                     ControlActionUPP action);
