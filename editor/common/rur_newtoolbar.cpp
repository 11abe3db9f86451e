/*
 * Draws a strip of picture buttons in a window, follows the mouse over them and tells the owner
 * through a callback when one is switched. KTB_NewToolbar makes the record and hooks it to the
 * window's events; KTB_AddItemToToolbar then appends buttons to a resizable handle. Window events
 * arrive in KTB_WindowEventHandler: the mouse goes to KTB_ToolbarIdle, drawing and size changes to
 * KTB_ToolbarRefresh, and both end in TB_DrawButton, which stores the state, paints and calls
 * back. Item pointers go stale when that handle moves, and all toolbars share one help timer.
 */
#include "editor/common/rur_newtoolbar.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_newtoolbarCE.h"
#include "editor/common/rur_utils.h"
#include "editor/common/rur_window_point.h"
#include "platform/cf/CFBundle.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// The one pending help-tag timer of all toolbars.
EventLoopTimerRef theTimer = nullptr;

// Null when there is no toolbar or nothing was added yet. The pointer goes straight into a
// relocatable block, so fetch it again after anything that may add an item, such as the owner's
// callback; one kept across it could point at the old place.
KTBToolbarItem* Items(const KTBToolbar* toolbar)
{
    return toolbar && toolbar->tbItems ? reinterpret_cast<KTBToolbarItem*>(*toolbar->tbItems) : nullptr;
}

int16_t FindCommand(const KTBToolbar* toolbar, OSType command)
{
    KTBToolbarItem* items = Items(toolbar);
    for (int16_t i = 0; items && i < toolbar->tbItemCount; ++i)
        if (items[i].itemCommand == command)
            return i;
    return -1;
}

Rect ContentBoundsAtOrigin(WindowRef window)
{
    Rect r{};
    GetWindowBounds(window, kWindowContentRgn, &r);
    return Rect{0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left)};
}

// A context over the window's whole port. The context keeps the port's clip of the moment it is made,
// and the window's owner may have the port clipped to part of it then (its old size while it lays
// itself out for a new one): the clip is opened to the port for the while, so that a button anywhere in
// the window is drawn.
CGContextRef NewContext(WindowRef window)
{
    CGrafPtr port = GetWindowPort(window);
    GrafPtr current = nullptr;
    GetPort(&current);
    SetPort(port);
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    Rect whole{};
    GetPortBounds(port, &whole);
    ClipRect(&whole);
    CGContextRef context = nullptr;
    const OSStatus err = QDBeginCGContext(port, &context);
    if (saved)
    {
        SetClip(saved);
        DisposeRgn(saved);
    }
    SetPort(current);
    return err == noErr ? context : nullptr;
}

// Ending the context needs the window's port, so the window must still exist when this runs.
void ReleaseContext(KTBToolbar* toolbar)
{
    if (toolbar->tbContext)
        QDEndCGContext(GetWindowPort(toolbar->tbWindow), &toolbar->tbContext);
    toolbar->tbContext = nullptr;
}

// Reads a PNG file of the application bundle's resources; null when any step fails.
CGImageRef GetPNGImage(const char* name)
{
    CFStringRef resource = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
    if (!resource)
        return nullptr;
    CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), resource, nullptr, nullptr);
    CFRelease(resource);
    if (!url)
        return nullptr;
    CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
    CFRelease(url);
    if (!provider)
        return nullptr;
    CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

// The Quartz y of a button whose QuickDraw top is y.
float TB_QDToCG(const KTBToolbar* toolbar, float y)
{
    // Quartz counts up from the bottom and places an image by its lower edge. In a window 100
    // high, a button 32 high with its top at 10 is placed at 100 - 32 - 10 = 58.
    return float(toolbar->tbLocalBounds.bottom - toolbar->tbLocalBounds.top) -
           float(toolbar->tbItemHeight) * toolbar->tbScale - y;
}

