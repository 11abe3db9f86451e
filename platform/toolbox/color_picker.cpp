// The colour picker, a dialog of the layer's own built from item-list text.

#include "platform/toolbox/ColorPicker.h"

#include "platform/cf/CFString.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/dialog_items.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// 1 OK, 2 Cancel, 3 the prompt, 4 the new colour, 5 the colour being changed, 6-11 red, green and
// blue with their labels.
constexpr char kItems[] = R"(button 176 250 196 330 "OK"
button 176 160 196 240 "Cancel"
static 10 14 28 330 ""
user 40 14 100 94
user 100 14 160 94
static 44 110 62 170 "Red:"
edit 44 176 62 236 ""
static 74 110 92 170 "Green:"
edit 74 176 92 236 ""
static 104 110 122 170 "Blue:"
edit 104 176 122 236 ""
static 136 110 154 330 "Each from 0 to 255."
)";
constexpr DialogItemIndex kNewSwatch = 4, kOldSwatch = 5, kRedItem = 7, kGreenItem = 9, kBlueItem = 11;
constexpr int16_t kWidth = 344, kHeight = 208;

std::string ItemText(DialogRef dialog, DialogItemIndex item)
{
    Handle h = nullptr;
    GetDialogItem(dialog, item, nullptr, &h, nullptr);
    Str255 text{};
    GetDialogItemText(h, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetItemText(DialogRef dialog, DialogItemIndex item, const std::string& text)
{
    Handle h = nullptr;
    GetDialogItem(dialog, item, nullptr, &h, nullptr);
    Str255 p{};
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::copy_n(text.data(), p[0], p + 1);
    SetDialogItemText(h, p);
}

std::string Shown(uint16_t component)
{
    return std::to_string((component + 128) / 257);
}

// The component a field gives: the original while the field shows what it was given, else the typed
// number (0 to 255) scaled to 16 bits; text that is no such number keeps the original.
uint16_t Component(DialogRef dialog, DialogItemIndex item, uint16_t original)
{
    const std::string text = ItemText(dialog, item);
    if (text == Shown(original))
        return original;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 0 || n > 255)
        return original;
    return uint16_t(n * 257);
}

RGBColor Chosen(DialogRef dialog, const RGBColor& original)
{
    return RGBColor{Component(dialog, kRedItem, original.red), Component(dialog, kGreenItem, original.green),
                    Component(dialog, kBlueItem, original.blue)};
}

void DrawSwatch(DialogRef dialog, DialogItemIndex item, const RGBColor& colour)
{
    Rect box{};
    GetDialogItem(dialog, item, nullptr, nullptr, &box);
    RGBForeColor(&colour);
    PaintRect(&box);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    FrameRect(&box);
}

void DrawSwatches(DialogRef dialog, const RGBColor& chosen, const RGBColor& original)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    DrawSwatch(dialog, kNewSwatch, chosen);
    DrawSwatch(dialog, kOldSwatch, original);
    SetPort(saved);
}

// Paints the dialog on its update events and hands the loop item 0, so that the swatches, which the
// dialog's own painting leaves blank, are drawn again at once.
Boolean PickerFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    if (event->what != updateEvt || reinterpret_cast<WindowRef>(event->message) != GetDialogWindow(dialog))
        return false;
    WindowRef window = GetDialogWindow(dialog);
    BeginUpdate(window);
    DrawDialog(dialog);
    EndUpdate(window);
    *itemHit = 0;
    return true;
}

} // namespace

Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor)
{
    const RGBColor original = inColor ? *inColor : RGBColor{0, 0, 0};
    if (outColor)
        *outColor = original;
    if (where.h <= 0 && where.v <= 0)
        where = Point{int16_t(80), int16_t(160)};
    const Rect bounds{where.v, where.h, int16_t(where.v + kHeight), int16_t(where.h + kWidth)};
    CFStringRef title = platform::cf::MakeStringFromUTF8("Color Picker");
    DialogRef dialog = platform::toolbox::NewDialogFromItemText(bounds, title, kItems);
    CFRelease(title);
    if (!dialog)
        return false;
    SetDialogDefaultItem(dialog, 1);
    SetDialogCancelItem(dialog, 2);
    if (prompt)
        SetItemText(dialog, 3, std::string(reinterpret_cast<const char*>(prompt + 1), prompt[0]));
    SetItemText(dialog, kRedItem, Shown(original.red));
    SetItemText(dialog, kGreenItem, Shown(original.green));
    SetItemText(dialog, kBlueItem, Shown(original.blue));
    platform::toolbox::SetDialogFocusItem(dialog, kRedItem);
    DrawDialog(dialog);
    DrawSwatches(dialog, original, original);
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        static const ModalFilterUPP filter = NewModalFilterUPP(PickerFilter);
        ModalDialog(filter, &item);
        DrawSwatches(dialog, Chosen(dialog, original), original);
    }
    const RGBColor chosen = Chosen(dialog, original);
    DisposeDialog(dialog);
    if (item != 1)
        return false;
    if (outColor)
        *outColor = chosen;
    return true;
}
