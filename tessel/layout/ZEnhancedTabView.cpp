// The enhanced tab view, its strip box, its labels, the label faces and the divider view.

#include "tessel/layout/ZEnhancedTabView.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZPath.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/views/ZMessageItems.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvel
{

// Shared by all enhanced tab views. The constructor raises it to fit the tallest face and nothing
// here lowers it, so a tall face in one view also gives taller strips to the others built later.
int32_t ZEnhancedTabView::sEnhancedLabelHeight = 37;

namespace
{

// A text label among a face's children: the one a face recolours, and a press on which shows the pane.
bool IsStringView(ZView* view)
{
    // Compares the class name exactly, so a derived view that reports a different name does not
    // count as text.
    return view && view->classNameString().IsEqual("ZStringViewClass");
}

} // namespace

// ---- The view ----

ZEnhancedTabView::ZEnhancedTabView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZTabView(element, looper)
{
    // The faces are only made and stored here. They join their labels later, when AddPaneTab runs
    // for a pane with the same name.
    boost::shared_ptr<ZXMLElement> tabs = element->GetChildElement("tabs", 0);
    if (!tabs)
        return;
    const long count = tabs->NumChildElements("tab");
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZXMLElement> tab = tabs->GetChildElement("tab", int(i));
        if (!tab)
            continue;
        const char* viewName = tab->GetValue("viewname");
        boost::shared_ptr<ZXMLElement> face = tab->GetChildElement("view", 0);
        // A tab without a pane name or a face, or a face without a class, names nothing to show.
        if (!viewName || !face || !face->HasAttr("class"))
            continue;
        // Both texts are copied before the face is made from its element, for the same reason as
        // in ZBox::LayoutBoxviews.
        const std::string name(viewName);
        const std::string cls(face->GetValue("class"));
        ZApp* app = App();
        if (!app || !app->ClassRegistry())
            continue;
        // A class that cannot be made is skipped rather than thrown on, unlike in a box: the tab
        // still gets its label, which then draws the title itself.
        boost::shared_ptr<ZView> view =
            boost::dynamic_pointer_cast<ZView>(app->ClassRegistry()->ClassInstance(cls.c_str(), face));
        if (!view)
            continue;
        // Faces are found by pane name, so a second tab with the same "viewname" replaces the
        // first one's face.
        mLabelContents[name] = view;
        // A face whose bottom edge is at 52 raises the starting height of 37 to 52.
        if (view->Bounds().bottom > sEnhancedLabelHeight)
            sEnhancedLabelHeight = view->Bounds().bottom;
    }
}

ZEnhancedTabView::~ZEnhancedTabView()
{
    mLabelContents.clear();
}

boost::shared_ptr<ZXMLElement> ZEnhancedTabView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZEnhancedTabView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

boost::shared_ptr<ZView> ZEnhancedTabView::LabelContents(const char* paneName) const
{
    // A null name is looked up as an empty one, because a std::string cannot be built from null.
    auto found = mLabelContents.find(paneName ? paneName : "");
    return found == mLabelContents.end() ? boost::shared_ptr<ZView>() : found->second;
}

int32_t ZEnhancedTabView::StripHeight() const
{
    return sEnhancedLabelHeight;
}

// Two nested boxes make the strip. The tab box is the only child and has a flex, so it grows from
// its minimum towards its maximum; the length it does not take is split on both sides by the outer
// box's center packing.
void ZEnhancedTabView::BuildStrip(const ZRect& strip, ZLooper* app)
{
    mEnclosingBox.reset(new ZBox("enclosingbox", strip, kBoxHorizontal, kPackCenter, app));
    mEnclosingBox->SetFollow(kFollowLeft | kFollowRight);
    mEnclosingBox->SetAlign(0);
    AddChild(mEnclosingBox, false);

    mTabBox.reset(new ZEnhancedTabBox("tabbox", strip, kBoxHorizontal, this, app));
    mTabBox->SetFlex(100);
    mTabBox->SetAlign(0);
    mEnclosingBox->AddChild(mTabBox, false);
}

