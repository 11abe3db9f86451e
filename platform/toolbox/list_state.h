#pragma once
// The insides of a List Manager list, shared by the List Manager and the list-box control, and what
// the Control Manager asks of list boxes. Not for code above platform/.

#include "platform/toolbox/Lists.h"
#include "platform/toolbox/control_state.h"

#include <string>
#include <vector>

// One list: its cells, selection, scroll position and where it shows. ListHandle values point here.
struct OpaqueListRef
{
    WindowRef window = nullptr; // null once the window has closed: the list then draws nothing
    Rect view{};
    Point cellSize{};               // as given; a 0 field takes the default
    int16_t defaultCellHeight = 16; // the font's line height when the list was made
    int16_t rows = 0, columns = 0;
    std::vector<std::string> cells; // row by row, rows * columns
    std::vector<uint8_t> selected;  // likewise
    int16_t top = 0, left = 0;      // the first row and column in view
    ControlRef scrollBar = nullptr; // the vertical scroll bar, or null
    OptionBits selectionFlags = 0;
    bool drawing = true;
    bool active = true;
    Cell lastClick{-1, -1};
    uint32_t lastClickTicks = 0;
    bool clickPending = false; // the last click may begin a double-click
    Cell anchor{0, 0};         // where Shift extends a selection from
    ControlRef box = nullptr;  // the list-box control that owns the list, or null
    bool themeFont = false;    // a list box draws in the theme's font, a plain list in the port's
};

namespace platform::toolbox
{

// A list made for a list box: as LNew, in the theme's font.
ListHandle NewListInThemeFont(const Rect& view, const ListBounds& data, Point cellSize, WindowRef window,
                              bool scrollVert);
bool IsList(ListHandle list);
// The list a list-box control owns, or null for any other control.
ListHandle ListOwnedBy(const OpaqueControlRef* box);
// Draws the visible cells (when drawing is on and the window is open).
void DrawList(ListHandle list);

// The list-box control's part of the Control Manager: telling a list box, drawing it, tracking a click
// (kControlListBoxPart or kControlListBoxDoubleClickPart), its data tags (errDataNotSupported for
// others) and its list disposed with it.
bool IsListBox(const OpaqueControlRef* control);
void DrawListBox(ControlRef control);
ControlPartCode TrackListBox(ControlRef control, Point start);
OSStatus ListBoxControlData(ControlRef control, ResType tag, Size bufferSize, void* buffer, Size* actualSize);
void ForgetListBox(ControlRef control);

} // namespace platform::toolbox
