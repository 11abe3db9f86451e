// The Carbon pane: a view tree inside a host's user-pane control.

#include "tessel/views/macos/ZCarbonPane.h"

#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "tessel/core/ZMessage.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/views/ZView.h"

namespace orvel
{

namespace
{

// Lets a view tree live inside a control of a window that somebody else owns. AttachToCarbonPane
// binds the control and the window and installs two handlers, one on the control for draw and
// click and one on the window for the mouse. Both enter through ZWindow::HandleEvent, which
// dispatches to the overrides here. The overrides turn each event they accept into a message for
// HandleZMessage. Every draw event builds a new drawing context on the port that is current at
// that moment.
unsigned long PaneMouseMods(uint32_t modifiers)
{
    // The sum starts at 1, so the result is not 0 even with no key held; command and shift
    // together give 1 + 4 + 2 = 7. MouseMods in ZWindow.cpp yields the same values and must stay
    // in step, since both fill the same message field.
    unsigned long mods = 1;
    if (modifiers & cmdKey)
        mods += 4;
    if (modifiers & shiftKey)
        mods += 2;
    if (modifiers & optionKey)
        mods += 8;
    if (modifiers & controlKey)
        mods += 16;
    return mods;
}

uint32_t PaneKeyModifiers(EventRef event)
{
    // An event without this parameter leaves the 0 in place, which reads as no key held.
    uint32_t modifiers = 0;
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    return modifiers;
}

// The event's mouse location in the host window port's coordinates.
Point PortMouse(EventRef event, WindowRef window)
{
    Point where{0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    CGrafPtr saved = nullptr;
    // GlobalToLocal converts against the current port, so the host window's port has to be current
    // around it.
    QDSwapPort(GetWindowPort(window), &saved);
    GlobalToLocal(&where);
    QDSwapPort(saved, nullptr);
    return where;
}

// Both edges count as inside: with left 10 and right 20, an x of 20 still hits and 21 does not.
bool Inside(const ZRect& r, const ZPoint& p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

} // namespace

ZCarbonPane::ZCarbonPane(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZWindow(xml, looper)
{
    // The host owns the window the pane lives in, whatever the description says: the pane never
    // moves, shows or disposes of it.
    mChild = true;
}

// Only the control's handler is taken off here. The one on the host's window sits in
// mEventHandler, which the base destructor removes, and mChild keeps that destructor from
// disposing of the window.
ZCarbonPane::~ZCarbonPane()
{
    // No draw event of the host's control may reach a pane that is gone.
    if (mControlHandler)
        RemoveEventHandler(mControlHandler);
    mControlHandler = nullptr;
}

// The window is recorded and the root view attached, moved and told of its new offset before the
// handlers go in, so on a first attach no event arrives ahead of that.
void ZCarbonPane::AttachToCarbonPane(ControlRef control, WindowRef window, const ZPoint& where)
{
    mControl = control;
    mSysWindow = window;
    Attach();
    mRootView->Move(where);
    mRootView->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZWINDOWOFFSETCHANGED)));

