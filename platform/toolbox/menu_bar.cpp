// The Menu Manager's bar: the menu list painted into the screen's menu-bar strip, open menus shown as
// borderless windows above everything while the mouse is followed (a menu taller than the screen cut
// at its bottom edge and scrolled through arrows at its ends), and key equivalents.

#include "platform/toolbox/Menus.h"
#include "platform/toolbox/dialog_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/menu_popup.h"
#include "platform/toolbox/menu_state.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

using namespace platform::toolbox;
using namespace platform::toolbox::menu_detail;
using platform::graphics::TextStyle;

namespace
{

constexpr int kTitleLeft = 10;
constexpr int kTitlePad = 9;
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kMarkColumn = 18;

TextStyle MenuText()
{
    return platform::toolbox::ThemeText();
}

// Where each title of the bar sits: left and right edges.
struct TitleSpan
{
    MenuRef menu;
    int left, right;
};

std::vector<TitleSpan> TitleSpans()
{
    std::vector<TitleSpan> spans;
    int x = kTitleLeft;
    for (MenuRef m : M().bar)
    {
        int w = int(platform::graphics::MeasureText(m->title, MenuText()).width) + 2 * kTitlePad;
        spans.push_back({m, x, x + w});
        x += w;
    }
    return spans;
}

void PaintMenuBar(cairo_t* cr, int width, int height)
{
    FillGrey(cr, 0, 0, width, height, 0.96);
    if (M().barHidden)
        return;
    for (const TitleSpan& s : TitleSpans())
    {
        bool hilited = s.menu->id == M().hilited;
        if (hilited)
        {
            HighlightColour(cr);
            cairo_rectangle(cr, s.left, 0, s.right - s.left, height - 1);
            cairo_fill(cr);
        }
        double grey = hilited ? 1.0 : (s.menu->enabled ? 0.0 : 0.55);
        cairo_set_source_rgb(cr, grey, grey, grey);
        platform::graphics::DrawTextLine(cr, s.menu->title, MenuText(), s.left + kTitlePad, 16);
    }
}

} // namespace

uint64_t platform::toolbox::MenuBarSignature()
{
    uint64_t h =
        MixSignature(kSignatureSeed, uint64_t(M().barHidden) << 32 | uint32_t(uint16_t(M().hilited)));
    for (MenuRef m : M().bar)
    {
        h = MixSignature(h, reinterpret_cast<uintptr_t>(m));
        h = MixSignature(h, m->enabled ? 1 : 0);
        h = MixSignature(h, m->title);
    }
    return h;
}

namespace
{

void EnsurePainter()
{
    SetMenuBarPainter(PaintMenuBar);
}

// What the shortcut shows for a key glyph, in the key's name as this desktop writes it; null for a glyph
// drawn as the key character itself.
const char* GlyphText(int16_t glyph)
{
    switch (glyph)
    {
    case kMenuSpaceGlyph:
        return "Space";
    case 76: // the glyph the framework gives the Home key
    case 102:
        return "Home";
    case 10:
        return "Delete";
    case 23:
        return "Backspace";
    case 27:
        return "Esc";
    case 98:
        return "Page Up";
    case 100:
        return "Left";
    case 101:
        return "Right";
    case 104:
        return "Up";
    case 105:
        return "End";
    case 106:
        return "Down";
    case 107:
        return "Page Down";
    default:
        break;
    }
    // The function keys: F1 to F12 are 111 to 122, F13 to F15 are 135 to 137.
    static const char* const kFunctionKeys[] = {"F1", "F2",  "F3",  "F4",  "F5",  "F6",  "F7", "F8",
                                                "F9", "F10", "F11", "F12", "F13", "F14", "F15"};
    if (glyph >= 111 && glyph <= 122)
        return kFunctionKeys[glyph - 111];
    if (glyph >= 135 && glyph <= 137)
        return kFunctionKeys[12 + glyph - 135];
    return nullptr;
}

} // namespace

// The shortcut as the desktop writes it ("Ctrl+S", "Shift+Ctrl+Z"), with the keys the person types:
// the command key is typed with Ctrl, the option key with Alt and the control key with Super (the
// live backend's mapping of the keyboard), named in the desktop's order Shift, Ctrl, Alt, Super.
std::string platform::toolbox::menu_detail::MenuShortcutLabel(const MenuItemData& item)
{
    if (!item.key)
        return {};
    std::string label;
    if (item.modifiers & kMenuShiftModifier)
        label += "Shift+";
    if (!(item.modifiers & kMenuNoCommandModifier))
        label += "Ctrl+";
    if (item.modifiers & kMenuOptionModifier)
        label += "Alt+";
    if (item.modifiers & kMenuControlModifier)
        label += "Super+";
    if (const char* glyph = GlyphText(item.glyph))
        label += glyph;
    else
        label += char(std::toupper(item.key & 0x7F));
    return label;
}