// Needs BuildStrip to have run, since the cast relies on mTabBox being the ZEnhancedTabBox made
// there. The label is added before the face because SetTabViewContents finds it by its index. A
// pane without a stored face keeps a bare label.
void ZEnhancedTabView::AddPaneTab(const ZString& title, long index, const boost::shared_ptr<ZView>& pane)
{
    auto* tabBox = static_cast<ZEnhancedTabBox*>(mTabBox.get());
    tabBox->AddTab(title, index, pane);
    if (boost::shared_ptr<ZView> face = LabelContents(pane->mName))
        tabBox->SetTabViewContents(face, index);
}

long ZEnhancedTabView::FirstPane(long children)
{
    long chosen = 0;
    ZApp* application = App();
    // The stored choice counts only if it names an existing pane: with 3 children a stored 2 is
    // used, while 3 or -1 falls back to 0.
    if (application && application->ReadPreference(ZString("DefaultView"), &chosen) && chosen >= 0 &&
        chosen < children)
        return chosen;
    return 0;
}

void ZEnhancedTabView::TakeDownStrip()
{
    // BuildStrip makes the outer box first, so a tab box implies an outer box to remove it from.
    // The faces stay in mLabelContents and can be used again by the next strip.
    if (mTabBox)
        mEnclosingBox->RemoveChild(mTabBox);
    // Dropped now rather than kept until the next attach: nothing may reach the removed strip.
    ZTabView::TakeDownStrip();
}

// ---- The strip box ----

ZEnhancedTabBox::ZEnhancedTabBox(const char* name, const ZRect& frame, ZBoxOrient orient, ZTabView* tabView,
                                 ZLooper* looper)
    : ZTabBox(name, frame, orient, tabView, looper)
{
    // The base constructor's first child is removed so that child k is tab k. Label, RemoveTab,
    // ShowTab, HideTab and SetTabViewContents all use the tab index directly as a child index.
    boost::shared_ptr<ZView> join;
    if (Child(join, 0))
        RemoveChild(join);
}

ZEnhancedTabBox::~ZEnhancedTabBox() = default;

long ZEnhancedTabBox::JoinWidth() const
{
    return 0;
}

long ZEnhancedTabBox::LeadWidth(bool before) const
{
    return before ? ZTabView::sJoinWidth : 0;
}

boost::shared_ptr<ZTabLabel> ZEnhancedTabBox::Label(long index) const
{
    // Gives null both for an index without a child and for a child that is not a tab label.
    boost::shared_ptr<ZView> child;
    if (!Child(child, index))
        return boost::shared_ptr<ZTabLabel>();
    return boost::dynamic_pointer_cast<ZTabLabel>(child);
}

void ZEnhancedTabBox::AddTab(const ZString& title, long index, boost::shared_ptr<ZView> pane)
{
    const std::vector<char> name = LabelName(title);
    // The label starts without a width. Its MinWidth and MaxWidth answer later from the face,
    // which is added only after this call.
    boost::shared_ptr<ZEnhancedTabLabel> label(new ZEnhancedTabLabel(
        name.empty() ? nullptr : name.data(), ZRect(0, 0, 0, ZEnhancedTabView::sEnhancedLabelHeight), title,
        index, pane, mTabView, AppAsLooper(App())));
    label->SetFollow(0);
    label->SetFlex(1);
    AddChild(label, false);
    // Both counters follow the number of children, and MinWidth walks the labels up to mTabCount.
    // RemoveTab takes them down again, but only once it has found the child.
    mLastVisibleTab++;
    mTabCount++;
}

void ZEnhancedTabBox::RemoveTab(long index)
{
    boost::shared_ptr<ZView> child;
    if (!Child(child, index))
        return;
    RemoveChild(child);
    mLastVisibleTab--;
    mTabCount--;
}

void ZEnhancedTabBox::ShowTab(long index)
{
    boost::shared_ptr<ZView> child;
    if (Child(child, index))
        ShowChild(child);
}

// A hidden label remains a child, so the indices of the other tabs do not shift; RemoveTab does
// shift those behind it.
void ZEnhancedTabBox::HideTab(long index)
{
    boost::shared_ptr<ZView> child;
    if (Child(child, index))
        HideChild(child);
}

