// The List Manager: every live list in one table, its cells row by row, drawn into its window's port
// in the plain theme, with a Control Manager scroll bar beside the view and clicks followed with the
// mouse. A window's lists stop drawing when it closes; the lists of its list boxes go with it.

#include "platform/toolbox/Lists.h"

#include "platform/toolbox/display.h"
#include "platform/toolbox/list_state.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

using namespace platform::toolbox;

namespace
{

// The counts are int16_t, so the checks against this limit in LAddRow and LAddColumn also keep
// `rows + count` from wrapping.
constexpr int16_t kMaxCells = INT16_MAX; // rows, columns and bytes in a cell
constexpr int16_t kListScrollBarWidth = 16;
constexpr double kTextIndent = 4;
// How often the list scrolls while the mouse is held above or below it.
constexpr double kAutoScrollSeconds = 0.05;

// The lists are held by pointer so that a ListHandle, which is the list's own address, stays good
// while the table grows or other lists are erased.
std::vector<std::unique_ptr<OpaqueListRef>>& Lists()
{
    static std::vector<std::unique_ptr<OpaqueListRef>> sLists;
    return sLists;
}

// The windows whose close event already tells the lists.
std::set<WindowRef>& Watched()
{
    static std::set<WindowRef> sWatched;
    return sWatched;
}

// Turns a handle into a list that may be read, or null if it is null or no longer in the table.
// The calls below go through it before they touch a field.
OpaqueListRef* Live(ListHandle list)
{
    return list && IsList(list) ? list : nullptr;
}

// A closing window takes its list boxes' lists; plain lists stay for LDispose but draw no more. Its
// controls (the scroll bars) are gone with it, so they are forgotten, never disposed of here.
OSStatus ForgetWindowLists(EventHandlerCallRef, EventRef, void* window)
{
    auto w = static_cast<WindowRef>(window);
    // The entry goes with the window, so that a later window at the same address gets a close
    // handler of its own from MakeList.
    Watched().erase(w);
    std::erase_if(Lists(), [w](const auto& l) { return l->window == w && l->box; });
    for (auto& l : Lists())
        if (l->window == w)
        {
            l->window = nullptr;
            l->scrollBar = nullptr;
        }
    // The event is passed on as not handled, so that other handlers of the window's closing still
    // run.
    return eventNotHandledErr;
}

int16_t CellHeight(const OpaqueListRef& l)
{
    // A cell height of 0 means the height of a line of text, which LineHeight keeps at 1 or more,
    // so dividing by the result is sound.
    return l.cellSize.v > 0 ? l.cellSize.v : l.defaultCellHeight;
}

int16_t CellWidth(const OpaqueListRef& l)
{
    // A cell width of 0 shares the view among the columns: 200 pixels and 3 columns give 66 each,
    // with 2 left over at the right. The result is at least 1, since callers divide by it.
    if (l.cellSize.h > 0)
        return l.cellSize.h;
    int16_t width = int16_t(l.view.right - l.view.left);
    return int16_t(std::max(1, l.columns > 0 ? width / l.columns : width));
}

// Rows and columns wholly in view, at least one.
int16_t FullRows(const OpaqueListRef& l)
{
    // A view 100 pixels high with cells of 16 holds 6 full rows; the 4 pixels left show part of a
    // seventh, which is not counted.
    return int16_t(std::max(1, (l.view.bottom - l.view.top) / CellHeight(l)));
}

int16_t FullColumns(const OpaqueListRef& l)
{
    return int16_t(std::max(1, (l.view.right - l.view.left) / CellWidth(l)));
}

int16_t MaxTop(const OpaqueListRef& l)
{
    // The last top row that still fills the view: 20 rows with 6 in view give 14. A list shorter
    // than its view gives 0 and cannot scroll.
    return int16_t(std::max(0, l.rows - FullRows(l)));
}

int16_t MaxLeft(const OpaqueListRef& l)
{
    return int16_t(std::max(0, l.columns - FullColumns(l)));
}

bool InList(const OpaqueListRef& l, Cell c)
{
    return c.v >= 0 && c.v < l.rows && c.h >= 0 && c.h < l.columns;
}

size_t IndexOf(const OpaqueListRef& l, Cell c)
{
    // Cells lie row by row, so with 4 columns the cell at row 2, column 1 is at 2 * 4 + 1 = 9. The
    // cell must have passed InList first, as nothing is checked here.
    return size_t(c.v) * size_t(l.columns) + size_t(c.h);
}

bool Drawable(const OpaqueListRef& l)
{
    // The window is null once ForgetWindowLists has run, so it is tested before IsAlive.
    return l.window && l.drawing && IsAlive(l.window);
}

void SyncScrollBar(OpaqueListRef& l)
{
    if (!l.scrollBar || !Drawable(l))
        return;
    // The maximum goes in before the value, because a control holds its value within its range and
    // a grown list may have a top row past the old maximum.
    SetControl32BitMaximum(l.scrollBar, MaxTop(l));
    SetControlViewSize(l.scrollBar, FullRows(l));
    SetControl32BitValue(l.scrollBar, l.top);
    HiliteControl(l.scrollBar, l.active ? 0 : kControlInactivePart);
}

// Keeps the scroll position inside the rows and columns there are.
void Pin(OpaqueListRef& l)
{
    l.top = std::clamp<int16_t>(l.top, 0, MaxTop(l));
    l.left = std::clamp<int16_t>(l.left, 0, MaxLeft(l));
}

void Changed(OpaqueListRef& l)
{
    // The common end of a change to the rows, columns or sizes. The position is pinned first,
    // since both the scroll bar and the drawing read it.
    Pin(l);
    SyncScrollBar(l);
    DrawList(&l);
}

int16_t LineHeight(const platform::graphics::TextStyle& style)
{
    auto m = platform::graphics::MeasureText("Ag", style);
    return int16_t(std::max(1.0, std::ceil(m.ascent + m.descent)));
}

// The scroll bar's action: arrows move a row, pages a view less one row, the thumb sets the top row.
void ScrollAction(ControlRef bar, ControlPartCode part)
{
    // The action is given just the control, so its list is looked up by the scroll bar it holds.
    auto it =
        std::find_if(Lists().begin(), Lists().end(), [bar](const auto& l) { return l->scrollBar == bar; });
    if (it == Lists().end())
        return;
    OpaqueListRef& l = **it;
    // With 6 full rows a page moves 5, which leaves one row of the old view in sight; a view of
    // one row still moves by 1.
    int16_t page = int16_t(std::max(1, FullRows(l) - 1));
    switch (part)
    {
    case kControlUpButtonPart:
        LScroll(0, -1, &l);
        break;
    case kControlDownButtonPart:
        LScroll(0, 1, &l);
        break;
    case kControlPageUpPart:
        LScroll(0, int16_t(-page), &l);
        break;
    case kControlPageDownPart:
        LScroll(0, page, &l);
        break;
    case kControlIndicatorPart:
        // The bar already has its new value here, and LScroll wants a distance: a value of 9 with
        // row 4 on top scrolls by 5.
        LScroll(0, int16_t(GetControl32BitValue(bar) - l.top), &l);
        break;
    default:
        break;
    }
}

ListHandle MakeList(const Rect* rView, const ListBounds* dataBounds, Point cSize, WindowRef window,
                    bool scrollVert, bool themeFont)
{
    // An empty or inverted view is refused along with a dead window, so a list starts with a view
    // of at least one pixel each way.
    if (!rView || !IsAlive(window) || rView->bottom <= rView->top || rView->right <= rView->left)
        return nullptr;
    auto l = std::make_unique<OpaqueListRef>();
    l->window = window;
    l->view = *rView;
    // Negative sizes become 0, which CellHeight and CellWidth take as "work it out".
    l->cellSize = Point{std::max<int16_t>(0, cSize.v), std::max<int16_t>(0, cSize.h)};
    l->themeFont = themeFont;
    l->defaultCellHeight =
        LineHeight(themeFont ? ThemeText() : platform::graphics::PortTextStyle(window->port.get()));
    if (dataBounds)
    {
        // Only the extent of the bounds counts and cells are numbered from 0: a top of 5 and a
        // bottom of 15 give rows 0 to 9. Inverted bounds give none.
        l->rows = std::clamp<int16_t>(int16_t(dataBounds->bottom - dataBounds->top), 0, kMaxCells);
        l->columns = std::clamp<int16_t>(int16_t(dataBounds->right - dataBounds->left), 0, kMaxCells);
    }
    // `cells` and `selected` run in parallel, one entry per cell at the same index; whatever
    // changes the rows or columns must resize both alike.
    l->cells.resize(size_t(l->rows) * size_t(l->columns));
    l->selected.resize(l->cells.size());
    // One handler serves all the lists of a window, so it is installed with the first of them.
    if (!Watched().count(window))
    {
        EventTypeSpec closed{kEventClassWindow, kEventWindowClosed};
        InstallEventHandler(GetWindowEventTarget(window), ForgetWindowLists, 1, &closed, window, nullptr);
        Watched().insert(window);
    }
    if (scrollVert)
    {
        // The bar stands outside the view, against its right edge. Its range of zeros is filled in
        // by SyncScrollBar.
        Rect bar{rView->top, rView->right, rView->bottom, int16_t(rView->right + kListScrollBarWidth)};
        CreateScrollBarControl(window, &bar, 0, 0, 0, 0, true, ScrollAction, &l->scrollBar);
    }
    Lists().push_back(std::move(l));
    // The move above left `l` empty, so the list is reached through the table from here on.
    OpaqueListRef* made = Lists().back().get();
    SyncScrollBar(*made);
    return made;
}

void Select(OpaqueListRef& l, Cell c, bool on)
{
    // Cells outside the list are passed over, so SelectRange may be given an anchor whose row has
    // gone. Nothing is drawn here; that is left to the caller.
    if (InList(l, c))
        l.selected[IndexOf(l, c)] = on;
}

// Selects the cells of the rectangle between two cells, and only those.
void SelectRange(OpaqueListRef& l, Cell a, Cell b)
{
    // The corners may come in any order: (5, 0) and (2, 1) select rows 2 to 5 in columns 0 and 1,
    // eight cells.
    std::fill(l.selected.begin(), l.selected.end(), 0);
    for (int16_t v = std::min(a.v, b.v); v <= std::max(a.v, b.v); ++v)
        for (int16_t h = std::min(a.h, b.h); h <= std::max(a.h, b.h); ++h)
            Select(l, Cell{v, h}, true);
}

// The cell under a point of the view, or (-1, -1) past the last row or column.
Cell CellAt(const OpaqueListRef& l, Point local)
{
    // With row 3 on top and cells 16 high, a point 40 pixels down the view is in row 3 + 40 / 16 =
    // 5. The point must lie in the view: the division rounds towards zero, so one just above would
    // count as the top row.
    Cell c{int16_t(l.top + (local.v - l.view.top) / CellHeight(l)),
           int16_t(l.left + (local.h - l.view.left) / CellWidth(l))};
    return InList(l, c) ? c : Cell{-1, -1};
}

Point MouseIn(const OpaqueListRef& l)
{
    Point p = Input().mouse;
    // Taking off the content's origin gives window coordinates, those of `view`. The list must
    // still have its window.
    return Point{int16_t(p.v - l.window->content.top), int16_t(p.h - l.window->content.left)};
}

} // namespace

