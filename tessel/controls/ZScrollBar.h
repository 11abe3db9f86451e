#pragma once
// The framework's own scroll bar: two arrows, two page areas and a proportional thumb drawn from PNG
// images of the application's resources (a grey thumb where an image is missing). It keeps its value,
// range, steps and thumb proportion itself (no element) and scrolls its target view to its value
// along its axis. Arrows repeat every 50 ms while held; page areas step at once, then repeat after a
// half-second delay until the thumb reaches the pointer. Made from XML as "ZScrollBarClass" with
// "orientation" = "vertical" | "horizontal" (horizontal by default); not written back.
// Thread: the user-interface thread; its timers are that thread's event-loop timers.

#include "tessel/controls/ZControl.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

class ZBitmap;

class ZScrollBar : public ZControl
{
public:
    enum orientation : long
    {
        vertical = 0,
        horizontal = 1,
    };
    // The part codes of FindPart.
    enum : long
    {
        kNoPart = 0,
        kArrow1 = 1,
        kArrow2 = 2,
        kPage1 = 3,
        kPage2 = 4,
        kThumb = 5,
    };

    ZScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZScrollBar(const char* name, const ZRect& frame, orientation o, boost::shared_ptr<ZMessage> message,
               ZLooper* looper);
    ZScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Removes the bar's timers from its window first.
    ~ZScrollBar() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZScrollBarClass"); }
    // Loads the five images of the bar's orientation.
    void AttachedToWindow() override;
    // Stops the bar's timers and its mouse capture: a bar out of its window has nothing to repeat.
    void DetachedFromWindow() override;
    void Draw(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    bool Timer(unsigned long id) override;

    long FindPart(const ZPoint& point) override;
    float Value() override { return mValue; }
    // Stores the value unclamped, then ValueChanged.
    void SetValue(float value) override;
    // The maximum stored is `maximum` less the bar's own length along its axis.
    void SetRange(long minimum, long maximum) override;
    void GetRange(long* minimum, long* maximum) const override;
    void SetProportion(float proportion) override { mProportion = proportion; }

    virtual void SetSteps(long line, long page);
    virtual void GetSteps(long* line, long* page) const;
    // Scrolls the target view to the value along the bar's axis and redraws the bar.
    virtual void ValueChanged(float value);
    // One step of an arrow or a page area, limited to the range; other parts do nothing.
    virtual void ClickInPart(long part);
    virtual void DrawTrack(const ZRect& area);
    virtual void DrawThumb(const ZRect& area);
    virtual void DrawArrows(const ZRect& area);
    // The size of an arrow's image (parts 1 and 2); 0 for other parts and missing images.
    virtual long GetPartWidth(long part);
    virtual long GetPartHeight(long part);
    virtual void InitializeBitmaps();
    // The thumb in the bar's own coordinates: at least 12 pixels long.
    virtual ZRect CalculateThumbRect();

    static long StandardWidth() { return 14; }
    static long StandardHeight() { return 16; }

    orientation Orientation() const { return mOrientation; }
    long TrackedPart() const { return mTrackedPart; }
    bool IsRepeating() const { return mRepeatTimer != nullptr; }
    bool IsDelaying() const { return mDelayTimer != nullptr; }

protected:
    orientation mOrientation = horizontal;
    long mLineStep = 1;
    long mPageStep = 5;
    float mValue = 0.0f;
    float mProportion = 1.0f;
    long mMin = 0;
    long mMax = 100;
    ZPoint mDragOffset;
    ZPoint mLastPoint;
    // Window timers; null when none runs.
    EventLoopTimerRef mRepeatTimer = nullptr;
    EventLoopTimerRef mDelayTimer = nullptr;
    boost::shared_ptr<ZBitmap> mArrow1;
    boost::shared_ptr<ZBitmap> mArrow2;
    boost::shared_ptr<ZBitmap> mTrack;
    boost::shared_ptr<ZBitmap> mThumb;
    boost::shared_ptr<ZBitmap> mGripper;

    void StopTimer(EventLoopTimerRef& timer);
    EventLoopTimerRef StartTimer(unsigned long long microseconds);
};

} // namespace orvel