void ZEnhancedTabBox::SetTabViewContents(boost::shared_ptr<ZView> face, long index)
{
    if (!face)
        return;
    // Faces outlive a strip, so after a rebuild this one may still name a label of the previous
    // strip as its parent. That link is cleared before the new label takes it.
    if (face->Parent())
        face->SetParent(nullptr);
    boost::shared_ptr<ZView> label;
    if (Child(label, index) && label)
        label->AddChild(face, false);
}

// Only the first shown label counts, so the strip may be squeezed to the width of one tab. With a
// hidden label of 80 followed by shown ones of 60 and 90, the answer is 60.
long ZEnhancedTabBox::MinWidth()
{
    for (long k = 0; k < mTabCount; k++)
        if (boost::shared_ptr<ZTabLabel> label = Label(k); label && label->IsShowing())
            return label->MinWidth();
    return 0;
}

// ---- The label ----

ZEnhancedTabLabel::ZEnhancedTabLabel(const char* name, const ZRect& frame, const ZString& text, long index,
                                     boost::shared_ptr<ZView> pane, ZTabView* tabView, ZLooper* looper)
    : ZTabLabel(name, frame, text, index, pane, tabView, looper)
{
    SetFrameRadius(5);
    SetFrameStrokeWidth(2);
    SetFrameStrokeColor(ZColor{255, 0, 0, 255});
    SetFrameFillColor(ZColor{100, 100, 100, 255});
    // Draw fills just the rounded shape; a plain background would also colour the corners outside
    // it.
    SetBackgroundDrawing(false);
}

ZEnhancedTabLabel::~ZEnhancedTabLabel() = default;

boost::shared_ptr<ZXMLElement> ZEnhancedTabLabel::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZEnhancedTabLabel::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

bool ZEnhancedTabLabel::IsLaunchAreaTab()
{
    return mName && std::strcmp(mName, "Launch Area") == 0;
}

// Measures the children's bounds as they are now, and answers 0 while the label has no face.
long ZEnhancedTabLabel::MaxChildWidth()
{
    long widest = 0;
    for (const auto& child : mChildren)
        if (child)
            widest = std::max(widest, long(child->Bounds().right) - child->Bounds().left);
    return widest;
}

// The launch label draws its title turned on its side, so it has a fixed width of its own instead
// of one taken from a face.
long ZEnhancedTabLabel::MinWidth()
{
    return IsLaunchAreaTab() ? ZEnhancedTabView::sEnhancedLaunchLabelWidth : MaxChildWidth();
}

long ZEnhancedTabLabel::MaxWidth()
{
    // Equal limits leave the flex sharing no room to stretch a label beyond its face.
    return MinWidth();
}

void ZEnhancedTabLabel::SetActive(bool active)
{
    SetFrameFillColor(active ? ZColor{118, 118, 118, 255} : ZColor{100, 100, 100, 255});
    boost::shared_ptr<ZView> face;
    // Only the first child is taken as the face, and only a ZEnhancedTabLabelContents is told of
    // the state; a face of another class keeps its look.
    if (Child(face, 0))
        if (auto contents = boost::dynamic_pointer_cast<ZEnhancedTabLabelContents>(face))
            contents->SetActive(active);
    Invalidate();
    mActive = active;
}

