// The splitter bar: its grip, its edge lines and the drag that asks its box to move length.

#include "tessel/layout/ZSplitterBar.h"

#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZDebug.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/views/ZMessageItems.h"

namespace orvel
{

// Turns a drag on the bar into resize requests for the parent box. A press switches mouse tracking
// on and stores the click point; while tracking lasts, every move works out its distance from that
// point and passes a message straight to the parent, and the release switches tracking off. The
// bar changes no sizes itself: the two resize targets decide which children the message names and
// in which mode. This constructor also gives the bar a grip between two flexible spacers, with a
// picture that the bar owns and the grip only borrows.
ZSplitterBar::ZSplitterBar(const char* name, const ZRect& frame, ZBoxOrient orient, ZBoxPacking packing,
                           ZLooper* looper)
    : ZBox(name, frame, orient, packing, looper)
{
    ZLooper* app = AppAsLooper(App());
    boost::shared_ptr<ZView> top(new ZView("flextop", app, 0));
    top->SetFlex(1);
    top->SetBackgroundDrawing(false);

    const long width = long(frame.right) - frame.left;
    const long height = long(frame.bottom) - frame.top;
    const bool horizontal = orient == kBoxHorizontal;
    // The grip is 40 long along the bar and 2 thinner than the bar across it: a horizontal bar 8
    // high gets a grip of 40 by 6.
    const ZRect gripFrame =
        horizontal ? ZRect(0, 0, 40, int32_t(height - 2)) : ZRect(0, 0, int32_t(width - 2), 40);
    mGrip.reset(new ZView("grippy", gripFrame, app, 0));
    mGrip->SetFlex(0);
    mGrip->SetAlign(0);
    mGrip->SetBackgroundColor(ZColor{180, 180, 180, 255});
    mGripBitmap =
        new ZBitmap(ZString(horizontal ? "splitter_grip_horz.png" : "splitter_grip_vert.png"), App());
    mGrip->SetBackgroundBitmap(mGripBitmap);
    mGrip->SetBackgroundStyle(horizontal ? 4 : 3);
    mGrip->SetBackgroundDrawing(true);

    boost::shared_ptr<ZView> bottom(new ZView("flexbottom", app, 0));
    bottom->SetFlex(1);
    bottom->SetBackgroundDrawing(false);

    AddChild(top, false);
    AddChild(mGrip, false);
    AddChild(bottom, false);
}

// No grip or picture is made on this path, so mGrip stays empty and the other methods must test it
// before use.
ZSplitterBar::ZSplitterBar(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZBox(element, looper) {}

ZSplitterBar::~ZSplitterBar()
{
    // The grip only borrows the picture: its slot is emptied before the picture goes.
    if (mGrip)
        mGrip->SetBackgroundBitmap(nullptr);
    delete mGripBitmap;
    mGripBitmap = nullptr;
    mGrip.reset();
}

void ZSplitterBar::SetShowGrippy(bool show)
{
    if (!mGrip)
        return;
    if (show)
        mGrip->Show();
    else
        mGrip->Hide();
}

void ZSplitterBar::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZMOUSEDOWN:
    {
        const ZPoint point =
            RequireItem<ZPoint>(message, "ClickPoint", "Couldn't find ClickPoint in Message");
        const auto mods =
            RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in message");
        // The cursor is set on every move as well, tracking or not, so it also changes when the
        // pointer merely passes over the bar.
        SetCursor(DragCursor());
        MouseDown(point, mods);
        mClickPoint = point;
        break;
    }
    case ZMOUSEMOVED:
    {
        const ZPoint point = RequireItem<ZPoint>(message, "MovePoint", "Couldn't find MovePoint in message");
        const auto mods =
            RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in message");
        SetCursor(DragCursor());
        // Tracking is on only between MouseDown and MouseUp, so a move without a press never
        // reaches the resize code.
        if (MouseTracking())
            MouseMoved(point, mods);
        break;
    }
    case ZMOUSEUP:
    {
        const ZPoint point = RequireItem<ZPoint>(message, "UpPoint", "Couldn't find UpPoint in message");
        const auto mods =
            RequireItem<unsigned long>(message, "MouseMods", "Couldn't find MouseMods in message");
        SetCursor(1005);
        MouseUp(point, mods);
        break;
    }
    default:
        // This names ZView although the base class is ZBox, so any handling ZBox adds is bypassed
        // for the bar.
        ZView::HandleZMessage(message);
        break;
    }
}

