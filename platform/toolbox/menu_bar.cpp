// The Menu Manager's bar: the menu list painted into the screen's menu-bar strip, open menus shown as
// borderless windows above everything while the mouse is followed, and key equivalents.

#include "platform/toolbox/Menus.h"
#include "platform/toolbox/menu_state.h"

#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <memory>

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
    uint64_t h = MixSignature(kSignatureSeed, uint64_t(M().barHidden) << 32 | uint32_t(uint16_t(M().hilited)));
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

// What the shortcut shows for a key glyph; null for a glyph drawn as the key character itself.
const char* GlyphText(int16_t glyph)
{
    switch (glyph)
    {
    case kMenuSpaceGlyph:
        return "\xE2\x90\xA3"; // ␣
    case 76:
        return "\xE2\x86\x96"; // ↖, the glyph the framework gives the Home key
    case 10:
        return "\xE2\x8C\xA6"; // ⌦ delete right
    case 23:
        return "\xE2\x8C\xAB"; // ⌫ delete left
    case 27:
        return "\xE2\x8E\x8B"; // ⎋ escape
    case 98:
        return "\xE2\x87\x9E"; // ⇞ page up
    case 100:
        return "\xE2\x86\x90"; // ← left arrow
    case 101:
        return "\xE2\x86\x92"; // → right arrow
    case 102:
        return "\xE2\x86\x96"; // ↖ home
    case 104:
        return "\xE2\x86\x91"; // ↑ up arrow
    case 105:
        return "\xE2\x86\x98"; // ↘ end
    case 106:
        return "\xE2\x86\x93"; // ↓ down arrow
    case 107:
        return "\xE2\x87\x9F"; // ⇟ page down
    default:
        break;
    }
    // The function keys: F1 to F12 are 111 to 122, F13 to F15 are 135 to 137.
    static const char* const kFunctionKeys[] = {"F1", "F2", "F3", "F4", "F5",  "F6",  "F7", "F8",
                                                "F9", "F10", "F11", "F12", "F13", "F14", "F15"};
    if (glyph >= 111 && glyph <= 122)
        return kFunctionKeys[glyph - 111];
    if (glyph >= 135 && glyph <= 137)
        return kFunctionKeys[12 + glyph - 135];
    return nullptr;
}

std::string KeyLabel(const MenuItemData& item)
{
    if (!item.key)
        return {};
    std::string label;
    if (item.modifiers & kMenuControlModifier)
        label += "\xE2\x8C\x83"; // ⌃
    if (item.modifiers & kMenuOptionModifier)
        label += "\xE2\x8C\xA5"; // ⌥
    if (item.modifiers & kMenuShiftModifier)
        label += "\xE2\x87\xA7"; // ⇧
    if (!(item.modifiers & kMenuNoCommandModifier))
        label += "\xE2\x8C\x98"; // ⌘
    if (const char* glyph = GlyphText(item.glyph))
        label += glyph;
    else
        label += char(std::toupper(item.key & 0x7F));
    return label;
}

int ItemTop(MenuRef menu, MenuItemIndex item)
{
    int y = 4;
    for (MenuItemIndex i = 1; i < item && i <= menu->items.size(); ++i)
        y += menu->items[i - 1].separator ? kSeparatorHeight : kItemHeight;
    return y;
}

// An open menu on the screen: a borderless window of the top layer, and its highlighted item.
struct OpenMenu
{
    MenuRef menu;
    WindowRef window;
    MenuItemIndex hilited = 0;
};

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
    for (MenuItemIndex i = 1; i <= open.menu->items.size(); ++i)
    {
        const MenuItemData& item = open.menu->items[i - 1];
        int y = ItemTop(open.menu, i);
        if (item.separator)
        {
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
        if (item.mark == checkMark)
            platform::graphics::DrawTextLine(cr, "\xE2\x9C\x93", MenuText(), 5, y + 14);
        else if (!item.submenu && item.mark > ' ' && item.mark < 0x7F)
            platform::graphics::DrawTextLine(cr, std::string(1, char(item.mark)), MenuText(), 5, y + 14);
        platform::graphics::DrawTextLine(cr, item.text, MenuText(), kMarkColumn, y + 14);
        std::string key = item.submenu ? "\xE2\x96\xB8" : KeyLabel(item); // ▸ for a submenu
        if (!key.empty())
        {
            double kw = platform::graphics::MeasureText(key, MenuText()).width;
            platform::graphics::DrawTextLine(cr, key, MenuText(), width - 10 - kw, y + 14);
        }
    }
    cairo_destroy(cr);
}

