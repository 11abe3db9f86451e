// The plain tab view, its strip box and its overflow chevron.

#include "tessel/layout/ZTabView.h"

#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/layout/ZTabLabel.h"
#include "tessel/macos/ZMenu.h"
#include "tessel/views/ZWindow.h"

#include <vector>

namespace orvel
{

// ---- The tab view ----

ZTabView::ZTabView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    // The background is painted only when the XML has a bgcolor element. Each component keeps its
    // low eight bits, so 300 would become 44.
    if (boost::shared_ptr<ZXMLElement> bg = element->GetChildElement("bgcolor", 0))
    {
        SetBackgroundColor(ZColor{uint8_t(bg->GetInt32("red")), uint8_t(bg->GetInt32("green")),
                                  uint8_t(bg->GetInt32("blue")), uint8_t(bg->GetInt32("alpha"))});
        SetBackgroundDrawing(true);
    }
    else
        SetBackgroundDrawing(false);
    // The position of a word is its orientation code, and AttachedToWindow tests for 0 (top) and 1
    // (bottom), so the order must not change. With no match the member keeps its default.
    static const char* const kWords[] = {"top", "bottom", "left", "right"};
    for (int32_t i = 0; i < 4; i++)
        if (element->IsValue("orientation", kWords[i]))
        {
            mOrientation = i;
            break;
        }
}

ZTabView::~ZTabView()
{
    mChevron.reset();
    mChevronGlue.reset();
    mEnclosingBox.reset();
    mTabBox.reset();
}

boost::shared_ptr<ZXMLElement> ZTabView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZTabView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZTabView::AttachedToWindow()
{
    // A strip left from an attach that saw no detach goes first, so there is only ever one.
    if (mEnclosingBox)
        DetachedFromWindow();
    const int32_t H = StripHeight();
    // Counted before BuildStrip adds the strip box as another child, so that FirstPane below is
    // given the number of children without it.
    const long children = NumChildren();
    ZRect strip = Bounds();
    if (mOrientation == 1)
        strip.top = strip.bottom - H;
    else
        strip.bottom = H - 1;
    BuildStrip(strip, AppAsLooper(App()));

    // The child index also serves as the tab index, so the panes must stand before the strip box
    // in the child list.
    for (long i = 0; i < NumChildren(); i++)
    {
        boost::shared_ptr<ZView> pane;
        if (!Child(pane, i) || !pane || IsStripPiece(pane.get()))
            continue;
        if (HidesPaneBeforeFitting() && pane->IsShowing())
            pane->Hide();
        if (mOrientation == 0)
            pane->Move(ZPoint{0, H});
        // The pane gives up the height of the strip: 300 with a strip of 20 becomes 280.
        // DetachedFromWindow adds the same amount back.
        pane->Resize(pane->Width(), pane->Height() - H);
        const ZString title(pane->mName ? pane->mName : "");
        AddPaneTab(title, i, pane);
        ShowPane(i);
    }
    // Remembered so that the detach returns exactly what was taken here, without asking
    // StripHeight again.
    mStripHeight = H;

    boost::shared_ptr<ZMessage> resize(new ZMessage(ZRESIZE));
    resize->AddObject("ResizeRect", Frame());
    // The strip box is told the view's size directly, before the final ShowPane, because
    // activating a tab compares label widths with the width of the strip.
    mEnclosingBox->HandleZMessage(resize);
    ShowPane(FirstPane(children));
}

void ZTabView::BuildStrip(const ZRect& strip, ZLooper* app)
{
    mEnclosingBox.reset(new ZBox("enclosingbox", strip, kBoxHorizontal, kPackEnd, app));
    mEnclosingBox->SetFollow(kFollowLeft | kFollowRight);
    AddChild(mEnclosingBox, false);

    mTabBox.reset(new ZTabBox("tabbox", strip, kBoxHorizontal, this, app));
    // Flex 100 against the glue's 1 lets the tabs take nearly all the spare length, while the glue
    // keeps at least 10 between them and the chevron.
    mTabBox->SetFlex(100);
    mTabBox->SetMaxWidth(5000);
    mTabBox->SetMinWidth(150);
    mEnclosingBox->AddChild(mTabBox, false);

    mChevronGlue.reset(new ZView("chevronglue", ZRect(0, 0, 1, 2), app, 0));
    mChevronGlue->SetFlex(1);
    mChevronGlue->SetMaxWidth(5000);
    mChevronGlue->SetMinWidth(10);
    mChevronGlue->SetAlign(0);
    mEnclosingBox->AddChild(mChevronGlue, false);

    mChevron.reset(new ZTabChevron("tabchevron", ZRect(0, 0, 15, 15), this, app));
    mEnclosingBox->AddChild(mChevron, false);
}