namespace platform::toolbox
{

bool IsList(ListHandle list)
{
    // Only addresses are compared, so a handle whose list has been disposed of may be asked about.
    return std::any_of(Lists().begin(), Lists().end(), [list](const auto& l) { return l.get() == list; });
}

ListHandle ListOwnedBy(const OpaqueControlRef* box)
{
    // Plain lists have no box, so without this test a null box would match the first of them.
    if (!box)
        return nullptr;
    auto it = std::find_if(Lists().begin(), Lists().end(), [box](const auto& l) { return l->box == box; });
    return it == Lists().end() ? nullptr : it->get();
}

ListHandle NewListInThemeFont(const Rect& view, const ListBounds& data, Point cellSize, WindowRef window,
                              bool scrollVert)
{
    return MakeList(&view, &data, cellSize, window, scrollVert, true);
}

void DrawList(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l || !Drawable(*l))
        return;
    const Rect& v = l->view;
    cairo_t* cr = graphics::BeginDraw(l->window->port.get());
    // Clipping to the view keeps a partly shown last row or column from painting over the scroll
    // bar or the window around it.
    cairo_rectangle(cr, v.left, v.top, v.right - v.left, v.bottom - v.top);
    cairo_clip(cr);
    FillGrey(cr, v.left, v.top, v.right - v.left, v.bottom - v.top, 1.0);
    graphics::TextStyle style = l->themeFont ? ThemeText() : graphics::PortTextStyle(l->window->port.get());
    auto metrics = graphics::MeasureText("Ag", style);
    int16_t ch = CellHeight(*l), cw = CellWidth(*l);
    // Centres the line in the cell: a height of 20 with ascent 11 and descent 3 puts the baseline
    // at 14, so the text spans 3 to 17.
    double baseline = (ch + metrics.ascent - metrics.descent) / 2;
    // The loops stop at the first row or column that starts past the view's edge, so partly shown
    // cells are drawn and a long list costs no more than a short one.
    for (int16_t row = l->top; row < l->rows && v.top + (row - l->top) * ch < v.bottom; ++row)
        for (int16_t col = l->left; col < l->columns && v.left + (col - l->left) * cw < v.right; ++col)
        {
            double x = v.left + double(col - l->left) * cw, y = v.top + double(row - l->top) * ch;
            Cell c{row, col};
            bool on = l->selected[IndexOf(*l, c)];
            // An inactive list shows its selection in grey, as the window behind the front one does.
            if (on && l->active)
            {
                HighlightColour(cr);
                cairo_rectangle(cr, x, y, cw, ch);
                cairo_fill(cr);
            }
            else if (on)
                FillGrey(cr, x, y, cw, ch, 0.85);
            double ink = on && l->active ? 1.0 : 0.0;
            cairo_set_source_rgb(cr, ink, ink, ink);
            const std::string& bytes = l->cells[IndexOf(*l, c)];
            // Each clip narrows the one before it, so it is undone after the cell; otherwise the
            // second cell would be clipped to nothing.
            cairo_save(cr);
            cairo_rectangle(cr, x, y, cw, ch);
            cairo_clip(cr);
            graphics::DrawTextLine(
                cr,
                graphics::MacRomanToUTF8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                style, x + kTextIndent, y + baseline);
            cairo_restore(cr);
        }
    cairo_destroy(cr);
    PresentIfDue();
}

} // namespace platform::toolbox