void ZSplitterBar::MouseDown(const ZPoint& point, unsigned long)
{
    ZPRINT("Splitter mouse down at (%d,%d)\n", point.x, point.y);
    SetMouseTracking(true, true);
}

void ZSplitterBar::MouseUp(const ZPoint& point, unsigned long)
{
    ZPRINT("Splitter mouse released at (%d,%d)\n", point.x, point.y);
    SetMouseTracking(false, true);
}

void ZSplitterBar::MouseMoved(const ZPoint& point, unsigned long)
{
    ZView* parent = Parent();
    if (!parent)
        return;
    // mClickPoint is not updated during the drag, so the offset is the whole distance from the
    // press, not the step since the previous move.
    const long dx = long(point.x) - mClickPoint.x;
    const long dy = long(point.y) - mClickPoint.y;
    const long count = parent->NumChildren();
    long index = 0;
    for (long i = 0; i < count; i++)
    {
        boost::shared_ptr<ZView> child;
        if (parent->Child(child, i) && child.get() == this)
            index = i;
    }
    // With five children and the bar at index 2, the closest targets are 1 and 3 and the farthest
    // are 0 and 4. A closest target needs a neighbour on that side, as the index is sent without a
    // range check.
    const long before = mResizeBefore == kResizeFarthest ? 0 : index - 1;
    const long after = mResizeAfter == kResizeFarthest ? count - 1 : index + 1;
    const long d = mOrientation == kBoxHorizontal ? dy : dx;
    const bool beforeSide = mResizeBefore == kResizeClosest || mResizeBefore == kResizeFarthest;
    const bool afterSide = mResizeAfter == kResizeClosest || mResizeAfter == kResizeFarthest;

    boost::shared_ptr<ZMessage> message(new ZMessage(ZBOXREDISTIBUTE));
    if (beforeSide && afterSide)
    {
        message->AddObject("Mode", kResizeRedistribute);
        message->AddObject("View1", before);
        message->AddObject("View2", after);
        message->AddObject("Offset", d);
    }
    else if (beforeSide && mResizeAfter == kResizeGrow)
    {
        message->AddObject("Mode", kResizeChildAndBox);
        message->AddObject("View", before);
        message->AddObject("Offset", d);
    }
    else if (beforeSide && mResizeAfter == kResizeNone)
    {
        message->AddObject("Mode", kResizeChildSize);
        message->AddObject("View", before);
        message->AddObject("Offset", d);
    }
    else if (mResizeBefore == kResizeNone && afterSide)
    {
        message->AddObject("Mode", kResizeChildSize);
        message->AddObject("View", after);
        // The sign is turned because the child after the bar grows when the pointer moves back
        // towards the start: a drag of -10 gives it an offset of 10.
        message->AddObject("Offset", -d);
    }
    else
        return;
    // Target pairs not listed above return before this point, so the parent hears nothing of the
    // drag.
    parent->HandleZMessage(message);
}

void ZSplitterBar::DrawOnChildren(const ZRect&)
{
    // The last row or column is at size minus 1, so a horizontal bar 8 high has its light line at
    // row 0 and its dark one at row 7. Half alpha lets the bar's background show through both.
    const long w = Width(), h = Height();
    SetPenWidth(1);
    SetPenColor(ZColor{255, 255, 255, 128});
    SetAntiAliased(false);
    if (mOrientation == kBoxHorizontal)
        StrokeLine(0, 0, w - 1, 0);
    else
        StrokeLine(0, 0, 0, h - 1);
    SetPenColor(ZColor{0, 0, 0, 128});
    SetAntiAliased(false);
    if (mOrientation == kBoxHorizontal)
        StrokeLine(0, h - 1, w - 1, h - 1);
    else
        StrokeLine(w - 1, 0, w - 1, h - 1);
}

} // namespace orvel
