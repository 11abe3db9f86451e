/*
 * Carries a native control on behalf of a view: drawing, size and position are passed on to it,
 * and its hit and track events can come back as messages. A subclass fills mControl, after which
 * InstallCarbonEventHandler may be called. The static event handler gets the object back through
 * its user data and posts to it, so the real work happens later in HandleZMessage. Work on the
 * native control first asks ControlAlive, because a window can dispose of its controls before the
 * view is destroyed.
 */
#include "tessel/controls/ZSysControl.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

EventTypeSpec* ZSysControl::sControlEventTypeList = nullptr;
uint32_t ZSysControl::sControlEventTypeCount = 0;

namespace
{

// Keeps a posted Carbon event alive for as long as its message: the message holds one of these beside
// the event itself, and the last copy released releases the event.
boost::shared_ptr<void> RetainForMessage(EventRef event)
{
    RetainEvent(event);
    return boost::shared_ptr<void>(static_cast<void*>(event),
                                   [](void* e) { ReleaseEvent(static_cast<EventRef>(e)); });
}

} // namespace

ZSysControl::ZSysControl(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZControl(xml, looper) {}

ZSysControl::ZSysControl(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZControl(name, message, looper)
{
}

ZSysControl::ZSysControl(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message,
                         ZLooper* looper)
    : ZControl(name, frame, message, looper)
{
}

ZSysControl::~ZSysControl()
{
    // The handler goes first because its user data is this object; an event arriving later would
    // otherwise reach a destroyed one.
    if (mInstalledHandler)
        RemoveEventHandler(mInstalledHandler);
    mInstalledHandler = nullptr;
    if (ControlAlive())
        DisposeControl(mControl);
    mControl = nullptr;
}

bool ZSysControl::ControlAlive() const
{
    // mControl is not cleared when a window takes the control away, so a non-null reference alone
    // does not answer the question.
    return mControl && GetControlEventTarget(mControl) != nullptr;
}

boost::shared_ptr<ZXMLElement> ZSysControl::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZSysControl::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZSysControl::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZControl::HandleZMessage(message);
}

void ZSysControl::Draw(const ZRect&)
{
    if (ControlAlive())
        Draw1Control(mControl);
}

void ZSysControl::FrameResized()
{
    if (!ControlAlive())
        return;
    const ZRect f = WindowFrame();
    // The differences are taken in long and narrowed last, as these calls take 16-bit values: left
    // 20 and right 120 give a width of 100.
    SizeControl(mControl, int16_t(long(f.right) - f.left), int16_t(long(f.bottom) - f.top));
    MoveControl(mControl, int16_t(f.left), int16_t(f.top));
}

void ZSysControl::FrameMoved()
{
    if (!ControlAlive())
        return;
    const ZRect f = WindowFrame();
    MoveControl(mControl, int16_t(f.left), int16_t(f.top));
}

void ZSysControl::InstallCarbonEventHandler()
{
    if (!ControlAlive() || mInstalledHandler)
        return;
    // The event list is shared by all objects and built at the first installation;
    // EventTypeListCount answers 0 until then.
    if (!sControlEventTypeList)
    {
        sControlEventTypeCount = 2;
        sControlEventTypeList =
            new EventTypeSpec[2]{{kEventClassControl, kEventControlHit}, {kEventClassControl, kEventControlTrack}};
    }
    mHandlerUPP = NewEventHandlerUPP(HandleControlEvent);
    if (!mHandlerUPP)
        return;
    // The reference written to mInstalledHandler is what stops a second installation and what the
    // destructor removes.
    InstallEventHandler(GetControlEventTarget(mControl), mHandlerUPP, sControlEventTypeCount, sControlEventTypeList,
                        this, &mInstalledHandler);
}

OSStatus ZSysControl::HandleControlEvent(EventHandlerCallRef, EventRef event, void* userData)
{
    // Every path returns eventNotHandledErr, even after posting, so that the standard handling of
    // the control still runs.
    if (GetEventClass(event) != kEventClassControl)
        return eventNotHandledErr;
    long what = 0;
    switch (GetEventKind(event))
    {
    case kEventControlHit:
        what = ZSYSCONTROLHITEVENT;
        break;
    case kEventControlTrack:
        what = ZSYSCONTROLTRACKEVENT;
        break;
    default:
        return eventNotHandledErr;
    }
    auto* control = static_cast<ZSysControl*>(userData);
    if (!control)
        return eventNotHandledErr;
    boost::shared_ptr<ZMessage> message(new ZMessage(what));
    message->AddObject("event", event);
    message->AddObject("eventholder", RetainForMessage(event));
    control->PostZMessage(message);
    // The Control Manager still performs the hit or the tracking itself.
    return eventNotHandledErr;
}

} // namespace orvel