ListHandle LNew(const Rect* rView, const ListBounds* dataBounds, Point cSize, int16_t, WindowRef theWindow,
                Boolean drawIt, Boolean, Boolean, Boolean scrollVert)
{
    ListHandle list = MakeList(rView, dataBounds, cSize, theWindow, scrollVert, false);
    if (list)
    {
        // The mode is set before the first drawing, so a list made with `drawIt` false shows no
        // cells until LSetDrawingMode turns drawing on.
        list->drawing = drawIt;
        DrawList(list);
    }
    return list;
}

void LDispose(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l)
        return;
    // A window that has gone took its controls with it, so the bar is disposed of only while the
    // window lives.
    if (l->scrollBar && l->window && IsAlive(l->window))
        DisposeControl(l->scrollBar);
    std::erase_if(Lists(), [l](const auto& p) { return p.get() == l; });
}

int16_t LAddRow(int16_t count, int16_t rowNum, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l)
        return 0;
    int16_t at = std::clamp<int16_t>(rowNum, 0, l->rows);
    // Limited to the room left: 32760 rows take at most 7 more. The row returned is where the new
    // ones went in, so asking for row 100 of 10 gives 10.
    count = int16_t(std::clamp<int>(count, 0, kMaxCells - l->rows));
    if (count == 0)
        return at;
    // A list without columns gets no cells here, but its row count still grows, and LAddColumn
    // makes the cells later.
    size_t from = size_t(at) * size_t(l->columns), n = size_t(count) * size_t(l->columns);
    l->cells.insert(l->cells.begin() + ptrdiff_t(from), n, std::string());
    l->selected.insert(l->selected.begin() + ptrdiff_t(from), n, 0);
    l->rows = int16_t(l->rows + count);
    // The anchor keeps to its row: at row 5, two rows put in at 3 take it to 7. The cap stays
    // below INT16_MAX so that SelectRange's int16_t counter can pass it and end.
    if (l->anchor.v >= at)
        l->anchor.v = int16_t(std::min<int>(l->anchor.v + count, kMaxCells - 1));
    Changed(*l);
    return at;
}

