/*
 * Lets the user pick a value of a discrete element from a system menu. TargetSet fills the menu
 * from the element; MouseDown works out where the menu opens and at which item, then gives PopMenu
 * a callback that moves the check mark and writes the element. PopMenu either tracks the menu to
 * its end or, inside a plug-in, leaves a session open that calls back later. The view keeps no
 * copy of the value: a change message only invalidates, and FaceText asks the element again when
 * Draw runs.
 */
#include "tessel/buttons/ZPopupMenu.h"

#include "platform/toolbox/menu_popup.h"
#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"
#include "tessel/macos/ZMenu.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/views/ZWindow.h"

#include <algorithm>

namespace orvel
{

ZPopupMenu::ZPopupMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper)
{
    if (boost::shared_ptr<ZString> name = element->GetZString("menubitmap"))
        mMenuBitmap.reset(new ZBitmap(name, App()));
    mMenu.reset(new ZMenu("popupmenu", true));
    const long rects = element->NumChildElements("rect");
    for (long i = 0; i < rects; i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("rect", int(i));
        if (child && child->IsValue("name", "stringrect"))
            mStringRect = ZRect(child);
    }
}

// A menu still open closes without a choice: nothing is left to take it.
ZPopupMenu::~ZPopupMenu() = default;

boost::shared_ptr<ZXMLElement> ZPopupMenu::ExtractHeader()
{
    ZTHROW_FROM(-2, "Implement ExtractHeader\n", "tessel/common/ZPopupMenu", 34);
}

void ZPopupMenu::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW_FROM(-2, "Implement ExtractBody\n", "tessel/common/ZPopupMenu", 35);
}

void ZPopupMenu::TargetSet()
{
    // Cleared before the target is looked at, so a view without a target has an empty menu and not
    // the old choices.
    mMenu->ClearMenu();
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    for (long i = 0; i < target->CountDiscreteValues(); i++)
        mMenu->AddItem(*target->GetDiscreteLabel(i), (unsigned long)i, i + 1);
}

// Neither element message is passed on to ZView. A new value needs only a redraw, since FaceText
// reads it afresh; changed choices also need the menu refilled.
void ZPopupMenu::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZELEMENTCHANGED:
        Invalidate();
        break;
    case ZELEMENTUPDATED:
        TargetSet();
        Invalidate();
        break;
    default:
        ZView::HandleZMessage(message);
        break;
    }
}

void ZPopupMenu::DetachedFromWindow()
{
    // A menu left open goes with the window, choosing nothing.
    CloseMenu();
    mSession.reset();
    // Asked first, because tracking may already be over or may never have begun.
    if (MouseTracking())
        SetMouseTracking(false, true);
}

void ZPopupMenu::CloseMenu()
{
    if (mSession)
        mSession->Cancel();
}

void ZPopupMenu::PopMenu(const ZPoint& anchor, long item, std::function<void(long item)> chosen)
{
    ZWindow* window = Window();
    if (!window)
        return;
    // What an earlier menu left behind goes before the next one opens.
    mSession.reset();
    // The choice is one edit for a plug-in host: touched while the menu is up, released after.
    SetMouseTracking(true, true);
    if (dynamic_cast<ZPlugin*>(App()) && window->SysWindow())
    {
        // Inside a host: the menu stays open and this call returns; the choice arrives in the
        // window's events, on a later host call.
        auto done = [this, chosen](int32_t result)
        {
            // The low 16 bits hold the item number counted from 1: 0x00010003 gives 3, so picked
            // is 2. A low half of zero gives -1 and is dropped, as a zero result is.
            const long picked = long(result & 0xFFFF) - 1;
            try
            {
                if (result && picked >= 0)
                    chosen(picked);
            }
            catch (const ZException& error)
            {
                // Shown here because the callback can run long after PopMenu returned, when no
                // caller of PopMenu is left to catch it. Tracking then ends below as after a
                // normal choice.
                error.Display();
            }
            catch (...)
            {
                SetMouseTracking(false, true);
                throw;
            }
            SetMouseTracking(false, true);
        };
        // Top goes before left here, and items count from 1, so item 0 is passed as 1. The
        // callback uses this view, so the session must not outlive it; mSession owns the session.
        mSession = platform::toolbox::PopUpMenuSession::Open(
            mMenu->Menu(), int16_t(anchor.y & 0xFFFF), int16_t(anchor.x & 0xFFFF),
            int16_t((item + 1) & 0xFFFF), window->SysWindow(), done);
        // With no open menu there is no later event to wait for, so the tracking begun above ends
        // now.
        if (!mSession->IsOpen())
            SetMouseTracking(false, true);
        return;
    }
    bool picked = false;
    try
    {
        // Returns only when the menu is done. The callback gets item as it stands after the call,
        // and runs before tracking ends so that the write belongs to the same edit.
        picked = mMenu->TrackPopupMenu(anchor, window, item);
        if (picked)
            chosen(item);
    }
    catch (...)
    {
        // Without this, an exception from the menu or from the callback would leave the view
        // holding the mouse.
        SetMouseTracking(false, true);
        throw;
    }
    SetMouseTracking(false, true);
}

