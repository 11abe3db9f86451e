#pragma once
// A scroll view (ZBarScrollView) with two of the framework's own scroll bars. Each bar steps by one
// pixel and pages by the visible extent along its axis, and a hidden bar's strip goes to the other bar.
// Made from XML as "ZScrollViewClass", the target from the first "view" inside its "targetview"
// child; not written back.
// Thread: the user-interface thread.

#include "tessel/controls/ZBarScrollView.h"
#include "tessel/controls/ZScrollBar.h"
#include "tessel/controls/ZSysScrollBar.h"

namespace orvel
{

class ZScrollView : public ZBarScrollView<ZScrollBar>
{
public:
    ZScrollView(const char* name, ZLooper* looper);
    ZScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    // A "targetview" whose "view" names no registered class lets the registry's ZException pass.
    ZScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZScrollView() override;

    ZString classNameString() override { return ZString("ZScrollViewClass"); }
    // As the shared layout's, and a hidden bar's strip goes to the other bar.
    void HideScrollBar(ZSysScrollBar::orientation o) override;

protected:
    // Steps of one pixel and pages of the visible extent.
    void BarLaidOut(ZScrollBar& bar, long visible) override;
};

} // namespace orvel
