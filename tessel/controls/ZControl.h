#pragma once
// The base of every value control: a view bound to at most one element (the view's target), which it
// reads and writes as a float, converts between the element's range and a 0..1 fraction, and steps by
// a nudge amount. A control can post a message of its own (Invoke), is enabled and disabled by its
// element (ZENABLE, ZDISABLE) and can drive a second view, its target view, which it does not own.
// Made from a <view> element through the class registry as "ZControlClass"; draws nothing itself.
// Thread: the user-interface thread; only the posts that writes cause cross threads.

#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZElement;
class ZMessage;

class ZControl : public ZView
{
public:
    ZControl(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZControl(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    // The view's vocabulary, then "nudgeamount" (0 when absent); no message.
    ZControl(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZControl() override;

    // The view's header with "nudgeamount" (always written); the body is the view's.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZENABLE and ZDISABLE become SetEnabled and stop here; every other code goes to the view.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZControlClass"); }
    void AttachedToWindow() override {}
    // Chooses a nudge amount for a float element when none is set: 0.1 below a range of 100, else 1.
    void TargetSet() override;

    // Posts the control's message (see Invoke(message)).
    virtual void Invoke();
    // The part code at a point; 0 (no part) here.
    virtual long FindPart(const ZPoint& point) { return 0; }
    // The target element's float value; 0 without a target. A non-float element throws ZException -1.
    virtual float Value();
    // Writes the target element's float value, unclamped, telling every target; nothing without one.
    virtual void SetValue(float value);
    // Steps a float element by n nudges when the result stays inside its range; otherwise nothing.
    virtual void NudgeValue(long n);
    // Hooks for scroll bars; they do nothing here, and GetRange leaves its outputs untouched.
    virtual void SetRange(long minimum, long maximum) {}
    virtual void GetRange(long* minimum, long* maximum) const {}
    virtual void SetProportion(float proportion) {}
    // Stores the flag and redraws the whole control.
    virtual void SetEnabled(bool enabled);
    virtual float GetNudgeAmount() const { return mNudgeAmount; }
    virtual void SetNudgeAmount(float amount) { mNudgeAmount = amount; }
    virtual void SetTargetView(ZView* view) { mTargetView = view; }
    virtual ZView* TargetView() const { return mTargetView; }

    bool IsEnabled() const { return mEnabled; }
    // Posts the message unchanged to the target element, or to the control itself without one. A
    // control that holds no message posts nothing.
    void Invoke(boost::shared_ptr<ZMessage> message);
    boost::shared_ptr<ZMessage> Message() const { return mMessage; }
    void SetMessage(boost::shared_ptr<ZMessage> message) { mMessage = message; }
    // x * Range() + Min() with a target element; x unchanged without one.
    float ConvertToRange(float x);
    // (v - Min()) / Range() with a target element (0 for an element whose range is empty); v
    // unchanged without one.
    float ConvertFromRange(float v);

protected:
    // True while the control holds the window's mouse capture (a drag of its own is under way).
    bool IsTrackingMouse() const;

    // Brackets a write that no drag encloses (a wheel step, a key, a reset on release) as one edit
    // gesture, so that a plug-in host hears begin and end of the edit in pairs around the value. Inside
    // a drag of this control it does nothing: the drag's capture already told the host.
    class ZEditGesture
    {
    public:
        explicit ZEditGesture(ZControl* control);
        ~ZEditGesture();
        ZEditGesture(const ZEditGesture&) = delete;
        ZEditGesture& operator=(const ZEditGesture&) = delete;

    private:
        ZControl* mControl;
        long mElementId = 0;
        bool mTold = false;
    };

    ZView* mTargetView = nullptr;
    long mTrackedPart = 0;
    bool mEnabled = true;
    boost::shared_ptr<ZMessage> mMessage;
    float mNudgeAmount = 0.0f;
};

} // namespace orvel