void ZTabView::AddPaneTab(const ZString& title, long index, const boost::shared_ptr<ZView>& pane)
{
    // Tab and menu item are added together, which keeps the chevron's menu in the same order as
    // the tabs.
    mTabBox->AddTab(title, index, pane);
    mChevron->AddItem(title);
}

void ZTabView::DetachedFromWindow()
{
    // Without a strip there is nothing to undo; a second detach in a row must not make the panes
    // taller again.
    if (!mEnclosingBox)
        return;
    for (long i = 0; i < NumChildren(); i++)
    {
        boost::shared_ptr<ZView> pane;
        if (!Child(pane, i) || !pane || IsStripPiece(pane.get()))
            continue;
        // The plain strip keeps its tabs (RemoveTab does nothing); the picture-faced one takes each out.
        if (mTabBox)
            mTabBox->RemoveTab(0);
        pane->Resize(pane->Width(), pane->Height() + mStripHeight);
    }
    mStripHeight = 0;
    TakeDownStrip();
}

void ZTabView::TakeDownStrip()
{
    // The local copy keeps the box alive through RemoveChild and until the members for its pieces
    // are released. An empty mEnclosingBox is then the sign that no strip exists.
    boost::shared_ptr<ZBox> box = mEnclosingBox;
    RemoveChild(box);
    mChevron.reset();
    mChevronGlue.reset();
    mTabBox.reset();
    mEnclosingBox.reset();
}

void ZTabView::ShowPane(long index)
{
    if (mTabBox)
        mTabBox->ActivateTab(index);
    for (long i = 0; i < NumChildren(); i++)
    {
        boost::shared_ptr<ZView> child;
        if (!Child(child, i) || !child)
            continue;
        // Strip pieces are children too and must stay visible. Every showing pane is hidden first,
        // the chosen one included, and then only the chosen one is shown; an index that matches no
        // pane leaves them all hidden.
        if (!IsStripPiece(child.get()))
        {
            if (child->IsShowing())
                child->Hide();
            if (i == index && !child->IsShowing())
                child->Show();
        }
        if (ZView* parent = Parent())
            parent->Invalidate();
    }
}

// ---- The strip box ----

ZTabBox::ZTabBox(const char* name, const ZRect& frame, ZBoxOrient orient, ZTabView* tabView, ZLooper* looper)
    : ZBox(name, frame, orient, kPackBegin, looper), mTabView(tabView)
{
    // This leading join fixes the child order that all index sums here rely on: join, label, join,
    // label, join. Label k is child 2k+1, with its joins at 2k and 2k+2, so tab 3 is child 7
    // between joins 6 and 8.
    boost::shared_ptr<ZTabJoin> join(new ZTabJoin(
        "tabjoin", ZRect(0, 0, ZTabView::sJoinWidth - 1, ZTabView::sLabelHeight - 1), AppAsLooper(App())));
    join->SetFollow(0);
    AddChild(join, false);
}

ZTabBox::~ZTabBox() = default;

std::vector<char> ZTabBox::LabelName(const ZString& title)
{
    std::vector<char> buffer(size_t(title.Size()) + 1, '\0');
    // An empty result stands for an empty title or a failed conversion, and AddTab then passes a
    // null name.
    if (title.Size() <= 0 || !title.GetANSIString(buffer.data()))
        buffer.clear();
    return buffer;
}

long ZTabBox::JoinWidth() const
{
    return ZTabView::sJoinWidth;
}

long ZTabBox::LeadWidth(bool) const
{
    return 2 * ZTabView::sJoinWidth;
}

boost::shared_ptr<ZTabLabel> ZTabBox::Label(long index) const
{
    boost::shared_ptr<ZView> child;
    if (!Child(child, 2 * index + 1))
        return boost::shared_ptr<ZTabLabel>();
    // A missing child or one of another type gives an empty pointer, so callers test the result.
    return boost::dynamic_pointer_cast<ZTabLabel>(child);
}

