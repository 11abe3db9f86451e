#pragma once
// The base of the controls whose visible part is a native Control Manager control: it keeps that
// control placed on the view's frame (window coordinates), draws it, and can turn the control's hit
// and track events into ZSYSCONTROLHITEVENT and ZSYSCONTROLTRACKEVENT messages to itself, each with
// the Carbon event as item "event" (retained until the message is gone). Subclasses create the native
// control; this class removes its event handler and disposes of the control when it is destroyed
// before its window. Not registered; not written back to XML.
// Thread: the user-interface thread; the posted messages are handled on the control's looper.

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "tessel/controls/ZControl.h"

namespace orvel
{

class ZSysControl : public ZControl
{
public:
    ZSysControl(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZSysControl(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZSysControl(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    // Removes the installed handler and disposes of a native control whose window still lives.
    ~ZSysControl() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZSysControlClass"); }
    // Do nothing at this level.
    void Shown() override {}
    void Hidden() override {}
    // Draws the native control; the area is not used.
    void Draw(const ZRect& area) override;
    // Sizes and places the native control on the view's window frame.
    void FrameResized() override;
    // Places the native control on the view's window frame.
    void FrameMoved() override;

    // Installs HandleControlEvent on the native control for its hit and track events; nothing before
    // the control exists, or when already installed.
    void InstallCarbonEventHandler();
    static OSStatus HandleControlEvent(EventHandlerCallRef call, EventRef event, void* userData);

    ControlRef SysControl() const { return mControl; }
    bool HasEventHandler() const { return mInstalledHandler != nullptr; }
    static long EventTypeListCount() { return sControlEventTypeCount; }

protected:
    // Whether the native control still exists (its window may have taken it away).
    bool ControlAlive() const;

    ControlRef mControl = nullptr;
    EventHandlerUPP mHandlerUPP = nullptr;
    EventHandlerRef mInstalledHandler = nullptr;

    static EventTypeSpec* sControlEventTypeList;
    static uint32_t sControlEventTypeCount;
};

} // namespace orvel