// Changes a button's state, paints it and, with notify set, may call the owner. The state is kept
// even when there is no context or place to draw, so a later refresh shows it.
void TB_DrawButton(KTBToolbar* toolbar, int16_t index, int16_t state, Boolean force, Boolean notify)
{
    KTBToolbarItem* item = &Items(toolbar)[index];
    if (state == item->itemState && !force)
        return;
    const int16_t old = item->itemState;
    const int16_t shown = state < 0 ? int16_t(kKTBOff) : state;
    CGImageRef image = shown <= kKTBOn ? item->itemImages[shown] : nullptr;
    item->itemState = state;
    float x = 0, y = 0, w = 0, h = 0;
    if (toolbar->tbContext && TB_GetButtonLocation(toolbar, index, &x, &y, &w, &h))
    {
        SyncCGContextOriginWithPort(toolbar->tbContext, GetWindowPort(toolbar->tbWindow));
        Rect content{};
        GetWindowPortBounds(toolbar->tbWindow, &content);
        // Two points, one pixel in from the top left and from the bottom right, must lie in the
        // content; a 32 by 32 button at 0, 0 tests 1, 1 and 31, 31. A button that is cut off is
        // painted only when notify is set.
        const Point a{int16_t(std::trunc(y + 1)), int16_t(std::trunc(x + 1))};
        const Point b{int16_t(a.v + int16_t(h - 2)), int16_t(a.h + int16_t(w - 2))};
        const bool visible = PtInRect(a, &content) && PtInRect(b, &content);
        if ((visible || notify) && image)
            CGContextDrawImage(toolbar->tbContext, CGRectMake(x, TB_QDToCG(toolbar, y), w, h), image);
        if (force)
            CGContextFlush(toolbar->tbContext);
    }
    // The owner hears of two changes: to on, and from on to hover, which is how KTB_ToolbarIdle
    // switches a button off. The call comes last, after the new state is stored, so the callback
    // can read or change it.
    if (notify && state != old && toolbar->tbCallback &&
        (state == kKTBOn || (state == kKTBHover && old == kKTBOn)))
        toolbar->tbCallback(item->itemCommand, toolbar->tbRefCon, toolbar, state);
}

void TB_ShowHelp(KTBToolbar* toolbar, int16_t index)
{
    KTBToolbarItem* item = &Items(toolbar)[index];
    if (!item->itemHelp)
        return;
    if (toolbar->tbHelpItem != -1)
        HMHideTag();
    float x = 0, y = 0, w = 0, h = 0;
    TB_GetButtonLocation(toolbar, index, &x, &y, &w, &h);
    // LocalToGlobal and GetMouse work in the current port, so the window's port is set for them
    // and the old one put back.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(toolbar->tbWindow));
    Point corner{int16_t(y), int16_t(x)};
    LocalToGlobal(&corner);
    Point mouse{};
    GetMouse(&mouse);
    LocalToGlobal(&mouse);
    SetPort(saved);
    Rect hot{corner.v, corner.h, int16_t(corner.v + int16_t(toolbar->tbItemHeight * toolbar->tbScale)),
             int16_t(corner.h + int16_t(toolbar->tbItemWidth * toolbar->tbScale))};
    // The pointer may have left the button during the wait. Help is then given up, and -1 lets the
    // next hover start a new wait.
    if (!PtInRect(mouse, &hot))
    {
        toolbar->tbHelpItem = -1;
        return;
    }
    HMHelpContentRec& tag = toolbar->tbHelpTag;
    tag.version = 3;
    tag.absHotRect = hot;
    tag.tagSide = kHMOutsideBottomCenterAligned;
    tag.content[0].contentType = kHMCFStringContent;
    tag.content[0].u.tagCFString = item->itemHelp;
    tag.content[1].contentType = kHMCFStringContent;
    tag.content[1].u.tagCFString = item->itemHelp;
    HMDisplayTag(&tag);
    toolbar->tbHelpItem = index;
}

void TB_TimerAction(EventLoopTimerRef timer, void* data)
{
    auto* toolbar = static_cast<KTBToolbar*>(data);
    // The timer is installed with a repeat interval, so it is removed at its first firing to make
    // it act once. tbHelpItem tells which button was waited for; -1 means the wait was given up
    // meanwhile.
    RemoveEventLoopTimer(timer);
    if (timer == theTimer)
        theTimer = nullptr;
    if (toolbar->tbHelpItem != -1)
        TB_ShowHelp(toolbar, toolbar->tbHelpItem);
}

