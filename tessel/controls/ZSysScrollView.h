#pragma once
// A scroll view (ZBarScrollView) with two native scroll bars (ZSysScrollBar). Made from XML as
// "ZSysScrollViewClass", the target from the first "view" inside its "targetview" child; not written
// back.
// Thread: the user-interface thread.

#include "tessel/controls/ZBarScrollView.h"
#include "tessel/controls/ZSysScrollBar.h"

namespace orvel
{

class ZSysScrollView : public ZBarScrollView<ZSysScrollBar>
{
public:
    ZSysScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZSysScrollView(const char* name, ZLooper* looper);
    ZSysScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    ~ZSysScrollView() override;

    ZString classNameString() override { return ZString("ZSysScrollViewClass"); }
};

} // namespace orvel
