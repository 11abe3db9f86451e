#pragma once
// The editor's own list and outline view: rows of items in columns under a list header, sorted by a
// click on a column's header, columns resized by dragging the header separators, container rows opened
// and closed with disclosure triangles, rows selected (Command and Shift extend), text cells edited in
// place after a click and a one-second pause, and rows dragged out. It is driven by a plain function
// interface over the same column descriptions and callback table a caller would give the system's
// data browser. The control is a pane in a window: the header along its top, a vertical scroll bar at
// its right and the rows view (HIScrollableContentsList) in the rest. Main thread only.

#include "platform/base/MacTypes.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Drag.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef uint32_t DataBrowserItemID;
typedef uint32_t DataBrowserPropertyID;
typedef uint32_t DataBrowserPropertyType;
typedef uint32_t DataBrowserPropertyFlags;
typedef uint32_t DataBrowserItemNotification;
typedef uint32_t DataBrowserItemState;
typedef uint32_t DataBrowserTableViewColumnIndex;

enum : DataBrowserPropertyID
{
    kDataBrowserItemNoProperty = 0,
    kDataBrowserItemIsActiveProperty = 1,
    kDataBrowserItemIsSelectableProperty = 2,
    kDataBrowserItemIsEditableProperty = 3,
    kDataBrowserItemIsContainerProperty = 4,
    kDataBrowserContainerIsOpenableProperty = 5,
};
enum : DataBrowserItemNotification
{
    kDataBrowserEditStarted = 3,
    kDataBrowserEditStopped = 4,
    kDataBrowserItemSelected = 5,
    kDataBrowserItemDoubleClicked = 7,
    kDataBrowserContainerOpened = 8,
    kDataBrowserContainerClosing = 9,
    kDataBrowserContainerClosed = 10,
};
enum : DataBrowserItemState
{
    kDataBrowserItemNoState = 0,
    kDataBrowserItemIsSelected = 1,
    kDataBrowserContainerIsOpen = 2,
};
constexpr DataBrowserPropertyType kDataBrowserTextType = 0x74657874;   // 'text'
constexpr DataBrowserPropertyType kDataBrowserCustomType = 0x3F3F3F3F; // '????': cells the owner draws
// The colours of a selected row's cells while the list is active, and while it is not.
constexpr RGBColor kHCLSelectedActive{0x3333, 0x6666, 0xCCCC};
constexpr RGBColor kHCLSelectedInactive{0xB8B8, 0xC8C8, 0xE8E8};
constexpr DataBrowserPropertyFlags kDataBrowserPropertyIsEditable = 1;
constexpr DataBrowserTableViewColumnIndex kDataBrowserListViewAppendColumn = 0xFFFFFFFFu;
constexpr OSStatus errDataBrowserItemNotFound = -4971;
constexpr OSStatus errDataBrowserInvalidPropertyData = -4974;
constexpr OSStatus errDataBrowserItemNotAdded = -4975;
constexpr OSStatus errDataBrowserPropertyNotSupported = -4979;

// The item data routine: `value` points at the storage (a Boolean for the flag properties, a CFStringRef
// for a column's text). Reading a text, the routine stores a string the list then owns.
typedef OSStatus (*DataBrowserItemDataProcPtr)(ControlRef browser, DataBrowserItemID item,
                                               DataBrowserPropertyID property, void* value, Boolean setValue);
typedef Boolean (*DataBrowserItemCompareProcPtr)(ControlRef browser, DataBrowserItemID one,
                                                 DataBrowserItemID two, DataBrowserPropertyID sortProperty);
typedef void (*DataBrowserItemNotificationProcPtr)(ControlRef browser, DataBrowserItemID item,
                                                   DataBrowserItemNotification message);
typedef Boolean (*DataBrowserAddDragItemProcPtr)(ControlRef browser, DragRef drag, DataBrowserItemID item,
                                                 DragItemRef* itemRef);

