// The Menu Manager: the menu list, the bar painted into the screen's menu-bar strip, open menus shown
// as borderless windows above everything while the mouse is followed, and key equivalents.

#include "platform/toolbox/Menus.h"
#include "platform/toolbox/resource_words.h"

#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <sstream>

using namespace platform::toolbox;
using platform::graphics::TextStyle;

struct MenuItemData
{
    std::string text; // UTF-8
    bool enabled = true;
    bool separator = false;
    CharParameter mark = noMark;
    CharParameter key = 0;
    uint8_t modifiers = kMenuNoModifiers;
    int16_t glyph = kMenuNullGlyph;
    Style style = normal;
    MenuCommand command = 0;
    MenuID submenu = 0;
};

// One menu: its title and items. Item numbers count from 1.
struct OpaqueMenuRef
{
    MenuID id = 0;
    std::string title;
    bool enabled = true;
    std::vector<MenuItemData> items;
};

namespace
{

constexpr int kTitleLeft = 10;
constexpr int kTitlePad = 9;
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kMarkColumn = 18;

struct MenuState
{
    std::vector<MenuRef> bar;      // in order
    std::vector<MenuRef> submenus; // inserted with hierMenu
    std::vector<std::unique_ptr<OpaqueMenuRef>> all;
    MenuID hilited = 0;
};

MenuState& M()
{
    static MenuState sMenus;
    return sMenus;
}

bool IsMenu(MenuRef menu)
{
    for (auto& m : M().all)
        if (m.get() == menu)
            return true;
    return false;
}

MenuItemData* Item(MenuRef menu, MenuItemIndex item)
{
    if (!IsMenu(menu) || item < 1 || item > menu->items.size())
        return nullptr;
    return &menu->items[item - 1];
}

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
    default:
        return nullptr;
    }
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

