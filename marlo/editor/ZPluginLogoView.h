#pragma once
// The logo and version view of a plug-in editor. The logo is the view's ordinary background (its
// <bgbitmap>, colour, shader or frame); a click swaps it for the version text "V major.minor.sub.build"
// (from the first <version> child, in the bold font) and the next click swaps back. Ten seconds after
// the last click the logo returns by itself. Made from XML as "ZPluginLogoViewClass".
// Thread: the user-interface thread; the timer ticks arrive there through the window.

#include "tessel/controls/ZStringView.h"

namespace orvel
{

class ZPluginLogoView : public ZStringView
{
public:
    static constexpr unsigned long long kVersionShownMicroseconds = 10000000ull;

    // The string view's vocabulary (its label's "align" places the version text; its "text" is
    // replaced), then the first <version> child's "major", "minor", "sub" and "build" ("X.", "Y.",
    // "Z." and "bbbb" for each absent one; "X.Y.Z.bbb" without a <version> child). The font is bold.
    ZPluginLogoView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    // Removes a pending timer.
    ~ZPluginLogoView() override;

    ZString classNameString() override { return ZString("ZPluginLogoViewClass"); }
    // The version text while it is shown, otherwise nothing (the logo is the background).
    void Draw(const ZRect& area) override;
    // Toggles logo and version text and restarts the ten-second timer; point and keys not consulted.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    // The view's own timer brings the logo back and is removed; true only for that timer.
    bool Timer(unsigned long id) override;
    // Leaving the window removes the pending timer (the window owns it) and shows the logo again.
    void DetachedFromWindow() override;

    bool VersionShown() const { return mVersionShown; }
    unsigned long PendingTimer() const { return mTimer; }

private:
    void CancelTimer();

    bool mVersionShown = false;
    unsigned long mTimer = kNoViewTimer;
};

} // namespace orvel
