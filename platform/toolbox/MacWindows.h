#pragma once
// The Window Manager: windows of every class on the one screen, ordered by class, with their frames,
// activation, groups, sheets and drawers, the tracking of drags, grows, zooms, close and collapse
// boxes, and invalidation with update events. Rectangles are global unless a call says local.
// Main thread only.

#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"

#include <cstdint>
#include <string_view>

namespace platform::toolbox
{
struct Window;
struct WindowGroup;
} // namespace platform::toolbox

typedef platform::toolbox::Window* WindowRef;
typedef WindowRef WindowPtr;
typedef platform::toolbox::WindowGroup* WindowGroupRef;
typedef uint32_t WindowClass;
typedef uint64_t WindowAttributes;
typedef uint16_t WindowRegionCode;
typedef int16_t WindowPartCode;
typedef uint32_t WindowGroupAttributes;
typedef uint32_t OptionBits;
typedef uint32_t WindowDrawerState;

enum : WindowClass
{
    kAlertWindowClass = 1,
    kMovableAlertWindowClass = 2,
    kModalWindowClass = 3,
    kMovableModalWindowClass = 4,
    kFloatingWindowClass = 5,
    kDocumentWindowClass = 6,
    kUtilityWindowClass = 8,
    kHelpWindowClass = 10,
    kSheetWindowClass = 11,
    kToolbarWindowClass = 12,
    kPlainWindowClass = 13,
    kOverlayWindowClass = 14,
    kSheetAlertWindowClass = 15,
    kAltPlainWindowClass = 16,
    kDrawerWindowClass = 20,
};

enum : WindowAttributes
{
    kWindowNoAttributes = 0,
    kWindowCloseBoxAttribute = 1u << 0,
    kWindowHorizontalZoomAttribute = 1u << 1,
    kWindowVerticalZoomAttribute = 1u << 2,
    kWindowFullZoomAttribute = kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute,
    kWindowCollapseBoxAttribute = 1u << 3,
    kWindowResizableAttribute = 1u << 4,
    kWindowSideTitlebarAttribute = 1u << 5,
    kWindowToolbarButtonAttribute = 1u << 6,
    kWindowNoUpdatesAttribute = 1u << 16,
    kWindowNoActivatesAttribute = 1u << 17,
    kWindowOpaqueForEventsAttribute = 1u << 18,
    kWindowCompositingAttribute = 1u << 19,
    kWindowNoShadowAttribute = 1u << 21,
    kWindowHideOnSuspendAttribute = 1u << 24,
    kWindowStandardHandlerAttribute = 1u << 25,
    kWindowHideOnFullScreenAttribute = 1u << 26,
    kWindowInWindowMenuAttribute = 1u << 27,
    kWindowLiveResizeAttribute = 1u << 28,
    kWindowIgnoreClicksAttribute = 1u << 29,
    kWindowStandardDocumentAttributes = kWindowCloseBoxAttribute | kWindowFullZoomAttribute |
                                        kWindowCollapseBoxAttribute | kWindowResizableAttribute,
    kWindowStandardFloatingAttributes = kWindowCloseBoxAttribute | kWindowCollapseBoxAttribute,
};

enum : WindowRegionCode
{
    kWindowTitleBarRgn = 0,
    kWindowTitleTextRgn = 1,
    kWindowCloseBoxRgn = 2,
    kWindowZoomBoxRgn = 3,
    kWindowDragRgn = 5,
    kWindowGrowRgn = 6,
    kWindowCollapseBoxRgn = 7,
    kWindowStructureRgn = 32,
    kWindowContentRgn = 33,
};

// FindWindow's answers.
enum : WindowPartCode
{
    inDesk = 0,
    inNoWindow = 0,
    inMenuBar = 1,
    inContent = 3,
    inDrag = 4,
    inGrow = 5,
    inGoAway = 6,
    inZoomIn = 7,
    inZoomOut = 8,
    inCollapseBox = 11,
    inStructure = 15,
};

enum : WindowGroupAttributes
{
    kWindowGroupAttrSelectAsLayer = 1 << 0,
    kWindowGroupAttrMoveTogether = 1 << 1,
    kWindowGroupAttrLayerTogether = 1 << 2,
    kWindowGroupAttrSharedActivation = 1 << 3,
    kWindowGroupAttrHideOnCollapse = 1 << 4,
};

// How ConstrainWindowToScreen may bring a window onto the screen.
typedef uint32_t WindowConstrainOptions;
enum : WindowConstrainOptions
{
    kWindowConstrainMayResize = 1 << 0,           // a window larger than the screen is made smaller
    kWindowConstrainMoveRegardlessOfFit = 1 << 1, // one that still does not fit has its top left placed
    kWindowConstrainAllowPartial = 1 << 2,        // only the title bar need be within reach
    kWindowConstrainCalcOnly = 1 << 3,            // the answer only; the window stays where it is
    kWindowConstrainStandardOptions = kWindowConstrainMoveRegardlessOfFit,
};

// Which edge of its parent a drawer opens from.
enum : OptionBits
{
    kWindowEdgeDefault = 0,
    kWindowEdgeTop = 1 << 0,
    kWindowEdgeLeft = 1 << 1,
    kWindowEdgeBottom = 1 << 2,
    kWindowEdgeRight = 1 << 3,
};

enum : WindowDrawerState
{
    kWindowDrawerOpening = 1,
    kWindowDrawerOpen = 2,
    kWindowDrawerClosing = 3,
    kWindowDrawerClosed = 4,
};

enum : OSStatus
{
    errInvalidWindowRef = -5600,
    errWindowDoesNotFitOnscreen = -5614,
};

