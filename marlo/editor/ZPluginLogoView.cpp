/*
 * Switches a view between its background, which is the logo, and a version text built once at
 * construction. A click and the timer each change the shown flag together with the background
 * switch, so that text and logo take turns. Clicks, accepted ticks, leaving the window and
 * destruction go through CancelTimer, which keeps at most one timer pending.
 */
#include "marlo/editor/ZPluginLogoView.h"

#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/views/ZWindow.h"

#include <string>

namespace orvel
{

namespace
{

std::string VersionText(const boost::shared_ptr<ZXMLElement>& element)
{
    std::string text = "V ";
    boost::shared_ptr<ZXMLElement> version = element ? element->GetChildElement("version", 0) : nullptr;
    if (!version)
        return text + "X.Y.Z.bbb";
    // An absent part is held by a letter that brings its own dot: major 1, minor 2 and build 7
    // without a sub give "V 1.2.Z.7".
    auto part = [&](const char* name, const char* absent, const char* after) {
        const char* value = version->HasAttr(name) ? version->GetValue(name) : nullptr;
        text += value ? std::string(value) + after : std::string(absent);
    };
    part("major", "X.", ".");
    part("minor", "Y.", ".");
    part("sub", "Z.", ".");
    part("build", "bbbb", "");
    return text;
}

} // namespace

ZPluginLogoView::ZPluginLogoView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZStringView(element, looper)
{
    mText = ZString(VersionText(element).c_str());
    if (boost::shared_ptr<ZFont> font = Font())
        font->SetBold(true);
}

ZPluginLogoView::~ZPluginLogoView()
{
    CancelTimer();
}

void ZPluginLogoView::CancelTimer()
{
    if (mTimer != kNoViewTimer && Window())
        Window()->RemoveTimer(reinterpret_cast<EventLoopTimerRef>(mTimer));
    // The id is forgotten even without a window, so a late tick carrying it is refused by Timer().
    mTimer = kNoViewTimer;
}

void ZPluginLogoView::Draw(const ZRect&)
{
    if (!mVersionShown || !mDrawingContext)
        return;
    DrawString(mText, Bounds(), false, mAlignment, true);
}

void ZPluginLogoView::MouseDown(const ZPoint&, unsigned long)
{
    const bool wasShown = mVersionShown;
    mVersionShown = !wasShown;
    SetBackgroundDrawing(wasShown);
    Invalidate();
    // The old timer goes first, since mTimer can hold only one id.
    CancelTimer();
    if (ZWindow* window = Window())
        mTimer = reinterpret_cast<unsigned long>(window->AddTimer(kVersionShownMicroseconds));
}

bool ZPluginLogoView::Timer(unsigned long id)
{
    if (id == kNoViewTimer || id != mTimer)
        return false;
    CancelTimer();
    mVersionShown = false;
    SetBackgroundDrawing(true);
    Invalidate();
    return true;
}

void ZPluginLogoView::DetachedFromWindow()
{
    CancelTimer();
    if (mVersionShown)
    {
        mVersionShown = false;
        SetBackgroundDrawing(true);
    }
}

} // namespace orvel
