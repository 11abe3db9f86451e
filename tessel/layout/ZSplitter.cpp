// The splitter: its XML, the pane and divider geometry, sizing by pixels and shares, and the divider
// drag.

#include "tessel/layout/ZSplitter.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZDebug.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/views/ZMessageItems.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace orvel
{

namespace
{

// Each channel's low 8 bits; a missing channel reads -1 and so gives 255.
ZColor ReadColor(const boost::shared_ptr<ZXMLElement>& e)
{
    return ZColor{uint8_t(e->GetInt32("red")), uint8_t(e->GetInt32("green")), uint8_t(e->GetInt32("blue")),
                  uint8_t(e->GetInt32("alpha"))};
}

// The nearest pixel edge of a position (halves upward).
int32_t Edge(float position)
{
    return int32_t(position + 0.5f);
}

} // namespace

ZSplitterPane::ZSplitterPane() = default;

ZSplitterPane::ZSplitterPane(boost::shared_ptr<ZView> view) : mView(view), mResizable(1) {}

ZSplitterPane::~ZSplitterPane() = default;

ZSplitter::ZSplitter(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    SetMouseTracking(false, true);
    // Any other style word is taken as a row, as an absent one is: the orientation is never left
    // unset.
    mOrientation = 0;
    if (element->IsValue("style", "col") || element->IsValue("style", "vertical"))
        mOrientation = 1;

    if (boost::shared_ptr<ZXMLElement> divider = element->GetChildElement("divider", 0))
    {
        // An absent attribute leaves the member's initial value in place, while text that is not a
        // number reads as 0.
        if (divider->HasAttr("size"))
            mDividerSize = int32_t(std::strtol(divider->GetValue("size"), nullptr, 10));
        for (const auto& color : divider->ChildElements("color"))
        {
            if (color->IsValue("type", "foreground"))
                mDividerColor = ReadColor(color);
            else if (color->IsValue("type", "highlight"))
                mHighlightColor = ReadColor(color);
        }
    }
    if (boost::shared_ptr<ZXMLElement> border = element->GetChildElement("border", 0))
    {
        if (border->HasAttr("size"))
            mBorderSize = int32_t(std::strtol(border->GetValue("size"), nullptr, 10));
        // With several colours the last one wins, and it also becomes the view's background, which
        // is how the border gets painted: Draw fills only the dividers.
        for (const auto& color : border->ChildElements("color"))
        {
            mBorderColor = ReadColor(color);
            SetBackgroundColor(mBorderColor);
        }
    }
    // The panes come last because their first sizes are worked out from mBorderSize and
    // mDividerSize, which must already be read.
    if (boost::shared_ptr<ZXMLElement> panes = element->GetChildElement("panes", 0))
    {
        try
        {
            LayoutSplitterPanes(panes);
        }
        catch (...)
        {
            // The destructor does not run for an object whose constructor throws, so the panes
            // made so far are deleted here before the exception goes on.
            for (long i = 0; i < mPanes.CountItems(); i++)
                delete mPanes.ItemAt(i);
            mPanes.RemoveAll();
            throw;
        }
    }
}

ZSplitter::~ZSplitter()
{
    // The list holds plain pointers that the splitter owns. Deleting a pane drops only its shared
    // reference to the view.
    for (long i = 0; i < mPanes.CountItems(); i++)
        delete mPanes.ItemAt(i);
    mPanes.RemoveAll();
}

boost::shared_ptr<ZXMLElement> ZSplitter::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZSplitter::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Works in two passes, because a pane's share needs the sum of all weights and the sum of all
// pixel sizes first. The weights need not add up to 100: 30 and 10 give shares of 0.75 and 0.25.
// The sizes set here are provisional, as SizePanes later applies the minimums and places the
// views.
void ZSplitter::LayoutSplitterPanes(boost::shared_ptr<ZXMLElement> panes)
{
    const std::vector<boost::shared_ptr<ZXMLElement>> elements = panes->ChildElements("pane");
    const long n = long(elements.size());
    if (n == 0)
        return;
    float weights = 0.0f, pixels = 0.0f;
    for (const auto& e : elements)
    {
        if (e->HasAttr("percentsize"))
            weights += e->GetFloat("percentsize");
        if (e->HasAttr("pixelsize"))
            pixels += float(std::strtol(e->GetValue("pixelsize"), nullptr, 10));
    }
    for (const auto& e : elements)
    {
        // A std::string must not be built from a null pointer, so a missing attribute becomes an
        // empty string.
        const std::string name(e->GetValue("name") ? e->GetValue("name") : "");
        const char* classText = e->GetValue("class");
        const std::string cls(classText ? classText : "");
        const bool hasPercent = e->HasAttr("percentsize");
        const float percent = hasPercent ? e->GetFloat("percentsize") : 0.0f;
        const bool hasPixels = e->HasAttr("pixelsize");
        const long pixelSize = hasPixels ? std::strtol(e->GetValue("pixelsize"), nullptr, 10) : 0;
        const bool fixedSize = e->IsValue("resize", "no");

        ZApp* app = App();
        boost::shared_ptr<ZObject> object;
        if (app && app->ClassRegistry())
            object = app->ClassRegistry()->ClassInstance(classText ? cls.c_str() : nullptr, e);
        // The cast gives null both when no object was made and when the object is not a view.
        // Either way the pane is left out and the loop goes on to the next one.
        boost::shared_ptr<ZView> view = boost::dynamic_pointer_cast<ZView>(object);
        if (!view)
        {
            ZPRINT(
                "ERROR (ZSplitter::LayoutSplitterPanes) '%s' class (name='%s') found in XML, unable to make "
                "instance!\n",
                cls.c_str(), name.c_str());
            continue;
        }
        ZSplitterPane* pane = new ZSplitterPane(view);
        pane->mKind = 0;
        if (hasPercent)
        {
            // Weights that add up to nothing give no pane a share; the first sizing then holds the
            // panes at their minimums and derives the shares from those.
            pane->mShare = weights > 0.0f ? percent / weights : 0.0f;
            // For an extent of 430, a border of 5, three panes, dividers of 4 and one pane of 100
            // pixels, the free length is 430 - 10 - 100 - 8 = 312. Shares of 0.75 and 0.25 then
            // give 234 and 78.
            const float free = float(Extent() - 2 * mBorderSize) - pixels - float(mDividerSize * (n - 1));
            pane->mSize = pane->mShare * free;
        }
        // Tested after the percentage so that a pixel size wins when a pane has both. Kind 1 keeps
        // the pane's size out of the share calculations from then on.
        if (hasPixels)
        {
            pane->mSize = float(pixelSize);
            pane->mKind = 1;
        }
        pane->mResizable = fixedSize ? 0 : 1;
        AddChild(view, true);
        AddSplitterPane(pane, false);
    }
}

// Once in the list, the pane belongs to the splitter, which deletes it in its destructor. A null
// pane, or one without a view, is not taken over.
void ZSplitter::AddSplitterPane(ZSplitterPane* pane, bool atFront)
{
    if (!pane || !pane->mView)
        return;
    if (atFront)
        mPanes.InsertItem(0, pane);
    else
        mPanes.AddItem(pane);
}

ZSplitterPane* ZSplitter::Pane(int i) const
{
    // The null result for an index out of range is relied on by CanDividerMove and MouseMoved,
    // which ask for the pane after a divider without checking the count.
    if (i < 0 || i >= NumPanes())
        return nullptr;
    return mPanes.ItemAt(i);
}

// ---- Geometry ----

ZRect ZSplitter::PaneBounds(int i)
{
    const int n = NumPanes();
    if (i < 0 || i >= n)
        return ZRect(0, 0, 0, 0);
    // Positions are summed as floats and rounded only at the edges, so rounding errors do not pile
    // up along the row. With no border, a divider of 4 and two leading panes of 33.3, the first
    // covers 0 to 33 and the second 37 to 71.
    float p = float(mBorderSize);
    for (int j = 0; j < i; j++)
        p += Pane(j)->mSize + float(mDividerSize);
    const int32_t nearEdge = Edge(p);
    int32_t farEdge = Edge(p + Pane(i)->mSize);
    // The last pane ends at the border whatever its own size says, so it takes up any rounding
    // remainder.
    if (i == n - 1)
        farEdge = int32_t(Extent() - mBorderSize);
    if (mOrientation == 1)
        return ZRect(mBorderSize, nearEdge, int32_t(Width() - mBorderSize), farEdge);
    return ZRect(nearEdge, mBorderSize, farEdge, int32_t(Height() - mBorderSize));
}

ZRect ZSplitter::DividerBounds(int i)
{
    if (i < 0 || i >= NumPanes())
        return ZRect(0, 0, 0, 0);
    float p = float(mBorderSize);
    for (int j = 0; j < i; j++)
        p += Pane(j)->mSize + float(mDividerSize);
    // Divider i lies directly after pane i, and its near edge is rounded from the same sum as that
    // pane's far edge, so the two meet without a gap.
    const float end = p + Pane(i)->mSize;
    const int32_t nearEdge = Edge(end);
    const int32_t farEdge = Edge(end + float(mDividerSize));
    ZRect r = mOrientation == 1 ? ZRect(mBorderSize, nearEdge, int32_t(Width() - mBorderSize), farEdge)
                                : ZRect(nearEdge, mBorderSize, farEdge, int32_t(Height() - mBorderSize));
    // Clipped to the view, since panes held at their minimums can add up to more than the
    // splitter's length and push a divider past the end.
    const ZRect b = Bounds();
    return ZRect(std::max(r.left, b.left), std::max(r.top, b.top), std::min(r.right, b.right),
                 std::min(r.bottom, b.bottom));
}

// The first pass raises panes that are too small to their minimum and counts them, with the pixel
// panes, as fixed length. The second divides what is left among the other panes and places every
// view. With an extent of 304, no border, a divider of 4 and one pane held at 50, the remaining
// pane gets all 250, whatever its share was.
void ZSplitter::SizePanes()
{
    const int n = NumPanes();
    float fixed = 0.0f, shares = 0.0f;
    int sharing = 0;
    for (int j = 0; j < n; j++)
    {
        ZSplitterPane* pane = Pane(j);
        const float minimum = float(ViewMinimum(pane->mView.get()));
        bool held = false;
        if (pane->mSize <= minimum)
        {
            pane->mSize = minimum;
            held = true;
        }
        if (pane->mKind == 1 || held)
            fixed += pane->mSize;
        else
        {
            shares += pane->mShare;
            sharing++;
        }
    }
    const float free = float(Extent() - 2 * mBorderSize) - fixed - float(mDividerSize * (n - 1));
    bool changed = false;
    for (int j = 0; j < n; j++)
    {
        ZSplitterPane* pane = Pane(j);
        const float minimum = float(ViewMinimum(pane->mView.get()));
        if (pane->mSize <= minimum)
            changed = true;
        else if (pane->mKind == 0)
            // Shares that add up to nothing split the free length evenly instead of dividing by zero.
            pane->mSize = shares > 0.0f ? free * pane->mShare / shares : free / float(std::max(sharing, 1));
        // PaneBounds reads the sizes of this pane and those before it, all final by now, so sizing
        // and placing can share one loop as long as it runs from the front.
        const ZRect r = PaneBounds(j);
        pane->mView->Move(ZPoint{r.left, r.top});
        pane->mView->Resize(long(r.right) - r.left, long(r.bottom) - r.top);
    }
    // Held panes no longer match their stored shares, so the shares are derived again from the
    // actual sizes. In the example above they become 50/300 and 250/300.
    if (changed)
        UpdatePercentages();
}

void ZSplitter::UpdatePercentages()
{
    const int n = NumPanes();
    float pixels = 0.0f, total = 0.0f;
    int percentPanes = 0;
    for (int j = 0; j < n; j++)
    {
        ZSplitterPane* pane = Pane(j);
        if (pane->mKind == 1)
            pixels += pane->mSize;
        else
        {
            total += pane->mSize;
            percentPanes++;
        }
    }
    const float free = float(Extent() - 2 * mBorderSize) - pixels - float(mDividerSize * (n - 1));
    for (int j = 0; j < n; j++)
    {
        ZSplitterPane* pane = Pane(j);
        if (pane->mKind == 0)
        {
            // Percent panes that have no size between them share equally.
            pane->mShare = total > 0.0f ? pane->mSize / total : 1.0f / float(percentPanes);
            pane->mSize = pane->mShare * free;
        }
        const ZRect r = PaneBounds(j);
        pane->mView->Move(ZPoint{r.left, r.top});
        pane->mView->Resize(long(r.right) - r.left, long(r.bottom) - r.top);
        // The pane's view is also told its new rectangle by a posted message, which SizePanes does
        // not do itself. The rectangle is in the splitter's coordinates.
        boost::shared_ptr<ZMessage> resize(new ZMessage(ZRESIZE));
        resize->AddObject("ResizeRect", r);
        pane->mView->PostZMessage(resize);
    }
}

// ---- Limits ----

long ZSplitter::MinWidth()
{
    if (mOrientation == 1)
        return 10;
    // A pixel pane counts with its present size rather than its view's minimum, because resizing
    // the splitter does not shrink it below that. Borders and dividers are added on top.
    float sum = 0.0f;
    for (int j = 0; j < NumPanes(); j++)
    {
        ZSplitterPane* pane = Pane(j);
        sum += pane->mKind == 1 ? pane->mSize : float(pane->mView->MinWidth());
    }
    return long(sum) + 2 * mBorderSize + long(mDividerSize) * (NumPanes() - 1);
}

long ZSplitter::MinHeight()
{
    if (mOrientation != 1)
        return 10;
    float sum = 0.0f;
    for (int j = 0; j < NumPanes(); j++)
    {
        ZSplitterPane* pane = Pane(j);
        sum += pane->mKind == 1 ? pane->mSize : float(pane->mView->MinHeight());
    }
    return long(sum) + 2 * mBorderSize + long(mDividerSize) * (NumPanes() - 1);
}

long ZSplitter::MaxWidth()
{
    return 10000;
}

long ZSplitter::MaxHeight()
{
    return 10000;
}

// ---- Hooks and drawing ----

void ZSplitter::AttachedToWindow()
{
    // The constructor only computes sizes; the pane views are moved into place from here on.
    SizePanes();
}

void ZSplitter::FrameResized()
{
    SizePanes();
}

void ZSplitter::Draw(const ZRect&)
{
    // There is one divider fewer than panes. MouseUp sets mActiveDivider to -1, which matches no
    // index, so the highlight colour shows only during a drag.
    for (int i = 0; i <= NumPanes() - 2; i++)
    {
        const ZRect r = DividerBounds(i);
        SetBrushColor(i == mActiveDivider ? mHighlightColor : mDividerColor);
        FillRect(r);
    }
}

// ---- Dragging ----

bool ZSplitter::CanDividerMove(int i)
{
    // Moving a divider changes the panes on both sides, so one pane with resize="no" locks the
    // dividers next to it.
    ZSplitterPane* a = Pane(i);
    ZSplitterPane* b = Pane(i + 1);
    return a && b && a->mResizable && b->mResizable;
}

bool ZSplitter::HitsDivider(int i, const ZPoint& p)
{
    const ZRect r = DividerBounds(i);
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom && CanDividerMove(i);
}

void ZSplitter::MouseDoubleClick(const ZPoint&)
{
    ZPRINT("Doubleclick!\n");
}

void ZSplitter::MouseDown(const ZPoint& point, unsigned long)
{
    for (int i = 0; i <= NumPanes() - 2; i++)
    {
        if (!HitsDivider(i, point))
            continue;
        // HandleZMessage checks this tracking state to keep moves and the release with the
        // splitter while the pointer is over a pane, so it must be on for the whole drag.
        SetMouseTracking(true, true);
        SetCursor(DragCursor());
        mActiveDivider = i;
        mDragging = 1;
        mDragStart = point;
        ZView* a = Pane(i)->mView.get();
        ZView* b = Pane(i + 1)->mView.get();
        // The extents at the press are kept because MouseMoved works out each step from them and
        // from mDragStart, not from the previous step. Rounding therefore does not build up, and
        // moving the pointer back restores the old sizes.
        mStartExtents[0] = int32_t(mOrientation == 1 ? a->Height() : a->Width());
        mStartExtents[1] = int32_t(mOrientation == 1 ? b->Height() : b->Width());
        Invalidate();
    }
}

void ZSplitter::MouseMoved(const ZPoint& point, unsigned long)
{
    if (mDragging != 1)
        return;
    ZSplitterPane* a = Pane(mActiveDivider);
    ZSplitterPane* b = Pane(mActiveDivider + 1);
    if (!a || !b)
        return;
    const long a0 = mStartExtents[0], b0 = mStartExtents[1];
    const long minA = ViewMinimum(a->mView.get()), minB = ViewMinimum(b->mView.get());
    // The distance is positive when the pointer moves towards the near edge, which shrinks the
    // first pane. With extents 100 and 200, minimums of 50 and a move of 70 to the left, the first
    // pane would fall to 30, so the distance is cut to 50 and the panes become 50 and 250.
    const long d = mOrientation == 1 ? long(mDragStart.y) - point.y : long(mDragStart.x) - point.x;
    long clamped = d;
    if (a0 - d < minA)
        clamped = a0 - minA;
    if (d + b0 < minB)
        clamped = minB - b0;
    a->mSize = float(a0 - clamped);
    b->mSize = float(b0 + clamped);
    // The shares must be updated before SizePanes runs, because it recomputes percent panes from
    // their shares and would otherwise undo the drag.
    UpdatePercentages();
    SizePanes();
    Invalidate();
}

void ZSplitter::MouseUp(const ZPoint&, unsigned long)
{
    // A release that ends no drag is ignored, so the tracking and highlight state change only
    // after a press on a movable divider.
    if (mDragging != 1)
        return;
    mDragging = 0;
    mActiveDivider = -1;
    SetMouseTracking(false, true);
    Invalidate();
}

void ZSplitter::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZMOUSEMOVED)
    {
        const ZPoint point = RequireItem<ZPoint>(message, "MovePoint", "Couldn't find MovePoint in message");
        const auto mods =
            RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in message");
        bool overDivider = false;
        for (int i = 0; i <= NumPanes() - 2; i++)
            if (HitsDivider(i, point))
            {
                SetCursor(DragCursor());
                overDivider = true;
            }
        boost::shared_ptr<ZView> child;
        const bool hit = FindChild(child, point);
        // A move goes to the child under the pointer only when no movable divider is hit and no
        // drag is running. The point is shifted to the child's origin: 150, 20 over a child at
        // 100, 0 arrives as 50, 20.
        if (!overDivider && !MouseTracking() && hit)
        {
            boost::shared_ptr<ZMessage> routed(new ZMessage(ZMOUSEMOVED));
            routed->AddObject("MovePoint",
                              ZPoint{point.x - child->LeftTop().x, point.y - child->LeftTop().y});
            routed->AddObject("MouseMods", mods);
            child->HandleZMessage(routed);
            return;
        }
        if (MouseTracking())
            MouseMoved(point, mods);
        return;
    }
    if (message->what == ZMOUSEUP)
    {
        const ZPoint point = RequireItem<ZPoint>(message, "UpPoint", "Couldn't find UpPoint in message");
        const auto mods =
            RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in message");
        boost::shared_ptr<ZView> child;
        const bool hit = FindChild(child, point);
        // While tracking, the release stays with the splitter even over a child; otherwise the
        // drag would never end.
        if (!hit || MouseTracking())
        {
            MouseUp(point, mods);
            return;
        }
        boost::shared_ptr<ZMessage> routed(new ZMessage(ZMOUSEUP));
        routed->AddObject("UpPoint", ZPoint{point.x - child->LeftTop().x, point.y - child->LeftTop().y});
        routed->AddObject("MouseMods", mods);
        child->HandleZMessage(routed);
        return;
    }
    ZView::HandleZMessage(message);
}

} // namespace orvel
