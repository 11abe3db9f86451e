// The system half of the window: creating or adopting the system window through the toolbox's
// window calls, the one event handler and the translation of window, mouse, keyboard, command,
// menu and control events into messages, drawing passes, invalidation, timers, cursors, and the
// destructor. Everything here goes through platform/toolbox, whatever backend shows the window.

#include "tessel/views/ZWindow.h"

#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZDebug.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindowMgr.h"

#include <algorithm>
#include <cctype>

namespace orvel
{

namespace
{

// Runs a framework window on top of a system window. CreateSysWindow makes that window or adopts
// the one it is given, builds the drawing context on its port and installs HandleEvent for the
// listed event kinds. HandleEvent finds the object again through the user data and passes each
// event class to its own method, which mostly builds a message for this window, the application or
// its command list. The first Show attaches the views. The destructor detaches the views and
// removes timers and handler before the system window goes.
int16_t Cut16(long v)
{
    // There is no range check, only the low 16 bits survive: 300 stays 300, but 40000 comes out as
    // -25536.
    return int16_t(v);
}

// The mouse modifier bits of a message from the toolbox's key modifiers.
unsigned long MouseMods(uint32_t modifiers)
{
    // The lowest bit is set in every result, which is why command assigns 5 and not 4. Shift and
    // control give 1 + 2 + 16 = 19, and all four keys give 31.
    unsigned long mods = 1;
    if (modifiers & cmdKey)
        mods = 5;
    if (modifiers & shiftKey)
        mods += 2;
    if (modifiers & controlKey)
        mods += 0x10;
    if (modifiers & optionKey)
        mods += 8;
    return mods;
}

// Keeps the current port across a block and puts it back on every way out.
class PortSwap
{
public:
    explicit PortSwap(CGrafPtr port) { QDSwapPort(port, &mSaved); }
    ~PortSwap() { QDSwapPort(mSaved, nullptr); }
    // A copy would put the saved port back a second time, at a moment when another port may
    // rightly be current.
    PortSwap(const PortSwap&) = delete;
    PortSwap& operator=(const PortSwap&) = delete;

private:
    CGrafPtr mSaved = nullptr;
};

// Reads the mouse location of an event in the window's content coordinates.
Point LocalMouse(EventRef event, WindowRef window)
{
    Point where{0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    // GlobalToLocal works against the current port, so the window's own port is swapped in for the
    // conversion.
    PortSwap port(GetWindowPort(window));
    GlobalToLocal(&where);
    return where;
}

uint32_t KeyModifiers(EventRef event)
{
    // Stays 0 when the event has no such parameter, and MouseMods then returns a plain 1.
    uint32_t modifiers = 0;
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    return modifiers;
}

} // namespace

// The order counts: the views are told first, while window and context still exist, then the
// context, timers and handler go, and the system window follows once nothing refers to it.
ZWindow::~ZWindow()
{
    for (long i = 0; i < mWindowManagers.CountItems(); i++)
        delete mWindowManagers.ItemAt(i);
    mWindowManagers.RemoveAll();
    // The views leave the window while it can still answer them, so that a view that lives on in
    // another holder keeps no pointer to a window that is gone.
    if (mRootView && mRootView->Window())
    {
        // A ZException must not leave a destructor, as that would end the program; it is shown,
        // and the teardown goes on.
        try
        {
            mRootView->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZDETACHED)));
        }
        catch (ZException& e)
        {
            e.Display();
        }
    }
    if (mRootView)
    {
        boost::shared_ptr<ZView> root;
        // The swap empties mRootView before the tree is released, so code that runs while the
        // views are destroyed finds no root view instead of a half-destroyed one.
        root.swap(mRootView);
        root.reset();
    }
    mDrawingContext.reset();
    // No timer may tick into a window that is gone.
    RemoveAllTimers();
    DisableAsDropTarget();
    if (mEventHandler)
        RemoveEventHandler(mEventHandler);
    mEventHandler = nullptr;
    // An mChild window belongs to somebody else, so only the pointer to it is dropped.
    if (mSysWindow && !mChild)
        DisposeWindow(mSysWindow);
    mSysWindow = nullptr;
    for (long i = 0; i < mDocumentMaps.CountItems(); i++)
        delete mDocumentMaps.ItemAt(i);
    mDocumentMaps.RemoveAll();
}