int16_t LAddColumn(int16_t count, int16_t colNum, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l)
        return 0;
    int16_t at = std::clamp<int16_t>(colNum, 0, l->columns);
    count = int16_t(std::clamp<int>(count, 0, kMaxCells - l->columns));
    if (count == 0)
        return at;
    int16_t columns = int16_t(l->columns + count);
    // A new column changes where every row starts, so the cells are laid out afresh. Adding one at
    // column 1 of a two-column list moves cell (1, 1) from index 3 to 1 * 3 + 2 = 5.
    std::vector<std::string> cells(size_t(l->rows) * size_t(columns));
    std::vector<uint8_t> selected(cells.size());
    for (int16_t row = 0; row < l->rows; ++row)
        for (int16_t col = 0; col < l->columns; ++col)
        {
            size_t to = size_t(row) * size_t(columns) + size_t(col < at ? col : col + count);
            cells[to] = std::move(l->cells[IndexOf(*l, Cell{row, col})]);
            selected[to] = l->selected[IndexOf(*l, Cell{row, col})];
        }
    l->cells = std::move(cells);
    l->selected = std::move(selected);
    // The count changes only after the copying, because IndexOf reads the old layout through it.
    l->columns = columns;
    Changed(*l);
    return at;
}

void LDelRow(int16_t count, int16_t rowNum, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l)
        return;
    // A count of 0 stands for all the rows, whatever `rowNum` says. The columns stay.
    if (count == 0)
    {
        rowNum = 0;
        count = l->rows;
    }
    int16_t from = std::clamp<int16_t>(rowNum, 0, l->rows);
    // Summed as int so that a large count cannot wrap. From row 8 of 10 a count of 5 ends at 10,
    // and a negative count deletes nothing.
    int16_t to = int16_t(std::clamp<int>(int(from) + std::max<int>(0, count), from, l->rows));
    if (from == to)
        return;
    auto first = ptrdiff_t(size_t(from) * size_t(l->columns)),
         last = ptrdiff_t(size_t(to) * size_t(l->columns));
    l->cells.erase(l->cells.begin() + first, l->cells.begin() + last);
    l->selected.erase(l->selected.begin() + first, l->selected.begin() + last);
    l->rows = int16_t(l->rows - (to - from));
    // The anchor's row may be among those deleted, so a later Shift-click extends from the first
    // cell.
    l->anchor = Cell{0, 0};
    Changed(*l);
}