namespace
{

std::string KeyLabel(const MenuItemData& item)
{
    return MenuShortcutLabel(item);
}

// An item's height in its open menu. A separator shows only between items: one right after another
// separator, or with no item before or after it, takes no room and is not drawn. A run of them (items
// kept only for their numbers) shows as one line, and a separator that ends a menu whose items after
// it come and go (a list of open documents) leaves no blank row at its foot.
int ItemHeight(MenuRef menu, MenuItemIndex item)
{
    const auto& items = menu->items;
    if (!items[item - 1].separator)
        return kItemHeight;
    if (item == 1 || items[item - 2].separator)
        return 0;
    for (size_t after = item; after < items.size(); ++after)
        if (!items[after].separator)
            return kSeparatorHeight;
    return 0;
}

int ItemTop(MenuRef menu, MenuItemIndex item)
{
    int y = 4;
    for (MenuItemIndex i = 1; i < item && i <= menu->items.size(); ++i)
        y += ItemHeight(menu, i);
    return y;
}

// An open menu on the screen: a borderless window of the top layer, its highlighted item, and how far
// its items are scrolled up (pixels) when the menu is taller than the screen has room for.
struct OpenMenu
{
    MenuRef menu;
    WindowRef window;
    MenuItemIndex hilited = 0;
    int scroll = 0;
};

// A menu longer than the screen shows a scroll arrow at each end that has items hidden beyond it;
// resting on an arrow scrolls the items one at a time.
constexpr int kArrowHeight = 16;
constexpr double kScrollRepeat = 0.05; // seconds between scroll steps while the pointer rests on an arrow

// The height of all the menu's items with its margins.
int ContentHeight(MenuRef menu)
{
    return ItemTop(menu, MenuItemIndex(menu->items.size() + 1)) + 4;
}

int ShownHeight(const OpenMenu& open)
{
    return open.window->content.bottom - open.window->content.top;
}

bool MoreAbove(const OpenMenu& open)
{
    return open.scroll > 0;
}

bool MoreBelow(const OpenMenu& open)
{
    return open.scroll + ShownHeight(open) < ContentHeight(open.menu);
}

// -1 on the upper scroll arrow, 1 on the lower one, 0 elsewhere.
int ArrowAt(const OpenMenu& open, Point where)
{
    if (!PtInRect(where, &open.window->content))
        return 0;
    const int y = where.v - open.window->content.top;
    if (MoreAbove(open) && y < kArrowHeight)
        return -1;
    if (MoreBelow(open) && y >= ShownHeight(open) - kArrowHeight)
        return 1;
    return 0;
}

// Whether an item of a menu cut at the screen's edges shows whole between its scroll arrows. An item
// that an arrow half hides is neither drawn nor chosen: only what is shown whole can be read and taken.
bool ShownWhole(const OpenMenu& open, MenuItemIndex item)
{
    const int top = ItemTop(open.menu, item) - open.scroll;
    const int bottom = top + ItemHeight(open.menu, item);
    if (MoreAbove(open) && top < kArrowHeight)
        return false;
    if (MoreBelow(open) && bottom > ShownHeight(open) - kArrowHeight)
        return false;
    return true;
}

// Scrolls by one item in the direction, never before the first item or past the last.
void ScrollOneItem(OpenMenu& open, int direction)
{
    const int most = std::max(0, ContentHeight(open.menu) - ShownHeight(open));
    open.scroll = std::clamp(open.scroll + direction * kItemHeight, 0, most);
}

// The frame on the screen, below the menu bar and above the screen's bottom edge. A menu that fits is
// moved until it lies between them. One taller than the screen keeps its items where they
// were placed (a pop-up's current item stays under the pointer) and is cut at both edges: `scroll`
// says how far its items start scrolled, and what is cut off is reached through the scroll arrows.
Rect FitOnScreen(Rect frame, int& scroll)
{
    scroll = 0;
    const int bottom = ScreenHeight() - 4;
    const int height = frame.bottom - frame.top;
    if (height <= bottom - kMenuBarHeight)
    {
        if (frame.bottom > bottom)
        {
            frame.top = int16_t(bottom - height);
            frame.bottom = int16_t(bottom);
        }
        if (frame.top < kMenuBarHeight)
        {
            frame.top = int16_t(kMenuBarHeight);
            frame.bottom = int16_t(kMenuBarHeight + height);
        }
        return frame;
    }
    if (frame.top < kMenuBarHeight)
    {
        scroll = kMenuBarHeight - frame.top;
        frame.top = int16_t(kMenuBarHeight);
    }
    frame.bottom = int16_t(std::min(bottom, int(frame.bottom)));
    return frame;
}

Rect MenuFrame(MenuRef menu, int16_t left, int16_t top)
{
    int width = 60;
    for (const MenuItemData& item : menu->items)
    {
        int w = int(platform::graphics::MeasureText(item.text, MenuText()).width) + kMarkColumn + 20;
        std::string key = KeyLabel(item);
        if (!key.empty())
            w += int(platform::graphics::MeasureText(key, MenuText()).width) + 24;
        if (item.submenu)
            w += 20;
        width = std::max(width, w);
    }
    int height = ItemTop(menu, MenuItemIndex(menu->items.size() + 1)) + 4;
    return Rect{top, left, int16_t(top + height), int16_t(left + width)};
}

void SetSourceRGB(cairo_t* cr, const RGBColor& c)
{
    cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

void DrawOpenMenu(const OpenMenu& open)
{
    Window* w = open.window;
    cairo_t* cr = platform::graphics::BeginDraw(w->port.get());
    int width = w->content.right - w->content.left;
    int height = w->content.bottom - w->content.top;
    FillGrey(cr, 0, 0, width, height, 0.97);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    bool menuEnabled = open.menu->enabled;
    // The items between the arrows, scrolled.
    const int clipTop = MoreAbove(open) ? kArrowHeight : 1;
    const int clipBottom = MoreBelow(open) ? height - kArrowHeight : height - 1;
    cairo_save(cr);
    cairo_rectangle(cr, 0, clipTop, width, clipBottom - clipTop);
    cairo_clip(cr);
    for (MenuItemIndex i = 1; i <= open.menu->items.size(); ++i)
    {
        const MenuItemData& item = open.menu->items[i - 1];
        int y = ItemTop(open.menu, i) - open.scroll;
        if (y + kItemHeight < clipTop || y > clipBottom || !ShownWhole(open, i))
            continue;
        if (item.separator)
        {
            if (ItemHeight(open.menu, i) > 0)
                FillGrey(cr, 1, y + kSeparatorHeight / 2, width - 2, 1, 0.8);
            continue;
        }
        bool on = i == open.hilited && item.enabled && menuEnabled;
        if (on)
        {
            HighlightColour(cr);
            cairo_rectangle(cr, 1, y, width - 2, kItemHeight);
            cairo_fill(cr);
        }
        double grey = on ? 1.0 : (item.enabled && menuEnabled ? 0.0 : 0.55);
        cairo_set_source_rgb(cr, grey, grey, grey);
        // The colour table's colours, for an item drawn plain (highlighted and disabled items keep
        // their own, so that they stay readable and look disabled).
        const bool plain = !on && item.enabled && menuEnabled;
        const MCEntry* colors = plain ? GetMCEntry(open.menu->id, int16_t(i)) : nullptr;
        if (colors)
            SetSourceRGB(cr, colors->mctRGB1);
        if (item.mark == checkMark)
            platform::graphics::DrawTextLine(cr, "\xE2\x9C\x93", MenuText(), 5, y + 14);
        else if (!item.submenu && item.mark > ' ' && item.mark < 0x7F)
            platform::graphics::DrawTextLine(cr, std::string(1, char(item.mark)), MenuText(), 5, y + 14);
        if (colors)
            SetSourceRGB(cr, colors->mctRGB2);
        platform::graphics::DrawTextLine(cr, item.text, MenuText(), kMarkColumn, y + 14);
        std::string key = item.submenu ? "\xE2\x96\xB8" : KeyLabel(item); // ▸ for a submenu
        if (!key.empty())
        {
            if (colors)
                SetSourceRGB(cr, colors->mctRGB3);
            double kw = platform::graphics::MeasureText(key, MenuText()).width;
            platform::graphics::DrawTextLine(cr, key, MenuText(), width - 10 - kw, y + 14);
        }
    }
    cairo_restore(cr);
    // The arrows: ▴ above, ▾ below.
    for (const auto& [shown, top, glyph] :
         {std::tuple{MoreAbove(open), 1, "\xE2\x96\xB4"},
          std::tuple{MoreBelow(open), height - kArrowHeight, "\xE2\x96\xBE"}})
    {
        if (!shown)
            continue;
        FillGrey(cr, 1, top, width - 2, kArrowHeight - 1, 0.97);
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
        const double gw = platform::graphics::MeasureText(glyph, MenuText()).width;
        platform::graphics::DrawTextLine(cr, glyph, MenuText(), (width - gw) / 2, top + 12);
    }
    cairo_destroy(cr);
}

// With ZEPH_DIALOG_LAYOUT set, each menu opened is appended to that file as the live checks read it:
//   menu TITLE LEFT TOP WIDTH HEIGHT               (the open menu's place on the screen)
//   menuitem NUMBER ENABLED TOP HEIGHT TEXT        (TOP from the menu's top, as scrolled; a separator's
//                                                   text is "-")
// then "end".
void RecordMenu(MenuRef menu, const Rect& frame, int scroll)
{
    const std::string& file = DialogLayoutFile();
    if (file.empty())
        return;
    FILE* f = std::fopen(file.c_str(), "a");
    if (!f)
        return;
    std::fprintf(f, "menu\t%s\t%d\t%d\t%d\t%d\n", menu->title.c_str(), frame.left, frame.top,
                 frame.right - frame.left, frame.bottom - frame.top);
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItemData& item = menu->items[i];
        std::string text = item.separator ? std::string("-") : item.text;
        for (char& ch : text)
            if (ch == '\t' || ch == '\n' || ch == '\r')
                ch = ' ';
        const MenuItemIndex number = MenuItemIndex(i + 1);
        std::fprintf(f, "menuitem\t%zu\t%d\t%d\t%d\t%s\n", i + 1, item.enabled && menu->enabled ? 1 : 0,
                     ItemTop(menu, number) - scroll, ItemHeight(menu, number), text.c_str());
    }
    std::fprintf(f, "end\n");
    std::fclose(f);
}

OpenMenu Open(MenuRef menu, const Rect& frame)
{
    WindowRef w = nullptr;
    int scroll = 0;
    const Rect fitted = FitOnScreen(frame, scroll);
    RecordMenu(menu, fitted, scroll);
    CreateNewWindow(kHelpWindowClass, kWindowNoActivatesAttribute | kWindowIgnoreClicksAttribute, &fitted,
                    &w);
    OpenMenu open{menu, w, 0, scroll};
    if (w)
    {
        ShowWindow(w);
        DrawOpenMenu(open);
    }
    return open;
}

void Close(OpenMenu& open)
{
    DisposeWindow(open.window);
}

// The item under a global point in an open menu, or 0.
MenuItemIndex ItemAt(const OpenMenu& open, Point where)
{
    if (!PtInRect(where, &open.window->content) || ArrowAt(open, where))
        return 0;
    int y = where.v - open.window->content.top + open.scroll;
    for (MenuItemIndex i = 1; i <= open.menu->items.size(); ++i)
    {
        int top = ItemTop(open.menu, i);
        int bottom = top + ItemHeight(open.menu, i);
        if (y >= top && y < bottom)
            return ShownWhole(open, i) ? i : 0;
    }
    return 0;
}

bool Choosable(MenuRef menu, MenuItemIndex item)
{
    const MenuItemData& d = menu->items[item - 1];
    return menu->enabled && d.enabled && !d.separator && !d.submenu;
}

// What ends the wait of a menu left open by a click.
enum class OpenWait
{
    Moved,   // the pointer moved
    Pressed, // the button went down
    Closed,  // Escape, another key or an application event: the menu closes without a choice
    Key,     // a key that works the open menus: the arrows, Return or Enter
    Wheel,   // a turn of the wheel's vertical axis
};

struct OpenWaitResult
{
    OpenWait what;
    uint8_t key = 0;   // of Key: the virtual key code
    int32_t wheel = 0; // of Wheel: the notches, up positive
};

// The virtual key codes an open menu takes.
constexpr uint8_t kEscapeKey = 0x35;
constexpr uint8_t kReturnKey = 0x24;
constexpr uint8_t kEnterKey = 0x4C;
constexpr uint8_t kLeftArrowKey = 0x7B;
constexpr uint8_t kRightArrowKey = 0x7C;
constexpr uint8_t kDownArrowKey = 0x7D;
constexpr uint8_t kUpArrowKey = 0x7E;

bool IsMenuKey(uint8_t code)
{
    return code == kReturnKey || code == kEnterKey || code == kLeftArrowKey || code == kRightArrowKey ||
           code == kDownArrowKey || code == kUpArrowKey;
}

// Waits, with the button up, for the pointer to move, the button to go down, a key or the wheel. The
// arrows, Return, Enter and Escape are taken, and so are the wheel's turns; any other key or event
// closes the menu and stays queued for the event loop.
OpenWaitResult WaitWithMenuOpen(bool repeat)
{
    // On a scroll arrow the wait ends after a scroll step's time, as if the pointer had moved.
    const double until = Now() + kScrollRepeat;
    for (;;)
    {
        PumpInput();
        FireTimers();
        auto& queue = Queue();
        while (!queue.empty())
        {
            QueuedEvent& q = queue.front();
            if (q.kind == Queued::Wheel)
            {
                // The wheel scrolls the open menus, not what lies under them.
                QueuedEvent taken = std::move(q);
                queue.pop_front();
                Apply(taken);
                if (taken.axis == kEventMouseWheelAxisY && taken.wheelDelta != 0)
                    return {OpenWait::Wheel, 0, taken.wheelDelta};
                continue;
            }
            if (q.kind == Queued::Carbon)
            {
                QueuedEvent taken = std::move(q);
                queue.pop_front();
                Apply(taken);
                DispatchQueued(taken);
                continue;
            }
            if (q.kind == Queued::Move || (q.record.what == mouseDown || q.record.what == mouseUp))
            {
                QueuedEvent taken = std::move(q);
                queue.pop_front();
                Apply(taken);
                if (taken.kind == Queued::Move)
                    return {OpenWait::Moved};
                if (taken.record.what == mouseDown)
                    return {OpenWait::Pressed};
                continue; // a release with nothing pressed
            }
            const uint8_t code = uint8_t((q.record.message & keyCodeMask) >> 8);
            if ((q.record.what == keyDown || q.record.what == autoKey) && IsMenuKey(code))
            {
                QueuedEvent taken = std::move(q);
                queue.pop_front();
                Apply(taken);
                return {OpenWait::Key, code};
            }
            if (q.record.what == keyDown && code == kEscapeKey)
            {
                QueuedEvent taken = std::move(q);
                queue.pop_front();
                Apply(taken);
            }
            else if (q.record.what == keyUp)
            {
                QueuedEvent taken = std::move(q);
                queue.pop_front();
                Apply(taken);
                continue;
            }
            return {OpenWait::Closed};
        }
        PresentIfDue();
        if (repeat && Now() >= until)
            return {OpenWait::Moved};
        Idle(Now() + (repeat ? std::max(0.0, until - Now()) : 0.05));
    }
}

// Whether the arrow keys stop on the item: an enabled one that is no separator.
bool Reachable(MenuRef menu, MenuItemIndex item)
{
    const MenuItemData& d = menu->items[item - 1];
    return menu->enabled && d.enabled && !d.separator;
}

// The item the arrow keys reach from `from` going down (1) or up (-1): from no item (0) the first or
// the last; `from` itself when no item lies further that way.
MenuItemIndex NextReachable(MenuRef menu, MenuItemIndex from, int direction)
{
    const int count = int(menu->items.size());
    for (int i = from ? from + direction : (direction > 0 ? 1 : count); i >= 1 && i <= count; i += direction)
        if (Reachable(menu, MenuItemIndex(i)))
            return MenuItemIndex(i);
    return from;
}

// Scrolls a menu cut at the screen's edges until the item shows whole between its scroll arrows.
void ScrollToItem(OpenMenu& open, MenuItemIndex item)
{
    const int most = std::max(0, ContentHeight(open.menu) - ShownHeight(open));
    const int top = ItemTop(open.menu, item);
    const int bottom = top + kItemHeight;
    // The arrows come and go with the scroll, so the room between them is looked at again.
    for (int pass = 0; pass < 3; ++pass)
    {
        const int above = MoreAbove(open) ? kArrowHeight : 0;
        const int below = MoreBelow(open) ? kArrowHeight : 0;
        int scroll = open.scroll;
        if (top - scroll < above)
            scroll = top - above;
        else if (bottom - scroll > ShownHeight(open) - below)
            scroll = bottom - ShownHeight(open) + below;
        scroll = std::clamp(scroll, 0, most);
        if (scroll == open.scroll)
            return;
        open.scroll = scroll;
    }
}

// Opens the submenu of the item of stack[holder] beside the item.
void OpenSubmenu(std::vector<OpenMenu>& stack, size_t holder, MenuItemIndex item, MenuRef sub)
{
    const OpenMenu& open = stack[holder];
    Rect frame = MenuFrame(sub, 0, 0);
    OffsetRect(&frame, open.window->content.right - 2,
               open.window->content.top + ItemTop(open.menu, item) - open.scroll - 4);
    stack.push_back(Open(sub, frame));
}

// The enabled submenu of an item, or null.
MenuRef SubmenuOf(MenuRef menu, MenuItemIndex item)
{
    const MenuItemData& d = menu->items[item - 1];
    return d.submenu && d.enabled && menu->enabled ? GetMenuHandle(d.submenu) : nullptr;
}

// Closes the open menus and opens the bar's menu beside the first one's (1 to the right, -1 to the
// left, round the ends).
void SwitchBarMenu(std::vector<OpenMenu>& stack, int direction)
{
    const std::vector<TitleSpan> spans = TitleSpans();
    const auto at = std::find_if(spans.begin(), spans.end(),
                                 [&](const TitleSpan& s) { return s.menu == stack.front().menu; });
    if (at == spans.end() || spans.size() < 2)
        return;
    const int count = int(spans.size());
    const TitleSpan& next = spans[size_t((int(at - spans.begin()) + direction + count) % count)];
    while (!stack.empty())
    {
        Close(stack.back());
        stack.pop_back();
    }
    M().hilited = next.menu->id;
    stack.push_back(Open(next.menu, MenuFrame(next.menu, int16_t(next.left), kMenuBarHeight)));
}

// Follows the mouse through a stack of open menus, the first of which is already open. When inBar is
// set, moving onto another title of the bar opens that menu instead, and a click on a title (pressed
// and released there) leaves its menu open, as menus on Linux desktops stay: the pointer then moves
// through the menus with the button up, and the next click chooses an item or, outside every menu,
// closes them. A pop-up menu stays open the same way after a click that opened it (released within 3
// pixels of where it was pressed). Menus left open take keys: the up and down arrows move the
// highlight, Return or Enter chooses, the right arrow opens a submenu (or the bar's next menu), the
// left arrow closes it (or opens the bar's menu before), Escape closes them all; the wheel scrolls a
// menu cut at the screen's edges. Returns the choice.
int32_t Track(std::vector<OpenMenu>& stack, bool inBar)
{
    int32_t result = 0;
    bool stayOpen = false;         // the menus stay open after a click on a title or a pop-up
    bool keyed = false;            // the keys moved the highlight: it stays until the pointer moves
    bool pressed = Input().button; // the button is down in the current gesture
    bool firstGesture = true;      // the press that opened the menus has not been released yet
    const Point pressAt = Input().mouse;
    MenuRef openAtPress = stack.front().menu;
    for (;;)
    {
        Point p = Input().mouse;
        // Which open menu holds the point, deepest first.
        int holder = -1;
        for (int i = int(stack.size()) - 1; i >= 0; --i)
            if (PtInRect(p, &stack[i].window->content))
            {
                holder = i;
                break;
            }
        const bool onBar = holder < 0 && inBar && p.v >= 0 && p.v < kMenuBarHeight;
        const std::vector<TitleSpan> spans = onBar ? TitleSpans() : std::vector<TitleSpan>{};
        const TitleSpan* title = nullptr;
        for (const TitleSpan& s : spans)
            if (p.h >= s.left && p.h < s.right)
                title = &s;
        if (keyed)
        {
            // The highlight stays where the keys put it.
        }
        else if (title && title->menu != stack.front().menu)
        {
            while (!stack.empty())
            {
                Close(stack.back());
                stack.pop_back();
            }
            M().hilited = title->menu->id;
            stack.push_back(Open(title->menu, MenuFrame(title->menu, int16_t(title->left), kMenuBarHeight)));
        }
        else if (holder >= 0 && ArrowAt(stack[holder], p))
        {
            // On a scroll arrow: the menus opened from this one close, and it scrolls one item.
            OpenMenu& open = stack[holder];
            while (int(stack.size()) > holder + 1)
            {
                Close(stack.back());
                stack.pop_back();
            }
            open.hilited = 0;
            ScrollOneItem(open, ArrowAt(open, p));
            DrawOpenMenu(open);
        }
        else if (holder >= 0)
        {
            OpenMenu& open = stack[holder];
            MenuItemIndex item = ItemAt(open, p);
            MenuID wanted = item ? open.menu->items[item - 1].submenu : 0;
            while (int(stack.size()) > holder + 1 && (!wanted || stack[holder + 1].menu->id != wanted))
            {
                Close(stack.back());
                stack.pop_back();
            }
            if (item != open.hilited)
            {
                open.hilited = item;
                DrawOpenMenu(open);
            }
            bool subOpen = item && open.menu->items[item - 1].enabled;
            MenuRef sub = wanted && subOpen ? GetMenuHandle(wanted) : nullptr;
            if (sub && int(stack.size()) == holder + 1)
                OpenSubmenu(stack, size_t(holder), item, sub);
        }
        else if (!stack.empty() && stack.back().hilited)
        {
            stack.back().hilited = 0;
            DrawOpenMenu(stack.back());
        }
        PresentIfDue();
        if (!Input().button)
        {
            if (pressed)
            {
                // A release: on an item it chooses; on the title its press opened it leaves the menu
                // open (a click); in a menu but on no choosable item it keeps menus left open.
                pressed = false;
                const bool click =
                    firstGesture && std::abs(p.h - pressAt.h) <= 3 && std::abs(p.v - pressAt.v) <= 3;
                if (!inBar && click)
                {
                    // A pop-up stays open after the click that opened it, whatever lies under the
                    // pointer: the next click chooses.
                    stayOpen = true;
                }
                else if (holder >= 0)
                {
                    OpenMenu& open = stack[holder];
                    MenuItemIndex item = ItemAt(open, p);
                    if (item && Choosable(open.menu, item))
                    {
                        result = int32_t(uint32_t(uint16_t(open.menu->id)) << 16 | item);
                        break;
                    }
                    // A drag that ends on no item closes the menus; once a click left them open,
                    // only a choice, a press outside, Escape or another key does.
                    if (!stayOpen)
                        break;
                }
                else if (title && inBar && (!stayOpen || title->menu != openAtPress))
                    stayOpen = true;
                else
                    break;
            }
            firstGesture = false;
            if (!stayOpen)
                break;
            const OpenWaitResult wait =
                WaitWithMenuOpen(!keyed && holder >= 0 && ArrowAt(stack[holder], Input().mouse));
            if (wait.what == OpenWait::Closed)
                break;
            if (wait.what == OpenWait::Key)
            {
                keyed = true;
                OpenMenu& open = stack.back();
                const MenuItemIndex item = open.hilited;
                if (wait.key == kUpArrowKey || wait.key == kDownArrowKey)
                {
                    const MenuItemIndex next =
                        NextReachable(open.menu, item, wait.key == kDownArrowKey ? 1 : -1);
                    if (next != item)
                    {
                        open.hilited = next;
                        ScrollToItem(open, next);
                        DrawOpenMenu(open);
                    }
                }
                else if (wait.key == kLeftArrowKey)
                {
                    if (stack.size() > 1)
                    {
                        Close(stack.back());
                        stack.pop_back();
                    }
                    else if (inBar)
                        SwitchBarMenu(stack, -1);
                }
                else if (item && wait.key != kRightArrowKey && Choosable(open.menu, item))
                {
                    result = int32_t(uint32_t(uint16_t(open.menu->id)) << 16 | item);
                    break;
                }
                else if (MenuRef sub = item ? SubmenuOf(open.menu, item) : nullptr)
                {
                    OpenSubmenu(stack, stack.size() - 1, item, sub);
                    stack.back().hilited = NextReachable(sub, 0, 1);
                    DrawOpenMenu(stack.back());
                }
                else if (wait.key == kRightArrowKey && inBar)
                    SwitchBarMenu(stack, 1);
                PresentIfDue();
                continue;
            }
            keyed = false;
            if (wait.what == OpenWait::Wheel)
            {
                // The menu under the pointer scrolls, three items a notch; the menus opened from it
                // close.
                const Point at = Input().mouse;
                size_t under = stack.size() - 1;
                for (size_t i = 0; i < stack.size(); ++i)
                    if (PtInRect(at, &stack[i].window->content))
                        under = i;
                while (stack.size() > under + 1)
                {
                    Close(stack.back());
                    stack.pop_back();
                }
                OpenMenu& open = stack.back();
                for (int n = 0; n < 3 * std::abs(wait.wheel); ++n)
                    ScrollOneItem(open, wait.wheel > 0 ? -1 : 1);
                open.hilited = 0;
                DrawOpenMenu(open);
                continue;
            }
            if (wait.what == OpenWait::Pressed)
            {
                pressed = true;
                openAtPress = stack.front().menu;
                // A press outside the menus and the bar closes them; the click goes no further.
                const Point at = Input().mouse;
                bool inside = inBar && at.v >= 0 && at.v < kMenuBarHeight;
                for (const OpenMenu& open : stack)
                    inside = inside || PtInRect(at, &open.window->content);
                if (!inside)
                {
                    while (Input().button && NextMouseStep(-1) != kMouseTrackingMouseUp)
                    {
                    }
                    break;
                }
            }
            continue;
        }
        // Resting on a scroll arrow with the button down scrolls on after a step's time.
        NextMouseStep(holder >= 0 && ArrowAt(stack[holder], p) ? kScrollRepeat : -1);
    }
    while (!stack.empty())
    {
        Close(stack.back());
        stack.pop_back();
    }
    return result;
}

// The enabled item whose key equivalent matches, depth first through submenus.
uint32_t FindKey(MenuRef menu, char key, uint8_t modifiers, int depth)
{
    if (depth > 8 || !menu->enabled)
        return 0;
    for (MenuItemIndex i = 1; i <= menu->items.size(); ++i)
    {
        const MenuItemData& d = menu->items[i - 1];
        if (d.submenu)
        {
            if (MenuRef sub = GetMenuHandle(d.submenu); sub && d.enabled)
                if (uint32_t hit = FindKey(sub, key, modifiers, depth + 1))
                    return hit;
            continue;
        }
        if (d.key && d.enabled && !d.separator && std::toupper(d.key & 0xFF) == std::toupper(key) &&
            d.modifiers == modifiers)
            return uint32_t(uint16_t(menu->id)) << 16 | i;
    }
    return 0;
}
} // namespace