void TB_InstallHelpTimer(KTBToolbar* toolbar, int16_t index)
{
    // tbHelpItem is the button whose tag is waited for or shown. Moves within that button stop
    // here; otherwise each would restart the wait, and the tag would not come up while the mouse
    // keeps moving.
    if (Items(toolbar)[index].itemCommand == kKTBSpacer || index == toolbar->tbHelpItem)
        return;
    HMHideTag();
    if (theTimer)
        RemoveEventLoopTimer(theTimer);
    theTimer = nullptr;
    Duration delay = 0;
    const OSStatus status = HMGetTagDelay(&delay);
    const double seconds = TB_HelpDelaySeconds(status, delay);
    InstallEventLoopTimer(GetMainEventLoop(), seconds, seconds, NewEventLoopTimerUPP(TB_TimerAction), toolbar,
                          &theTimer);
    toolbar->tbHelpItem = index;
}

void TB_CancelHelp(KTBToolbar* toolbar)
{
    if (theTimer)
        RemoveEventLoopTimer(theTimer);
    theTimer = nullptr;
    HMHideTag();
    toolbar->tbHelpItem = -1;
}

// Waits, wherever the pointer goes, until the mouse button is released.
// Follows the mouse until the button goes up; whether it went up inside `button` (window-local).
bool WaitForRelease(WindowRef window, const Rect& button)
{
    Point where{};
    MouseTrackingResult result = 0;
    do
    {
        // An error ends the loop and counts as a release inside, so the press still takes effect.
        // A cancelled track counts as a release outside.
        if (TrackMouseLocation(GetWindowPort(window), &where, &result) != noErr)
            return true;
    } while (result != kMouseTrackingMouseUp && result != kMouseTrackingUserCancelled);
    return result == kMouseTrackingMouseUp && PtInRect(where, &button);
}

} // namespace

double TB_HelpDelaySeconds(OSStatus status, Duration milliseconds)
{
    if (status != noErr || milliseconds < 0)
        return 2.0;
    // The division is between whole numbers, so parts of a second are dropped: 1999 gives 1.0 and
    // 500 gives 0.0. A failed query or a negative delay has already given 2 seconds.
    return double(milliseconds / 1000);
}

// Cuts at the first dot, wherever it is, in the caller's own buffer: "Save As..." becomes "Save
// As". Names of one or two characters stay as they are.
void RemoveDotDotDot(char* name)
{
    if (std::strlen(name) <= 2)
        return;
    if (char* dot = std::strchr(name, '.'))
        *dot = 0;
}

// The window event handler: hover and press tracking, drawing, and the window's size changes.
namespace
{

Point LocalMouse(EventRef event, WindowRef window)
{
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    return RUR_GlobalToWindow(window, where);
}

// Draws the tool bar again and gives its hover tracking the pointer where it is now.
void RefreshAtPointer(KTBToolbar* toolbar)
{
    // Drawing first shows the stored states, and the idle call then corrects the hover for a
    // window that changed under the pointer without a mouse event. It passes no press, so the
    // owner is not called.
    KTB_ToolbarRefresh(toolbar);
    Point mouse{};
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(toolbar->tbWindow));
    GetMouse(&mouse);
    SetPort(saved);
    KTB_ToolbarIdle(toolbar, false, mouse);
}

