/*
 * Draws and runs a scrolling, multi-column list of nested rows inside a window, built from a user
 * pane for the frame and header, a second pane for the rows and a scroll bar. The owner adds item
 * IDs to a tree of nodes and supplies text, comparison and drag data through callbacks, so the
 * list itself stores structure, selection and open state but no cell contents. Lookups by row go
 * through a flattened array of the displayed nodes, which must be rebuilt after a change to the
 * tree and before the next lookup. Window clicks enter at HandleClick and branch to header
 * sorting, column resizing, disclosure, selection, dragging or a delayed cell edit. The row and
 * column of the last plain press are shared by shift-selection and cell editing, so they are
 * overwritten only after both have used the old values. The free functions at the end find the
 * list object through a registry keyed by its outer control.
 */
#include "editor/windows/HIContentsList.h"

#include "editor/common/dialog_utils.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Cursors.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{

// Creation, resizing, hit testing and drawing all use these same sizes, so changing one moves the
// drawn part and its clickable area together.
constexpr int16_t kHeaderHeight = 18;
constexpr int16_t kTriangleWidth = 12;
constexpr int16_t kTriangleHeight = 12;
constexpr int16_t kScrollBarWidth = 16;
// Virtual key codes for isPressed, which asks about the keyboard at the moment of the call and not
// about the modifiers stored in an event.
constexpr uint8_t kCommandKey = 55, kShiftKey = 56, kControlKey = 59;

// Maps the outer control of a list to its object. The rows pane and the scroll bar are not
// registered, so looking either of them up yields null. The function-local static is built on
// first use, which avoids depending on initialization order.
std::map<ControlRef, HIContentsList*>& Lists()
{
    static std::map<ControlRef, HIContentsList*> lists;
    return lists;
}

Rect Integral(float left, float top, float width, float height)
{
    // Each edge is truncated from the float sum, not from a rounded width, so neighbours share an
    // edge: left 10.5 and width 20.25 give 10 to 30, and the next cell, starting at 30.75, also
    // begins at 30.
    return Rect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
}

Point LocalMouse(WindowRef window)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // GetMouse answers in the local coordinates of the current port, so the port is switched to
    // the list's window for the call and then put back.
    SetPort(GetWindowPort(window));
    Point where;
    GetMouse(&where);
    SetPort(saved);
    return where;
}

// The next mouse position of a tracking loop in the window's coordinates; false once the button is up.
bool NextMouse(WindowRef window, Point* where)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    MouseTrackingResult result = 0;
    // Waits for the mouse to move or the button to change. The position is written on the final
    // call too, so callers can use it as the release point after this function returns false.
    TrackMouseLocation(GetWindowPort(window), where, &result);
    SetPort(saved);
    return result != kMouseTrackingMouseUp && result != kMouseTrackingUserCancelled;
}

} // namespace

// ---- The rows view.

Rect HIScrollableContentsList::Bounds() const
{
    Rect r{};
    // Without a view the rectangle stays empty, so the size queries return zero height and hit
    // tests fail.
    if (view)
        GetControlBounds(view, &r);
    return r;
}

// Only the lower bound is enforced here; callers keep the offset within the content. The scroll
// bar is brought in step before the redraw, so bar and rows show the same offset.
void HIScrollableContentsList::ScrollTo(float x, float y)
{
    originX = std::max(0.0f, x);
    originY = std::max(0.0f, y);
    SendViewInfoChangedNotification();
    if (view)
        Draw1Control(view);
}

// The image is the full content, as wide as the view and one row height per displayed row. It
// relies on rowCount, which the list refreshes after its tree changes.
void HIScrollableContentsList::ImageSize(float* width, float* height) const
{
    const Rect b = Bounds();
    *width = float(b.right - b.left);
    *height = float(rowCount) * rowHeight;
}

void HIScrollableContentsList::ImageOrigin(float* x, float* y) const
{
    *x = originX;
    *y = originY;
}

void HIScrollableContentsList::ViewSize(float* width, float* height) const
{
    const Rect b = Bounds();
    *width = float(b.right - b.left);
    *height = float(b.bottom - b.top);
}

void HIScrollableContentsList::LineSize(float* width, float* height) const
{
    const Rect b = Bounds();
    *width = float(b.right - b.left);
    *height = rowHeight;
}

void HIScrollableContentsList::SetHIContentsList(HIContentsList* list)
{
    contentsList = list;
}

// Returns 1 inside the view and 0 outside, leaving row untouched in the latter case. The row may
// lie past the last item, so callers must cope with a missing node. With rows 16 high, a view top
// of 100 and an offset of 40, a point at 130 gives (30 + 40) / 16, which is row 4.
int16_t HIScrollableContentsList::FindPart(Point where, int32_t* row) const
{
    const Rect b = Bounds();
    if (!PtInRect(where, &b))
        return 0;
    // One rule for every origin: the point's y in the image, divided by the row height.
    if (row)
        *row = int32_t(std::floor((float(where.v - b.top) + originY) / rowHeight));
    return 1;
}

// Gives an inclusive upper bound that may be one past the last row in sight and may exceed the row
// count; Draw checks both limits. With rows 16 high, a view of 100 and an offset of 40, 140 / 16
// truncates to 8 and the result is 9.
int32_t HIScrollableContentsList::LastVisibleRow() const
{
    const Rect b = Bounds();
    return 1 + int32_t((originY + float(b.bottom - b.top)) / rowHeight);
}

// The inverse of FindPart, in window coordinates. With the same numbers, rows 16 high, top 100 and
// offset 40, row 4 starts at 100 + 64 - 40 = 124 and ends at 140. Rows scrolled out of view get
// rectangles outside the view.
Rect HIScrollableContentsList::RowRect(int32_t row) const
{
    const Rect b = Bounds();
    const float top = float(b.top) + float(row) * rowHeight - originY;
    return Integral(float(b.left), top, float(b.right - b.left), rowHeight);
}

void HIScrollableContentsList::Draw()
{
    const Rect b = Bounds();
    // Rows at the top and bottom edges may be partly out of view, so drawing is clipped to the
    // pane. The old clip is saved because the port is shared with the rest of the window.
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    ClipRect(&b);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    PaintRect(&b);
    ForeColor(blackColor);
    if (contentsList)
    {
        // The division truncates, so a row cut by the top edge is included: an offset of 40 with
        // rows 16 high starts at row 2, which begins 8 pixels above the view.
        const int32_t first = std::max<int32_t>(0, int32_t(originY / rowHeight));
        const int32_t last = LastVisibleRow();
        // Rows above the visible ones are drawn out of sight by the rule; only the visible ones
        // are asked for, which draws the same pixels.
        for (int32_t r = first; r <= last && r < rowCount; ++r)
            contentsList->DrawRowContents(RowRect(r), r);
    }
    SetClip(savedClip);
    DisposeRgn(savedClip);
}

// Copies the content height, view height and offset into the scroll bar. It is called after
// scrolling, after the number of rows changes and after resizing, and does nothing until the list
// has a bar.
void HIScrollableContentsList::SendViewInfoChangedNotification()
{
    HIContentsList* list = contentsList;
    if (!list || !list->scrollBar)
        return;
    float w, h, vw, vh;
    ImageSize(&w, &h);
    ViewSize(&vw, &vh);
    // The range is the hidden part of the content: 20 rows of 16 in a view of 100 give 320 - 100 =
    // 220. Content that fits gives 0, leaving nothing to scroll.
    const int32_t maximum = std::max<int32_t>(0, int32_t(std::ceil(h - vh)));
    // The maximum goes in before the value because a control pins its value to its current range;
    // the other order could cut a valid offset down to the old maximum.
    SetControl32BitMaximum(list->scrollBar, maximum);
    SetControlViewSize(list->scrollBar, int32_t(vh));
    SetControl32BitValue(list->scrollBar, int32_t(originY));
}

// ---- The list.

HIContentsList* HIContentsList_FromControl(ControlRef control)
{
    auto found = Lists().find(control);
    return found == Lists().end() ? nullptr : found->second;
}