void InsertMenu(MenuRef menu, MenuID beforeID)
{
    if (!IsMenu(menu) || GetMenuHandle(menu->id))
        return; // a menu ID is in the list once
    MenuState& m = M();
    if (beforeID == hierMenu)
    {
        m.submenus.push_back(menu);
        return;
    }
    auto at = std::find_if(m.bar.begin(), m.bar.end(), [beforeID](MenuRef x) { return x->id == beforeID; });
    m.bar.insert(beforeID == 0 ? m.bar.end() : at, menu);
    EnsurePainter();
}

void DeleteMenu(MenuID menuID)
{
    MenuState& m = M();
    std::erase_if(m.bar, [menuID](MenuRef x) { return x->id == menuID; });
    std::erase_if(m.submenus, [menuID](MenuRef x) { return x->id == menuID; });
    if (m.hilited == menuID)
        m.hilited = 0;
}

void ClearMenuBar()
{
    MenuState& m = M();
    m.bar.clear();
    m.submenus.clear();
    m.hilited = 0;
}

MenuRef GetMenuHandle(MenuID menuID)
{
    MenuState& m = M();
    for (auto* list : {&m.bar, &m.submenus})
        for (MenuRef x : *list)
            if (x->id == menuID)
                return x;
    return nullptr;
}