void ZEnhancedTabLabel::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZMOUSEDOWN)
    {
        // Everything but a press goes straight to ZView and passes over ZTabLabel's handling.
        ZView::HandleZMessage(message);
        return;
    }
    ZPoint point;
    if (!message->FindObject("ClickPoint", point))
        ZTHROW(-1, "Couldn't find ClickPoint in message");
    unsigned long mods = 0;
    if (!message->FindObject("MouseMods", mods))
        ZTHROW(-1, "Couldn't find MouseMods in Message");
    boost::shared_ptr<ZView> face;
    // Without a face the whole label acts as the button for its pane.
    if (!Child(face, 0) || !face)
    {
        if (mTabView)
            mTabView->ShowPane(mIndex);
        return;
    }
    boost::shared_ptr<ZView> hit;
    // A press on the face's empty area or on its text shows the pane. Any other child that was
    // hit, such as a control on the face, gets the press itself and the pane does not change.
    if (!face->FindChild(hit, point) || IsStringView(hit.get()))
    {
        if (mTabView)
            mTabView->ShowPane(mIndex);
        return;
    }
    boost::shared_ptr<ZMessage> routed(new ZMessage(ZMOUSEDOWN));
    // The point is made relative to the child that was hit: a press at (25, 10) on a child whose
    // corner is at (20, 6) arrives as (5, 4). A new message carries it, so the original keeps its
    // own point.
    routed->AddObject("ClickPoint", ZPoint{point.x - hit->LeftTop().x, point.y - hit->LeftTop().y});
    routed->AddObject("MouseMods", mods);
    hit->HandleZMessage(routed);
}

void ZEnhancedTabLabel::Draw(const ZRect&)
{
    // A label with a face leaves the painting to that child; the shape and title below are for
    // bare labels.
    if (NumChildren() > 0)
        return;
    SetAntiAliased(true);
    ClearPath();
    const ZRect b = Bounds();
    const long s = FrameStrokeWidth();
    // A stroke lies half on each side of its path, so the outline is drawn in by half the pen
    // width to keep the border within the bounds.
    const long h = s / 2;
    long r = FrameRadius();
    const long L = b.left + h, R = b.right - h, T = b.top + h, B = b.bottom - h;
    const long height = long(b.bottom) - b.top, width = long(b.right) - b.left;
    // The radius is cut so that two corners fit into the inset height, and below into the width.
    // With height 10 and stroke 2 there are 8 pixels, so a radius of 5 becomes 4.
    if (2 * r > height - 2 * h)
        r = (height - 2 * h) / 2;
    if (width - 2 * h < 2 * r)
        r = (width - 2 * h) / 2;
    auto P = [](long x, long y) { return ZPoint{int32_t(x), int32_t(y)}; };
    ZPath outline;
    if (!Active())
    {
        // An inactive tab is a closed rounded rectangle. The arcs take a start angle and a sweep
        // in degrees and go round from the left side over the top, each beginning where the next
        // straight edge ends.
        outline.MoveToPoint(P(L, T + r));
        outline.AddArc(P(L + r, T + r), r, 180, 90);
        outline.AddArc(P(R - r, T + r), r, 270, 90);
        outline.AddArc(P(R - r, B - r), r, 0, 90);
        outline.AddArc(P(L + r, B - r), r, 90, 90);
    }
    else
    {
        // The active tab has no top edge: its sides run up to the very top of the bounds and the
        // path is left open, so no line is stroked there.
        outline.MoveToPoint(P(R, b.top));
        outline.AddArc(P(R - r, B - r), r, 0, 90);
        outline.AddArc(P(L + r, B - r), r, 90, 90);
        outline.AddLine(P(L, b.top));
    }
    AddPathToPath(outline);
    if (!Active())
        ClosePath();
    // Filled before it is stroked, as the fill would otherwise cover the inner half of the border.
    SetBrushColor(FrameFillColor());
    FillPath();
    ClearPath();
    AddPathToPath(outline);
    if (!Active())
        ClosePath();
    SetPenWidth(s);
    SetPenColor(FrameStrokeColor());
    StrokePath();
    ClearPath();
    SetPenColor(ZColor{255, 255, 255, 255});
    if (mName)
    {
        const ZString title(mName);
        if (!IsLaunchAreaTab())
            DrawString(title, b, false, kZStringAlignCenter, false);
        else
        {
            boost::shared_ptr<ZDrawingContext> context = DrawingContext();
            if (context)
            {
                ZDrawingContext::ZSaveGraphicsState saved(context);
                SetRotation(ZPoint{0, int32_t(height)}, 270.0f);
                SetTranslation(ZPoint{0, int32_t(height)});
                // The rectangle has height and width swapped to match the turned axes: a label 37
                // wide and 120 high lays its title out in 120 by 37.
                DrawString(title, ZRect(0, 0, int32_t(height), int32_t(width)), false, kZStringAlignCenter,
                           false);
            }
        }
    }
    SetAntiAliased(false);
}