OSStatus KTB_WindowEventHandler(EventHandlerCallRef, EventRef event, void* data)
{
    auto* toolbar = static_cast<KTBToolbar*>(data);
    // While this holds, moves over the buttons are ignored and presses are swallowed with noErr,
    // so they do not reach the handlers after this one.
    const Boolean busy = IsDialogUp() || gSheetAnswer == -1;
    const uint32_t eventClass = GetEventClass(event), kind = GetEventKind(event);
    if (eventClass == kEventClassMouse && kind == kEventMouseMoved)
    {
        if (!busy)
            KTB_ToolbarIdle(toolbar, false, LocalMouse(event, toolbar->tbWindow));
        return eventNotHandledErr;
    }
    if (eventClass == kEventClassMouse && kind == kEventMouseDown)
    {
        if (busy)
            return noErr;
        if (toolbar->tbActivate)
            SelectWindow(toolbar->tbWindow);
        return KTB_ToolbarIdle(toolbar, true, LocalMouse(event, toolbar->tbWindow))
                   ? OSStatus(noErr)
                   : OSStatus(eventNotHandledErr);
    }
    if (eventClass != kEventClassWindow)
        return eventNotHandledErr;
    switch (kind)
    {
    case kEventWindowDrawContent:
    {
        RefreshAtPointer(toolbar);
        return eventNotHandledErr;
    }
    case kEventWindowBoundsChanging:
    {
        if (!toolbar->tbSnapBounds)
            return eventNotHandledErr;
        Rect bounds{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof bounds, nullptr,
                          &bounds);
        // The Window Manager takes the size from the event's parameter, so writing it back is what
        // makes the window follow the snapped size.
        TB_SnapBoundsRectToToolbarSizes(toolbar, &bounds);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof bounds, &bounds);
        return noErr;
    }
    case kEventWindowBoundsChanged:
    {
        Rect content{};
        GetWindowBounds(toolbar->tbWindow, kWindowContentRgn, &content);
        const Rect atOrigin{0, 0, int16_t(content.bottom - content.top),
                            int16_t(content.right - content.left)};
        // The event comes for moves too, and only a new size needs a new context. That has to be
        // made before the redraw, which draws into it.
        if (atOrigin.right != toolbar->tbContentSize.right ||
            atOrigin.bottom != toolbar->tbContentSize.bottom)
        {
            KTB_WindowBoundsChanged(toolbar);
            toolbar->tbContentSize = atOrigin;
            RefreshAtPointer(toolbar);
        }
        // The window's own handler lays the window out for its new size as well.
        return eventNotHandledErr;
    }
    default:
        return eventNotHandledErr;
    }
}

} // namespace

OSStatus KTB_InstallWindowHandler(KTBToolbar* toolbar)
{
    static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowClickContentRgn},
                                          {kEventClassWindow, kEventWindowBoundsChanged},
                                          {kEventClassWindow, kEventWindowBoundsChanging},
                                          {kEventClassWindow, kEventWindowDrawContent},
                                          {kEventClassMouse, kEventMouseDown},
                                          {kEventClassMouse, kEventMouseMoved}};
    toolbar->tbHandlerUPP = NewEventHandlerUPP(KTB_WindowEventHandler);
    return InstallWindowEventHandler(toolbar->tbWindow, toolbar->tbHandlerUPP, sizeof kinds / sizeof kinds[0],
                                     kinds, toolbar, &toolbar->tbHandlerRef);
}

KTBToolbar* KTB_NewToolbar(WindowRef window, Point origin, Boolean snapBounds, Boolean halfSpacers,
                           Boolean activate, int16_t alignment, float scale, KTBCallback callback,
                           long refCon)
{
    // The block comes zeroed, which stands for no items, no context and no handler; tbCurrentGroup
    // and tbHelpItem need -1, since 0 could be a real group or item.
    auto* toolbar = reinterpret_cast<KTBToolbar*>(ZephNewPtrClear(Size(sizeof(KTBToolbar))));
    if (!toolbar)
        return nullptr;
    toolbar->tbWindow = window;
    toolbar->tbOrigin = origin;
    toolbar->tbSnapBounds = snapBounds;
    toolbar->tbHalfSpacers = halfSpacers;
    toolbar->tbActivate = activate;
    toolbar->tbAlignment = alignment;
    toolbar->tbScale = scale;
    toolbar->tbCallback = callback;
    toolbar->tbRefCon = refCon;
    toolbar->tbCurrentGroup = -1;
    toolbar->tbHelpItem = -1;
    toolbar->tbContentSize = toolbar->tbLocalBounds = ContentBoundsAtOrigin(window);
    toolbar->tbContext = NewContext(window);
    KTB_InstallWindowHandler(toolbar);
    return toolbar;
}