MenuRef GetMenuRef(MenuID menuID)
{
    return GetMenuHandle(menuID);
}

void DrawMenuBar()
{
    EnsurePainter();
    PresentIfDue(true);
}

void InvalMenuBar()
{
    EnsurePainter();
    PresentIfDue();
}

void HiliteMenu(MenuID menuID)
{
    M().hilited = menuID;
    PresentIfDue();
}

void HideMenuBar()
{
    EnsurePainter();
    M().barHidden = true;
    PresentIfDue();
}

void ShowMenuBar()
{
    EnsurePainter();
    M().barHidden = false;
    PresentIfDue();
}

Boolean IsMenuBarVisible()
{
    return !M().barHidden;
}

void SetMCEntries(int16_t numEntries, MCTablePtr menuCEntries)
{
    if (!menuCEntries)
        return;
    std::vector<MCEntry>& table = M().colors;
    for (int16_t n = 0; n < numEntries; ++n)
    {
        const MCEntry& entry = menuCEntries[n];
        if (MCEntryPtr old = GetMCEntry(entry.mctID, entry.mctItem))
            *old = entry;
        else
            table.push_back(entry);
    }
}

MCEntryPtr GetMCEntry(MenuID menuID, int16_t menuItem)
{
    for (MCEntry& entry : M().colors)
        if (entry.mctID == menuID && entry.mctItem == menuItem)
            return &entry;
    return nullptr;
}

