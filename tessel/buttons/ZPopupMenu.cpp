#include "tessel/buttons/ZPopupMenu.h"

#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"
#include "tessel/macos/ZMenu.h"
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
    mMenu->ClearMenu();
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    for (long i = 0; i < target->CountDiscreteValues(); i++)
        mMenu->AddItem(*target->GetDiscreteString(i), (unsigned long)i, i + 1);
}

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
    if (MouseTracking())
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

    ZPoint anchor = mStringRect.right == mStringRect.left ? point : ZPoint{mStringRect.left, mStringRect.top};
    const ZPoint offset = WindowOffset();
    const ZPoint screen = window->ScreenLocation();
    anchor.x += offset.x + screen.x;
    anchor.y += offset.y + screen.y;

    long item = count > 0 ? std::clamp(cur, 0L, count - 1) : 0;
    // The choice is one edit for a plug-in host: touched while the menu is up, released after.
    SetMouseTracking(true, true);
    bool chosen = false;
    try
    {
        chosen = mMenu->TrackPopupMenu(anchor, window, item);
    }
    catch (...)
    {
        SetMouseTracking(false, true);
        throw;
    }
    if (chosen)
    {
        if (valid)
            mMenu->CheckItem((unsigned long)cur, false);
        mMenu->CheckItem((unsigned long)item, true);
        target->SetDiscrete(item, false, nullptr);
    }
    SetMouseTracking(false, true);
}

ZString ZPopupMenu::FaceText()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return ZString("Unknown");
    const long count = target->CountDiscreteValues();
    const long cur = target->GetDiscrete();
    if (count < 1 || cur < 0 || cur >= count)
        return ZString("--");
    return *target->GetDiscreteString(cur);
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
    const ZColor brush = BrushColor();
    const ZColor pen = PenColor();
    SetAntiAliased(true);
    ClearPath();
    const long half = FrameStrokeWidth() / 2;
    long r = FrameRadius();
    const ZRect b = Bounds();
    const long h = long(b.bottom) - b.top - 2 * half;
    const long w = long(b.right) - b.left - 2 * half;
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
