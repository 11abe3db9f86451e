// The tab label and the join pictures between labels.

#include "tessel/layout/ZTabLabel.h"

#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/layout/ZTabView.h"

#include <string>

namespace orvel
{

// Provides the labels of a tab strip and the joins that draw the seams around them. A press on a
// label goes to the tab view with the label's index; the strip box then calls SetActive on the old
// and the new label, which changes colour, weight and the active flag. Joins keep no state of
// their own: at each Draw they ask the labels on either side whether they are showing and active,
// and pick one of seven pictures. The links between labels must therefore be set before a join can
// draw the right seam.
ZTabLabel::ZTabLabel(const char* name, const ZRect& frame, const ZString& text, long index,
                     boost::shared_ptr<ZView> pane, ZTabView* tabView, ZLooper* looper)
    : ZView(name, frame, looper, 0), mText(text), mIndex(index), mPane(pane), mTabView(tabView)
{
    SetBackgroundColor(ZColor{170, 170, 170, 255});
    SetBackgroundDrawing(true);
}

ZTabLabel::~ZTabLabel()
{
    mNextTabLabel.reset();
    mPreviousTabLabel.reset();
    mPane.reset();
}

boost::shared_ptr<ZXMLElement> ZTabLabel::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZTabLabel::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZTabLabel::AttachedToWindow()
{
    // Until this runs the text width is 0, so MinWidth and MaxWidth answer 5 and 20. A title 60
    // wide then gives 65 and 80.
    mTextWidth = StringWidth(mText);
    mTextHeight = StringHeight(mText);
}

long ZTabLabel::MinWidth()
{
    return mTextWidth + 5;
}

long ZTabLabel::MaxWidth()
{
    return mTextWidth + 15 + 5;
}

void ZTabLabel::Draw(const ZRect&)
{
    DrawString(mText, Bounds(), false, kZStringAlignCenter, false);
}

void ZTabLabel::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZMOUSEDOWN)
    {
        ZView::HandleZMessage(message);
        return;
    }
    ZPoint point;
    // The point is only required to be present, its value is not used: a press anywhere on the
    // label selects the tab. A message without it throws ZException -1.
    if (!message->FindObject("ClickPoint", point))
        ZTHROW(-1, "Couldn't find ClickPoint in message");
    if (mTabView)
        mTabView->ShowPane(mIndex);
}

void ZTabLabel::SetActive(bool active)
{
    const ZColor color = active ? ZColor{255, 255, 255, 255} : ZColor{170, 170, 170, 255};
    SetBackgroundColor(color);
    SetBrushColor(color);
    if (boost::shared_ptr<ZFont> font = Font())
        font->SetBold(active);
    Invalidate();
    mActive = active;
}

bool ZTabLabel::ActiveToLeft() const
{
    // A hidden label answers false even while its active flag stays set, so a join never draws an
    // active seam for a tab that is out of sight.
    return IsShowing() && mActive;
}

bool ZTabLabel::ActiveToRight() const
{
    return IsShowing() && mActive;
}

void ZTabLabel::SetPreviousTabLabel(boost::shared_ptr<ZTabLabel> label)
{
    // Kept as a weak pointer: neighbouring labels point at each other, and strong links both ways
    // would keep them alive forever.
    mPreviousTabLabel = label;
}

void ZTabLabel::SetNextTabLabel(boost::shared_ptr<ZTabLabel> label)
{
    mNextTabLabel = label;
}

// ---- Joins ----

ZTabJoin::ZTabJoin(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0)
{
    const ZApp* app = App();
    // Every join loads and owns its own set of seven pictures, so a change of state needs no
    // loading, only another choice in Picture.
    mActiveLeftEdge = new ZBitmap(ZString("tab_active_ledge.png"), app);
    mActiveRightEdge = new ZBitmap(ZString("tab_active_redge.png"), app);
    mActiveLeftJoin = new ZBitmap(ZString("tab_active_ljoin.png"), app);
    mActiveRightJoin = new ZBitmap(ZString("tab_active_rjoin.png"), app);
    mInactiveLeftEdge = new ZBitmap(ZString("tab_inactive_ledge.png"), app);
    mInactiveRightEdge = new ZBitmap(ZString("tab_inactive_redge.png"), app);
    mInactiveJoin = new ZBitmap(ZString("tab_inactive_join.png"), app);
}

ZTabJoin::~ZTabJoin()
{
    for (ZBitmap* picture : {mActiveLeftEdge, mActiveRightEdge, mActiveLeftJoin, mActiveRightJoin,
                             mInactiveLeftEdge, mInactiveRightEdge, mInactiveJoin})
        delete picture;
    mNextTabLabel.reset();
    mPreviousTabLabel.reset();
}

const char* ZTabJoin::PictureName() const
{
    const bool leftActive = mPreviousTabLabel && mPreviousTabLabel->ActiveToLeft();
    const bool nextShown = mNextTabLabel && mNextTabLabel->IsShowing();
    const bool rightActive = nextShown && mNextTabLabel->ActiveToRight();
    // The order of the tests matters. No previous label means the left end of the strip; a missing
    // or hidden next label means the right end of the visible run. Only then is it a seam between
    // two shown labels. With tab 1 active and tab 2 hidden, the join after tab 1 draws the active
    // right edge.
    if (!mPreviousTabLabel)
        return (mNextTabLabel && mNextTabLabel->ActiveToRight()) ? "tab_active_ledge.png"
                                                                 : "tab_inactive_ledge.png";
    if (!nextShown)
        return leftActive ? "tab_active_redge.png" : "tab_inactive_redge.png";
    if (leftActive)
        return "tab_active_rjoin.png";
    if (rightActive)
        return "tab_active_ljoin.png";
    return "tab_inactive_join.png";
}

ZBitmap* ZTabJoin::Picture() const
{
    // Held as a std::string so that the comparisons below go by content and not by pointer. The
    // names must stay the same as those in PictureName, because an unmatched one falls through to
    // the inactive join.
    const std::string name = PictureName();
    if (name == "tab_active_ledge.png")
        return mActiveLeftEdge;
    if (name == "tab_inactive_ledge.png")
        return mInactiveLeftEdge;
    if (name == "tab_active_redge.png")
        return mActiveRightEdge;
    if (name == "tab_inactive_redge.png")
        return mInactiveRightEdge;
    if (name == "tab_active_rjoin.png")
        return mActiveRightJoin;
    if (name == "tab_active_ljoin.png")
        return mActiveLeftJoin;
    return mInactiveJoin;
}

void ZTabJoin::Draw(const ZRect&)
{
    DrawBitmap(Picture(), ZPoint{0, 0});
}

} // namespace orvel