void DeleteMCEntries(MenuID menuID, int16_t menuItem)
{
    std::erase_if(M().colors,
                  [&](const MCEntry& entry) {
                      return entry.mctID == menuID && (menuItem == mctAllItems || entry.mctItem == menuItem);
                  });
}

int32_t MenuSelect(Point startPt)
{
    EnsurePainter();
    if (M().barHidden)
        return 0;
    for (const TitleSpan& s : TitleSpans())
        if (startPt.v >= 0 && startPt.v < kMenuBarHeight && startPt.h >= s.left && startPt.h < s.right)
        {
            M().hilited = s.menu->id;
            std::vector<OpenMenu> stack{Open(s.menu, MenuFrame(s.menu, int16_t(s.left), kMenuBarHeight))};
            int32_t result = Track(stack, true);
            M().hilited = result ? MenuID(result >> 16) : 0;
            // The chosen item may be in a submenu; the bar shows the title it was reached from.
            if (result && !std::count(M().bar.begin(), M().bar.end(), GetMenuHandle(M().hilited)))
                M().hilited = s.menu->id;
            PresentIfDue(true);
            return result;
        }
    return 0;
}

uint32_t MenuEvent(const EventRecord* event)
{
    if (!event || (event->what != keyDown && event->what != autoKey))
        return 0;
    char key = char(event->message & charCodeMask);
    uint8_t modifiers = 0;
    if (!(event->modifiers & cmdKey))
        modifiers |= kMenuNoCommandModifier;
    if (event->modifiers & shiftKey)
        modifiers |= kMenuShiftModifier;
    if (event->modifiers & optionKey)
        modifiers |= kMenuOptionModifier;
    if (event->modifiers & controlKey)
        modifiers |= kMenuControlModifier;
    for (MenuRef m : M().bar)
        if (uint32_t hit = FindKey(m, key, modifiers, 0))
        {
            M().hilited = m->id;
            PresentIfDue();
            return hit;
        }
    return 0;
}