OpenMenu Open(MenuRef menu, const Rect& frame)
{
    WindowRef w = nullptr;
    CreateNewWindow(kHelpWindowClass, kWindowNoActivatesAttribute | kWindowIgnoreClicksAttribute, &frame, &w);
    OpenMenu open{menu, w, 0};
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
    if (!PtInRect(where, &open.window->content))
        return 0;
    int y = where.v - open.window->content.top;
    for (MenuItemIndex i = 1; i <= open.menu->items.size(); ++i)
    {
        int top = ItemTop(open.menu, i);
        int bottom = top + (open.menu->items[i - 1].separator ? kSeparatorHeight : kItemHeight);
        if (y >= top && y < bottom)
            return i;
    }
    return 0;
}

bool Choosable(MenuRef menu, MenuItemIndex item)
{
    const MenuItemData& d = menu->items[item - 1];
    return menu->enabled && d.enabled && !d.separator && !d.submenu;
}

// What ends the wait of a menu left open by a click on its title.
enum class OpenWait
{
    Moved,   // the pointer moved
    Pressed, // the button went down
    Closed,  // Escape, another key or an application event: the menu closes without a choice
};

// Waits, with the button up, for the pointer to move or the button to go down. Escape is taken; any
// other key or event closes the menu and stays queued for the event loop.
OpenWait WaitWithMenuOpen()
{
    constexpr uint8_t kEscapeKey = 0x35;
    for (;;)
    {
        PumpInput();
        FireTimers();
        auto& queue = Queue();
        while (!queue.empty())
        {
            QueuedEvent& q = queue.front();
            if (q.kind == Queued::Wheel || q.kind == Queued::Carbon)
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
                    return OpenWait::Moved;
                if (taken.record.what == mouseDown)
                    return OpenWait::Pressed;
                continue; // a release with nothing pressed
            }
            if (q.record.what == keyDown && ((q.record.message & keyCodeMask) >> 8) == kEscapeKey)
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
            return OpenWait::Closed;
        }
        PresentIfDue();
        Idle(Now() + 0.05);
    }
}

// Follows the mouse through a stack of open menus, the first of which is already open. When inBar is
// set, moving onto another title of the bar opens that menu instead, and a click on a title (pressed
// and released there) leaves its menu open, as menus on Linux desktops stay: the pointer then moves
// through the menus with the button up, and the next click chooses an item or, outside every menu,
// closes them. Returns the choice.
int32_t Track(std::vector<OpenMenu>& stack, bool inBar)
{
    int32_t result = 0;
    bool stayOpen = false;           // the menus stay open after a click on a title
    bool pressed = Input().button;   // the button is down in the current gesture
    bool firstGesture = true;        // the press that opened the menus has not been released yet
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
        if (title && title->menu != stack.front().menu)
        {
            while (!stack.empty())
            {
                Close(stack.back());
                stack.pop_back();
            }
            M().hilited = title->menu->id;
            stack.push_back(Open(title->menu, MenuFrame(title->menu, int16_t(title->left), kMenuBarHeight)));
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
            {
                Rect frame = MenuFrame(sub, 0, 0);
                OffsetRect(&frame, open.window->content.right - 2,
                           open.window->content.top + ItemTop(open.menu, item) - 4);
                stack.push_back(Open(sub, frame));
            }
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
                if (holder >= 0)
                {
                    OpenMenu& open = stack[holder];
                    MenuItemIndex item = ItemAt(open, p);
                    if (item && Choosable(open.menu, item))
                    {
                        result = int32_t(uint32_t(uint16_t(open.menu->id)) << 16 | item);
                        break;
                    }
                    // A pop-up opened under the mouse with no item there (a contextual menu) stays
                    // open after a click that opened it without moving; the next click chooses. A
                    // drag that ends on no item closes it.
                    if (!inBar && !stayOpen && firstGesture && std::abs(p.h - pressAt.h) <= 3 &&
                        std::abs(p.v - pressAt.v) <= 3)
                        stayOpen = true;
                    else if (!stayOpen)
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
            const OpenWait wait = WaitWithMenuOpen();
            if (wait == OpenWait::Closed)
                break;
            if (wait == OpenWait::Pressed)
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
        NextMouseStep(-1);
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
    int v = std::max<int>(kMenuBarHeight, popUpItem > 0 ? top - ItemTop(menu, item) : top);
    OffsetRect(&frame, left, int16_t(v));
    std::vector<OpenMenu> stack{Open(menu, frame)};
    return Track(stack, false);
}

