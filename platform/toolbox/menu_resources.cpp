// The Menu Manager's texts: 'MENU' resources as we author them, and AppendMenu's item syntax.

#include "platform/toolbox/menu_state.h"
#include "platform/toolbox/resource_words.h"

#include "platform/graphics/text_layout.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace platform::toolbox;
using namespace platform::toolbox::menu_detail;

namespace
{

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

} // namespace

namespace platform::toolbox::menu_detail
{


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
} // namespace platform::toolbox::menu_detail