// Fills the list once; a later call changes nothing, even with another argument. An adopted window
// gets only the drawing and mouse kinds, while a window of our own also gets close, bounds, menu,
// command and key events.
void ZWindow::CreateEventTypeList(bool ownWindow)
{
    if (!mEventTypes.empty())
        return;
    mEventTypes = {
        {kEventClassWindow, kEventWindowDrawContent}, {kEventClassWindow, kEventWindowHandleContentClick},
        {kEventClassMouse, kEventMouseMoved},         {kEventClassMouse, kEventMouseUp},
        {kEventClassMouse, kEventMouseDragged},       {kEventClassMouse, kEventMouseWheelMoved},
    };
    if (ownWindow)
    {
        // The two bare menu kinds are the ones HandleMenuEvents lets through, so the numbers must
        // be changed in both places together.
        const std::pair<uint32_t, uint32_t> more[] = {
            {kEventClassWindow, kEventWindowClose},   {kEventClassWindow, kEventWindowBoundsChanged},
            {kEventClassMenu, 4},                     {kEventClassMenu, 8},
            {kEventClassCommand, kEventCommandProcess}, {kEventClassKeyboard, kEventRawKeyDown},
        };
        mEventTypes.insert(mEventTypes.end(), std::begin(more), std::end(more));
    }
}

// Overwrites mEventHandler, so the caller has to remove an earlier handler first, as
// CreateSysWindow does. The global scope on the toolbox call is needed because this method hides
// the function of the same name.
void ZWindow::InstallEventHandler(WindowRef target)
{
    std::vector<EventTypeSpec> specs;
    for (const auto& [eventClass, kind] : mEventTypes)
        specs.push_back(EventTypeSpec{eventClass, kind});
    ::InstallEventHandler(GetWindowEventTarget(target), NewEventHandlerUPP(&ZWindow::HandleEvent), specs.size(),
                          specs.data(), this, &mEventHandler);
}

void ZWindow::CreateSysWindow(ZWindow*, WindowRef sysParent)
{
    // An adopted window keeps its size, title and class; it only gains the standard handler and
    // the shorter event list.
    if (sysParent)
    {
        mSysWindow = sysParent;
        ChangeWindowAttributes(mSysWindow, kWindowStandardHandlerAttribute, kWindowNoAttributes);
        CreateEventTypeList(false);
    }
    else
    {
        // A toolbox Rect runs top, left, bottom, right, so a window 300 wide and 200 high becomes
        // 0, 0, 200, 300. The position stays at the origin until Show moves it.
        Rect bounds{0, 0, Cut16(mHeight), Cut16(mWidth)};
        const WindowClass windowClass = (mTool || mDialog) ? kFloatingWindowClass : kDocumentWindowClass;
        WindowAttributes attributes = kWindowCloseBoxAttribute | kWindowCollapseBoxAttribute |
                                      kWindowStandardHandlerAttribute | kWindowLiveResizeAttribute;
        if (mResizable)
            attributes |= kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute | kWindowResizableAttribute;
        CreateNewWindow(windowClass, attributes, &bounds, &mSysWindow);
        if (mSysWindow)
        {
            ZString title(mName ? mName : "");
            SetWindowTitleWithCFString(mSysWindow, static_cast<CFStringRef>(title));
        }
        CreateEventTypeList(true);
    }
    // If creation failed there is no port to draw in and no target for a handler, so the rest of
    // the setup is skipped.
    if (!mSysWindow)
        return;
    mDrawingContext.reset(new ZDrawingContext(GetWindowPort(mSysWindow)));
    mRootView->SetDrawingContext(mDrawingContext);
    if (mEventHandler)
        RemoveEventHandler(mEventHandler);
    mEventHandler = nullptr;
    InstallEventHandler(mSysWindow);
    // Waits until the system window exists, so a drop target asked for earlier takes effect here.
    if (mDropTarget)
        EnableAsDropTarget();
}

void ZWindow::Show()
{
    // Runs on the first Show only. The flag is set last, so if attaching or Ready throws, the next
    // Show tries both again.
    if (!mReady)
    {
        boost::shared_ptr<ZMessage> attached(new ZMessage(ZATTACHED));
        attached->AddObject("AttachedWindow", this);
        mRootView->HandleZMessage(attached);
        Ready();
        mReady = true;
    }
    // The position is applied before ShowWindow, so the window does not appear at the origin and
    // then jump. A child skips both calls, since its window is placed and shown by its owner.
    if (!mChild && mSysWindow)
        MoveWindow(mSysWindow, Cut16(mLeft), Cut16(mTop), true);
    Activated();
    if (!mChild && mSysWindow)
        ShowWindow(mSysWindow);
}