// Follows the pressed mouse through a stack of open menus, the first of which is already open. When
// inBar is set, moving onto another title of the bar opens that menu instead. Returns the choice.
int32_t Track(std::vector<OpenMenu>& stack, bool inBar)
{
    int32_t result = 0;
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
        if (holder < 0 && inBar && p.v >= 0 && p.v < kMenuBarHeight)
        {
            for (const TitleSpan& s : TitleSpans())
                if (p.h >= s.left && p.h < s.right && s.menu != stack.front().menu)
                {
                    while (!stack.empty())
                    {
                        Close(stack.back());
                        stack.pop_back();
                    }
                    M().hilited = s.menu->id;
                    stack.push_back(Open(s.menu, MenuFrame(s.menu, int16_t(s.left), kMenuBarHeight)));
                    break;
                }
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
            if (holder >= 0)
            {
                OpenMenu& open = stack[holder];
                MenuItemIndex item = ItemAt(open, p);
                if (item && Choosable(open.menu, item))
                    result = int32_t(uint32_t(uint16_t(open.menu->id)) << 16 | item);
            }
            break;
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

// The menu that holds an item with the command ID, depth first through submenus.
bool FindCommand(MenuRef menu, MenuCommand command, uint32_t& remaining, MenuRef* outMenu,
                 MenuItemIndex* outIndex, int depth)
{
    if (depth > 8) // submenus that lead back to their parents stop here
        return false;
    for (MenuItemIndex i = 1; i <= menu->items.size(); ++i)
    {
        const MenuItemData& d = menu->items[i - 1];
        if (d.command == command && --remaining == 0)
        {
            if (outMenu)
                *outMenu = menu;
            if (outIndex)
                *outIndex = i;
            return true;
        }
        if (MenuRef sub = d.submenu ? GetMenuHandle(d.submenu) : nullptr)
            if (FindCommand(sub, command, remaining, outMenu, outIndex, depth + 1))
                return true;
    }
    return false;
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

// Parses one item of AppendMenu's syntax.
MenuItemData ParseItem(const std::string& source)
{
    MenuItemData item;
    std::string text;
    for (size_t i = 0; i < source.size(); ++i)
    {
        char c = source[i];
        if (c == '(' && text.empty() && i == 0)
            item.enabled = false;
        else if (c == '/' && i + 1 < source.size())
            item.key = CharParameter(uint8_t(source[++i]));
        else if (c == '!' && i + 1 < source.size())
            item.mark = CharParameter(uint8_t(source[++i]));
        else if ((c == '<' || c == '^') && i + 1 < source.size())
            ++i; // style and icon codes: the plain theme draws every item alike
        else
            text += c;
    }
    if (text == "-")
    {
        item.separator = true;
        item.enabled = false;
        text.clear();
    }
    item.text =
        platform::graphics::MacRomanToUTF8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return item;
}

// One item whose text is taken as it stands; a leading '-' makes a separator unless the attributes
// say to ignore metacharacters.
MenuItemData LiteralItem(std::string text, MenuItemAttributes attributes)
{
    MenuItemData item;
    item.separator = (attributes & kMenuItemAttrSeparator) ||
                     (!(attributes & kMenuItemAttrIgnoreMeta) && !text.empty() && text[0] == '-');
    item.enabled = !item.separator && !(attributes & kMenuItemAttrDisabled);
    if (!item.separator)
        item.text = std::move(text);
    return item;
}

// One "item" statement's options after its text; false for an unknown or incomplete option.
bool ReadItemOptions(const std::vector<std::string>& w, MenuItemData& item)
{
    for (size_t i = 2; i < w.size(); ++i)
    {
        if (w[i] == "disabled")
        {
            item.enabled = false;
            continue;
        }
        if (i + 1 >= w.size())
            return false;
        const std::string& value = w[++i];
        if (w[i - 1] == "key")
        {
            if (value.size() != 1)
                return false;
            item.key = CharParameter(uint8_t(value[0]));
            continue;
        }
        std::optional<int16_t> n = ResourceNumber(value);
        if (!n)
            return false;
        if (w[i - 1] == "mark")
            item.mark = *n;
        else if (w[i - 1] == "style" && *n >= 0 && *n <= 0x7F)
            item.style = Style(*n);
        else if (w[i - 1] == "submenu")
        {
            item.submenu = *n;
            item.key = hMenuCmd;
            item.mark = *n;
        }
        else
            return false;
    }
    return true;
}

// A 'MENU' resource's text read into a menu; false when any line is bad.
bool ReadMenuResource(const std::string& text, OpaqueMenuRef& menu)
{
    return ForEachResourceLine(text, [&](const std::vector<std::string>& w)
    {
        const std::string& word = w[0];
        if (word == "title" && w.size() == 2 && ResourceQuoted(w[1]))
            menu.title = *ResourceQuoted(w[1]);
        else if (word == "separator" && w.size() == 1)
            menu.items.push_back(LiteralItem("-", 0));
        else if (word == "item" && w.size() >= 2 && ResourceQuoted(w[1]))
        {
            MenuItemData item = LiteralItem(*ResourceQuoted(w[1]), kMenuItemAttrIgnoreMeta);
            if (!ReadItemOptions(w, item))
                return false;
            menu.items.push_back(item);
        }
        else
            return false;
        return menu.items.size() <= 0x7FFF;
    });
}

void InsertItems(MenuRef menu, const unsigned char* data, MenuItemIndex after)
{
    if (!IsMenu(menu) || !data)
        return;
    std::string all(reinterpret_cast<const char*>(data + 1), data[0]);
    size_t at = std::min<size_t>(after, menu->items.size());
    size_t start = 0;
    for (;;)
    {
        size_t end = all.find(';', start);
        std::string part = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        menu->items.insert(menu->items.begin() + at++, ParseItem(part));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

} // namespace

MenuRef NewMenu(MenuID menuID, ConstStr255Param title)
{
    auto menu = std::make_unique<OpaqueMenuRef>();
    menu->id = menuID;
    menu->title = PascalToUTF8(title);
    MenuRef ref = menu.get();
    M().all.push_back(std::move(menu));
    return ref;
}

MenuRef GetMenu(int16_t resourceID)
{
    Handle h = GetResource(platform::FourCC("MENU"), resourceID);
    if (!h || !*h)
        return nullptr;
    OpaqueMenuRef read;
    if (!ReadMenuResource(std::string(*h, size_t(GetHandleSize(h))), read))
        return nullptr;
    MenuRef menu = NewMenu(resourceID, nullptr);
    menu->title = std::move(read.title);
    menu->items = std::move(read.items);
    return menu;
}

OSStatus CreateNewMenu(MenuID menuID, MenuAttributes, MenuRef* outMenu)
{
    if (!outMenu)
        return paramErr;
    *outMenu = NewMenu(menuID, nullptr);
    return noErr;
}

OSStatus SetMenuTitleWithCFString(MenuRef menu, CFStringRef title)
{
    if (!IsMenu(menu))
        return paramErr;
    menu->title = platform::cf::ToUTF8(title);
    return noErr;
}

void DisposeMenu(MenuRef menu)
{
    if (!IsMenu(menu))
        return;
    MenuState& m = M();
    std::erase(m.bar, menu);
    std::erase(m.submenus, menu);
    std::erase_if(m.all, [menu](const auto& p) { return p.get() == menu; });
}

MenuID GetMenuID(MenuRef menu)
{
    return IsMenu(menu) ? menu->id : 0;
}

void AppendMenu(MenuRef menu, ConstStr255Param data)
{
    if (IsMenu(menu))
        InsertItems(menu, data, MenuItemIndex(menu->items.size()));
}

OSStatus AppendMenuItemText(MenuRef menu, ConstStr255Param text)
{
    if (!IsMenu(menu))
        return paramErr;
    menu->items.push_back(LiteralItem(PascalToUTF8(text), 0));
    return noErr;
}

void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem)
{
    InsertItems(menu, itemString, afterItem);
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID)
{
    if (!IsMenu(menu))
        return paramErr;
    MenuItemData item = LiteralItem(platform::cf::ToUTF8(text), attributes);
    item.command = commandID;
    size_t at = std::min<size_t>(afterItem, menu->items.size());
    menu->items.insert(menu->items.begin() + at, item);
    return noErr;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem)
{
    if (!IsMenu(menu))
        return paramErr;
    OSStatus err =
        InsertMenuItemTextWithCFString(menu, text, MenuItemIndex(menu->items.size()), attributes, commandID);
    if (outNewItem)
        *outNewItem = MenuItemIndex(menu->items.size());
    return err;
}

void DeleteMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (Item(menu, item))
        menu->items.erase(menu->items.begin() + (item - 1));
}

OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex first, uint32_t count)
{
    if (!IsMenu(menu))
        return paramErr;
    if (first < 1 || first > menu->items.size())
        return count ? menuItemNotFoundErr : noErr;
    size_t n = std::min<size_t>(count, menu->items.size() - (first - 1));
    auto from = menu->items.begin() + (first - 1);
    menu->items.erase(from, from + ptrdiff_t(n));
    return noErr;
}

uint16_t CountMenuItems(MenuRef menu)
{
    return IsMenu(menu) ? uint16_t(menu->items.size()) : 0;
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text)
{
    if (MenuItemData* d = Item(menu, item))
        d->text = PascalToUTF8(text);
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text)
{
    if (!text)
        return;
    text[0] = 0;
    if (MenuItemData* d = Item(menu, item))
        UTF8ToPascal(d->text, text);
}

OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->text = platform::cf::ToUTF8(text);
    return noErr;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outText)
        return d ? paramErr : menuItemNotFoundErr;
    *outText = platform::cf::MakeStringFromUTF8(d->text);
    return noErr;
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (item == 0 && IsMenu(menu))
        menu->enabled = true;
    else if (MenuItemData* d = Item(menu, item))
        d->enabled = !d->separator;
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (item == 0 && IsMenu(menu))
        menu->enabled = false;
    else if (MenuItemData* d = Item(menu, item))
        d->enabled = false;
}

Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item)
{
    if (item == 0)
        return IsMenu(menu) && menu->enabled;
    MenuItemData* d = Item(menu, item);
    return d && d->enabled && menu->enabled;
}