// Builds the three controls, ties them together and installs the handlers. Until release the
// object is held by a unique_ptr, so an early return destroys it, and the caller's control stays
// null on failure. Afterwards the object belongs to the registry and is freed by
// HIContentsList_Dispose.
OSStatus HIContentsList::Create(ControlRef* outControl, const Rect* frame, WindowRef window)
{
    if (!outControl || !frame || !window)
        return paramErr;
    *outControl = nullptr;
    auto list = std::make_unique<HIContentsList>();
    list->window = window;
    // Item ID 0 stands for this root node throughout; it is never displayed as a row itself.
    list->rowTree.info = RowNodeInfo{0, 1, 0};
    OSStatus err = CreateUserPaneControl(window, frame, kControlSupportsEmbedding, &list->control);
    if (err != noErr)
        return err;
    // Rect lists top, left, bottom, right. A frame of 40, 10, 240, 210 gives rows of 58, 10, 240,
    // 194 and a bar of 58, 194, 240, 210, so the two meet at 194 under the header.
    const Rect rows{int16_t(frame->top + kHeaderHeight), frame->left, frame->bottom,
                    int16_t(frame->right - kScrollBarWidth)};
    const Rect bar{int16_t(frame->top + kHeaderHeight), int16_t(frame->right - kScrollBarWidth), frame->bottom,
                   frame->right};
    if ((err = CreateUserPaneControl(window, &rows, kControlSupportsEmbedding, &list->rowsView)) != noErr ||
        (err = CreateScrollBarControl(window, &bar, 0, 0, 0, rows.bottom - rows.top, true, ScrollAction,
                                      &list->scrollBar)) != noErr)
    {
        DisposeControl(list->control);
        return err;
    }
    // Embedding makes the rows and the bar part of the outer control, so disposing of that one
    // control takes them with it.
    EmbedControl(list->rowsView, list->control);
    EmbedControl(list->scrollBar, list->control);
    // The scroll action receives only the bar, so the bar's reference carries the list pointer
    // that ScrollAction casts back.
    SetControlReference(list->scrollBar, long(intptr_t(list.get())));
    list->mRows.view = list->rowsView;
    list->mRows.SetHIContentsList(list.get());
    list->rowsList = &list->mRows;
    static const EventTypeSpec kDraw[] = {{kEventClassControl, kEventControlDraw}};
    // The handlers receive the raw list pointer as their data, so they must be removed before the
    // object is freed. One draw handler serves both panes and tells them apart by the control in
    // the event.
    InstallEventHandler(GetControlEventTarget(list->control), DrawHandler, 1, kDraw, list.get(),
                        &list->mDrawHandler);
    InstallEventHandler(GetControlEventTarget(list->rowsView), DrawHandler, 1, kDraw, list.get(),
                        &list->mRowsDrawHandler);
    static const EventTypeSpec kClick[] = {{kEventClassWindow, kEventWindowHandleContentClick}};
    InstallWindowEventHandler(window, WindowHandler, 1, kClick, list.get(), &list->mWindowHandler);
    HIContentsList* made = list.release();
    *outControl = made->control;
    Lists()[made->control] = made;
    Draw1Control(made->control);
    return noErr;
}

// Removes whatever could still call back with this pointer, above all the pending edit timer and
// the window handler, then drops the retained strings. The draw handlers are absent here because
// HIContentsList_Dispose takes them off while their controls still exist.
HIContentsList::~HIContentsList()
{
    if (editKeyHandler)
        RemoveEventHandler(editKeyHandler);
    if (editMouseHandler)
        RemoveEventHandler(editMouseHandler);
    if (editTimer)
        RemoveEventLoopTimer(editTimer);
    if (editedText)
        CFRelease(editedText);
    if (mWindowHandler)
        RemoveEventHandler(mWindowHandler);
    for (Column& c : columns)
        if (c.desc.headerBtnDesc.titleString)
            CFRelease(c.desc.headerBtnDesc.titleString);
}

// The way to destroy a list. An unknown control is ignored, so a second call with the same control
// does nothing.
void HIContentsList_Dispose(ControlRef control)
{
    HIContentsList* list = HIContentsList_FromControl(control);
    if (!list)
        return;
    // Unregistering comes first, so the public functions already treat the control as unknown if
    // something calls them while it is being torn down.
    Lists().erase(control);
    if (list->mDrawHandler)
        RemoveEventHandler(list->mDrawHandler);
    if (list->mRowsDrawHandler)
        RemoveEventHandler(list->mRowsDrawHandler);
    list->mDrawHandler = list->mRowsDrawHandler = nullptr;
    // Disposes of the embedded rows pane, scroll bar and open edit field as well. The draw
    // handlers have to be gone by now, since their targets disappear with the controls, and the
    // object is deleted last.
    DisposeControl(control);
    delete list;
}

Rect HIContentsList::Bounds() const
{
    Rect r{};
    GetControlBounds(control, &r);
    return r;
}

int16_t HIContentsList::GetListHeaderHeight() const
{
    return kHeaderHeight;
}

// Offsets are relative to the list's left edge and are summed from the widths on each call, so
// resizing one column shifts those to its right without further work. A column index at or past
// the end gives the total width.
float HIContentsList::GetColumnLeftEdge(int32_t column) const
{
    float x = 0;
    for (int32_t i = 0; i < column && i < int32_t(columns.size()); ++i)
        x += columns[size_t(i)].width;
    return x;
}

float HIContentsList::GetColumnWidth(int32_t column) const
{
    return column >= 0 && column < int32_t(columns.size()) ? columns[size_t(column)].width : 0.0f;
}

void HIContentsList::SetColumnWidth(int32_t column, float width)
{
    if (column >= 0 && column < int32_t(columns.size()))
        columns[size_t(column)].width = width;
}

// Accepts only text and custom columns added at the end. Anything else is ignored and still
// answers noErr, so the result does not tell whether a column was added.
OSStatus HIContentsList::AddColumn(const DataBrowserListViewColumnDesc* column,
                                   DataBrowserTableViewColumnIndex position)
{
    if (!column || position != kDataBrowserListViewAppendColumn ||
        (column->propertyDesc.propertyType != kDataBrowserTextType &&
         column->propertyDesc.propertyType != kDataBrowserCustomType))
        return noErr;
    // The descriptor is copied and the column starts at its minimum width. The copy shares the
    // caller's title string, so it takes its own reference, which the destructor releases.
    Column c{*column, float(column->headerBtnDesc.minimumWidth)};
    if (c.desc.headerBtnDesc.titleString)
        CFRetain(c.desc.headerBtnDesc.titleString);
    columns.push_back(c);
    Invalidate();
    return noErr;
}

// The table is copied, so the caller's need not outlive the call. Null keeps the callbacks already
// set.
OSStatus HIContentsList::SetCallbacks(const DataBrowserCallbacks* table)
{
    if (table)
        callbacks = *table;
    return noErr;
}

void HIContentsList::Notify(DataBrowserItemID item, DataBrowserItemNotification message)
{
    if (callbacks.itemNotificationCallback)
        callbacks.itemNotificationCallback(control, item, message);
}

// Item 0, the root, is a container without asking. For other items the owner decides through the
// data callback, and with no callback or no answer the item counts as a plain one.
Boolean HIContentsList::IsContainerItem(DataBrowserItemID item)
{
    if (item == 0)
        return true;
    Boolean container = false;
    if (callbacks.itemDataCallback)
        callbacks.itemDataCallback(control, item, kDataBrowserItemIsContainerProperty, &container, false);
    return container;
}

// Rebuilds the row order by a depth-first walk that enters only open nodes. An open A holding B
// and C, followed by D, gives rows A, B, C, D; with A closed the rows are A, D. The array holds
// plain pointers into the tree, so removing nodes without clearing mDisplayedValid would leave it
// pointing at freed memory.
void HIContentsList::Flatten()
{
    if (mDisplayedValid)
        return;
    mDisplayed.clear();
    struct Walk
    {
        static void Add(Node* node, std::vector<Node*>& out)
        {
            for (auto& child : node->children)
            {
                out.push_back(child.get());
                if (child->info.open)
                    Add(child.get(), out);
            }
        }
    };
    Walk::Add(&rowTree, mDisplayed);
    mDisplayedValid = true;
}

int32_t HIContentsList::GetNumberDisplayedRows()
{
    Flatten();
    return int32_t(mDisplayed.size());
}

// Returns null for a negative row or one past the end; the click and drawing code relies on this
// for points below the last row.
HIContentsList::Node* HIContentsList::GetTreeNodeForRow(int32_t row)
{
    Flatten();
    return row >= 0 && row < int32_t(mDisplayed.size()) ? mDisplayed[size_t(row)] : nullptr;
}