int32_t MenuKey(CharParameter ch)
{
    EventRecord e{keyDown, uint32_t(uint8_t(ch)), 0, Point{0, 0}, cmdKey};
    return int32_t(MenuEvent(&e));
}

int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem)
{
    if (!IsMenu(menu) || menu->items.empty())
        return 0;
    // An item to show under the point lines its top up with it; with none (0) the menu's own top is
    // at the point.
    MenuItemIndex item = MenuItemIndex(std::clamp<int>(popUpItem, 1, int(menu->items.size())));
    Rect frame = MenuFrame(menu, 0, 0);
    // Placed where the item lines up with the point, even above the screen's top: FitOnScreen moves a
    // menu that fits into view and scrolls one that does not so that the item stays at the point.
    int v = std::max<int>(-16000, popUpItem > 0 ? top - ItemTop(menu, item) : top);
    OffsetRect(&frame, left, int16_t(v));
    std::vector<OpenMenu> stack{Open(menu, frame)};
    return Track(stack, false);
}

// ---------------------------------------------------------------------------------------------------
// Pop-up menus that stay open between calls: the gestures of Track for one pop-up menu, taken one
// event at a time from the handlers installed on the owner's window.

namespace platform::toolbox
{

namespace
{

int sSessionsShowing = 0;
// The sessions alive, showing or not, for CancelPopUpMenuSessions.
std::vector<PopUpMenuSession::State*> sSessions;

} // namespace

struct PopUpMenuSession::State
{
    OpenMenu open{nullptr, nullptr, 0};
    bool showing = false;
    EventHandlerRef handler = nullptr;
    Done done;
    bool pressed = false;     // the button is down in the current gesture
    bool firstGesture = true; // the press that opened the menu has not been released yet
    bool stayOpen = false;    // a click left the menu open
    bool swallowing = false;  // closed with the button down: its release goes nowhere
    Point pressAt{0, 0};

