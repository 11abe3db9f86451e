// The Dialog Manager's texts: 'DLOG' and 'ALRT' templates and 'DITL' item lists as we author them.

#include "platform/toolbox/dialog_state.h"
#include "platform/toolbox/resource_words.h"

#include <algorithm>
#include <iterator>

namespace platform::toolbox
{

namespace
{

// Parses authored dialog text into a Template or a list of ItemSpec. ForEachResourceLine splits
// the text into words and hands each line to a lambda, which answers false for a line it does not
// accept. One such line refuses the whole text, so callers get a complete result or none. The
// small readers here check a word and store its value only when it is valid.
bool Number(const std::string& word, int16_t* out)
{
    const std::optional<int16_t> n = ResourceNumber(word);
    if (n)
        *out = *n;
    return n.has_value();
}

bool Quoted(const std::string& word, std::string* out)
{
    std::optional<std::string> text = ResourceQuoted(word);
    if (text)
        *out = std::move(*text);
    return text.has_value();
}

bool ReadRect(const std::vector<std::string>& w, size_t at, Rect* r)
{
    // The order is top, left, bottom, right. Empty rectangles pass, reversed ones fail. A failure
    // can leave *r partly written, so the parsers drop the whole result.
    return w.size() >= at + 4 && Number(w[at], &r->top) && Number(w[at + 1], &r->left) &&
           Number(w[at + 2], &r->bottom) && Number(w[at + 3], &r->right) && r->top <= r->bottom &&
           r->left <= r->right;
}

} // namespace

std::optional<Template> ParseTemplate(const std::string& text)
{
    Template t;
    bool haveBounds = false, haveItems = false;
    const bool read = ForEachResourceLine(text, [&](const std::vector<std::string>& w)
    {
        const std::string& key = w[0];
        if (key == "bounds" && ReadRect(w, 1, &t.bounds) && w.size() == 5)
            haveBounds = true;
        else if (key == "items" && w.size() == 2 && Number(w[1], &t.items))
            haveItems = true;
        else if (!(key == "title" && w.size() == 2 && Quoted(w[1], &t.title)))
            return false;
        return true;
    });
    // The title may be missing and then stays empty.
    if (!read || !haveBounds || !haveItems)
        return std::nullopt;
    return t;
}

std::optional<std::vector<ItemSpec>> ParseItems(const std::string& text)
{
    // "popup" and "list" share one item type; listBox tells them apart.
    static const std::pair<const char*, int16_t> kKinds[] = {
        {"button", kButtonDialogItem},     {"checkbox", kCheckBoxDialogItem},
        {"radio", kRadioButtonDialogItem}, {"static", kStaticTextDialogItem},
        {"edit", kEditTextDialogItem},     {"user", kUserDialogItem},
        {"popup", kPopupDialogItem},       {"list", kPopupDialogItem},
    };
    std::vector<ItemSpec> items;
    const bool read = ForEachResourceLine(text, [&](const std::vector<std::string>& w)
    {
        ItemSpec item;
        auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const auto& k) { return w[0] == k.first; });
        // Tested before the append, so item 256 is accepted and item 257 refuses the text.
        if (kind == std::end(kKinds) || !ReadRect(w, 1, &item.box) || items.size() >= kMaxItems)
            return false;
        item.type = kind->second;
        item.listBox = w[0] == "list";
        // Words 0 to 4 are the kind and rectangle. In popup 10 20 30 120 "Size" 130 the text moves
        // `at` to 6 and the menu ID to 7, the word count; leftover words refuse the line.
        size_t at = 5;
        if (at < w.size() && Quoted(w[at], &item.text))
            ++at;
        if (item.type == kPopupDialogItem && !item.listBox &&
            (at >= w.size() || !Number(w[at++], &item.menu)))
            return false;
        if (at != w.size())
            return false;
        items.push_back(item);
        return true;
    });
    if (!read || items.empty())
        return std::nullopt;
    return items;
}

} // namespace platform::toolbox