Boolean HIContentsList::GetDataItemIDForDisplayedRow(int32_t row, DataBrowserItemID* item)
{
    Node* node = GetTreeNodeForRow(row);
    if (!node)
        return false;
    if (item)
        *item = node->info.itemID;
    return true;
}

int32_t HIContentsList::RowOfNode(const Node* node)
{
    Flatten();
    auto at = std::find(mDisplayed.begin(), mDisplayed.end(), node);
    return at == mDisplayed.end() ? -1 : int32_t(at - mDisplayed.begin());
}

// Searches displayed rows only, so an item inside a closed container is not found.
// FindNodeWithItemID walks the whole tree instead.
HIContentsList::Node* HIContentsList::GetTreeNodeForItemID(DataBrowserItemID item)
{
    Flatten();
    for (Node* node : mDisplayed)
        if (node->info.itemID == item)
            return node;
    return nullptr;
}

// Depth-first search that includes the starting node and goes into closed containers. If an ID
// occurs more than once, the first one in tree order wins. It does not use the flattened rows, so
// it can be called while those are out of date.
HIContentsList::Node* HIContentsList::FindNodeWithItemID(Node* node, DataBrowserItemID item)
{
    if (node->info.itemID == item)
        return node;
    for (auto& child : node->children)
        if (Node* found = FindNodeWithItemID(child.get(), item))
            return found;
    return nullptr;
}

Boolean HIContentsList::RowIsSelected(int32_t row)
{
    Node* node = GetTreeNodeForRow(row);
    return node && node->info.selected;
}

Boolean HIContentsList::RowIsOpen(int32_t row)
{
    Node* node = GetTreeNodeForRow(row);
    return node && node->info.open;
}

// Counts the steps up to the root and indents by two triangle widths a level: a top-level row has
// depth 1 and indent 0, its child 24, a grandchild 48.
float HIContentsList::GetRowIndent(int32_t row)
{
    Node* node = GetTreeNodeForRow(row);
    if (!node)
        return 0;
    int depth = 0;
    for (Node* n = node; n && n != &rowTree; n = n->parent)
        ++depth;
    return float((depth - 1) * 2 * kTriangleWidth);
}

// Must follow each change to the tree's shape or open state, before rows are looked up again. It
// also passes the count to the rows view, which derives its content height and last drawn row from
// it.
void HIContentsList::RefreshRowCount()
{
    mDisplayedValid = false;
    mRows.rowCount = GetNumberDisplayedRows();
}

void HIContentsList::UpdateScrollBars()
{
    mRows.SendViewInfoChangedNotification();
}

void HIContentsList::Invalidate()
{
    if (control)
        Draw1Control(control);
}

// Appends new nodes to a container and sorts it if a sort column is chosen. Refuses when the
// container item is not a container, but answers noErr without adding when the ID is not in the
// tree. It does not redraw; only the row count and scroll bar are updated.
OSStatus HIContentsList::AddItems(DataBrowserItemID container, uint32_t count, const DataBrowserItemID* items,
                                  DataBrowserPropertyID)
{
    OSStatus result = noErr;
    if (count != 0)
    {
        if (IsContainerItem(container))
        {
            // The whole tree is searched, so items can be added to a container that is currently
            // closed or hidden.
            Node* parent = FindNodeWithItemID(&rowTree, container);
            if (parent)
            {
                parent->children.reserve(parent->children.size() + count);
                for (uint32_t i = 0; i < count; ++i)
                {
                    auto node = std::make_unique<Node>();
                    node->info.itemID = items[i];
                    node->parent = parent;
                    parent->children.push_back(std::move(node));
                }
                if (selectedColumn >= 0)
                    SortTree(parent);
            }
        }
        else
            result = errDataBrowserItemNotAdded;
    }
    RefreshRowCount();
    UpdateScrollBars();
    return result;
}

// With an item array, removes those items wherever they lie below the container, together with
// their subtrees. With a null array, empties the container. IDs that are not found are skipped and
// do not change the result, while an array with a count of 0 answers errDataBrowserItemNotFound.
OSStatus HIContentsList::RemoveItems(DataBrowserItemID container, uint32_t count, const DataBrowserItemID* items,
                                     DataBrowserPropertyID)
{
    if (!IsContainerItem(container))
        return errDataBrowserItemNotFound;
    Node* parent = FindNodeWithItemID(&rowTree, container);
    OSStatus result = noErr;
    if (parent)
    {
        if (items)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                Node* node = FindNodeWithItemID(parent, items[i]);
                if (!node || node == &rowTree)
                    continue;
                // If the list of items names the container itself, the search moves up to its
                // parent first, because the next line but one destroys the node and later items
                // still need a live starting point.
                if (node == parent)
                    parent = node->parent;
                auto& siblings = node->parent->children;
                siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                            [node](const std::unique_ptr<Node>& n) { return n.get() == node; }));
            }
            result = count >= 1 ? noErr : errDataBrowserItemNotFound;
        }
        else
            parent->children.clear();
    }
    // The flattened rows may still point at nodes just destroyed, so they are rebuilt before
    // anything looks up a row.
    RefreshRowCount();
    UpdateScrollBars();
    return result;
}

// Opening discards the old children and lets the owner supply them afresh: the opened notification
// is the owner's moment to call AddItems. Only displayed containers, or the root, can be opened.
OSStatus HIContentsList::OpenContainer(DataBrowserItemID item)
{
    Node* node = item == 0 ? &rowTree : GetTreeNodeForItemID(item);
    if (!node)
        return errDataBrowserItemNotFound;
    node->children.clear();
    // Marked open before the notification, because SortTree skips closed nodes and items added
    // from the callback would otherwise stay unsorted.
    node->info.open = 1;
    // Clearing the children left stale pointers in the flattened rows. They are rebuilt here
    // because the callback may look up rows, and again afterwards to take in what it added.
    RefreshRowCount();
    Notify(node->info.itemID, kDataBrowserContainerOpened);
    RefreshRowCount();
    UpdateScrollBars();
    Invalidate();
    return noErr;
}

// Both notifications go out while the container still counts as open, so the owner can query its
// rows from the callback. The children stay in the tree, hidden, until the next opening discards
// them.
OSStatus HIContentsList::CloseContainer(DataBrowserItemID item)
{
    Node* node = item == 0 ? &rowTree : GetTreeNodeForItemID(item);
    if (!node)
        return errDataBrowserItemNotFound;
    Notify(node->info.itemID, kDataBrowserContainerClosing);
    Notify(node->info.itemID, kDataBrowserContainerClosed);
    node->info.open = 0;
    RefreshRowCount();
    UpdateScrollBars();
    Invalidate();
    return noErr;
}

// Reports only whether the item is an open container; selection is not included in the answer.
OSStatus HIContentsList::GetItemState(DataBrowserItemID item, DataBrowserItemState* state)
{
    if (!state)
        return errDataBrowserInvalidPropertyData;
    Node* node = item == 0 ? &rowTree : GetTreeNodeForItemID(item);
    if (!node)
        return errDataBrowserItemNotFound;
    *state = node->info.open ? kDataBrowserContainerIsOpen : kDataBrowserItemNoState;
    return noErr;
}

// Appends the IDs of open containers to the handle as 4-byte values, each parent ahead of its
// descendants. Other requested states append nothing. Existing contents are kept, so the caller
// should pass an empty handle for a fresh list.
OSStatus HIContentsList::GetItems(DataBrowserItemID container, Boolean recurse, DataBrowserItemState state,
                                  Handle items)
{
    Node* node = container == 0 ? &rowTree : GetTreeNodeForItemID(container);
    if (!node)
        return errDataBrowserItemNotFound;
    for (auto& child : node->children)
    {
        if (state == kDataBrowserContainerIsOpen && child->info.open && items)
        {
            // The length is rounded down to whole IDs before the new one is appended: a 10-byte
            // handle is treated as 8 bytes and grows to 12. The handle is dereferenced only after
            // resizing, since SetHandleSize may move the block.
            const Size size = GetHandleSize(items) / 4 * 4;
            SetHandleSize(items, size + 4);
            const uint32_t id = child->info.itemID;
            std::memcpy(*items + size, &id, 4);
        }
        if (recurse && !child->children.empty())
            GetItems(child->info.itemID, recurse, state, items);
    }
    return noErr;
}