int32_t KTB_AddItemToToolbar(KTBToolbar* toolbar, const char* name, OSType command, int32_t group,
                             const char* help)
{
    if (!toolbar)
        return -1;
    if (!toolbar->tbItems && !(toolbar->tbItems = NewHandle(0)))
        return -1;
    if (toolbar->tbCurrentGroup == -1)
        toolbar->tbCurrentGroup = group;
    else if (group != toolbar->tbCurrentGroup)
    {
        // The group is stored before the call below; that call then finds no change of group and
        // does not recurse again. Groups 1, 1, 2 give button, button, spacer, button.
        toolbar->tbCurrentGroup = group;
        if (const int32_t err = KTB_AddItemToToolbar(toolbar, "Spacer", kKTBSpacer, group, nullptr))
            return err;
    }
    KTBToolbarItem item{};
    if (command != kKTBSpacer)
    {
        char base[512];
        std::snprintf(base, sizeof base, "%s", name);
        RemoveDotDotDot(base);
        // The number in the file name is the state TB_DrawButton looks the picture up by. All five
        // must load: "Open..." needs Open_0.png to Open_4.png, and one missing refuses the item
        // and releases those already read.
        for (int s = 0; s < 5; ++s)
        {
            char file[600];
            std::snprintf(file, sizeof file, "%s_%d.png", base, s);
            item.itemImages[s] = GetPNGImage(file);
            if (!item.itemImages[s])
            {
                for (int k = 0; k < s; ++k)
                    CGImageRelease(item.itemImages[k]);
                return kKTBImageMissing;
            }
        }
    }
    std::snprintf(item.itemName, sizeof item.itemName, "%s", name);
    item.itemState = -1;
    item.itemCommand = command;
    item.itemGroup = group;
    item.itemHelp = help ? CFStringCreateWithCString(nullptr, help, kCFStringEncodingMacRoman) : nullptr;
    const Size size = Size(sizeof(KTBToolbarItem)) * (toolbar->tbItemCount + 1);
    SetHandleSize(toolbar->tbItems, size);
    // If the handle cannot grow, the items already in it stay and tbItemCount is unchanged, so
    // only what this item owns has to be released.
    if (MemError() != noErr || GetHandleSize(toolbar->tbItems) != size)
    {
        for (CGImageRef image : item.itemImages)
            if (image)
                CGImageRelease(image);
        if (item.itemHelp)
            CFRelease(item.itemHelp);
        return -1;
    }
    Items(toolbar)[toolbar->tbItemCount] = item;
    if (item.itemImages[0])
    {
        // The size of the button added last stands for the whole toolbar: TB_GetButtonLocation
        // takes the row height from it and the snapping uses it in both directions, so the
        // pictures should be of one size.
        toolbar->tbItemWidth = int16_t(CGImageGetWidth(item.itemImages[0]));
        toolbar->tbItemHeight = int16_t(CGImageGetHeight(item.itemImages[0]));
    }
    ++toolbar->tbItemCount;
    return 0;
}

// Finds a button's place in window coordinates. False, with the results untouched, for a spacer or
// an index out of range; an item without a picture gets an empty place at -1, -1.
Boolean TB_GetButtonLocation(const KTBToolbar* toolbar, int16_t index, float* x, float* y, float* w, float* h)
{
    const KTBToolbarItem* items = Items(toolbar);
    if (!items || index < 0 || index >= toolbar->tbItemCount || items[index].itemCommand == kKTBSpacer)
        return false;
    CGImageRef image = items[index].itemImages[0];
    if (!image)
    {
        *x = *y = -1;
        *w = *h = 0;
        return true;
    }
    const float scale = toolbar->tbScale;
    const int32_t f = int32_t(scale * float(CGImageGetWidth(image)));
    const int32_t g = int32_t(scale * float(CGImageGetHeight(image)));
    int32_t spacers = 0;
    for (int16_t i = 0; i <= index; ++i)
        spacers += items[i].itemCommand == kKTBSpacer;
    // A spacer takes a full place in the grid; with tbHalfSpacers half of it is taken back. With
    // buttons 32 wide, a fourth item after one spacer starts at 96 - 16 = 80 instead of 96.
    const int32_t shift = toolbar->tbHalfSpacers ? int32_t(0.5f * float(f) * float(spacers)) : 0;
    // A toolbar narrower than one button still lays its buttons out in one column.
    const int32_t width = toolbar->tbLocalBounds.right - toolbar->tbLocalBounds.left;
    const int32_t columns = f > 0 ? std::max<int32_t>(1, width / f) : 1;
    const int32_t row = index / columns, column = index - row * columns;
    float bx = float(f * column - shift);
    float by = scale * float(row * toolbar->tbItemHeight);
    switch (toolbar->tbAlignment)
    {
    // This counts from the right edge: in a width of 200 with origin 10, the first button, 32
    // wide, starts at 200 - 10 - 0 - 32 = 158.
    case 1:
        bx = float(toolbar->tbLocalBounds.right - toolbar->tbOrigin.h) - bx - float(f);
        by += float(toolbar->tbOrigin.v);
        break;
    case 2:
        bx = float(toolbar->tbLocalBounds.right - toolbar->tbOrigin.h) - bx - float(f);
        by = float(toolbar->tbLocalBounds.bottom - toolbar->tbOrigin.v);
        break;
    default:
        bx += float(toolbar->tbOrigin.h);
        by += float(toolbar->tbOrigin.v);
        break;
    }
    *x = bx;
    *y = by;
    *w = float(f);
    *h = float(g);
    return true;
}