// The index must equal the number of tabs already added, since children are appended and later
// found by position. Tab 2 becomes child 5 with its join at 6; the join before it is child 4 and
// the previous label child 3.
void ZTabBox::AddTab(const ZString& title, long index, boost::shared_ptr<ZView> pane)
{
    const std::vector<char> name = LabelName(title);
    ZLooper* app = AppAsLooper(App());
    boost::shared_ptr<ZTabLabel> label(new ZTabLabel(name.empty() ? nullptr : name.data(),
                                                     ZRect(0, 0, 0, ZTabView::sLabelHeight), title, index,
                                                     pane, mTabView, app));
    label->SetFollow(0);
    label->SetFlex(1);
    AddChild(label, false);

    boost::shared_ptr<ZTabJoin> join(
        new ZTabJoin("tabjoin", ZRect(0, 0, ZTabView::sJoinWidth - 1, ZTabView::sLabelHeight), app));
    join->SetFollow(0);
    // Only the left neighbour is known yet. The next link stays empty until another tab is added,
    // which makes the last join draw a right edge.
    join->SetPreviousTabLabel(label);
    AddChild(join, false);

    boost::shared_ptr<ZView> before;
    if (Child(before, 2 * index))
        if (auto joinBefore = boost::dynamic_pointer_cast<ZTabJoin>(before))
            joinBefore->SetNextTabLabel(label);
    boost::shared_ptr<ZView> previous;
    if (Child(previous, 2 * index - 1))
        if (auto previousLabel = boost::dynamic_pointer_cast<ZTabLabel>(previous))
        {
            previousLabel->SetNextTabLabel(label);
            label->SetPreviousTabLabel(previousLabel);
        }
    // A new tab counts as visible at first; ActivateTab and FrameResized narrow the range later.
    mLastVisibleTab++;
    mTabCount++;
}

void ZTabBox::ShowChild(const boost::shared_ptr<ZView>& child)
{
    // Show and Hide are counted by the view, so a repeated call would need an equal number of
    // opposite calls. The test here and in HideChild keeps them balanced.
    if (child && !child->IsShowing())
        child->Show();
}

void ZTabBox::HideChild(const boost::shared_ptr<ZView>& child)
{
    if (child && child->IsShowing())
        child->Hide();
}

void ZTabBox::ShowTab(long index)
{
    // A tab goes together with the join on its right; the leading join, child 0, belongs to no tab
    // and is left alone.
    boost::shared_ptr<ZView> child;
    if (Child(child, 2 * index + 1))
        ShowChild(child);
    if (Child(child, 2 * index + 2))
        ShowChild(child);
}

void ZTabBox::HideTab(long index)
{
    boost::shared_ptr<ZView> child;
    if (Child(child, 2 * index + 1))
        HideChild(child);
    if (Child(child, 2 * index + 2))
        HideChild(child);
}

void ZTabBox::ActivateTab(long n)
{
    if (n == mActiveTab)
        return;
    if (boost::shared_ptr<ZTabLabel> old = Label(mActiveTab))
        old->SetActive(false);
    const bool before = n < mFirstVisibleTab;
    const bool after = !before && n > mLastVisibleTab;
    if (after)
    {
        mLastVisibleTab = n;
        for (long i = 0; i < n; i++)
            HideTab(i);
    }
    // A tab outside the visible range restarts that range at itself. With tabs 0 to 3 visible,
    // activating 5 hides 0 to 4 and makes 5 the new left end; a tab already in range leaves the
    // range as it is.
    if (before || after)
    {
        ShowTab(n);
        mFirstVisibleTab = n;
        mLastVisibleTab = n;
        boost::shared_ptr<ZTabLabel> active = Label(n);
        const long base = LeadWidth(before) + (active ? active->Width() : 0);
        const long join = JoinWidth();
        for (long i = n + 1; i < mTabCount; i++)
        {
            boost::shared_ptr<ZTabLabel> label = Label(i);
            if (!label)
                continue;
            if (!label->IsShowing() && base + label->Width() + join < Width())
            {
                ShowTab(i);
                mLastVisibleTab = i;
            }
            else
                HideTab(i);
        }
    }
    if (boost::shared_ptr<ZTabLabel> label = Label(n))
        label->SetActive(true);
    // Must be set before FrameResized, which refuses to hide mActiveTab: with the old value it
    // would protect the previous tab and could hide the new one.
    mActiveTab = n;
    FrameResized();
}