    const EventTypeSpec draw[] = {{kEventClassControl, kEventControlDraw}, {kEventClassControl, kEventControlClick}};
    // On a repeated attach the old handler must go first; overwriting its reference would leave it
    // installed with no way to remove it.
    if (mControlHandler)
        RemoveEventHandler(mControlHandler);
    mControlHandler = nullptr;
    ::InstallEventHandler(GetControlEventTarget(control), NewEventHandlerUPP(&ZWindow::HandleEvent), 2, draw, this,
                          &mControlHandler);
    const EventTypeSpec mouse[] = {{kEventClassMouse, kEventMouseDown},
                                   {kEventClassMouse, kEventMouseMoved},
                                   {kEventClassMouse, kEventMouseUp},
                                   {kEventClassMouse, kEventMouseDragged},
                                   {kEventClassMouse, kEventMouseWheelMoved}};
    if (mEventHandler)
        RemoveEventHandler(mEventHandler);
    mEventHandler = nullptr;
    ::InstallEventHandler(GetWindowEventTarget(window), NewEventHandlerUPP(&ZWindow::HandleEvent), 5, mouse, this,
                          &mEventHandler);
    // The control takes the pane's size, not the other way round, and the size is cut to 16 bits
    // for the toolbox.
    SizeControl(control, int16_t(mWidth), int16_t(mHeight));
}

void* ZCarbonPane::BeginDrawing(ZRect* area)
{
    // The control may be drawn into a different port each time, so the context is not kept from
    // pass to pass. The root view and mDrawingContext must both have the new one before the base
    // class opens it.
    GrafPtr port = nullptr;
    GetPort(&port);
    mDrawingContext.reset(new ZDrawingContext(port));
    mRootView->SetDrawingContext(mDrawingContext);
    return ZWindow::BeginDrawing(area);
}

void ZCarbonPane::EndDrawing(const ZRect& area)
{
    ZWindow::EndDrawing(area);
}

void ZCarbonPane::Draw(boost::shared_ptr<ZMessage> message)
{
    mRootView->HandleZMessage(message);
}

int32_t ZCarbonPane::HandleControlEvents(EventHandlerCallRef call, EventRef event, void* userData)
{
    const uint32_t kind = GetEventKind(event);
    if (kind != kEventControlDraw && kind != kEventControlClick)
        return ZWindow::HandleControlEvents(call, event, userData);
    ControlRef control = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
    if (control != mControl)
        return eventNotHandledErr;
    if (kind == kEventControlDraw)
    {
        // The port the event names is current for the pass, and the one before it comes back after,
        // also when a view throws.
        CGrafPtr port = nullptr;
        const bool hasPort = GetEventParameter(event, kEventParamGrafPort, typeGrafPtr, nullptr, sizeof port,
                                               nullptr, &port) == noErr &&
                             port;
        // Declared ahead of Close, so it is destroyed after it: EndDrawing still runs in the
        // event's port, and only then does the earlier port come back.
        struct Restore
        {
            bool active;
            CGrafPtr saved = nullptr;
            ~Restore()
            {
                if (active)
                    QDSwapPort(saved, nullptr);
            }
        } restore{hasPort};
        if (hasPort)
            QDSwapPort(port, &restore.saved);
        ZRect area = mRootView->Frame();
        BeginDrawing(&area);
        struct Close
        {
            ZCarbonPane* pane;
            ZRect area;
            ~Close() { pane->EndDrawing(area); }
        } close{this, area};
        boost::shared_ptr<ZMessage> draw(new ZMessage(ZDRAW));
        draw->AddObject("DrawRect", area);
        HandleZMessage(draw);
        return noErr;
    }
    // Like every mouse point the pane passes on, in the host port's coordinates: the window brings it
    // into the root view's, or into a tracking view's, the same way for the press and the release.
    const Point where = PortMouse(event, mSysWindow);
    boost::shared_ptr<ZMessage> down(new ZMessage(ZMOUSEDOWN));
    down->AddObject("ClickPoint", ZPoint{where.h, where.v});
    down->AddObject("MouseMods", PaneMouseMods(PaneKeyModifiers(event)));
    HandleZMessage(down);
    return noErr;
}

int32_t ZCarbonPane::HandleMouseEvents(EventHandlerCallRef, EventRef event, void*)
{
    const uint32_t kind = GetEventKind(event);
    const Point where = PortMouse(event, mSysWindow);
    const ZPoint point{where.h, where.v};
    const ZRect frame = mRootView->Frame();
    // A release outside the pane still goes through, so that a view that saw the press also learns
    // of its end. Everything else outside the frame is left to the host.
    if (!Inside(frame, point) && kind != kEventMouseUp)
        return eventNotHandledErr;
    const unsigned long mods = PaneMouseMods(PaneKeyModifiers(event));
    boost::shared_ptr<ZMessage> message;
    switch (kind)
    {
    case kEventMouseDown:
        message.reset(new ZMessage(ZMOUSEDOWN));
        message->AddObject("ClickPoint", point);
        break;
    case kEventMouseUp:
        message.reset(new ZMessage(ZMOUSEUP));
        message->AddObject("UpPoint", point);
        break;
    case kEventMouseMoved:
    case kEventMouseDragged:
        message.reset(new ZMessage(ZMOUSEMOVED));
        message->AddObject("MovePoint", point);
        break;
    case kEventMouseWheelMoved:
    {
        // The wheel point counts from the window's corner with the title bar included, so the
        // bar's height comes off: a v of 100 under a bar 22 high becomes 78. If no region can be
        // allocated the height stays 0 and the point goes on unchanged.
        long titleHeight = 0;
        if (RgnHandle rgn = NewRgn())
        {
            GetWindowRegion(mSysWindow, kWindowTitleBarRgn, rgn);
            Rect bar{0, 0, 0, 0};
            GetRegionBounds(rgn, &bar);
            titleHeight = long(bar.bottom) - bar.top;
            DisposeRgn(rgn);
        }
        Point local{0, 0};
        EventMouseWheelAxis axis = 0;
        int32_t delta = 0;
        GetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, nullptr, sizeof local, nullptr, &local);
        GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr, &axis);
        GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
        message.reset(new ZMessage(ZMOUSEWHEEL));
        message->AddObject("WheelPoint", ZPoint{local.h, int32_t(long(local.v) - titleHeight)});
        message->AddObject("MouseMods", mods);
        message->AddObject("WheelAxis", static_cast<unsigned short>(axis));
        message->AddObject("WheelDelta", long(delta));
        // Sent from here because the modifiers are already in the message; the shared code below
        // would add them a second time.
        HandleZMessage(message);
        return noErr;
    }
    // Leaving at once matters: no message was made for this kind, and the code below would
    // dereference a null pointer.
    default:
        return eventNotHandledErr;
    }
    message->AddObject("MouseMods", mods);
    HandleZMessage(message);
    return noErr;
}

} // namespace orvel