void KTB_SetToolbarItemState(KTBToolbar* toolbar, OSType command, int16_t state, Boolean notify)
{
    const int16_t index = FindCommand(toolbar, command);
    if (index >= 0)
        TB_DrawButton(toolbar, index, state, true, notify);
}

int16_t KTB_GetToolbarItemState(const KTBToolbar* toolbar, OSType command)
{
    const int16_t index = FindCommand(toolbar, command);
    // -2 says that no item has the command, as -1 is a state a new item really has.
    return index >= 0 ? Items(toolbar)[index].itemState : int16_t(-2);
}

void KTB_ToolbarItemDontTrack(KTBToolbar* toolbar, OSType command)
{
    const int16_t index = FindCommand(toolbar, command);
    if (index >= 0)
        Items(toolbar)[index].itemDontTrack = true;
}

MenuRef KTB_ToolbarItemAttachMenu(KTBToolbar* toolbar, OSType command, MenuRef menu)
{
    const int16_t index = FindCommand(toolbar, command);
    if (index < 0)
        return nullptr;
    // Only the reference is stored; KTB_DisposeToolbar does not release the menu, so it stays the
    // caller's to look after.
    Items(toolbar)[index].itemMenu = menu;
    return menu;
}

int16_t KTB_GetLastMenuSelection(const KTBToolbar* toolbar, OSType command)
{
    const int16_t index = FindCommand(toolbar, command);
    return index >= 0 ? Items(toolbar)[index].itemLastMenuItem : int16_t(0);
}

int32_t KTB_ChangeToolbarScale(KTBToolbar* toolbar, float scale)
{
    if (!toolbar)
        return -1;
    toolbar->tbScale = scale;
    KTB_ToolbarRefresh(toolbar);
    return 0;
}

void KTB_WindowBoundsChanged(KTBToolbar* toolbar)
{
    toolbar->tbLocalBounds = ContentBoundsAtOrigin(toolbar->tbWindow);
    ReleaseContext(toolbar);
    toolbar->tbContext = NewContext(toolbar->tbWindow);
}

// Handles one mouse position: presses a button, or moves the hover and the help tag. True only
// when a button took the press, which is what stops the event from going further.
Boolean KTB_ToolbarIdle(KTBToolbar* toolbar, Boolean mouseDown, Point where)
{
    KTBToolbarItem* items = Items(toolbar);
    if (!items)
        return false;
    Boolean pressed = false, anyHit = false;
    const int16_t contentHeight = int16_t(toolbar->tbLocalBounds.bottom - toolbar->tbLocalBounds.top);
    for (int16_t i = 0; i < toolbar->tbItemCount; ++i)
    {
        items = Items(toolbar);
        if (items[i].itemCommand == kKTBSpacer)
            continue;
        float x = 0, y = 0, w = 0, h = 0;
        TB_GetButtonLocation(toolbar, i, &x, &y, &w, &h);
        const Rect r{int16_t(y), int16_t(x), int16_t(y + h), int16_t(x + w)};
        const bool hit = PtInRect(where, &r) && r.bottom <= contentHeight;
        const int16_t state = items[i].itemState;
        if (hit && mouseDown && state != kKTBDisabled)
        {
            anyHit = pressed = true;
            // A press ends the help tag and the wait for it: shown below the button, it would cover the
            // menu popped there, and a wait running on through the menu's tracking would show it then.
            TB_CancelHelp(toolbar);
            if (state == kKTBOn)
            {
                // A button that is on is switched off by the press itself, with no wait for the
                // release; going from on to hover calls the owner.
                TB_DrawButton(toolbar, i, kKTBHover, true, true);
                continue;
            }
            TB_DrawButton(toolbar, i, kKTBPressed, true, true);
            items = Items(toolbar);
            if (MenuRef menu = items[i].itemMenu)
            {
                GrafPtr saved = nullptr;
                GetPort(&saved);
                SetPort(GetWindowPort(toolbar->tbWindow));
                Point corner{r.bottom, r.left};
                LocalToGlobal(&corner);
                SetPort(saved);
                const int32_t choice =
                    PopUpMenuSelect(menu, corner.v, corner.h, int16_t(items[i].itemLastMenuItem + 1));
                // The result holds the menu's ID in its high word and the item in its low word; a
                // zero high word means nothing was chosen, and 0 is kept.
                Items(toolbar)[i].itemLastMenuItem =
                    int16_t(choice >> 16) ? int16_t(choice & 0xFFFF) : int16_t(0);
            }
            else if (!items[i].itemDontTrack && !WaitForRelease(toolbar->tbWindow, r))
            {
                // Let go away from the button: the press is taken back, as a push button's is.
                TB_DrawButton(toolbar, i, state, true, false);
                pressed = false;
                continue;
            }
            // The owner may have switched the button on meanwhile: then it is only drawn off.
            if (Items(toolbar)[i].itemState == kKTBOn)
                TB_DrawButton(toolbar, i, kKTBOff, true, false);
            else
                TB_DrawButton(toolbar, i, kKTBOn, true, true);
        }
        else if (hit)
        {
            anyHit = true;
            if (state != kKTBDisabled && state != kKTBOn)
                TB_DrawButton(toolbar, i, kKTBHover, true, false);
            TB_InstallHelpTimer(toolbar, i);
        }
        else if (state == kKTBHover)
            TB_DrawButton(toolbar, i, kKTBOff, true, false);
    }
    // The pointer is over no button. A timer still running finds -1 in TB_TimerAction and shows
    // nothing.
    if (!anyHit && toolbar->tbHelpItem != -1)
    {
        HMHideTag();
        toolbar->tbHelpItem = -1;
    }
    return pressed;
}