// Sorts the children of an open node and, first, those of its open descendants. Closed containers
// keep their order. Without a valid sort column or a compare callback the order is left as it is.
void HIContentsList::SortTree(Node* node)
{
    if (!node->info.open || selectedColumn < 0 || selectedColumn >= int32_t(columns.size()))
        return;
    for (auto& child : node->children)
        SortTree(child.get());
    const DataBrowserPropertyID property = columns[size_t(selectedColumn)].desc.propertyDesc.propertyID;
    auto compare = callbacks.itemCompareCallback;
    if (!compare)
        return;
    // The descending order swaps the arguments rather than negating the answer. If the callback
    // puts item 1 before item 2, comparing 1 with 2 here asks about 2 and 1, gets false, and 2
    // ends up first. Negating would call two tied items each before the other, which
    // std::stable_sort does not allow.
    const bool descending = sortDescending == 1;
    ControlRef browser = control;
    // The comparison never answers "equal": a descending order puts one after two whenever the callback
    // says one comes first. A stable sort keeps that rule a strict order for items the callback ties.
    std::stable_sort(node->children.begin(), node->children.end(),
                     [&](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b)
                     {
                         const bool before = compare(browser, a->info.itemID, b->info.itemID, property);
                         if (!descending)
                             return before;
                         return compare(browser, b->info.itemID, a->info.itemID, property) != 0;
                     });
    mDisplayedValid = false;
}

// Choosing the current sort column again reverses the direction; choosing another one keeps the
// direction in force.
void HIContentsList::SetSelectedColumn(int32_t column)
{
    if (column == selectedColumn)
        sortDescending = sortDescending ? 0 : 1;
    selectedColumn = column;
    SortTree(&rowTree);
    RefreshRowCount();
    Invalidate();
}

void HIContentsList::SetHighlightedColumn(int32_t column)
{
    highlightedColumn = column;
    Invalidate();
}

// Applies a press to the selection according to the keys held now. Command toggles the row, Shift
// adds a range, and a plain press replaces the selection unless the row is already selected. That
// exception keeps a group together so it can be dragged; NarrowSelectionToRow reduces it later if
// no drag follows. Redrawing is left to the caller.
void HIContentsList::SelectRow(int32_t row)
{
    const int32_t count = GetNumberDisplayedRows();
    if (isPressed(kCommandKey))
    {
        Node* node = GetTreeNodeForRow(row);
        if (!node)
            return;
        // The owner is notified when a row is added this way, but not when it is taken out.
        node->info.selected = node->info.selected ? 0 : 1;
        if (node->info.selected)
            Notify(node->info.itemID, kDataBrowserItemSelected);
        return;
    }
    if (isPressed(kShiftKey))
    {
        if (RowIsSelected(row))
            return;
        // The range runs from the last plain or extending click to this row, in either direction,
        // and adds to the selection: with the anchor at 7, a press on row 4 selects 4 to 7.
        // TrackInRow moves the anchor only after this call.
        const int32_t anchor = int32_t(lastClickRow);
        const int32_t from = std::min(row, anchor), to = std::max(row, anchor);
        for (int32_t r = from; r <= to; ++r)
            if (Node* node = GetTreeNodeForRow(r))
            {
                node->info.selected = 1;
                Notify(node->info.itemID, kDataBrowserItemSelected);
            }
        return;
    }
    Node* node = GetTreeNodeForRow(row);
    if (!node || node->info.selected)
        return;
    for (int32_t r = count - 1; r >= 0; --r)
        GetTreeNodeForRow(r)->info.selected = 0;
    node->info.selected = 1;
    Notify(node->info.itemID, kDataBrowserItemSelected);
}

// Leaves only the given row selected, provided it already was. The owner is notified and the list
// redrawn only if some other row was actually deselected.
void HIContentsList::NarrowSelectionToRow(int32_t row)
{
    Node* node = GetTreeNodeForRow(row);
    if (!node || !node->info.selected)
        return;
    bool others = false;
    for (int32_t r = GetNumberDisplayedRows() - 1; r >= 0; --r)
        if (Node* n = GetTreeNodeForRow(r); n && n != node && n->info.selected)
        {
            n->info.selected = 0;
            others = true;
        }
    if (!others)
        return;
    Notify(node->info.itemID, kDataBrowserItemSelected);
    Invalidate();
}

// Writes the selected row and vertical offset as an XML property list. The caller owns the
// returned data and must release it. If the dictionary cannot be created, the result is noErr with
// the output untouched.
OSStatus HIContentsList::GetDataBrowserUserState(CFDataRef* state)
{
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 20, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    if (!dict)
        return noErr;
    int32_t selected = -1;
    // Scans from the bottom and stops at the first hit, so with several rows selected the lowest
    // one on screen is saved; -1 means none.
    for (int32_t r = GetNumberDisplayedRows() - 1; r >= 0; --r)
        if (RowIsSelected(r))
        {
            selected = r;
            break;
        }
    const float origin = mRows.originY;
    CFNumberRef row = CFNumberCreate(nullptr, kCFNumberSInt32Type, &selected);
    CFNumberRef y = CFNumberCreate(nullptr, kCFNumberFloat32Type, &origin);
    CFStringRef rowKey = CFSTR("SelectedRow"), yKey = CFSTR("ImageOriginY");
    CFDictionarySetValue(dict, rowKey, row);
    CFDictionarySetValue(dict, yKey, y);
    CFRelease(row);
    CFRelease(y);
    if (state)
        *state = CFPropertyListCreateXMLData(nullptr, dict);
    CFRelease(dict);
    return noErr;
}

// Restores what GetDataBrowserUserState wrote. It consumes the caller's reference to the data, so
// a caller that needs it afterwards must retain it first. The rows have to be in place beforehand,
// since the saved row and offset are checked against the current content.
OSStatus HIContentsList::SetDataBrowserUserState(CFDataRef state)
{
    if (!state)
        return noErr;
    const int32_t count = GetNumberDisplayedRows();
    CFStringRef error = nullptr;
    CFPropertyListRef plist = CFPropertyListCreateFromXMLData(nullptr, state, kCFPropertyListImmutable, &error);
    if (error)
        CFRelease(error);
    CFRelease(state);
    if (!plist)
        return noErr;
    // The data may hold any property list, so the container and each value are checked for type
    // before use. A missing or mistyped entry is skipped without affecting the other.
    if (CFGetTypeID(plist) == CFDictionaryGetTypeID())
    {
        auto dict = static_cast<CFDictionaryRef>(plist);
        int32_t row = -1;
        auto rowValue = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("SelectedRow")));
        if (rowValue && CFGetTypeID(rowValue) == CFNumberGetTypeID() &&
            CFNumberGetValue(rowValue, kCFNumberSInt32Type, &row) && row < count && row >= 0)
            SelectRow(row);
        float y = 0;
        auto yValue = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("ImageOriginY")));
        float w = 0, h = 0;
        mRows.ImageSize(&w, &h);
        // An offset at or beyond the content height is ignored, which covers a list that is now
        // shorter than when the state was saved.
        if (yValue && CFGetTypeID(yValue) == CFNumberGetTypeID() &&
            CFNumberGetValue(yValue, kCFNumberFloat32Type, &y) && y < h)
            mRows.ScrollTo(0, y);
    }
    CFRelease(plist);
    return noErr;
}

// ---- Hit testing.

int16_t HIContentsList::FindPart(Point where, int32_t* column) const
{
    const Rect b = Bounds();
    const int16_t width = int16_t(b.right - b.left);
    if (where.h < 0 || where.h >= width || where.v < 0 || where.v >= kHeaderHeight)
        return kHCLNoPart;
    if (column)
        *column = 0;
    int16_t part = kHCLHeaderPart;
    for (int32_t i = 0; i < int32_t(columns.size()) && part == kHCLHeaderPart; ++i)
    {
        const float left = GetColumnLeftEdge(i), right = left + GetColumnWidth(i);
        if (where.h >= left && where.h < right)
        {
            part = kHCLColumnPart;
            if (column)
                *column = i;
        }
        // The separator covers three pixels on each side of the right edge and overrides the
        // column part: with a first column 100 wide, 97 to 102 belong to its separator. The loop
        // then stops, so the first pixels of the next column still report the column on the left,
        // the one to be resized.
        if (where.h >= right - 3 && where.h < right + 3)
        {
            part = kHCLSeparatorPart;
            if (column)
                *column = i;
        }
    }
    return part;
}