// ---- The label face ----

ZEnhancedTabLabelContents::ZEnhancedTabLabelContents(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZView(element, looper)
{
    for (long i = 0; i < element->NumChildElements("bitmap"); i++)
    {
        boost::shared_ptr<ZXMLElement> bitmap = element->GetChildElement("bitmap", int(i));
        if (!bitmap)
            continue;
        // A picture without a name cannot be loaded: such an element is skipped.
        boost::shared_ptr<ZString> id = bitmap->HasAttr("id") ? bitmap->GetZString("id") : nullptr;
        if (!id)
            continue;
        // If several pictures have the same type, the last one is kept; other types are ignored.
        if (bitmap->IsValue("type", "active"))
            mActiveBitmap.reset(new ZBitmap(id, App()));
        if (bitmap->IsValue("type", "inactive"))
            mInactiveBitmap.reset(new ZBitmap(id, App()));
    }
}

ZEnhancedTabLabelContents::~ZEnhancedTabLabelContents()
{
    // The slot only borrows one of the two pictures, which this view owns.
    SetBackgroundBitmap(nullptr);
    mInactiveBitmap.reset();
    mActiveBitmap.reset();
}

boost::shared_ptr<ZXMLElement> ZEnhancedTabLabelContents::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZEnhancedTabLabelContents::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZEnhancedTabLabelContents::SetActive(bool active)
{
    boost::shared_ptr<ZView> text;
    // Only the first text label among the children is recoloured; further ones keep their colour.
    for (long i = 0; i < NumChildren(); i++)
    {
        boost::shared_ptr<ZView> child;
        if (Child(child, i) && IsStringView(child.get()))
        {
            text = child;
            break;
        }
    }
    // A picture the XML put in the slot is the view's own; the two state pictures are only lent.
    ZBitmap* held = BackgroundBitmap();
    // Tested before the slot is overwritten. From the second call on, the slot usually holds one
    // of the two state pictures, and deleting that here would free it a second time when its owner
    // lets go.
    if (held && held != mActiveBitmap.get() && held != mInactiveBitmap.get())
        delete held;
    // A state without a picture puts null in the slot, so the previous state's picture does not
    // linger.
    SetBackgroundBitmap(active ? mActiveBitmap.get() : mInactiveBitmap.get());
    if (text)
    {
        // Both states use white text; the inactive one is about half transparent.
        text->SetPenColor(active ? ZColor{255, 255, 255, 255} : ZColor{255, 255, 255, 128});
        text->Invalidate();
    }
    SetBackgroundDrawing(true);
    Invalidate();
}

// ---- The divider ----

ZEnhancedDividerView::ZEnhancedDividerView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZView(element, looper)
{
}

ZEnhancedDividerView::~ZEnhancedDividerView() = default;

boost::shared_ptr<ZXMLElement> ZEnhancedDividerView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZEnhancedDividerView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Draws a groove from a dark and a light line side by side, along the longer side; a square counts
// as upright. At 200 by 4 the dark line is at y = 2 and the light one at y = 3. Both lie inside
// the view only if it is at least 3 pixels across.
void ZEnhancedDividerView::Draw(const ZRect&)
{
    const long W = Width(), H = Height();
    // Smoothing is off so that the one-pixel lines stay sharp, and it is switched on again at the
    // end.
    SetAntiAliased(false);
    SetPenWidth(1);
    if (W > H)
    {
        SetPenColor(ZColor{0, 0, 0, 102});
        StrokeLine(0, H / 2, W, H / 2);
        SetPenColor(ZColor{255, 255, 255, 102});
        StrokeLine(0, H / 2 + 1, W, H / 2 + 1);
    }
    else
    {
        SetPenColor(ZColor{0, 0, 0, 102});
        StrokeLine(W / 2, 0, W / 2, H);
        SetPenColor(ZColor{255, 255, 255, 102});
        StrokeLine(W / 2 + 1, 0, W / 2 + 1, H);
    }
    SetAntiAliased(true);
}

} // namespace orvel