void ZWindow::Hide()
{
    if (mSysWindow)
        HideWindow(mSysWindow);
}

bool ZWindow::IsShowing()
{
    return mSysWindow && IsWindowVisible(mSysWindow);
}

void ZWindow::Move(const ZPoint& where)
{
    if (mSysWindow)
        MoveWindowStructure(mSysWindow, Cut16(where.x), Cut16(where.y));
    // Kept even without a system window, so that a later Show can put the window there.
    mLeft = where.x;
    mTop = where.y;
}

void ZWindow::Resize(long width, long height)
{
    if (mSysWindow)
    {
        // The far edges are sums: top 50, left 20, width 300 and height 200 give 50, 20, 250, 320.
        // The content region is what gets this size, so title bar and borders come on top of it.
        Rect content{Cut16(mTop), Cut16(mLeft), Cut16(mTop + height), Cut16(mLeft + width)};
        SetWindowBounds(mSysWindow, kWindowContentRgn, &content);
    }
    mWidth = width;
    mHeight = height;
    mRootView->Resize(width, height);
}

ZPoint ZWindow::ScreenLocation()
{
    // Before there is a system window, the stored position is the best answer.
    if (!mSysWindow)
        return ZPoint{int32_t(mLeft), int32_t(mTop)};
    Point where{0, 0};
    // Local 0, 0 is the corner of the content; LocalToGlobal turns it into a screen point through
    // the current port, hence the swap.
    PortSwap port(GetWindowPort(mSysWindow));
    LocalToGlobal(&where);
    return ZPoint{where.h, where.v};
}

void ZWindow::SetCursor(unsigned long cursorId)
{
    // Any other id leaves the cursor as it is.
    if (cursorId == 1005)
        SetThemeCursor(kThemeArrowCursor);
}

void ZWindow::SetWindowTitle(const char* title)
{
    if (!mSysWindow)
        return;
    // A null title becomes an empty string before the conversion.
    ZString text(title ? title : "");
    SetWindowTitleWithCFString(mSysWindow, static_cast<CFStringRef>(text));
}

// ---- Drawing, invalidation, timers ----

void* ZWindow::BeginDrawing(ZRect* area)
{
    // Needs a drawing context, made by CreateSysWindow or by an override such as the pane's. Each
    // call must be paired with EndDrawing.
    mDrawingContext->BeginDrawing(area);
    return mDrawingContext->GetZDC();
}

void ZWindow::EndDrawing(const ZRect& area)
{
    mDrawingContext->EndDrawing(area);
}

void ZWindow::Draw(boost::shared_ptr<ZMessage> message)
{
    // Puts the window's port in place for the views' drawing, whichever port the caller had
    // current, and restores that one even if a view throws.
    PortSwap port(mSysWindow ? GetWindowPort(mSysWindow) : nullptr);
    mRootView->HandleZMessage(message);
}

void ZWindow::DrawingPass()
{
    boost::shared_ptr<ZMessage> draw(new ZMessage(ZDRAW));
    ZRect area = Bounds();
    // Called before the guard below exists, so a pass that fails to open is not closed. The guard
    // copies the area afterwards and thus closes with the rectangle as BeginDrawing left it.
    BeginDrawing(&area);
    // The pass is closed on every way out: a view that throws must not leave the context open.
    struct Close
    {
        ZWindow* window;
        ZRect area;
        ~Close() { window->EndDrawing(area); }
    } close{this, area};
    draw->AddObject("DrawRect", area);
    HandleZMessage(draw);
}

void ZWindow::InvalidateRect(const ZRect& area)
{
    if (!mSysWindow)
        return;
    Rect r{Cut16(area.top), Cut16(area.left), Cut16(area.bottom), Cut16(area.right)};
    // A window reference the toolbox no longer knows is tolerated, because there is nothing left
    // to repaint; any other error is thrown.
    const OSStatus status = InvalWindowRect(mSysWindow, &r);
    if (status != noErr && status != errInvalidWindowRef)
        ZTHROW(-1, "Error in ZWindow::InvalidateRect");
}