// The callback table: a version word and ten routines, of which the list calls the first four.
struct DataBrowserCallbacks
{
    uint32_t version;
    DataBrowserItemDataProcPtr itemDataCallback;
    DataBrowserItemCompareProcPtr itemCompareCallback;
    DataBrowserItemNotificationProcPtr itemNotificationCallback;
    DataBrowserAddDragItemProcPtr addDragItemCallback;
    void* otherCallbacks[6];
};

// Draws a cell of a custom column: the item, the column's property, kDataBrowserItemIsSelected when the
// row is selected, the cell's rectangle in window coordinates with the window's port current and
// clipped to the rows; the screen's depth and whether it shows colour.
typedef void (*DataBrowserDrawItemProcPtr)(ControlRef browser, DataBrowserItemID item,
                                           DataBrowserPropertyID property, DataBrowserItemState itemState,
                                           const Rect* theRect, int16_t gdDepth, Boolean colorDevice);
// The custom columns' callback table: a version word and seven routines, of which the list calls the
// first (a custom cell is neither edited in place nor hit-tested on its own).
struct DataBrowserCustomCallbacks
{
    uint32_t version;
    DataBrowserDrawItemProcPtr drawItemCallback;
    void* otherCallbacks[6];
};

struct DataBrowserPropertyDesc
{
    DataBrowserPropertyID propertyID;
    DataBrowserPropertyType propertyType;
    DataBrowserPropertyFlags propertyFlags;
};

struct DataBrowserListViewHeaderDesc
{
    uint32_t version;
    uint16_t minimumWidth;
    uint16_t maximumWidth;
    int16_t titleOffset;
    CFStringRef titleString;
    uint16_t initialOrder;
    ControlFontStyleRec btnFontStyle;
    uint32_t btnContentInfo;
};

struct DataBrowserListViewColumnDesc
{
    DataBrowserPropertyDesc propertyDesc;
    DataBrowserListViewHeaderDesc headerBtnDesc;
};

// Part codes of the list: header without a column, a column's header, the disclosure triangle, a row,
// a column's separator.
enum : int16_t
{
    kHCLNoPart = 0,
    kHCLHeaderPart = 1,
    kHCLColumnPart = 2,
    kHCLDisclosurePart = 3,
    kHCLRowPart = 4,
    kHCLSeparatorPart = 5,
};

class HIContentsList;
void HIContentsList_Dispose(ControlRef list);

// The rows view: draws the rows of its list under a scroll origin, finds the row under a point and
// hands presses and clicks on rows to its list. Its row count is the list's number of displayed rows.
class HIScrollableContentsList
{
public:
    float rowHeight = 16.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    HIContentsList* contentsList = nullptr;
    ControlRef view = nullptr; // a pane in the window, over the rows' area
    int32_t rowCount = 1;      // the control maximum

    void ScrollTo(float x, float y);
    // (bounds width, row count x row height).
    void ImageSize(float* width, float* height) const;
    void ImageOrigin(float* x, float* y) const;
    void ViewSize(float* width, float* height) const;
    void LineSize(float* width, float* height) const;
    void SetHIContentsList(HIContentsList* list);
    // 0 outside the view, else 1 with the row under the point (window coordinates); the row may be past
    // the last one.
    int16_t FindPart(Point where, int32_t* row) const;
    // The rows a draw covers: 0 up to and including 1 + (origin + height) / row height, below the count.
    int32_t LastVisibleRow() const;
    // Row r's rectangle in window coordinates, under the scroll origin.
    Rect RowRect(int32_t row) const;
    Rect Bounds() const;
    void Draw();
    void SendViewInfoChangedNotification();
};

class HIContentsList
{
public:
    struct RowNodeInfo
    {
        DataBrowserItemID itemID = 0;
        uint8_t open = 0;
        uint8_t selected = 0;
    };
    struct Node
    {
        RowNodeInfo info;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };
    struct Column
    {
        DataBrowserListViewColumnDesc desc;
        float width;
    };