void KTB_ToolbarRefresh(KTBToolbar* toolbar)
{
    if (!toolbar)
        return;
    for (int16_t i = 0; i < toolbar->tbItemCount; ++i)
        if (Items(toolbar)[i].itemCommand != kKTBSpacer)
            TB_DrawButton(toolbar, i, Items(toolbar)[i].itemState, true, false);
    if (toolbar->tbContext)
        CGContextFlush(toolbar->tbContext);
}

void KTB_DisposeToolbar(KTBToolbar* toolbar)
{
    if (!toolbar)
        return;
    for (int16_t i = 0; i < toolbar->tbItemCount; ++i)
    {
        KTBToolbarItem& item = Items(toolbar)[i];
        if (item.itemCommand == kKTBSpacer)
            continue;
        for (CGImageRef image : item.itemImages)
            if (image)
                CGImageRelease(image);
        if (item.itemHelp)
            CFRelease(item.itemHelp);
    }
    if (theTimer && toolbar->tbHelpItem != -1)
    {
        RemoveEventLoopTimer(theTimer);
        theTimer = nullptr;
    }
    // The handler goes before the record, which is its data. Ending the context needs the window,
    // and the record is freed last because the steps before it read its fields.
    if (toolbar->tbHandlerRef)
        RemoveEventHandler(toolbar->tbHandlerRef);
    ReleaseContext(toolbar);
    if (toolbar->tbItems)
        DisposeHandle(toolbar->tbItems);
    ZephDisposePtr(reinterpret_cast<Ptr>(toolbar));
}

void TB_SnapBoundsRectToToolbarSizes(const KTBToolbar* toolbar, Rect* bounds)
{
    const int32_t a = int32_t(float(toolbar->tbItemWidth) * toolbar->tbScale);
    const int32_t b = int32_t(float(toolbar->tbItemHeight) * toolbar->tbScale);
    // Both are 0 until a button has been added, and would be divided by below.
    if (a == 0 || b == 0)
        return;
    // At least one column and one row stay. With 32 by 32 buttons, 200 by 100 becomes 6 columns
    // and 3 rows: 32 * 6 + 18 = 210 wide and 32 * 3 + 1 = 97 high.
    const int32_t columns = std::max<int32_t>(1, (bounds->right - bounds->left) / a);
    bounds->right = int16_t(bounds->left + a * columns + 18);
    const int32_t rows = std::max<int32_t>(1, (bounds->bottom - bounds->top) / b);
    bounds->bottom = int16_t(bounds->top + b * rows + 1);
}