// Looks only at the horizontal position, relative to the list's left edge, and so serves rows as
// well as the header. A point past the last column gives 0, which cannot be told from a hit on the
// first.
int32_t HIContentsList::FindHitColumn(Point where) const
{
    int32_t hit = 0;
    for (int32_t i = 0; i < int32_t(columns.size()); ++i)
    {
        const float left = GetColumnLeftEdge(i);
        if (where.h >= left && where.h < left + GetColumnWidth(i))
            hit = i;
    }
    return hit;
}

// Takes window coordinates, unlike FindPart. The disclosure area is the 12 by 12 square at the
// row's indent and exists only for containers; the rest of the list, including space below the
// last row, counts as kHCLRowPart.
int16_t HIContentsList::FindPartInRow(Point where, int32_t row)
{
    const Rect b = Bounds();
    if (!PtInRect(where, &b))
        return kHCLNoPart;
    Node* node = GetTreeNodeForRow(row);
    if (node && IsContainerItem(node->info.itemID))
    {
        const Rect r = mRows.RowRect(row);
        const int16_t x = int16_t(r.left + GetRowIndent(row));
        if (where.h >= x && where.h < x + kTriangleWidth && where.v >= r.top && where.v < r.top + kTriangleHeight)
            return kHCLDisclosurePart;
    }
    return kHCLRowPart;
}

// ---- Clicks.

OSStatus HIContentsList::HandleClick(Point where, EventModifiers modifiers, uint32_t clickCount)
{
    const Rect b = Bounds();
    if (!PtInRect(where, &b) || !IsControlVisible(control))
        return eventNotHandledErr;
    const Point local{int16_t(where.v - b.top), int16_t(where.h - b.left)};
    int32_t column = 0;
    int16_t part = FindPart(local, &column);
    if (part == kHCLColumnPart)
        return TrackColumnHeader(local, &part);
    if (part == kHCLSeparatorPart)
        return TrackColumnSeperator(local, column, &part);
    if (part != kHCLNoPart)
        return noErr;
    const Rect bar = [this] { Rect r{}; GetControlBounds(scrollBar, &r); return r; }();
    if (PtInRect(where, &bar))
        return eventNotHandledErr; // the scroll bar tracks itself
    int32_t row = 0;
    if (mRows.FindPart(where, &row) != 1)
        return noErr;
    // A second click on the same row, close in place and time, is a double click.
    const uint32_t now = TickCount();
    // The unsigned subtraction stays right when the tick counter wraps. With a double-click time
    // of 30, presses at ticks 1000 and 1020 less than 5 pixels apart on both axes count as one
    // double click.
    if (clickCount < 2 && row == mLastClickRow && now - mLastClickTicks <= GetDblTime() &&
        std::abs(where.h - mLastClickWhere.h) < 5 && std::abs(where.v - mLastClickWhere.v) < 5)
        clickCount = 2;
    // A completed double click stores -1, so a quick third press starts a new sequence instead of
    // pairing with the second.
    mLastClickRow = clickCount == 2 ? -1 : row;
    mLastClickTicks = now;
    mLastClickWhere = where;
    if (((modifiers & controlKey) != 0) || clickCount == 2)
    {
        // The second press of a double click selects as every press does first: a Command-double-click
        // takes the row out with its first press and puts it back with its second, so the double
        // click acts on the selection the user had.
        if ((modifiers & controlKey) == 0)
            TrackInRow(where, row, modifiers);
        ControlClickInRow(row, modifiers, clickCount);
        return noErr;
    }
    TrackInRow(where, row, modifiers);
    return noErr;
}

// Follows the mouse, showing the column under it as pressed, and sorts by the column where the
// button is released, even if the press began on another. Releasing on a separator or outside the
// header sorts nothing.
OSStatus HIContentsList::TrackColumnHeader(Point where, int16_t* part)
{
    const int16_t startPart = FindPart(where, nullptr);
    SetHighlightedColumn(FindHitColumn(where));
    const Rect b = Bounds();
    int16_t lastPart = startPart;
    Point mouse;
    while (NextMouse(window, &mouse))
    {
        const Point local{int16_t(mouse.v - b.top), int16_t(mouse.h - b.left)};
        lastPart = FindPart(local, nullptr);
        const int32_t over = lastPart == kHCLColumnPart ? FindHitColumn(local) : -1;
        // Redraws only when the column under the mouse changes, not on every movement.
        if (over != highlightedColumn)
            SetHighlightedColumn(over);
    }
    const Point local{int16_t(mouse.v - b.top), int16_t(mouse.h - b.left)};
    lastPart = FindPart(local, nullptr);
    const int32_t over = lastPart == kHCLColumnPart ? FindHitColumn(local) : -1;
    // Set directly, without a redraw, because the last call below clears the highlight and redraws
    // anyway.
    highlightedColumn = over;
    if (part && lastPart == startPart)
        *part = lastPart;
    if (highlightedColumn >= 0)
        SetSelectedColumn(highlightedColumn);
    SetHighlightedColumn(-1);
    return noErr;
}

// Resizes live while the button is down. The column must be a valid index, as it is when FindPart
// reports a separator, because its descriptor is read without a range check.
OSStatus HIContentsList::TrackColumnSeperator(Point, int32_t column, int16_t* part)
{
    const Rect b = Bounds();
    const int16_t width = int16_t(b.right - b.left);
    SetThemeCursor(kThemeResizeLeftRightCursor);
    Point mouse;
    bool down = true;
    while (down)
    {
        down = NextMouse(window, &mouse);
        // The edge is held 5 pixels inside the list so that its separator can still be grabbed. In
        // a list 300 wide with the column starting at 100, a mouse at 350 is treated as 295 and
        // gives a width of 195.
        const int16_t x = std::min<int16_t>(int16_t(mouse.h - b.left), int16_t(width - 5));
        float w = float(x) - GetColumnLeftEdge(column);
        const auto& head = columns[size_t(column)].desc.headerBtnDesc;
        // The minimum is applied after the edge limit and therefore wins over it. The cursor
        // changes to show the one direction that is still possible.
        if (w < head.minimumWidth)
        {
            w = head.minimumWidth;
            SetThemeCursor(kThemeResizeRightCursor);
        }
        else if (w > head.maximumWidth)
        {
            w = head.maximumWidth;
            SetThemeCursor(kThemeResizeLeftCursor);
        }
        SetColumnWidth(column, w);
        Invalidate();
    }
    if (part)
        *part = 0;
    SetThemeCursor(kThemeArrowCursor);
    return noErr;
}

// Works like a button: the container toggles only if the mouse is released over the same triangle
// it was pressed on.
OSStatus HIContentsList::TrackDisclosureArrow(int32_t row)
{
    highlightedDisclosureRow = row;
    Invalidate();
    Point mouse;
    bool down = true;
    while (down)
    {
        down = NextMouse(window, &mouse);
        int32_t over = -1;
        if (mRows.FindPart(mouse, &over) == 1 && over == row && FindPartInRow(mouse, row) == kHCLDisclosurePart)
            highlightedDisclosureRow = row;
        else
            highlightedDisclosureRow = -1;
    }
    if (highlightedDisclosureRow >= 0)
    {
        Node* node = GetTreeNodeForRow(row);
        // Reset before toggling, since opening and closing redraw the list and would otherwise
        // show the triangle still pressed.
        highlightedDisclosureRow = -1;
        if (node)
        {
            const DataBrowserItemID item = node->info.itemID;
            if (node->info.open)
                CloseContainer(item);
            else
                OpenContainer(item);
        }
    }
    highlightedDisclosureRow = -1;
    Invalidate();
    return noErr;
}