void LSetCell(const void* dataPtr, int16_t dataLen, Cell theCell, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    // No data is accepted with a length of 0, which is how LClrCell empties a cell.
    if (!l || !InList(*l, theCell) || dataLen < 0 || (!dataPtr && dataLen > 0))
        return;
    l->cells[IndexOf(*l, theCell)].assign(static_cast<const char*>(dataPtr), size_t(dataLen));
    LDraw(theCell, list);
}

void LGetCell(void* dataPtr, int16_t* dataLen, Cell theCell, ListHandle list)
{
    if (!dataLen)
        return;
    OpaqueListRef* l = Live(list);
    if (!l || !InList(*l, theCell) || !dataPtr || *dataLen <= 0)
    {
        *dataLen = 0;
        return;
    }
    const std::string& bytes = l->cells[IndexOf(*l, theCell)];
    // `dataLen` brings the room in the buffer and takes back the bytes copied: a 10-byte cell read
    // into 4 bytes gives 4, with no terminator added.
    size_t n = std::min(bytes.size(), size_t(*dataLen));
    std::memcpy(dataPtr, bytes.data(), n);
    *dataLen = int16_t(n);
}

void LClrCell(Cell theCell, ListHandle list)
{
    LSetCell(nullptr, 0, theCell, list);
}