// Fits the visible run to the width one tab at a time, calling itself after each change so that
// the base box lays out the children again and the widths are read afresh.
void ZTabBox::FrameResized()
{
    ZBox::FrameResized();
    const long join = JoinWidth();
    long shownWidth = 0;
    for (const auto& child : ShownChildren())
        shownWidth += child->Width();
    long minimums = 0, count = 0;
    for (long k = 0; k < mTabCount; k++)
        if (boost::shared_ptr<ZTabLabel> label = Label(k); label && label->IsShowing())
        {
            minimums += label->MinWidth();
            count++;
        }
    // The least width the shown tabs need, with two joins counted for each. For joins of 10 and
    // minimums of 60 and 70 this is 40 + 130 = 170; a hidden tab with a minimum of 50 then comes
    // back only if the strip is wider than 230.
    const long need = 2 * join * count + minimums;
    if (shownWidth <= Width())
    {
        for (long k = 0; k < mTabCount; k++)
        {
            boost::shared_ptr<ZTabLabel> label = Label(k);
            if (!label || label->IsShowing() || need + label->MinWidth() + join >= Width())
                continue;
            // Only the tab right before or right after the visible run may return, which keeps the
            // run free of gaps.
            if (k == mFirstVisibleTab - 1)
            {
                ShowTab(k);
                mFirstVisibleTab = k;
                FrameResized();
            }
            else if (k == mLastVisibleTab + 1)
            {
                ShowTab(k);
                mLastVisibleTab = k;
                FrameResized();
            }
        }
        return;
    }
    // Too wide: tabs go from the right end first, and from the left once the active tab is the
    // last one. With 1 to 4 visible and 4 active, tab 1 is hidden. When only the active tab is
    // left neither branch applies, which ends the recursion.
    if (mLastVisibleTab > 0 && mLastVisibleTab != mActiveTab)
    {
        HideTab(mLastVisibleTab);
        mLastVisibleTab--;
        FrameResized();
    }
    else if (mFirstVisibleTab >= 0 && mFirstVisibleTab != mActiveTab)
    {
        HideTab(mFirstVisibleTab);
        mFirstVisibleTab++;
        FrameResized();
    }
    if (mTabView)
        mTabView->Invalidate();
}

long ZTabBox::MinWidth()
{
    // One tab with its two joins is enough, because the others can be hidden and reached from the
    // chevron. If no label is showing the first one is measured, and a strip without tabs answers
    // 0.
    for (long k = 0; k < mTabCount; k++)
        if (boost::shared_ptr<ZTabLabel> label = Label(k); label && label->IsShowing())
            return label->MinWidth() + 2 * ZTabView::sJoinWidth;
    boost::shared_ptr<ZView> first;
    if (!Child(first, 1))
        return 0;
    return first->MinWidth() + 2 * ZTabView::sJoinWidth;
}

long ZTabBox::MaxWidth()
{
    // Hidden labels count as well, so this is the width at which every tab has its full size:
    // three labels of at most 80 with joins of 10 give 240 + 60 = 300.
    long sum = 0;
    for (long k = 0; k < mTabCount; k++)
        if (boost::shared_ptr<ZTabLabel> label = Label(k))
            sum += label->MaxWidth();
    return sum + 2 * JoinWidth() * mTabCount;
}

// ---- The chevron ----

ZTabChevron::ZTabChevron(const char* name, const ZRect& frame, ZTabView* tabView, ZLooper* looper)
    : ZView(name, frame, looper, 0), mTabView(tabView)
{
    mChevronBitmap = new ZBitmap(ZString("tab_chevron.png"), App());
    mMenu.reset(new ZMenu("tabchevron", true));
}

ZTabChevron::~ZTabChevron()
{
    delete mChevronBitmap;
    mChevronBitmap = nullptr;
    mMenu.reset();
}

void ZTabChevron::AddItem(const ZString& text)
{
    // Raised before use, so items get consecutive ids in the order they are added.
    mItemCount++;
    mMenu->AddItem(text, (unsigned long)mItemCount, 0);
}

void ZTabChevron::Draw(const ZRect&)
{
    if (mChevronBitmap)
        DrawBitmap(mChevronBitmap, ZPoint{0, 0});
}

void ZTabChevron::MouseDown(const ZPoint& point, unsigned long)
{
    ZWindow* window = Window();
    // The menu wants screen coordinates, so the offset in the window and the window's place on the
    // screen are added: (5,5) with offset (380,0) in a window at (100,200) becomes (485,205).
    ZPoint where{point.x + WindowOffset().x, point.y + WindowOffset().y};
    if (window)
    {
        const ZPoint screen = window->ScreenLocation();
        where.x += screen.x;
        where.y += screen.y;
    }
    long chosen = 0;
    // The choice takes the same path as a press on a label, so ActivateTab can bring a hidden tab
    // into view.
    if (mMenu->TrackPopupMenu(where, window, chosen) && mTabView)
        mTabView->ShowPane(chosen);
}

} // namespace orvel