// Handles a press in a row: triangle, selection, drag or the start of a delayed edit. A drag
// returns before the last-click fields change, so the shift anchor and the cell remembered for
// editing stay as they were.
OSStatus HIContentsList::TrackInRow(Point where, int32_t row, EventModifiers)
{
    const int16_t part = FindPartInRow(where, row);
    if (part != kHCLDisclosurePart && part != kHCLRowPart)
        return eventNotHandledErr;
    if (part == kHCLDisclosurePart)
        return TrackDisclosureArrow(row);
    const bool extend = isPressed(kCommandKey) || isPressed(kShiftKey);
    SelectRow(row);
    Invalidate();
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    Point global = where;
    // WaitMouseMoved expects global coordinates, and the conversion uses the current port, hence
    // the brief switch to the list's window.
    LocalToGlobal(&global);
    SetPort(saved);
    OSStatus result = eventNotHandledErr;
    if (WaitMouseMoved(global))
    {
        result = PerformDrag(row);
        // The drag ends with the button: a press that became a drag starts no edit.
        return result;
    }
    // A plain press on a row that was already selected among others keeps them all while it may still
    // become a drag of the lot; released where it was pressed, it is a click that selects that row
    // alone.
    if (!extend)
        NarrowSelectionToRow(row);
    const Rect b = Bounds();
    const int32_t column = FindHitColumn(Point{int16_t(where.v - b.top), int16_t(where.h - b.left)});
    // EndCellEditAction finds the edited cell through lastClickRow and lastClickColumn, so it must
    // run before they are overwritten; otherwise the text would be stored in the newly clicked
    // cell.
    if (float(row) != lastClickRow || float(column) != lastClickColumn)
        EndCellEditAction();
    lastClickRow = float(row);
    lastClickColumn = float(column);
    if (editTimer)
    {
        RemoveEventLoopTimer(editTimer);
        editTimer = nullptr;
    }
    // Starts a single one-second delay, replacing any earlier one. The pause leaves time for a
    // second press, which cancels the edit. Command and Shift presses change the selection and
    // start no edit.
    if (!extend)
        InstallEventLoopTimer(GetMainEventLoop(), 1.0, 0, CellEditTimerAction, this, &editTimer);
    return result;
}

// A Control press selects the row. A double click notifies the owner of that row, and anything
// else is not handled.
OSStatus HIContentsList::ControlClickInRow(int32_t row, EventModifiers modifiers, uint32_t clickCount)
{
    if ((modifiers & controlKey) != 0 || isPressed(kControlKey))
    {
        SelectRow(row);
        Invalidate();
        return noErr;
    }
    if (clickCount != 2)
        return eventNotHandledErr;
    // The press that made up the double click has just started the edit timer through TrackInRow.
    // It is cancelled so the item is not both opened by its owner and put into editing.
    if (editTimer)
    {
        RemoveEventLoopTimer(editTimer);
        editTimer = nullptr;
    }
    if (Node* node = GetTreeNodeForRow(row))
        Notify(node->info.itemID, kDataBrowserItemDoubleClicked);
    return noErr;
}

// Drags all selected displayed rows, whichever one was pressed. The owner is asked about each,
// from the bottom row up, and may decline it; if none is accepted, no drag is tracked and the
// result is noErr.
OSStatus HIContentsList::PerformDrag(int32_t)
{
    DragRef drag = nullptr;
    OSStatus err = NewDrag(&drag);
    if (err != noErr)
        return err;
    int added = 0;
    if (callbacks.addDragItemCallback)
        for (int32_t r = GetNumberDisplayedRows() - 1; r >= 0; --r)
        {
            Node* node = GetTreeNodeForRow(r);
            if (!node->info.selected)
                continue;
            DragItemRef ref = node->info.itemID;
            if (callbacks.addDragItemCallback(control, drag, node->info.itemID, &ref))
                ++added;
        }
    // Several rows travel under one "Multiple Items" image; the drag layer here shows none.
    if (added > 0)
    {
        EventRecord event{};
        err = TrackDrag(drag, &event, nullptr);
    }
    DisposeDrag(drag);
    return err;
}

// Clears the stored timer before going on, so neither a later click nor the destructor removes it
// a second time.
void HIContentsList::CellEditTimerAction(EventLoopTimerRef timer, void* data)
{
    auto* list = static_cast<HIContentsList*>(data);
    RemoveEventLoopTimer(timer);
    list->editTimer = nullptr;
    list->BeginCellEditAction();
}

// Edits only if the mouse still rests in the cell that was clicked when the delay began; moving
// away calls the edit off.
void HIContentsList::BeginCellEditAction()
{
    const Point mouse = LocalMouse(window);
    const Rect b = Bounds();
    // The vertical 5 is only a filler, because FindHitColumn ignores that coordinate.
    const int32_t column = FindHitColumn(Point{5, int16_t(mouse.h - b.left)});
    int32_t row = -1;
    if (mRows.FindPart(mouse, &row) != 1)
        return;
    if (float(column) == lastClickColumn && float(row) == lastClickRow)
        PerformCellEdit(column, row);
}

// Opens an edit field over a cell. The column must be text and flagged editable, the owner must
// confirm that this item is editable, and no other edit may be running, since there is one field
// per list.
void HIContentsList::PerformCellEdit(int32_t column, int32_t row)
{
    editTimer = nullptr;
    Node* node = GetTreeNodeForRow(row);
    if (!node || column < 0 || column >= int32_t(columns.size()) || editField)
        return;
    const Column& c = columns[size_t(column)];
    if (c.desc.propertyDesc.propertyType != kDataBrowserTextType ||
        !(c.desc.propertyDesc.propertyFlags & kDataBrowserPropertyIsEditable) || !callbacks.itemDataCallback)
        return;
    Boolean editable = false;
    callbacks.itemDataCallback(control, node->info.itemID, kDataBrowserItemIsEditableProperty, &editable, false);
    if (!editable)
        return;
    Notify(node->info.itemID, kDataBrowserEditStarted);
    const Rect rowRect = mRows.RowRect(row);
    const float left = column == 0 ? GetRowIndent(row) : GetColumnLeftEdge(column);
    const float right = GetColumnLeftEdge(column) + GetColumnWidth(column);
    // The field leaves 2 pixels at the bottom and 4 at the right. For a row starting at 10 and a
    // second column at 100, 80 wide, it runs from 110 to 10 + 180 - 4 = 186. In the first column
    // it starts at the row's indent instead.
    const Rect field{rowRect.top, int16_t(rowRect.left + int16_t(left)), int16_t(rowRect.bottom - 2),
                     int16_t(rowRect.left + int16_t(right) - 4)};
    CFStringRef text = nullptr;
    // The owner hands over a reference with the text, which is released once the control has been
    // created from it.
    callbacks.itemDataCallback(control, node->info.itemID, c.desc.propertyDesc.propertyID, &text, false);
    ControlFontStyleRec style{};
    style.flags = kControlUseFontMask;
    style.font = kControlFontSmallSystemFont;
    const OSStatus err = CreateEditUnicodeTextControl(window, &field, text ? text : CFSTR(""), false, &style,
                                                      &editField);
    if (text)
        CFRelease(text);
    if (err != noErr)
    {
        editField = nullptr;
        return;
    }
    // Embedded in the rows pane, the field is disposed of with the list if an edit is still open
    // at that time.
    EmbedControl(editField, rowsView);
    ShowControl(editField);
    SetKeyboardFocus(window, editField, kControlEditTextPart);
    static const EventTypeSpec kText[] = {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};
    if (InstallWindowEventHandler(window, KeyHandler, 1, kText, this, &editKeyHandler) == noErr)
    {
        static const EventTypeSpec kMouse[] = {{kEventClassMouse, kEventMouseDown}};
        // Installed on the dispatcher, it sees a mouse press before the windows do, so a press
        // elsewhere stores the edit before that press is acted on.
        InstallEventHandler(GetEventDispatcherTarget(), MouseDownHandler, 1, kMouse, this, &editMouseHandler);
    }
}

// Commits the edit and tears the field down; with no edit open it does nothing. The edited cell is
// the one in lastClickRow and lastClickColumn. The result is the owner's answer to the new text.
OSStatus HIContentsList::EndCellEditAction()
{
    if (!editField)
        return noErr;
    DataBrowserItemID item = 0;
    GetDataItemIDForDisplayedRow(int32_t(lastClickRow), &item);
    if (editedText)
        CFRelease(editedText);
    editedText = nullptr;
    // The text is copied out while the field still exists. The list keeps this reference until the
    // next edit ends or the list is destroyed.
    GetControlData(editField, kControlEditTextPart, kControlEditTextCFStringTag, sizeof editedText, &editedText,
                   nullptr);
    if (editKeyHandler)
        RemoveEventHandler(editKeyHandler);
    if (editMouseHandler)
        RemoveEventHandler(editMouseHandler);
    editKeyHandler = editMouseHandler = nullptr;
    Notify(item, kDataBrowserEditStopped);
    HideControl(editField);
    ClearKeyboardFocus(window);
    DisposeControl(editField);
    // Cleared before the owner receives the text, so if the callback leads back here the edit
    // already counts as finished.
    editField = nullptr;
    OSStatus result = noErr;
    const int32_t column = int32_t(lastClickColumn);
    // The final argument true makes this a store request; the drawing and editing code passes
    // false to read.
    if (callbacks.itemDataCallback && column >= 0 && column < int32_t(columns.size()))
        result = callbacks.itemDataCallback(control, item, columns[size_t(column)].desc.propertyDesc.propertyID,
                                            &editedText, true);
    Invalidate();
    return result;
}