    State() { sSessions.push_back(this); }
    ~State()
    {
        std::erase(sSessions, this);
        if (showing)
        {
            Close(open);
            sSessionsShowing--;
        }
        RemoveHandler();
    }

    void RemoveHandler()
    {
        if (handler)
            RemoveEventHandler(handler);
        handler = nullptr;
    }

    // The highlight, or one scroll step on an arrow, follows the pointer.
    void Follow(Point p)
    {
        if (ArrowAt(open, p))
        {
            open.hilited = 0;
            ScrollOneItem(open, ArrowAt(open, p));
            DrawOpenMenu(open);
            return;
        }
        const MenuItemIndex item = ItemAt(open, p);
        if (item != open.hilited)
        {
            open.hilited = item;
            DrawOpenMenu(open);
        }
    }

    // Closes the menu and reports; the state is not touched after `done` ran, which may end it.
    void Finish(int32_t result)
    {
        if (!showing)
            return;
        Close(open);
        showing = false;
        sSessionsShowing--;
        swallowing = Input().button;
        if (!swallowing)
            RemoveHandler();
        PresentIfDue();
        Done report = std::move(done);
        done = nullptr;
        if (report)
            report(result);
    }

    OSStatus Mouse(uint32_t eventClass, uint32_t kind, Point p)
    {
        if (!showing)
        {
            // Closed by a press: the rest of that gesture is the menu's too.
            if (!swallowing)
                return eventNotHandledErr;
            if (eventClass == kEventClassMouse && kind == kEventMouseUp)
            {
                swallowing = false;
                RemoveHandler();
            }
            return noErr;
        }
        if (eventClass == kEventClassWindow)
        {
            // A press: outside the menu it closes it, and the click goes no further.
            pressed = true;
            if (!PtInRect(p, &open.window->content))
            {
                Finish(0);
                return noErr;
            }
            Follow(p);
            return noErr;
        }
        if (kind == kEventMouseWheelMoved)
            return noErr;
        Follow(p);
        if (kind != kEventMouseUp || !pressed)
            return noErr;
        pressed = false;
        // The release of the opening press where it went down (a click) leaves the menu open, the
        // item under the pointer included: the next click chooses.
        const bool click = firstGesture && std::abs(p.h - pressAt.h) <= 3 && std::abs(p.v - pressAt.v) <= 3;
        firstGesture = false;
        if (click)
        {
            stayOpen = true;
            return noErr;
        }
        const MenuItemIndex item = ItemAt(open, p);
        if (item && Choosable(open.menu, item))
        {
            Finish(int32_t(uint32_t(uint16_t(open.menu->id)) << 16 | item));
            return noErr;
        }
        // A drag that ends off the items closes the menu; once a click has left it open, only a
        // choice, a press outside or a key does.
        if (!stayOpen)
            Finish(0);
        return noErr;
    }