    ControlRef control = nullptr;
    WindowRef window = nullptr;
    ControlRef scrollBar = nullptr;
    ControlRef rowsView = nullptr;
    ControlRef editField = nullptr;
    HIScrollableContentsList* rowsList = nullptr;
    DataBrowserCallbacks callbacks{};
    DataBrowserCustomCallbacks customCallbacks{};
    std::vector<Column> columns;
    Node rowTree;
    int32_t selectedColumn = -1;
    int32_t highlightedColumn = -1;
    uint8_t sortDescending = 1;
    float lastClickColumn = -1.0f;
    float lastClickRow = -1.0f;
    CFStringRef editedText = nullptr;
    int32_t highlightedDisclosureRow = -1;
    EventLoopTimerRef editTimer = nullptr;
    EventHandlerRef editKeyHandler = nullptr;
    EventHandlerRef editMouseHandler = nullptr;

    // Makes the list in the window with the frame (window coordinates).
    static OSStatus Create(ControlRef* outControl, const Rect* frame, WindowRef window);
    ~HIContentsList();

    OSStatus AddColumn(const DataBrowserListViewColumnDesc* column, DataBrowserTableViewColumnIndex position);
    OSStatus SetCallbacks(const DataBrowserCallbacks* table);
    OSStatus AddItems(DataBrowserItemID container, uint32_t count, const DataBrowserItemID* items,
                      DataBrowserPropertyID presort);
    OSStatus RemoveItems(DataBrowserItemID container, uint32_t count, const DataBrowserItemID* items,
                         DataBrowserPropertyID presort);
    OSStatus SetDataBrowserUserState(CFDataRef state);
    OSStatus GetDataBrowserUserState(CFDataRef* state);
    OSStatus OpenContainer(DataBrowserItemID item);
    OSStatus CloseContainer(DataBrowserItemID item);
    OSStatus GetItemState(DataBrowserItemID item, DataBrowserItemState* state);
    OSStatus GetItems(DataBrowserItemID container, Boolean recurse, DataBrowserItemState state, Handle items);

    // Header hit test, in the control's coordinates (0, 0 at its top left).
    int16_t FindPart(Point where, int32_t* column) const;
    int32_t FindHitColumn(Point where) const;
    // The part of a row under a point in window coordinates: 0 outside the control, 3 on a container's
    // triangle, else 4.
    int16_t FindPartInRow(Point where, int32_t row);

    // Presses and clicks (window coordinates): answers noErr when the list took the click.
    OSStatus HandleClick(Point where, EventModifiers modifiers, uint32_t clickCount);
    OSStatus TrackColumnHeader(Point where, int16_t* part);
    OSStatus TrackColumnSeperator(Point where, int32_t column, int16_t* part);
    OSStatus TrackDisclosureArrow(int32_t row);
    OSStatus TrackInRow(Point where, int32_t row, EventModifiers modifiers);
    OSStatus ControlClickInRow(int32_t row, EventModifiers modifiers, uint32_t clickCount);
    OSStatus PerformDrag(int32_t row);
    void PerformCellEdit(int32_t column, int32_t row);
    void BeginCellEditAction();
    OSStatus EndCellEditAction();

    void Draw();
    void DrawListHeader();
    void DrawRowContents(const Rect& rowRect, int32_t row);
    void DrawCellContents(Rect rect, int32_t column, int32_t row);