// Digs the raw key press out of the text input event and hands it to HIContentsList_EditKey. A key
// is reported as handled only when an edit took it, so others carry on to their usual target.
OSStatus HIContentsList::KeyHandler(EventHandlerCallRef, EventRef event, void* data)
{
    auto* list = static_cast<HIContentsList*>(data);
    EventRef key = nullptr;
    if (GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof key, nullptr,
                          &key) != noErr ||
        !key)
        return eventNotHandledErr;
    char c = 0;
    GetEventParameter(key, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof c, nullptr, &c);
    uint32_t keyCode = 0, modifiers = 0;
    GetEventParameter(key, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
    GetEventParameter(key, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // The character passes through uint8_t because char may be signed: code 0x8E must arrive as
    // 142, not as -114.
    return HIContentsList_EditKey(list->control, int16_t(keyCode), int16_t(uint8_t(c)), EventModifiers(modifiers))
               ? OSStatus(noErr)
               : OSStatus(eventNotHandledErr);
}

// Returns the first registered list with an open edit field, or null, for callers that need to
// know where typed keys should go.
ControlRef HIContentsList_EditingList()
{
    for (const auto& [control, list] : Lists())
        if (list->editField)
            return control;
    return nullptr;
}

Boolean HIContentsList_EditKey(ControlRef control, int16_t keyCode, int16_t charCode, EventModifiers modifiers)
{
    HIContentsList* list = HIContentsList_FromControl(control);
    if (!list || !list->editField)
        return false;
    // Return, and Enter (character 3, key code 0x4C), end the edit; every other key edits the text.
    if (charCode == 13 || charCode == 3 || keyCode == 0x4C)
    {
        list->EndCellEditAction();
        return true;
    }
    // The key is claimed whatever the field makes of it, so typing never leaks to other handlers
    // during an edit.
    HandleControlKey(list->editField, keyCode, charCode, modifiers);
    return true;
}

OSStatus HIContentsList::MouseDownHandler(EventHandlerCallRef, EventRef event, void* data)
{
    auto* list = static_cast<HIContentsList*>(data);
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    if (list->editField)
    {
        Rect content{}, field{};
        GetWindowBounds(list->window, kWindowContentRgn, &content);
        GetControlBounds(list->editField, &field);
        // The event gives a global position, while control bounds are relative to the window's
        // content area. With content starting at 100 down, a press at 130 is 30 in the window.
        const Point local{int16_t(where.v - content.top), int16_t(where.h - content.left)};
        if (!PtInRect(local, &field))
            list->EndCellEditAction();
    }
    // The press is passed on even when it ended the edit, so the same click can still select a row
    // or reach another control.
    return eventNotHandledErr;
}

OSStatus HIContentsList::WindowHandler(EventHandlerCallRef, EventRef event, void* data)
{
    auto* list = static_cast<HIContentsList*>(data);
    Point where{};
    // A single click is assumed if the event carries no count; HandleClick also works out double
    // clicks for itself.
    uint32_t modifiers = 0, clicks = 1;
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
    Rect content{};
    GetWindowBounds(list->window, kWindowContentRgn, &content);
    const Point local{int16_t(where.v - content.top), int16_t(where.h - content.left)};
    return list->HandleClick(local, EventModifiers(modifiers), clicks);
}

OSStatus HIContentsList::DrawHandler(EventHandlerCallRef, EventRef event, void* data)
{
    auto* list = static_cast<HIContentsList*>(data);
    ControlRef which = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof which, nullptr, &which);
    // The list draws into its own window whatever port is current: drawn while another window's port
    // was current (a document window's, as its window was moved or sized), it painted a copy of
    // itself onto that window.
    CGrafPtr saved = nullptr;
    GDHandle device = nullptr;
    // Saves the device along with the port, since the previous target may be an offscreen world
    // that SetPort alone would not restore fully.
    GetGWorld(&saved, &device);
    SetPort(GetWindowPort(list->window));
    if (which == list->rowsView)
        list->mRows.Draw();
    else
        list->Draw();
    SetGWorld(saved, device);
    return noErr;
}

// Called while the scroll bar is tracked. Arrows move by one row and the page areas by one view
// height; for other parts the value is taken as the bar already holds it, which is how thumb
// dragging arrives here.
void HIContentsList::ScrollAction(ControlRef bar, ControlPartCode part)
{
    auto* list = reinterpret_cast<HIContentsList*>(intptr_t(GetControlReference(bar)));
    if (!list)
        return;
    int32_t value = GetControl32BitValue(bar);
    float vw = 0, vh = 0;
    list->mRows.ViewSize(&vw, &vh);
    switch (part)
    {
    case kControlUpButtonPart:
        value -= int32_t(list->mRows.rowHeight);
        break;
    case kControlDownButtonPart:
        value += int32_t(list->mRows.rowHeight);
        break;
    case kControlPageUpPart:
        value -= int32_t(vh);
        break;
    case kControlPageDownPart:
        value += int32_t(vh);
        break;
    default:
        break;
    }
    // With a value of 200, a view of 100 and a maximum of 220, a page down asks for 300 and
    // settles at 220. ScrollTo has no upper limit of its own, so this one is needed.
    value = std::clamp(value, GetControl32BitMinimum(bar), GetControl32BitMaximum(bar));
    list->mRows.ScrollTo(0, float(value));
}

// ---- Drawing.

void HIContentsList::Draw()
{
    const Rect b = Bounds();
    ForeColor(blackColor);
    FrameRect(&b);
    DrawListHeader();
}

void HIContentsList::DrawListHeader()
{
    const Rect b = Bounds();
    const bool active = IsControlActive(control);
    float x = 0;
    const RGBColor face{0xE000, 0xE000, 0xE000}, pressed{0xB000, 0xB000, 0xB000}, chosen{0xC8C8, 0xD8D8, 0xF0F0};
    for (int32_t i = 0; i < int32_t(columns.size()); ++i)
    {
        const float w = GetColumnWidth(i);
        Rect cell = Integral(float(b.left) + x, float(b.top), w, kHeaderHeight);
        // The last visible column is cut at the list's right edge so it does not paint over its
        // neighbours; the running offset still advances by the full width.
        cell.right = std::min(cell.right, b.right);
        // The pressed colour takes precedence over the sort colour, so pressing the current sort
        // column is still visible.
        RGBForeColor(i == highlightedColumn ? &pressed : i == selectedColumn ? &chosen : &face);
        PaintRect(&cell);
        ForeColor(blackColor);
        FrameRect(&cell);
        Rect label = cell;
        InsetRect(&label, 4, 2);
        if (i == selectedColumn)
        {
            // The sort arrow: down while descending, up while ascending.
            const int16_t ax = int16_t(label.right - 8), ay = int16_t(label.top + 4);
            // Four stacked lines form the arrow, spanning offsets 0 to 6, 1 to 5, 2 to 4 and
            // finally the single point 3. Counting the rows downward or upward decides which way
            // the tip points.
            for (int16_t k = 0; k < 4; ++k)
            {
                const int16_t y = sortDescending ? int16_t(ay + k) : int16_t(ay + 3 - k);
                MoveTo(int16_t(ax + k), y);
                LineTo(int16_t(ax + 6 - k), y);
            }
            // Shortens the label so the title does not run into the arrow.
            label.right = int16_t(label.right - 10);
        }
        const auto& head = columns[size_t(i)].desc.headerBtnDesc;
        if (head.titleString)
            DrawThemeTextBox(head.titleString, kThemeSmallSystemFont,
                             active ? kThemeStateActive : kThemeStateInactive, false, &label,
                             head.btnFontStyle.just, nullptr);
        x += w;
    }
    // Fills the header beyond the last column, where no cell was drawn.
    if (float(b.left) + x < float(b.right))
    {
        Rect rest = Integral(float(b.left) + x, float(b.top), float(b.right) - float(b.left) - x, kHeaderHeight);
        RGBForeColor(&face);
        PaintRect(&rest);
        ForeColor(blackColor);
        FrameRect(&rest);
    }
}