void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked)
{
    SetItemMark(menu, item, checked ? checkMark : noMark);
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar)
{
    if (MenuItemData* d = Item(menu, item))
        d->mark = markChar;
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar)
{
    if (!markChar)
        return;
    MenuItemData* d = Item(menu, item);
    *markChar = d ? d->mark : CharParameter(noMark);
}

void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar)
{
    if (MenuItemData* d = Item(menu, item))
        d->key = cmdChar;
}

void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar)
{
    if (!cmdChar)
        return;
    MenuItemData* d = Item(menu, item);
    *cmdChar = d ? d->key : 0;
}

OSStatus SetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, uint16_t key)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    if (virtualKey)
        return paramErr;
    d->key = CharParameter(key);
    return noErr;
}

OSStatus SetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t glyph)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->glyph = glyph;
    return noErr;
}

OSStatus GetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t* outGlyph)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outGlyph)
        return d ? paramErr : menuItemNotFoundErr;
    *outGlyph = d->glyph;
    return noErr;
}

void SetItemStyle(MenuRef menu, int16_t item, Style chStyle)
{
    if (item < 1)
        return;
    if (MenuItemData* d = Item(menu, MenuItemIndex(item)))
        d->style = chStyle;
}

void GetItemStyle(MenuRef menu, int16_t item, Style* chStyle)
{
    if (!chStyle)
        return;
    MenuItemData* d = item < 1 ? nullptr : Item(menu, MenuItemIndex(item));
    *chStyle = d ? d->style : Style(normal);
}