Boolean LGetSelect(Boolean next, Cell* theCell, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l || !theCell)
        return false;
    if (!next)
        return InList(*l, *theCell) && l->selected[IndexOf(*l, *theCell)];
    // The search includes the starting cell and runs along each row, then down. To find the next
    // selected cell the caller must step past the one found; when none is left, `theCell` is
    // unchanged.
    Cell c{std::max<int16_t>(0, theCell->v), std::max<int16_t>(0, theCell->h)};
    for (; c.v < l->rows; ++c.v, c.h = 0)
        for (; c.h < l->columns; ++c.h)
            if (l->selected[IndexOf(*l, c)])
            {
                *theCell = c;
                return true;
            }
    return false;
}

void LSetSelect(Boolean setIt, Cell theCell, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    // A cell already in the wanted state is left alone, which saves a redraw of the view.
    if (!l || !InList(*l, theCell) || bool(l->selected[IndexOf(*l, theCell)]) == bool(setIt))
        return;
    Select(*l, theCell, setIt);
    LDraw(theCell, list);
}

OptionBits GetListSelectionFlags(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    return l ? l->selectionFlags : 0;
}

void SetListSelectionFlags(ListHandle list, OptionBits flags)
{
    if (OpaqueListRef* l = Live(list))
        l->selectionFlags = flags;
}

