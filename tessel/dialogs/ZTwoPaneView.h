#pragma once
// Two stacked panes, its first and second children, with a fixed gap between them. The upper pane
// has an expanded height ("upperpanemax", where it starts) and a collapsed one ("upperpanemin"); a
// see-more button at the gap (the "seemoreupper" or "seemorelower" bitmap) moves it from one to the
// other, 8 pixels a tick of a 33333-microsecond timer. The lower pane gets the rest of the height.
//   <view class="ZTwoPaneViewClass" upperpanemax="100" upperpanemin="50" seperatorsize="2">
//     <bitmap type="seemoreupper" id="more_up.png"/> <bitmap type="seemorelower" id="more_down.png"/>
//     <subviews> upper pane, lower pane </subviews>
//   </view>
// Registered as "ZTwoPaneViewClass". Its timer lives only while it is attached to its window.
// Thread: the user-interface thread.

#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZTwoPaneView : public ZView
{
public:
    ZTwoPaneView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    // Removes a running timer.
    ~ZTwoPaneView() override;

    // A press in the see-more area goes to MouseDown, before the panes; everything else as a view's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZTwoPaneViewClass"); }
    // Throws ZException -1 "Too many children for ZTwoPaneView" with more than two children; else
    // lays the panes out.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void DrawOnChildren(const ZRect& area) override;
    // A press in the see-more area starts a move to the other height.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    bool Timer(unsigned long id) override;

    // The see-more area, in the view's coordinates (edges inside).
    ZRect GetSeeMoreRect();
    void UpdateViewSizes();

    int32_t UpperPaneHeight() const { return mUpperPaneHeight; }
    int32_t Direction() const { return mDirection; }
    unsigned long TimerID() const { return mTimer; }
    static constexpr unsigned long long kTickMicroseconds = 33333;

private:
    bool InSeeMore(const ZPoint& point);
    void StopTimer();

    int32_t mUpperPaneMax;
    int32_t mUpperPaneMin;
    int32_t mSeparatorSize;
    int32_t mUpperPaneHeight;
    int32_t mTargetHeight = 0;
    int32_t mStep = 8;
    int32_t mDirection = 0;
    boost::shared_ptr<ZBitmap> mSeeMoreLower;
    boost::shared_ptr<ZBitmap> mSeeMoreUpper;
    unsigned long mTimer = ~0ul;
};

} // namespace orvel