OSStatus SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t modifiers)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->modifiers = modifiers;
    return noErr;
}

OSStatus GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t* outModifiers)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outModifiers)
        return d ? paramErr : menuItemNotFoundErr;
    *outModifiers = d->modifiers;
    return noErr;
}

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->command = commandID;
    return noErr;
}

OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* outCommandID)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outCommandID)
        return d ? paramErr : menuItemNotFoundErr;
    *outCommandID = d->command;
    return noErr;
}

OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, uint32_t index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex)
{
    if (index == 0)
        return paramErr;
    if (menu)
    {
        if (!IsMenu(menu))
            return paramErr;
        return FindCommand(menu, commandID, index, outMenu, outIndex, 0) ? noErr : menuItemNotFoundErr;
    }
    // No menu: the menus of the bar.
    for (MenuRef m : M().bar)
        if (FindCommand(m, commandID, index, outMenu, outIndex, 0))
            return noErr;
    return menuItemNotFoundErr;
}

OSStatus SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID)
{
    MenuItemData* d = Item(menu, item);
    if (!d)
        return menuItemNotFoundErr;
    d->submenu = hierID;
    return noErr;
}

OSStatus GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* outHierID)
{
    MenuItemData* d = Item(menu, item);
    if (!d || !outHierID)
        return d ? paramErr : menuItemNotFoundErr;
    *outHierID = d->submenu;
    return noErr;
}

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

int32_t MenuSelect(Point startPt)
{
    EnsurePainter();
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
    MenuItemIndex item = MenuItemIndex(std::clamp<int>(popUpItem, 1, int(menu->items.size())));
    Rect frame = MenuFrame(menu, 0, 0);
    int v = std::max<int>(kMenuBarHeight, top - ItemTop(menu, item));
    OffsetRect(&frame, left, int16_t(v));
    std::vector<OpenMenu> stack{Open(menu, frame)};
    return Track(stack, false);
}