// Draws at once instead of waiting for an update: it sends the window the same draw event the
// system would, so the pass goes through HandleEvent and its exception handling.
void ZWindow::Redraw()
{
    if (!mSysWindow)
        return;
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassWindow, kEventWindowDrawContent, GetCurrentEventTime(), 0, &event) != noErr ||
        !event)
        return;
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof mSysWindow, &mSysWindow);
    SendEventToEventTarget(event, GetWindowEventTarget(mSysWindow));
    // CreateEvent handed over a reference that belongs to this method, so it is released once the
    // send has returned.
    ReleaseEvent(event);
}

EventLoopTimerRef ZWindow::AddTimer(unsigned long long microseconds)
{
    EventLoopTimerRef timer = nullptr;
    // The toolbox wants seconds: 250000 microseconds become 0.25. The same value serves as first
    // delay and as interval, so the first tick comes one full interval after the call.
    const double seconds = double(microseconds) * 0.000001;
    InstallEventLoopTimer(GetMainEventLoop(), seconds, seconds, NewEventLoopTimerUPP(&ZWindow::TimerAction), this,
                          &timer);
    // Only a timer that was really installed is recorded, and the caller gets null for one that
    // was not. The list is what RemoveAllTimers works from when the window goes.
    if (timer)
        mTimers.push_back(timer);
    return timer;
}

void ZWindow::RemoveTimer(EventLoopTimerRef timer)
{
    auto found = std::find(mTimers.begin(), mTimers.end(), timer);
    // Only this window's own timers: a stale or foreign reference is not handed to the event loop.
    if (found == mTimers.end())
        return;
    mTimers.erase(found);
    RemoveEventLoopTimer(timer);
}

void ZWindow::RemoveAllTimers()
{
    for (EventLoopTimerRef timer : mTimers)
        RemoveEventLoopTimer(timer);
    mTimers.clear();
    // The animation timer's reference is cleared too, since it must not name a timer that has been
    // removed.
    mAnimationTimer = kNoWindowTimer;
}

// The toolbox calls this with the object AddTimer passed along. The tick carries the timer
// reference as a number, so a receiver with several timers can compare it with what AddTimer
// returned.
void ZWindow::TimerAction(EventLoopTimerRef timer, void* window)
{
    if (!window)
        return;
    boost::shared_ptr<ZMessage> tick(new ZMessage(ZTIMER));
    tick->AddObject("TimerID", reinterpret_cast<unsigned long>(timer));
    try
    {
        static_cast<ZWindow*>(window)->HandleZMessage(tick);
    }
    catch (ZException& e)
    {
        // A tick has nobody to report to but the user.
        e.Display();
    }
}

void ZWindow::Minimize()
{
    ZTHROW(-2, "Implement ZWindow::Minimize");
}

void ZWindow::Restore()
{
    ZTHROW(-2, "Implement ZWindow::Restore");
}

void ZWindow::SetTopMost(bool)
{
    ZTHROW(-2, "Implement ZWindow::SetTopMost");
}

void ZWindow::TileChildWindows(bool)
{
    ZTHROW(-2, "Implement ZWindow::TileChildWindows");
}

void ZWindow::CascadeChildWindows()
{
    ZTHROW(-2, "Implement ZWindow::CascadeChildWindows");
}

// ---- Event translation ----

int32_t ZWindow::HandleEvent(EventHandlerCallRef call, EventRef event, void* userData)
{
    const uint32_t eventClass = GetEventClass(event);
    if (!userData)
        return eventNotHandledErr;
    auto* window = static_cast<ZWindow*>(userData);
    // The toolbox calls this as a plain callback, so a ZException is shown here and does not
    // travel on through the toolbox's own frames. The event then counts as not handled.
    try
    {
        switch (eventClass)
        {
        case kEventClassKeyboard:
            return window->HandleKeyboardEvents(call, event, userData);
        case kEventClassCommand:
            return window->HandleCommandEvents(call, event, userData);
        case kEventClassControl:
            return window->HandleControlEvents(call, event, userData);
        case kEventClassMouse:
            // Mouse events are declined while the window is inactive. Clicks that arrive as window
            // or control events do not pass this test.
            if (!window->mSysWindow || !IsWindowActive(window->mSysWindow))
                return eventNotHandledErr;
            return window->HandleMouseEvents(call, event, userData);
        case kEventClassWindow:
            return window->HandleWindowEvents(call, event, userData);
        case kEventClassMenu:
            return window->HandleMenuEvents(call, event, userData);
        default:
            return eventNotHandledErr;
        }
    }
    catch (ZException& e)
    {
        e.Display();
        return eventNotHandledErr;
    }
}