    // Rows.
    int32_t GetNumberDisplayedRows();
    Boolean GetDataItemIDForDisplayedRow(int32_t row, DataBrowserItemID* item);
    Node* GetTreeNodeForRow(int32_t row);
    Node* GetTreeNodeForItemID(DataBrowserItemID item);
    Node* FindNodeWithItemID(Node* node, DataBrowserItemID item);
    Boolean RowIsSelected(int32_t row);
    Boolean RowIsOpen(int32_t row);
    Boolean IsContainerItem(DataBrowserItemID item);
    int32_t RowOfNode(const Node* node);
    void SelectRow(int32_t row);
    // Deselects every other row when the row is selected among others, telling the owner the row was
    // selected; nothing when it is the only selected row or not selected.
    void NarrowSelectionToRow(int32_t row);
    void SetSelectedColumn(int32_t column);
    void SetHighlightedColumn(int32_t column);
    void SetColumnWidth(int32_t column, float width);
    float GetColumnLeftEdge(int32_t column) const;
    float GetColumnWidth(int32_t column) const;
    int16_t GetListHeaderHeight() const;
    float GetRowIndent(int32_t row);
    void SortTree(Node* node);
    void UpdateScrollBars();
    void Invalidate();
    Rect Bounds() const;

private:
    HIScrollableContentsList mRows;
    EventHandlerRef mWindowHandler = nullptr;
    EventHandlerRef mDrawHandler = nullptr;
    EventHandlerRef mRowsDrawHandler = nullptr;
    std::vector<Node*> mDisplayed;
    bool mDisplayedValid = false;
    int32_t mLastClickRow = -1;
    uint32_t mLastClickTicks = 0;
    Point mLastClickWhere{};

    void RefreshRowCount();
    void Flatten();
    void Notify(DataBrowserItemID item, DataBrowserItemNotification message);
    static OSStatus WindowHandler(EventHandlerCallRef, EventRef event, void* list);
    static OSStatus DrawHandler(EventHandlerCallRef, EventRef event, void* list);
    static OSStatus KeyHandler(EventHandlerCallRef, EventRef event, void* list);
    static OSStatus MouseDownHandler(EventHandlerCallRef, EventRef event, void* list);
    static void CellEditTimerAction(EventLoopTimerRef timer, void* list);
    static void ScrollAction(ControlRef control, ControlPartCode part);
    friend class HIScrollableContentsList;
    friend void HIContentsList_Dispose(ControlRef list);
};

// The list behind a control, or null when the control is not a list.
HIContentsList* HIContentsList_FromControl(ControlRef control);

// The function interface: every call after the first does nothing and returns 0 for a control that is
// not a list.
OSStatus HIContentsList_Create(ControlRef* outControl, const Rect* frame, WindowRef window);
OSStatus HIContentsList_AddColumn(ControlRef list, const DataBrowserListViewColumnDesc* column,
                                  DataBrowserTableViewColumnIndex position);
OSStatus HIContentsList_SetCallbacks(ControlRef list, const DataBrowserCallbacks* callbacks);
OSStatus HIContentsList_SetCustomCallbacks(ControlRef list, const DataBrowserCustomCallbacks* callbacks);
OSStatus HIContentsList_AddItems(ControlRef list, DataBrowserItemID container, uint32_t count,
                                 const DataBrowserItemID* items, DataBrowserPropertyID presort);
OSStatus HIContentsList_RemoveItems(ControlRef list, DataBrowserItemID container, uint32_t count,
                                    const DataBrowserItemID* items, DataBrowserPropertyID presort);
OSStatus HIContentsList_OpenContainer(ControlRef list, DataBrowserItemID container);
// Moves and sizes the list (its header, rows and scroll bar) to a frame in its window.
OSStatus HIContentsList_SetFrame(ControlRef list, const Rect* frame);
OSStatus HIContentsList_GetItems(ControlRef list, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, Handle items);
// Consumes the data.
OSStatus HIContentsList_SetDataBrowserUserState(ControlRef list, CFDataRef state);
OSStatus HIContentsList_GetDataBrowserUserState(ControlRef list, CFDataRef* state);
// Disposes of the list with its control.
void HIContentsList_Dispose(ControlRef list);
// The list whose cell is being edited in place (its edit field open), or null: at most one cell is
// edited at a time, as a click anywhere else ends the edit.
ControlRef HIContentsList_EditingList();
// A key for the list's cell being edited: Return (or Enter) ends the edit and hands the text to the
// list's item-data callback, any other key edits the field's text. False when no cell of the list is
// being edited.
Boolean HIContentsList_EditKey(ControlRef list, int16_t keyCode, int16_t charCode, EventModifiers modifiers);
