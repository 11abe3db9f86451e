// The Notification Manager: installed notices kept under a lock, so any thread may post one, and shown
// as windows by the main thread's event passes.

#include "platform/toolbox/Notification.h"

#include "platform/graphics/text_layout.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

using namespace platform::toolbox;

namespace
{

// The request pointer serves only as the key by which NMInstall and NMRemove find the entry. What
// is shown comes from the copied text, so a later change to the request's string does not reach
// the notice.
struct Notice
{
    NMRec* request;
    std::string text; // UTF-8, copied at installation
    // NMRemove only sets this mark, since it may run on any thread. The next ShowPendingNotices
    // disposes of the window and drops the entry.
    bool removed = false;
    WindowRef window = nullptr; // the main thread's, once shown
};

struct NoticeState
{
    std::mutex lock;
    std::vector<Notice> notices;
    // Set by each install and removal, so that a pass with nothing new returns without touching a
    // window.
    bool changed = false;
};

NoticeState& N()
{
    static NoticeState sState;
    return sState;
}

const platform::graphics::TextStyle kNoticeStyle{"Lucida Grande", 12, normal};
constexpr int kNotificationPadding = 8, kGap = 6;

WindowRef ShowNotice(const std::string& text, int16_t top)
{
    platform::graphics::TextMetrics m = platform::graphics::MeasureText(text, kNoticeStyle);
    // A text 100.2 pixels wide gives 101 + 16 = 117, and on a screen 1440 wide the left edge is
    // then 1440 - 117 - 10 = 1313. A long text is held to the screen's width less 20, which leaves
    // 10 pixels on each side.
    int16_t width =
        int16_t(std::min<double>(std::ceil(m.width) + 2 * kNotificationPadding, ScreenWidth() - 20));
    int16_t height = int16_t(std::ceil(m.ascent + m.descent) + 2 * kNotificationPadding);
    int16_t left = int16_t(ScreenWidth() - width - 10);
    Rect bounds{top, left, int16_t(top + height), int16_t(left + width)};
    WindowRef w = nullptr;
    if (CreateNewWindow(kHelpWindowClass, kWindowNoActivatesAttribute, &bounds, &w) != noErr)
        return nullptr;
    platform::graphics::NotePixelsChanged();
    cairo_t* cr = cairo_create(GetWindowPort(w)->surface);
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.9);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    // The half-pixel offset centres the one-pixel line on whole pixels; on integer coordinates it
    // would smear over two.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    platform::graphics::DrawTextLine(cr, text, kNoticeStyle, kNotificationPadding,
                                     kNotificationPadding + m.ascent);
    cairo_destroy(cr);
    ShowWindow(w);
    return w;
}

} // namespace

OSErr NMInstall(NMRecPtr request)
{
    if (!request || request->qType != nmType)
        return nmTypErr;
    NoticeState& n = N();
    std::lock_guard<std::mutex> guard(n.lock);
    // Installing a request twice is no error and adds nothing. An entry already marked removed
    // does not count, so a request removed and installed again before the next pass gets a new
    // entry with its current text.
    if (std::any_of(n.notices.begin(), n.notices.end(),
                    [request](const Notice& x) { return x.request == request && !x.removed; }))
        return noErr;
    // A request without a string is still installed, with an empty text: it can be removed as
    // usual, but no window is made for it.
    Notice notice{request, request->nmStr ? PascalToUTF8(request->nmStr) : std::string()};
    n.notices.push_back(std::move(notice));
    n.changed = true;
    return noErr;
}

OSErr NMRemove(NMRecPtr request)
{
    NoticeState& n = N();
    std::lock_guard<std::mutex> guard(n.lock);
    // Marked entries are passed over, so a second removal of the same request finds nothing and
    // returns nmTypErr.
    auto it = std::find_if(n.notices.begin(), n.notices.end(),
                           [request](const Notice& x) { return x.request == request && !x.removed; });
    if (it == n.notices.end())
        return nmTypErr;
    it->removed = true;
    n.changed = true;
    return noErr;
}

namespace platform::toolbox
{

void ShowPendingNotices()
{
    NoticeState& n = N();
    std::lock_guard<std::mutex> guard(n.lock);
    if (!n.changed)
        return;
    n.changed = false;
    // This must come before the erase, which drops the window references. A window may have been
    // disposed of elsewhere, hence the IsAlive test.
    for (Notice& x : n.notices)
        if (x.removed && x.window && IsAlive(x.window))
            DisposeWindow(x.window);
    std::erase_if(n.notices, [](const Notice& x) { return x.removed; });
    // The notices stack down from below the menu bar, oldest on top.
    int16_t top = kMenuBarHeight + 8;
    for (Notice& x : n.notices)
    {
        if (x.text.empty())
            continue;
        // A notice whose window is still alive keeps it and its place, and only new windows are
        // put at `top`. If a window can't be made, `top` stays put and the notice is tried again
        // on the next changed pass.
        if (!x.window || !IsAlive(x.window))
            x.window = ShowNotice(x.text, top);
        if (x.window)
        {
            Rect r;
            GetWindowBounds(x.window, kWindowContentRgn, &r);
            top = int16_t(r.bottom + kGap);
        }
    }
}

void ResetNotices()
{
    NoticeState& n = N();
    std::lock_guard<std::mutex> guard(n.lock);
    n.notices.clear();
    n.changed = false;
}

// Oldest first; a notice that is installed but has not had its pass yet is left out.
std::vector<std::string> ShownNoticeTexts()
{
    NoticeState& n = N();
    std::lock_guard<std::mutex> guard(n.lock);
    std::vector<std::string> shown;
    for (const Notice& x : n.notices)
        if (!x.removed && x.window && IsAlive(x.window) && IsWindowVisible(x.window))
            shown.push_back(x.text);
    return shown;
}

} // namespace platform::toolbox
