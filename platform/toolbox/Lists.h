#pragma once
// The List Manager: a grid of cells, each holding a few bytes of Mac Roman text, shown in a window
// through a view rectangle with a vertical scroll bar, rows selected by clicks (one or several), and
// double-clicks told apart; and the list-box control, a control that owns such a list. Cells are
// named by column (h) and row (v), from 0. Lists draw in one plain theme: the text in the port's font
// (a list box: the theme's font), the selection in the highlight colour. Main thread only.

#include "platform/toolbox/Controls.h"

#include <cstdint>

typedef Point Cell;
typedef Rect ListBounds; // cells from (left, top) to (right, bottom), the far edges excluded
struct OpaqueListRef;
typedef OpaqueListRef* ListHandle;
typedef ListHandle ListRef;
struct ListDefSpec;

// Selection flags: with none, a click selects one row, Shift extends the selection to a range and
// Command adds or removes a row.
enum : OptionBits
{
    lOnlyOne = 0x80, // at most one cell is selected
    lNoExtend = 0x10,
};

// The list-box control: its kind, its parts and the tag that gives its list.
enum : ControlPartCode
{
    kControlListBoxPart = 24,
    kControlListBoxDoubleClickPart = 25,
};
enum : ResType
{
    kControlListBoxListHandleTag = 0x6C68616E, // 'lhan': the ListHandle
};
enum : OSType
{
    kControlKindListBox = 0x6C626F78, // 'lbox'
};

// A list over rView (local coordinates of the window's port) with the given cells, each cSize large
// (0 for a default: the view's width shared by the columns, the port font's line height). With
// scrollVert a vertical scroll bar 16 pixels wide lies against the view's right edge. theProc (the list
// definition) and the horizontal scroll bar are not offered: only the standard text cells. Null when
// the window is not alive or rView is empty. The list goes with LDispose; when its window closes first,
// the list stays valid but draws nothing.
ListHandle LNew(const Rect* rView, const ListBounds* dataBounds, Point cSize, int16_t theProc,
                WindowRef theWindow, Boolean drawIt, Boolean hasGrow, Boolean scrollHoriz,
                Boolean scrollVert);
void LDispose(ListHandle list);

// Rows and columns. LAddRow and LAddColumn insert count empty rows or columns before rowNum or colNum
// (at the end when that is past it) and answer the number of the first one; LDelRow removes count rows
// from rowNum on, and every row when count is 0. A list holds at most 32767 rows and columns.
int16_t LAddRow(int16_t count, int16_t rowNum, ListHandle list);
int16_t LAddColumn(int16_t count, int16_t colNum, ListHandle list);
void LDelRow(int16_t count, int16_t rowNum, ListHandle list);

// Cell data, at most 32767 bytes a cell. LGetCell copies at most *dataLen bytes and sets *dataLen to
// the number copied (0 for a cell outside the list).
void LSetCell(const void* dataPtr, int16_t dataLen, Cell theCell, ListHandle list);
void LGetCell(void* dataPtr, int16_t* dataLen, Cell theCell, ListHandle list);
void LClrCell(Cell theCell, ListHandle list);

// Selection. LGetSelect with next false tells whether the cell is selected; with next true it moves
// *theCell to the first selected cell at or after it (along the row, then down) and answers whether one
// was found.
Boolean LGetSelect(Boolean next, Cell* theCell, ListHandle list);
void LSetSelect(Boolean setIt, Cell theCell, ListHandle list);
OptionBits GetListSelectionFlags(ListHandle list);
void SetListSelectionFlags(ListHandle list, OptionBits flags);

// A mouse-down at pt (local) in the list: in its scroll bar it is tracked there; in its view the cell
// under the mouse is selected, following the mouse (and scrolling when it leaves the view) until
// release. True for a double-click: the second click on the same cell within the double-click time.
// A point outside the view and the scroll bar does nothing.
Boolean LClick(Point pt, EventModifiers modifiers, ListHandle list);
// The cell of the last click, or (-1, -1) when the last click hit no cell.
Cell LLastClick(ListHandle list);

// Drawing. With drawing off, changes are kept but nothing is drawn until it is turned on and the list
// redrawn (LUpdate or, for a list box, Draw1Control).
void LSetDrawingMode(Boolean drawIt, ListHandle list);
void LUpdate(RgnHandle theRgn, ListHandle list); // the visible cells and the scroll bar; theRgn unused
void LDraw(Cell theCell, ListHandle list);
void LActivate(Boolean act, ListHandle list);
Boolean GetListActive(ListHandle list);

// Scrolling by whole cells, pinned so that the last row can come no higher than the view's bottom.
void LScroll(int16_t dCols, int16_t dRows, ListHandle list);
// Scrolls the first selected cell to the top when it is out of view.
void LAutoScroll(ListHandle list);

// Geometry: the view resized (the scroll bar follows), cells resized, one cell's rectangle (local; empty
// for a cell outside the list).
void LSize(int16_t listWidth, int16_t listHeight, ListHandle list);
void LCellSize(Point cSize, ListHandle list);
void LRect(Rect* cellRect, Cell theCell, ListHandle list);
Rect* GetListViewBounds(ListHandle list, Rect* view);
CGrafPtr GetListPort(ListHandle list);
ListBounds* GetListDataBounds(ListHandle list, ListBounds* bounds);
ListBounds* GetListVisibleCells(ListHandle list, ListBounds* visible);
Point* GetListCellSize(ListHandle list, Point* size);
ControlRef GetListVerticalScrollBar(ListHandle list);

// A list box: a framed list with numColumns columns and numRows rows filling the bounds, its vertical
// scroll bar inside the right edge when vertScroll is set. Its list is had with GetControlData and
// kControlListBoxListHandleTag and goes with the control. Tracking a click answers kControlListBoxPart,
// or kControlListBoxDoubleClickPart for a double-click. Only the standard list definition (listDef
// null) is offered; horizScroll, hasGrowSpace and autoSize are ignored.
OSStatus CreateListBoxControl(WindowRef window, const Rect* boundsRect, Boolean autoSize, int16_t numRows,
                              int16_t numColumns, Boolean horizScroll, Boolean vertScroll, int16_t cellHeight,
                              int16_t cellWidth, Boolean hasGrowSpace, const ListDefSpec* listDef,
                              ControlRef* outControl);
