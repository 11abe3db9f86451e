#pragma once
// A scroll bar shown by a native Control Manager scroll bar with live tracking. Its value is a scroll
// position in pixels of its target view: arrows and pages step it through the control's action
// procedure (32-bit values throughout), the thumb sets it as it moves, and each change scrolls the
// target along the bar's axis. Made from XML as "ZSysScrollBarClass" with "orientation" = "vertical" |
// "horizontal" (horizontal by default); not written back.
// Thread: the user-interface thread; the action procedure runs inside the Control Manager's tracking.

#include "tessel/controls/ZSysControl.h"

namespace orvel
{

class ZSysScrollBar : public ZSysControl
{
public:
    enum orientation : int32_t
    {
        vertical = 0,
        horizontal = 1,
    };

    ZSysScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZSysScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZSysScrollBar(const char* name, const ZRect& frame, orientation o, boost::shared_ptr<ZMessage> message,
                  ZLooper* looper);
    // Takes the bar's address off its native control, so the action procedure can no longer reach it.
    ~ZSysScrollBar() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZSYSCONTROLHITEVENT and ZSYSCONTROLTRACKEVENT step the value by one for the arrows.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZSysScrollBarClass"); }
    // Creates the native control in the view's window.
    void AttachedToWindow() override;
    void Shown() override;
    void Hidden() override;
    // Writes a bound element (as every control), then scrolls the target.
    void SetValue(float value) override;
    // The control's maximum is `maximum` less the bar's own length, then its minimum is `minimum`.
    void SetRange(long minimum, long maximum) override;
    // Sizes the thumb: the proportion of the target's length along the bar's axis.
    void SetProportion(float proportion) override;

    virtual void SetSteps(long small, long large);
    virtual void GetSteps(long* small, long* large) const;
    // Scrolls the target view to the value along the bar's axis and redraws it; nothing when it
    // already shows that position.
    virtual void ValueChanged(float value);

    static long StandardWidth() { return 15; }
    static long StandardHeight() { return 15; }
    static void HandleControlAction(ControlRef control, ControlPartCode part);

    orientation Orientation() const { return mOrientation; }

private:
    orientation mOrientation = horizontal;
    int32_t mSmallStep = 1;
    int32_t mLargeStep = 5;
    ControlActionUPP mActionUPP = nullptr;
};

} // namespace orvel
