#include "tessel/controls/ZSysScrollView.h"

namespace orvel
{

ZSysScrollView::ZSysScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZBarScrollView(xml, looper) {}

ZSysScrollView::ZSysScrollView(const char* name, ZLooper* looper) : ZBarScrollView(name, looper) {}

ZSysScrollView::ZSysScrollView(const char* name, const ZRect& frame, ZLooper* looper)
    : ZBarScrollView(name, frame, looper)
{
}

ZSysScrollView::~ZSysScrollView() = default;

} // namespace orvel