void ZPopupMenu::MouseDown(const ZPoint& point, unsigned long)
{
    boost::shared_ptr<ZElement> target = Target();
    ZWindow* window = Window();
    if (!target || !window)
        return;
    const long count = target->CountDiscreteValues();
    const long cur = target->GetDiscrete();
    // A value from a host's chunk or from a list of choices that has since shrunk names no item: it
    // gets no check mark, and the menu opens at the nearest item.
    const bool valid = cur >= 0 && cur < count;
    if (valid)
        mMenu->CheckItem((unsigned long)cur, true);

    // A string rectangle of no width, as when the XML gives none, makes the click point the
    // anchor. The sums below turn view coordinates into screen ones: a rectangle at 5,3 with a
    // window offset of 20,30 and a window at 100,200 gives 125,233.
    ZPoint anchor = mStringRect.right == mStringRect.left ? point : ZPoint{mStringRect.left, mStringRect.top};
    const ZPoint offset = WindowOffset();
    const ZPoint screen = window->ScreenLocation();
    anchor.x += offset.x + screen.x;
    anchor.y += offset.y + screen.y;

    // With 3 choices a value of 7 opens at item 2 and -1 at item 0. No choices is a case of its
    // own, because std::clamp must not get an upper bound of -1 below its lower bound of 0.
    const long item = count > 0 ? std::clamp(cur, 0L, count - 1) : 0;
    PopMenu(anchor, item,
            [this, target, cur, valid](long picked)
            {
                // The old mark goes before the new one is set, so picking the current item again
                // leaves it checked. The captured target pointer keeps the element alive until a
                // late choice arrives.
                if (valid)
                    mMenu->CheckItem((unsigned long)cur, false);
                mMenu->CheckItem((unsigned long)picked, true);
                target->SetDiscrete(picked, false, nullptr);
            });
}

ZString ZPopupMenu::FaceText()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return ZString("Unknown");
    const long count = target->CountDiscreteValues();
    const long cur = target->GetDiscrete();
    // Tested before the lookup, whose result is dereferenced at once. With 3 choices the values 0
    // to 2 pass.
    if (count < 1 || cur < 0 || cur >= count)
        return ZString("--");
    return *target->GetDiscreteLabel(cur);
}

void ZPopupMenu::Draw(const ZRect&)
{
    if (mMenuBitmap)
    {
        SetAlpha(true);
        DrawBitmap(mMenuBitmap.get(), ZPoint{0, 0});
    }
    else
    {
        const long s = FrameStrokeWidth();
        // The triangle points down, 8 wide and 8 high, and ends 4 short of the stroke. For a right
        // edge at 100 and a stroke of 1 its corners are 87,5, 95,5 and 91,13.
        const int32_t x = int32_t(Bounds().right - s - 12);
        const int32_t y = int32_t(s + 4);
        ClearPath();
        MoveToPoint(ZPoint{x, y});
        AddLineToPath(ZPoint{x, y}, ZPoint{x + 8, y});
        AddLineToPath(ZPoint{x + 8, y}, ZPoint{x + 4, y + 8});
        AddLineToPath(ZPoint{x + 4, y + 8}, ZPoint{x, y});
        ClosePath();
        SetBrushColor(FrameStrokeColor());
        FillPath();
    }
    const ZString text = FaceText();
    SetTrimEllipsis(true);
    DrawString(text, mStringRect, false, kZStringAlignLeft, true);
    SetTrimEllipsis(false);
}

void ZPopupMenu::DrawBackground(const ZRect&)
{
    if (mMenuBitmap)
        return;
    // Kept to be put back at the end, so the frame's colours do not carry over into later drawing.
    const ZColor brush = BrushColor();
    const ZColor pen = PenColor();
    SetAntiAliased(true);
    ClearPath();
    // A stroke straddles its path, so the outline is set in by half the pen width, rounded down:
    // widths 2 and 3 both give 1.
    const long half = FrameStrokeWidth() / 2;
    long r = FrameRadius();
    const ZRect b = Bounds();
    const long h = long(b.bottom) - b.top - 2 * half;
    const long w = long(b.right) - b.left - 2 * half;
    // Keeps opposite corners from overlapping: bounds of 100 by 20 with a stroke of 2 leave h at
    // 18, so a radius of 12 becomes 9. The floor at 0 below covers a view smaller than its stroke,
    // where h or w is negative.
    if (2 * r > h)
        r = h / 2;
    if (w < 2 * r)
        r = w / 2;
    r = std::max(r, 0L);
    auto P = [](long x, long y) { return ZPoint{int32_t(x), int32_t(y)}; };
    AddArcToPath(P(b.left + half + r, b.top + half + r), r, 180, 90);
    AddArcToPath(P(b.right - half - r, b.top + half + r), r, 270, 90);
    AddArcToPath(P(b.right - half - r, b.bottom - half - r), r, 0, 90);
    AddArcToPath(P(b.left + half + r, b.bottom - half - r), r, 90, 90);
    ClosePath();
    SetBrushColor(FrameFillColor());
    FillPath();
    SetPenWidth(FrameStrokeWidth());
    SetPenColor(FrameStrokeColor());
    StrokePath();
    ClearPath();
    SetAntiAliased(false);
    SetPenColor(pen);
    SetBrushColor(brush);
}

} // namespace orvel