Boolean LClick(Point pt, EventModifiers modifiers, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l || !l->window || !IsAlive(l->window))
        return false;
    if (l->scrollBar)
    {
        Rect bar;
        GetControlBounds(l->scrollBar, &bar);
        if (PtInRect(pt, &bar))
        {
            // Tracked here rather than through TrackControl: a list box lies over its scroll bar, so
            // the bar is not the control found under the mouse.
            ControlRef c = l->scrollBar;
            // A hidden or inactive bar gives no part to track, but the click still ends here and
            // does not reach the cells.
            ControlPartCode part = c->visible && c->hilite != kControlInactivePart ? ScrollPartAt(*c, pt) : 0;
            if (part)
                TrackScrollKind(c, part, pt, c->action);
            return false;
        }
    }
    if (!PtInRect(pt, &l->view))
        return false;
    // Taken at the press, so a double-click is timed from press to press, however long the button
    // is held.
    uint32_t now = Ticks();
    Cell hit = CellAt(*l, pt);
    bool twice = InList(*l, hit) && l->clickPending && hit.v == l->lastClick.v && hit.h == l->lastClick.h &&
                 now - l->lastClickTicks <= GetDblTime();
    // lOnlyOne overrides both keys, and Command wins when Shift is held too.
    bool one = l->selectionFlags & lOnlyOne;
    bool toggle = !one && (modifiers & cmdKey);
    bool extend = !one && !toggle && (modifiers & shiftKey) && !(l->selectionFlags & lNoExtend);
    bool sense = true; // what a Command-drag makes of the cells it passes
    if (!InList(*l, hit))
    {
        // A click past the last cell clears the selection, unless a key asks to add to it.
        if (!toggle && !extend)
            std::fill(l->selected.begin(), l->selected.end(), 0);
    }
    else if (toggle)
    {
        // The first cell sets the direction for the whole drag: starting on a selected cell, the
        // drag deselects each one it reaches.
        sense = !l->selected[IndexOf(*l, hit)];
        Select(*l, hit, sense);
        l->anchor = hit;
    }
    else if (extend)
        SelectRange(*l, l->anchor, hit);
    else
    {
        l->anchor = hit;
        SelectRange(*l, hit, hit);
    }
    DrawList(l);
    // Follow the mouse until release: the selection stretches (or moves, for one cell) to the cell under
    // it, and the list scrolls while the mouse is above or below the view.
    Cell last = hit;
    // NextMouseStep may let other code run, which can dispose of the list or close its window, so
    // both are checked again before `l` is used.
    while (Input().button && Live(list) && l->window)
    {
        Point mouse = MouseIn(*l);
        bool outside = mouse.v < l->view.top || mouse.v >= l->view.bottom;
        // Outside the view the wait is cut short, so that the list goes on scrolling while the
        // mouse is held still.
        MouseTrackingResult r = NextMouseStep(outside ? kAutoScrollSeconds : -1);
        if (!Live(list) || !l->window)
            return false; // something disposed of the list meanwhile
        // Read again, since the mouse may have moved during the wait.
        Point p = MouseIn(*l);
        if (p.v < l->view.top)
            LScroll(0, -1, list);
        else if (p.v >= l->view.bottom)
            LScroll(0, 1, list);
        // Held to the view's last pixels, so a drag past the edge selects the row there as the
        // list scrolls. The bottom and right edges are exclusive, hence the - 1.
        Point inside{std::clamp<int16_t>(p.v, l->view.top, int16_t(l->view.bottom - 1)),
                     std::clamp<int16_t>(p.h, l->view.left, int16_t(l->view.right - 1))};
        Cell at = CellAt(*l, inside);
        // A drag that began past the last cell selects nothing, and `last` spares a redraw while
        // the mouse stays in one cell.
        if (InList(*l, at) && InList(*l, hit) && (at.v != last.v || at.h != last.h))
        {
            last = at;
            if (one)
                SelectRange(*l, at, at);
            else if (toggle)
                Select(*l, at, sense);
            else
                SelectRange(*l, l->anchor, at);
            DrawList(l);
        }
        // Tested after the selection is updated, so the cell under the mouse at release counts.
        if (r == kMouseTrackingMouseUp)
            break;
    }
    if (!Live(list))
        return false;
    l->lastClick = hit;
    l->lastClickTicks = now;
    // A double-click's second click does not begin another one.
    l->clickPending = InList(*l, hit) && !twice;
    return twice;
}

Cell LLastClick(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    return l ? l->lastClick : Cell{-1, -1};
}

void LSetDrawingMode(Boolean drawIt, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l)
        return;
    l->drawing = drawIt;
    // Brings the bar up to date with changes made while drawing was off. The cells are not drawn
    // here; that takes LUpdate or another drawing call.
    SyncScrollBar(*l);
}

void LUpdate(RgnHandle, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l || !Drawable(*l))
        return;
    // The region is ignored and the whole view is drawn again.
    DrawList(l);
    if (l->scrollBar)
        Draw1Control(l->scrollBar);
}

void LDraw(Cell theCell, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    // Cells are cheap to draw: the whole view is redrawn so that neighbours stay whole.
    if (l && InList(*l, theCell))
        DrawList(l);
}

void LActivate(Boolean act, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l || l->active == bool(act))
        return;
    l->active = act;
    SyncScrollBar(*l);
    DrawList(l);
}

Boolean GetListActive(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    return l && l->active;
}

void LScroll(int16_t dCols, int16_t dRows, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l)
        return;
    int16_t top = l->top, left = l->left;
    // The sum is made as int and held to the rows there are: from row 13, with 14 the last top
    // row, a scroll of 5 stops at 14.
    l->top = int16_t(std::clamp<int>(l->top + dRows, 0, MaxTop(*l)));
    l->left = int16_t(std::clamp<int>(l->left + dCols, 0, MaxLeft(*l)));
    // At either end nothing moves, so holding the mouse outside the view there does not redraw the
    // list over and over.
    if (l->top == top && l->left == left)
        return;
    SyncScrollBar(*l);
    DrawList(l);
}

