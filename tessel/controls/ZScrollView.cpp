#include "tessel/controls/ZScrollView.h"

namespace orvel
{

ZScrollView::ZScrollView(const char* name, ZLooper* looper) : ZBarScrollView(name, looper) {}

ZScrollView::ZScrollView(const char* name, const ZRect& frame, ZLooper* looper) : ZBarScrollView(name, frame, looper)
{
}

ZScrollView::ZScrollView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZBarScrollView(xml, looper) {}

ZScrollView::~ZScrollView() = default;

void ZScrollView::BarLaidOut(ZScrollBar& bar, long visible)
{
    bar.SetSteps(1, visible);
}

void ZScrollView::HideScrollBar(ZSysScrollBar::orientation o)
{
    if (o == ZSysScrollBar::horizontal)
    {
        if (!mHorizBar || !mHorizBar->IsShowing())
            return;
        mHorizBar->Hide();
        if (mVertBar)
            mVertBar->Resize(mVertBar->Width(), mVertBar->Height() + mHorizBar->Height());
        FrameResized();
    }
    else if (o == ZSysScrollBar::vertical)
    {
        if (!mVertBar || !mVertBar->IsShowing())
            return;
        mVertBar->Hide();
        FrameResized();
        if (mHorizBar)
            mHorizBar->Resize(mHorizBar->Width() + mVertBar->Width(), mHorizBar->Height());
    }
}

} // namespace orvel
