// The view's help tags, shown through the toolbox's help tags, and its screen position.

#include "tessel/views/ZView.h"

#include "platform/toolbox/MacHelp.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

// Shows a view's help tags through the toolbox and places the view on the screen. Both jobs add
// the view's offset in its window to the window's screen location, which counts as zero while the
// view has no window.
void ZView::GetHelpTagDelay(unsigned long long* delay) const
{
    if (!delay)
        return;
    // The toolbox answers in milliseconds and the caller gets microseconds: 1500 becomes 1500000.
    // If the call fails, the answer is two seconds.
    Duration milliseconds = 0;
    if (HMGetTagDelay(&milliseconds) == noErr)
        *delay = static_cast<unsigned long long>(static_cast<long long>(int32_t(milliseconds) * 1000));
    else
        *delay = 2000000;
}

void ZView::DisplayHelpTag(const ZRect& area, const ZString& text, const ZString& extended)
{
    const ZPoint s = mWindow ? mWindow->ScreenLocation() : ZPoint{};
    HMHelpContentRec record{};
    record.version = 3;
    // An area top of 10, a view offset of 40 and a window at 100 give 150.
    record.absHotRect.top = int16_t(area.top + mWindowOffset.y + s.y);
    record.absHotRect.left = int16_t(area.left + mWindowOffset.x + s.x);
    record.absHotRect.bottom = int16_t(area.bottom + mWindowOffset.y + s.y);
    record.absHotRect.right = int16_t(area.right + mWindowOffset.x + s.x);
    record.tagSide = kHMOutsideBottomCenterAligned;
    record.content[0].contentType = kHMCFStringContent;
    record.content[0].u.tagCFString = static_cast<CFStringRef>(text);
    if (extended.Length() != 0)
    {
        record.content[1].contentType = kHMCFStringContent;
        record.content[1].u.tagCFString = static_cast<CFStringRef>(extended);
    }
    else
        record.content[1].contentType = kHMNoContent;
    HMDisplayTag(&record);
}

ZPoint ZView::ScreenOffset() const
{
    const ZPoint s = mWindow ? mWindow->ScreenLocation() : ZPoint{};
    return ZPoint{mWindowOffset.x + s.x, mWindowOffset.y + s.y};
}

} // namespace orvel