void LAutoScroll(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    Cell first{0, 0};
    if (!l || !LGetSelect(true, &first, list))
        return;
    // A selected row that is wholly in view is left where it is. Otherwise it goes to the top, or
    // as near as the end of the list allows; columns do not scroll.
    if (first.v < l->top || first.v >= l->top + FullRows(*l))
        LScroll(0, int16_t(first.v - l->top), list);
}

void LSize(int16_t listWidth, int16_t listHeight, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l || listWidth <= 0 || listHeight <= 0)
        return;
    l->view.right = int16_t(l->view.left + listWidth);
    l->view.bottom = int16_t(l->view.top + listHeight);
    if (l->scrollBar && l->window && IsAlive(l->window))
    {
        // The width given is the view's alone, so the bar moves to the new right edge, outside it.
        MoveControl(l->scrollBar, l->view.right, l->view.top);
        SizeControl(l->scrollBar, kListScrollBarWidth, listHeight);
    }
    // A taller view lowers the last possible top row, so the position must be pinned again.
    Changed(*l);
}

void LCellSize(Point cSize, ListHandle list)
{
    OpaqueListRef* l = Live(list);
    if (!l)
        return;
    l->cellSize = Point{std::max<int16_t>(0, cSize.v), std::max<int16_t>(0, cSize.h)};
    Changed(*l);
}

void LRect(Rect* cellRect, Cell theCell, ListHandle list)
{
    if (!cellRect)
        return;
    OpaqueListRef* l = Live(list);
    if (!l || !InList(*l, theCell))
    {
        *cellRect = Rect{};
        return;
    }
    int16_t ch = CellHeight(*l), cw = CellWidth(*l);
    // A cell scrolled out of the view still gets its place: with the view at 10, row 5 on top and
    // cells 16 high, row 3 starts at -22.
    int16_t top = int16_t(l->view.top + (theCell.v - l->top) * ch);
    int16_t left = int16_t(l->view.left + (theCell.h - l->left) * cw);
    *cellRect = Rect{top, left, int16_t(top + ch), int16_t(left + cw)};
}

Rect* GetListViewBounds(ListHandle list, Rect* view)
{
    if (view)
    {
        OpaqueListRef* l = Live(list);
        *view = l ? l->view : Rect{};
    }
    return view;
}

CGrafPtr GetListPort(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    // A list whose window has closed has no port, and the caller gets null.
    return l && l->window ? GetWindowPort(l->window) : nullptr;
}

ListBounds* GetListDataBounds(ListHandle list, ListBounds* bounds)
{
    if (bounds)
    {
        OpaqueListRef* l = Live(list);
        *bounds = l ? ListBounds{0, 0, l->rows, l->columns} : ListBounds{};
    }
    return bounds;
}

ListBounds* GetListVisibleCells(ListHandle list, ListBounds* visible)
{
    if (!visible)
        return visible;
    OpaqueListRef* l = Live(list);
    if (!l)
    {
        *visible = ListBounds{};
        return visible;
    }
    // Partly shown cells count as visible.
    int16_t ch = CellHeight(*l), cw = CellWidth(*l);
    // Rounded up, unlike FullRows: 100 pixels of 16-pixel cells give 7 rows. The bottom and right
    // returned are one past the last cell shown and stop at the list's end.
    int rows = (l->view.bottom - l->view.top + ch - 1) / ch,
        cols = (l->view.right - l->view.left + cw - 1) / cw;
    *visible = ListBounds{l->top, l->left, int16_t(std::min<int>(l->rows, l->top + rows)),
                          int16_t(std::min<int>(l->columns, l->left + cols))};
    return visible;
}

Point* GetListCellSize(ListHandle list, Point* size)
{
    if (size)
    {
        // This is the size in use, so a dimension set to 0 comes back as the one worked out for
        // it.
        OpaqueListRef* l = Live(list);
        *size = l ? Point{CellHeight(*l), CellWidth(*l)} : Point{};
    }
    return size;
}

ControlRef GetListVerticalScrollBar(ListHandle list)
{
    OpaqueListRef* l = Live(list);
    return l ? l->scrollBar : nullptr;
}