// Creating and disposing. Bounds are the content rectangle in global coordinates. A new window is
// hidden; ShowWindow puts it in front of its class's layer and makes its whole content need an update.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
void DisposeWindow(WindowRef window);
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese, WindowAttributes clearThese);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* attributes);
OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
Rect* GetWindowPortBounds(WindowRef window, Rect* bounds);
OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
// The title as UTF-8 text; a byte that is not part of a UTF-8 character stands for its Mac Roman
// character, as in the alerts' texts.
OSStatus SetWindowTitleUTF8(WindowRef window, std::string_view title);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title); // the caller releases it
void SetWTitle(WindowRef window, ConstStr255Param title);
void GetWTitle(WindowRef window, Str255 title);
void SetWRefCon(WindowRef window, long refCon);
long GetWRefCon(WindowRef window);
OSStatus SetWindowModified(WindowRef window, Boolean modified);
Boolean IsWindowModified(WindowRef window);
// Not a Window Manager call of the Mac: this desktop shows the whole screen in one window, which it
// names after the document the program has in front. The window of that document (null for none)
// gives the screen window its title: the window's title, after a "*" while IsWindowModified, then
// " - Zeph" ("*song.wav - Zeph"); "Zeph" without one.
void SetDesktopDocumentWindow(WindowRef window);
OSStatus SetWindowAlpha(WindowRef window, float alpha);
OSStatus GetWindowAlpha(WindowRef window, float* alpha);

// Visibility, order and activation.
void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
void SelectWindow(WindowRef window);
void BringToFront(WindowRef window);
void SendBehind(WindowRef window, WindowRef behind);
// The picture that fills the window's content on every update instead of its owner's drawing; the
// caller keeps it alive while it is set. Null clears it.
void SetWindowPic(WindowRef window, PicHandle pic);
PicHandle GetWindowPic(WindowRef window);
WindowRef FrontWindow();
// The front window of the class, among the visible ones only when mustBeVisible.
WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible);
WindowRef FrontNonFloatingWindow();
WindowRef GetNextWindow(WindowRef window);
void HiliteWindow(WindowRef window, Boolean hilite);
Boolean IsWindowHilited(WindowRef window);
Boolean IsWindowActive(WindowRef window);
OSStatus ActivateWindow(WindowRef window, Boolean activate);
// The window that receives keyboard events; kUserFocusAuto hands the choice back to the system (the
// front window).
#define kUserFocusAuto (reinterpret_cast<WindowRef>(intptr_t(-1)))
OSStatus SetUserFocusWindow(WindowRef window);
WindowRef GetUserFocusWindow();

// Position and size.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds);
OSStatus GetWindowRegion(WindowRef window, WindowRegionCode region, RgnHandle rgn);
void MoveWindow(WindowRef window, int16_t h, int16_t v, Boolean front);
OSStatus MoveWindowStructure(WindowRef window, int16_t h, int16_t v);
void SizeWindow(WindowRef window, int16_t width, int16_t height, Boolean update);
OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* available);
// Moves a window so its structure lies within screenRect (the screen below the menu bar when null), as
// a window manager places a window put off the screen or under the menu bar; the structure it ends
// with goes to outStructure. With kWindowConstrainAllowPartial only the title bar is kept in reach:
// wholly below the menu bar and above the bottom edge, and at least kWindowConstrainPartialWidth
// pixels of it across the screen.
constexpr int16_t kWindowConstrainPartialWidth = 64;
OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode region, WindowConstrainOptions options,
                                 const Rect* screenRect, Rect* outStructure);

// Mouse-down handling and tracking. The tracking calls follow the mouse until the button goes up.
WindowPartCode FindWindow(Point where, WindowRef* window);
void DragWindow(WindowRef window, Point start, const Rect* limits);
// The new size as height << 16 | width, or 0 when the size did not change. sizeConstraints gives the
// smallest size in left/top and the largest in right/bottom.
long GrowWindow(WindowRef window, Point start, const Rect* sizeConstraints);
Boolean ResizeWindow(WindowRef window, Point start, const Rect* sizeConstraints, Rect* newContentRect);
Boolean TrackGoAway(WindowRef window, Point start);
Boolean TrackBox(WindowRef window, Point start, WindowPartCode part);
void ZoomWindow(WindowRef window, WindowPartCode part, Boolean front);
Boolean IsWindowInStandardState(WindowRef window, Point* idealSize, Rect* standardState);
OSStatus ZoomWindowIdeal(WindowRef window, WindowPartCode part, Point* idealSize);
OSStatus CollapseWindow(WindowRef window, Boolean collapse);
Boolean IsWindowCollapsed(WindowRef window);

// Updates. Rectangles and regions are in the window port's local coordinates.
OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);
OSStatus InvalWindowRgn(WindowRef window, RgnHandle rgn);
OSStatus ValidWindowRect(WindowRef window, const Rect* bounds);
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);

// Groups: windows in a group whose owner is set are layered just above the owner and hide with it.
OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* group);
OSStatus ReleaseWindowGroup(WindowGroupRef group);
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
WindowGroupRef GetWindowGroup(WindowRef window);
OSStatus SetWindowGroupOwner(WindowGroupRef group, WindowRef owner);

// Sheets and drawers, attached to a parent window.
OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parent);
OSStatus HideSheetWindow(WindowRef sheet);
OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* parent);
OSStatus SetDrawerParent(WindowRef drawer, WindowRef parent);
OSStatus SetDrawerPreferredEdge(WindowRef drawer, OptionBits edge);
OSStatus OpenDrawer(WindowRef drawer, OptionBits edge, Boolean async);
OSStatus CloseDrawer(WindowRef drawer, Boolean async);
WindowDrawerState GetDrawerState(WindowRef drawer);