int32_t ZWindow::HandleWindowEvents(EventHandlerCallRef, EventRef event, void*)
{
    switch (GetEventKind(event))
    {
    case kEventWindowUpdate:
    {
        // BeginUpdate clears the update region; without it the system would keep sending update
        // events. The guard makes sure EndUpdate follows even when a view throws.
        BeginUpdate(mSysWindow);
        struct EndUpdateGuard
        {
            WindowRef window;
            ~EndUpdateGuard() { EndUpdate(window); }
        } guard{mSysWindow};
        SetPort(GetWindowPort(mSysWindow));
        DrawingPass();
        return noErr;
    }
    case kEventWindowDrawContent:
        DrawingPass();
        return noErr;
    // Both messages go out on every change, size first, so a plain move also sends ZSIZED with an
    // unchanged size. Receivers have to cope with that.
    case kEventWindowBoundsChanged:
    {
        Rect r{0, 0, 0, 0};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof r, nullptr, &r);
        boost::shared_ptr<ZMessage> sized(new ZMessage(ZSIZED));
        sized->AddObject("SizedRect", ZRect(r.left, r.top, r.right, r.bottom));
        HandleZMessage(sized);
        boost::shared_ptr<ZMessage> moved(new ZMessage(ZMOVED));
        moved->AddObject("MovePoint", ZPoint{r.left, r.top});
        HandleZMessage(moved);
        return noErr;
    }
    // Closing the window asks the application to quit. Returning noErr keeps the standard handler
    // from disposing of the window itself, which mSysWindow still refers to.
    case kEventWindowClose:
        if (App())
            App()->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUIT)));
        return noErr;
    case kEventWindowHandleContentClick:
    {
        const Point where = LocalMouse(event, mSysWindow);
        const ZPoint point{where.h, where.v};
        boost::shared_ptr<ZMessage> down(new ZMessage(ZMOUSEDOWN));
        down->AddObject("ClickPoint", point);
        down->AddObject("MouseMods", MouseMods(KeyModifiers(event)));
        const ZRect b = Bounds();
        // A click outside the bounds is declined so that other handlers may take it. Points
        // exactly on an edge count as inside.
        if (point.x < b.left || point.x > b.right || point.y < b.top || point.y > b.bottom)
            return eventNotHandledErr;
        HandleZMessage(down);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

int32_t ZWindow::HandleMouseEvents(EventHandlerCallRef, EventRef event, void*)
{
    const uint32_t kind = GetEventKind(event);
    switch (kind)
    {
    // Moves and drags become the same message; only a release differs, in its type and in the name
    // of its point.
    case kEventMouseUp:
    case kEventMouseMoved:
    case kEventMouseDragged:
    {
        const Point where = LocalMouse(event, mSysWindow);
        boost::shared_ptr<ZMessage> message(new ZMessage(kind == kEventMouseUp ? ZMOUSEUP : ZMOUSEMOVED));
        message->AddObject(kind == kEventMouseUp ? "UpPoint" : "MovePoint", ZPoint{where.h, where.v});
        message->AddObject("MouseMods", MouseMods(KeyModifiers(event)));
        HandleZMessage(message);
        return noErr;
    }
    case kEventMouseWheelMoved:
    {
        // The content's corner lies below the title bar and inside any border of the structure.
        long contentLeft = 0;
        // With the structure's top at 50 and the content's at 72, the offset is 22, and a wheel
        // point at v 100 becomes 78. If either bounds call fails, both offsets stay 0 and the
        // point goes on as delivered.
        long contentTop = 0;
        Rect structure{0, 0, 0, 0};
        Rect content{0, 0, 0, 0};
        if (GetWindowBounds(mSysWindow, kWindowStructureRgn, &structure) == noErr &&
            GetWindowBounds(mSysWindow, kWindowContentRgn, &content) == noErr)
        {
            contentLeft = long(content.left) - structure.left;
            contentTop = long(content.top) - structure.top;
        }
        EventMouseWheelAxis axis = 0;
        int32_t delta = 0;
        // The toolbox gives the point from the window's structure corner: vertical, horizontal.
        Point local{0, 0};
        GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr, &axis);
        GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
        GetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, nullptr, sizeof local, nullptr, &local);
        boost::shared_ptr<ZMessage> wheel(new ZMessage(ZMOUSEWHEEL));
        wheel->AddObject("WheelPoint",
                         ZPoint{int32_t(long(local.h) - contentLeft), int32_t(long(local.v) - contentTop)});
        wheel->AddObject("MouseMods", MouseMods(KeyModifiers(event)));
        wheel->AddObject("WheelAxis", static_cast<unsigned short>(axis));
        wheel->AddObject("WheelDelta", long(delta));
        HandleZMessage(wheel);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

int32_t ZWindow::HandleKeyboardEvents(EventHandlerCallRef, EventRef event, void*)
{
    // Only the first press counts; auto-repeat comes as a different kind and is declined.
    if (GetEventKind(event) != kEventRawKeyDown)
        return eventNotHandledErr;
    char character = 0;
    uint32_t keyCode = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &character);
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
    const uint32_t modifiers = KeyModifiers(event);
    // While a view holds the keyboard focus, keys without Command are typing: they go on to the
    // system's text input, which hands them to the focused view as text, and are no shortcuts.
    if (mFocusView && !(modifiers & cmdKey))
        return eventNotHandledErr;
    // Shortcuts are matched without regard to case: a typed a and A both arrive as 65, and the
    // separate shift flag tells them apart.
    character = char(std::toupper(static_cast<signed char>(character)));
    // These four keys are recognised by key code, and a fixed value replaces whatever character
    // they produced.
    switch (keyCode)
    {
    case 0x73:
        character = 0x24;
        break;
    case 0x77:
        character = 0x23;
        break;
    case 0x7B:
        character = 0x25;
        break;
    case 0x7C:
        character = 0x27;
        break;
    default:
        break;
    }
    boost::shared_ptr<ZMessage> key(new ZMessage(ZKEYCOMMAND));
    // The value is sign-extended, so a character code above 0x7F arrives as a negative number:
    // 0xE9 becomes -23.
    key->AddObject("hotkey", long(static_cast<signed char>(character)));
    key->AddObject("shift", bool(modifiers & shiftKey));
    key->AddObject("control", bool(modifiers & controlKey));
    if (!App())
        return eventNotHandledErr;
    App()->CommandList()->HandleZMessage(key);
    // The key is claimed whether or not a command matched it, so it goes no further.
    return noErr;
}

int32_t ZWindow::HandleCommandEvents(EventHandlerCallRef, EventRef event, void*)
{
    if (GetEventKind(event) != kEventCommandProcess || !App())
        return eventNotHandledErr;
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    // Quit goes straight to the application and is claimed, so no other handler acts on it as
    // well.
    if (command.commandID == kHICommandQuit)
    {
        App()->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUIT)));
        return noErr;
    }
    boost::shared_ptr<ZMessage> menu(new ZMessage(ZMENUCOMMAND));
    menu->AddObject("MenuID", long(command.commandID));
    menu->AddObject("CmdWindow", mSysWindow);
    App()->CommandList()->HandleZMessage(menu);
    // Reported as not handled even though the command list has seen it, so the toolbox still
    // offers the command to other handlers.
    return eventNotHandledErr;
}

int32_t ZWindow::HandleMenuEvents(EventHandlerCallRef, EventRef event, void*)
{
    const uint32_t kind = GetEventKind(event);
    if ((kind != 4 && kind != 8) || !App())
        return eventNotHandledErr;
    MenuRef menu = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeWildCard, nullptr, sizeof menu, nullptr, &menu);
    // Item 0 means the menu as a whole. It is enabled before the message goes out, so whoever
    // handles ZMENUSELECT starts from an enabled menu.
    EnableMenuItem(menu, 0);
    boost::shared_ptr<ZMessage> select(new ZMessage(ZMENUSELECT));
    select->AddObject("Handle", menu);
    select->AddObject("Position", long(0));
    select->AddObject("Top", long(0));
    App()->HandleZMessage(select);
    return noErr;
}

// A plain window claims no control event. ZCarbonPane overrides this and comes back here for the
// kinds it does not treat itself.
int32_t ZWindow::HandleControlEvents(EventHandlerCallRef, EventRef event, void*)
{
    (void)GetEventKind(event);
    return eventNotHandledErr;
}

} // namespace orvel