void HIContentsList::DrawRowContents(const Rect& rowRect, int32_t row)
{
    for (int32_t c = 0; c < int32_t(columns.size()); ++c)
        DrawCellContents(rowRect, c, row);
}

// Draws one cell by narrowing its own copy of the row rectangle step by step: column, indent, then
// triangle. Text colour is put back to black on the way out because the next cell starts from it.
void HIContentsList::DrawCellContents(Rect rect, int32_t column, int32_t row)
{
    rect.left = int16_t(rect.left + int16_t(GetColumnLeftEdge(column)));
    // The right edge is fixed before the indent is applied, so indenting takes room from the text
    // and not from the next column. A row at 10 with a first column of 150 and an indent of 24
    // gets 34 to 160.
    rect.right = int16_t(rect.left + int16_t(GetColumnWidth(column)));
    if (column == 0)
        rect.left = int16_t(rect.left + int16_t(GetRowIndent(row)));
    Node* node = GetTreeNodeForRow(row);
    if (!node)
        return;
    if (column == 0 && IsContainerItem(node->info.itemID))
    {
        const int16_t x = rect.left, y = rect.top;
        RGBColor grey{0x6000, 0x6000, 0x6000};
        if (row == highlightedDisclosureRow)
            ForeColor(blackColor);
        else
            RGBForeColor(&grey);
        // Five lines shrink from 9 pixels to 1 to form the triangle. They stay inside the 12 by 12
        // square that FindPartInRow tests at the same indent, so the two must be changed together.
        for (int16_t k = 0; k < 5; ++k)
        {
            if (node->info.open)
            { // pointing down
                MoveTo(int16_t(x + 2 + k), int16_t(y + 5 + k));
                LineTo(int16_t(x + 10 - k), int16_t(y + 5 + k));
            }
            else
            { // pointing right
                MoveTo(int16_t(x + 4 + k), int16_t(y + 3 + k));
                LineTo(int16_t(x + 4 + k), int16_t(y + 11 - k));
            }
        }
        ForeColor(blackColor);
        // Only containers give up this width; other rows in the first column start their text
        // where a triangle would be.
        rect.left = int16_t(rect.left + kTriangleWidth);
    }
    const DataBrowserPropertyDesc& property = columns[size_t(column)].desc.propertyDesc;
    if (property.propertyType == kDataBrowserCustomType)
    {
        // The owner draws the whole cell, its selection too.
        if (customCallbacks.drawItemCallback)
            customCallbacks.drawItemCallback(
                control, node->info.itemID, property.propertyID,
                node->info.selected ? kDataBrowserItemIsSelected : kDataBrowserItemNoState, &rect, 32, true);
        ForeColor(blackColor);
        return;
    }
    if (property.propertyType != kDataBrowserTextType)
        return;
    // The highlight fills the remaining cell only, so in the first column the indent and the
    // triangle stay unhighlighted.
    if (node->info.selected)
    {
        RGBForeColor(IsControlActive(control) ? &kHCLSelectedActive : &kHCLSelectedInactive);
        PaintRect(&rect);
        ForeColor(blackColor);
    }
    if (!callbacks.itemDataCallback)
        return;
    CFStringRef text = nullptr;
    callbacks.itemDataCallback(control, node->info.itemID, columns[size_t(column)].desc.propertyDesc.propertyID,
                               &text, false);
    if (!text)
        return;
    // Truncation edits the string in place, so it works on a copy. The owner's reference is
    // released as soon as the copy exists.
    CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, text);
    CFRelease(text);
    const ThemeDrawState state = IsControlActive(control) ? kThemeStateActive : kThemeStateInactive;
    TruncateThemeText(copy, kThemeSmallSystemFont, state, int16_t(rect.right - rect.left), truncMiddle, nullptr);
    if (node->info.selected)
        ForeColor(whiteColor);
    DrawThemeTextBox(copy, kThemeSmallSystemFont, state, false, &rect, teFlushDefault, nullptr);
    ForeColor(blackColor);
    CFRelease(copy);
}

// ---- The function interface.

OSStatus HIContentsList_Create(ControlRef* outControl, const Rect* frame, WindowRef window)
{
    return HIContentsList::Create(outControl, frame, window);
}

// Like the other wrappers that return the method's result, this answers noErr for a control that
// is not a registered list, so success alone does not prove that anything happened.
OSStatus HIContentsList_AddColumn(ControlRef list, const DataBrowserListViewColumnDesc* column,
                                  DataBrowserTableViewColumnIndex position)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->AddColumn(column, position) : noErr;
}

OSStatus HIContentsList_SetCallbacks(ControlRef list, const DataBrowserCallbacks* callbacks)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->SetCallbacks(callbacks) : noErr;
}

OSStatus HIContentsList_SetCustomCallbacks(ControlRef list, const DataBrowserCustomCallbacks* callbacks)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    if (l && callbacks)
    {
        l->customCallbacks = *callbacks;
        // Custom cells stay blank until a draw callback is set, so those already on screen need a
        // redraw. The table is copied; null leaves the old one in place.
        l->Invalidate();
    }
    return noErr;
}

OSStatus HIContentsList_AddItems(ControlRef list, DataBrowserItemID container, uint32_t count,
                                 const DataBrowserItemID* items, DataBrowserPropertyID presort)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->AddItems(container, count, items, presort) : noErr;
}

OSStatus HIContentsList_RemoveItems(ControlRef list, DataBrowserItemID container, uint32_t count,
                                    const DataBrowserItemID* items, DataBrowserPropertyID presort)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->RemoveItems(container, count, items, presort) : noErr;
}

OSStatus HIContentsList_OpenContainer(ControlRef list, DataBrowserItemID container)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->OpenContainer(container) : noErr;
}

// Moves and resizes the list with its parts. A null frame gives paramErr for a known list, while
// an unknown control gives noErr.
OSStatus HIContentsList_SetFrame(ControlRef list, const Rect* frame)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    if (!l || !frame)
        return l ? paramErr : noErr;
    // The pane, then what it holds: the rows under the header and the scroll bar at the right, as
    // the list was made. Moving only the pane left the rows and the bar at their old size.
    const int16_t right = std::max(frame->left, frame->right);
    // Sizes are kept from going negative: a frame from 40 to 50 is shorter than the header, so the
    // bottom becomes 58 and the rows get height 0. In the same way the bar's left edge never
    // passes the frame's left.
    const int16_t bottom = std::max<int16_t>(int16_t(frame->top + kHeaderHeight), frame->bottom);
    auto place = [](ControlRef c, const Rect& r)
    {
        MoveControl(c, r.left, r.top);
        SizeControl(c, int16_t(r.right - r.left), int16_t(r.bottom - r.top));
    };
    place(l->control, Rect{frame->top, frame->left, bottom, right});
    const int16_t barLeft = std::max<int16_t>(frame->left, int16_t(right - kScrollBarWidth));
    place(l->rowsView, Rect{int16_t(frame->top + kHeaderHeight), frame->left, bottom, barLeft});
    place(l->scrollBar, Rect{int16_t(frame->top + kHeaderHeight), barLeft, bottom, right});
    // Must follow the resizing, because the scroll range is computed from the rows pane's new
    // height.
    l->UpdateScrollBars();
    l->Invalidate();
    return noErr;
}

OSStatus HIContentsList_GetItems(ControlRef list, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, Handle items)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->GetItems(container, recurse, state, items) : noErr;
}

// The data reference is consumed only when the control is a registered list; otherwise the call
// returns without touching it and the caller still owns it.
OSStatus HIContentsList_SetDataBrowserUserState(ControlRef list, CFDataRef state)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->SetDataBrowserUserState(state) : noErr;
}

OSStatus HIContentsList_GetDataBrowserUserState(ControlRef list, CFDataRef* state)
{
    HIContentsList* l = HIContentsList_FromControl(list);
    return l ? l->GetDataBrowserUserState(state) : noErr;
}