    static OSStatus Handle(EventHandlerCallRef, EventRef event, void* self)
    {
        State& state = *static_cast<State*>(self);
        const uint32_t eventClass = GetEventClass(event);
        const uint32_t kind = GetEventKind(event);
        if (eventClass == kEventClassKeyboard)
        {
            if (!state.showing || kind != kEventRawKeyDown)
                return eventNotHandledErr;
            uint32_t code = 0;
            GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
            // The arrows move the highlight and Return or Enter chooses the item highlighted.
            OpenMenu& open = state.open;
            if (code == kUpArrowKey || code == kDownArrowKey)
            {
                const MenuItemIndex next =
                    NextReachable(open.menu, open.hilited, code == kDownArrowKey ? 1 : -1);
                if (next != open.hilited)
                {
                    open.hilited = next;
                    ScrollToItem(open, next);
                    DrawOpenMenu(open);
                    PresentIfDue();
                }
                return noErr;
            }
            if (code == kReturnKey || code == kEnterKey)
            {
                if (open.hilited && Choosable(open.menu, open.hilited))
                    state.Finish(int32_t(uint32_t(uint16_t(open.menu->id)) << 16 | open.hilited));
                return noErr;
            }
            state.Finish(0);
            // Escape is the menu's; another key closes it and goes on to the window.
            return code == kEscapeKey ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
        }
        if (eventClass == kEventClassMouse && kind == kEventMouseWheelMoved && state.showing)
        {
            // The wheel scrolls a menu cut at the screen's edges, three items a notch.
            EventMouseWheelAxis axis = kEventMouseWheelAxisY;
            GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis,
                              nullptr, &axis);
            int32_t delta = 0;
            GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr,
                              &delta);
            if (axis == kEventMouseWheelAxisY && delta != 0)
            {
                for (int n = 0; n < 3 * std::abs(delta); ++n)
                    ScrollOneItem(state.open, delta > 0 ? -1 : 1);
                state.open.hilited = 0;
                DrawOpenMenu(state.open);
                PresentIfDue();
            }
            return noErr;
        }
        Point p = Input().mouse;
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof p, nullptr, &p);
        return state.Mouse(eventClass, kind, p);
    }
};

PopUpMenuSession::PopUpMenuSession(std::unique_ptr<State> state) : mState(std::move(state)) {}

PopUpMenuSession::~PopUpMenuSession() = default;

std::unique_ptr<PopUpMenuSession> PopUpMenuSession::Open(MenuRef menu, int16_t top, int16_t left,
                                                         int16_t popUpItem, WindowRef window, Done done)
{
    auto state = std::make_unique<State>();
    EventTargetRef target = window ? GetWindowEventTarget(window) : nullptr;
    if (IsMenu(menu) && !menu->items.empty() && target)
    {
        // Placed as PopUpMenuSelect places it.
        const MenuItemIndex item = MenuItemIndex(std::clamp<int>(popUpItem, 1, int(menu->items.size())));
        Rect frame = MenuFrame(menu, 0, 0);
        const int v = std::max<int>(kMenuBarHeight, popUpItem > 0 ? top - ItemTop(menu, item) : top);
        OffsetRect(&frame, left, int16_t(v));
        // The menus of this file are opened at global scope; the name is taken here by this function.
        state->open = ::Open(menu, frame);
        state->showing = true;
        sSessionsShowing++;
        state->done = std::move(done);
        state->pressed = Input().button;
        state->pressAt = Input().mouse;
        static const EventTypeSpec kTaken[] = {
            {kEventClassWindow, kEventWindowHandleContentClick},
            {kEventClassMouse, kEventMouseMoved},
            {kEventClassMouse, kEventMouseDragged},
            {kEventClassMouse, kEventMouseUp},
            {kEventClassMouse, kEventMouseWheelMoved},
            {kEventClassKeyboard, kEventRawKeyDown},
        };
        // Installed last, the handler runs before the window's own.
        InstallEventHandler(target, NewEventHandlerUPP(&State::Handle), std::size(kTaken), kTaken,
                            state.get(), &state->handler);
        PresentIfDue();
    }
    return std::unique_ptr<PopUpMenuSession>(new PopUpMenuSession(std::move(state)));
}

bool PopUpMenuSession::IsOpen() const
{
    return mState->showing;
}

void PopUpMenuSession::Cancel()
{
    mState->Finish(0);
}

MenuItemIndex PopUpMenuSession::Highlighted() const
{
    return mState->showing ? mState->open.hilited : 0;
}

bool PopUpMenuSessionShowing()
{
    return sSessionsShowing > 0;
}

void CancelPopUpMenuSessions()
{
    // A report may end other sessions: each is looked up again before it is cancelled.
    const std::vector<PopUpMenuSession::State*> sessions = sSessions;
    for (PopUpMenuSession::State* state : sessions)
        if (std::find(sSessions.begin(), sSessions.end(), state) != sSessions.end())
            state->Finish(0);
}

} // namespace platform::toolbox
