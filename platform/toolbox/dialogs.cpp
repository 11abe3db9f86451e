// The Dialog Manager: text resources parsed into a window with one control per item, the modal loop,
// and the standard alert drawn as a window of the same kind.

#include "platform/toolbox/Dialogs.h"

#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/DialogLayout.h"
#include "platform/toolbox/Lists.h"
#include "platform/toolbox/control_state.h"
#include "platform/toolbox/dialog_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

using namespace platform::toolbox;

namespace
{

constexpr DialogItemIndex kNoResource = -1;

struct DialogItem
{
    ItemSpec spec;
    ControlRef control = nullptr;
};

// One dialog: its window and items. DialogRef values point here.
struct Dialog
{
    WindowRef window = nullptr;
    std::vector<DialogItem> items;
    DialogItemIndex defaultItem = 1;
    DialogItemIndex cancelItem = 0;
    DialogItemIndex focus = 0; // the edit text that takes keys
    bool layoutWritten = false;
    // Texts the dialog's code drew itself, for the layout file (NoteDialogDrawnText).
    std::vector<std::pair<Rect, std::string>> drawnTexts;
};

std::vector<std::unique_ptr<Dialog>>& Dialogs()
{
    static std::vector<std::unique_ptr<Dialog>> sDialogs;
    return sDialogs;
}

std::string sParams[4];

Dialog* Of(DialogRef ref)
{
    for (auto& d : Dialogs())
        if (reinterpret_cast<DialogRef>(d.get()) == ref)
            return d.get();
    return nullptr;
}

std::string ResourceText(ResType type, int16_t id)
{
    Handle h = GetResource(type, id);
    if (!h || !*h)
        return {};
    return std::string(*h, size_t(GetHandleSize(h)));
}

std::string Substitute(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3')
            out += sParams[text[++i] - '0'];
        else
            out += text[i];
    }
    return out;
}

// Every text a dialog holds is UTF-8: the resources are authored in it, and what arrives as a Pascal
// string (ParamText, SetDialogItemText) is converted from Mac Roman on the way in.
CFStringRef CF(const std::string& utf8)
{
    return platform::cf::MakeStringFromUTF8(utf8);
}

void Paint(Dialog* d)
{
    cairo_t* cr = platform::graphics::BeginDraw(d->window->port.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (PicHandle pic = GetWindowPic(d->window))
    {
        // The window's picture is its background, drawn in its own frame.
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(d->window));
        DrawPicture(pic, &(*pic)->picFrame);
        SetPort(saved);
    }
    DrawControls(d->window);
}

void WriteLayout(Dialog* d);
void WriteClosed(Dialog* d);

// A dialog whose window is closed by other means (DisposeWindow) goes with it.
OSStatus ForgetDialog(EventHandlerCallRef, EventRef, void* window)
{
    for (const auto& d : Dialogs())
        if (d->window == window)
            WriteClosed(d.get());
    std::erase_if(Dialogs(), [window](const auto& d) { return d->window == window; });
    return eventNotHandledErr;
}

Dialog* Build(const Rect& bounds, WindowClass cls, const std::string& title,
              const std::vector<ItemSpec>& specs, bool show = true)
{
    WindowRef window = nullptr;
    if (CreateNewWindow(cls, kWindowStandardHandlerAttribute, &bounds, &window) != noErr)
        return nullptr;
    EventTypeSpec closed{kEventClassWindow, kEventWindowClosed};
    InstallEventHandler(GetWindowEventTarget(window), ForgetDialog, 1, &closed, window, nullptr);
    auto dialog = std::make_unique<Dialog>();
    dialog->window = window;
    if (!title.empty())
    {
        CFStringRef t = CF(title);
        SetWindowTitleWithCFString(window, t);
        CFRelease(t);
    }
    for (const ItemSpec& spec : specs)
    {
        DialogItem item{spec, nullptr};
        CFStringRef text = CF(spec.type == kStaticTextDialogItem ? Substitute(spec.text) : spec.text);
        switch (spec.type)
        {
        case kButtonDialogItem:
            CreatePushButtonControl(window, &spec.box, text, &item.control);
            break;
        case kCheckBoxDialogItem:
            CreateCheckBoxControl(window, &spec.box, text, 0, false, &item.control);
            break;
        case kRadioButtonDialogItem:
            CreateRadioButtonControl(window, &spec.box, text, 0, false, &item.control);
            break;
        case kStaticTextDialogItem:
            CreateStaticTextControl(window, &spec.box, text, nullptr, &item.control);
            break;
        case kEditTextDialogItem:
            CreateEditUnicodeTextControl(window, &spec.box, text, false, nullptr, &item.control);
            if (item.control)
                item.control->classicEdit = true;
            if (!dialog->focus && item.control)
            {
                dialog->focus = DialogItemIndex(dialog->items.size() + 1);
                SetKeyboardFocus(window, item.control, kControlFocusNextPart);
            }
            break;
        case kPopupDialogItem:
            if (spec.listBox)
                CreateListBoxControl(window, &spec.box, false, 0, 1, false, true, 0, 0, false, nullptr,
                                     &item.control);
            else
                CreatePopupButtonControl(window, &spec.box, text, spec.menu, false, 0, 0, normal,
                                         &item.control);
            break;
        default:
            break;
        }
        CFRelease(text);
        dialog->items.push_back(item);
    }
    Dialog* d = dialog.get();
    Dialogs().push_back(std::move(dialog));
    if (show)
    {
        ShowWindow(window);
        SelectWindow(window);
    }
    Paint(d);
    return d;
}

DialogItemIndex ItemOfControl(Dialog* d, ControlRef c)
{
    for (size_t i = 0; i < d->items.size(); ++i)
        if (d->items[i].control == c)
            return DialogItemIndex(i + 1);
    return 0;
}

bool Enabled(Dialog* d, DialogItemIndex item)
{
    return item >= 1 && size_t(item) <= d->items.size() && IsControlActive(d->items[item - 1].control);
}

// Keeps the dialog's focus item in step with the window's keyboard focus.
void SyncFocus(Dialog* d)
{
    ControlRef focus = nullptr;
    GetKeyboardFocus(d->window, &focus);
    if (DialogItemIndex item = focus ? ItemOfControl(d, focus) : 0)
        d->focus = item;
}

// One event for a dialog, without a filter: the item it hits, or 0.
DialogItemIndex Handle1(Dialog* d, const EventRecord& e)
{
    switch (e.what)
    {
    case updateEvt:
        if (reinterpret_cast<WindowRef>(e.message) == d->window)
        {
            BeginUpdate(d->window);
            Paint(d);
            EndUpdate(d->window);
        }
        return 0;
    case mouseDown:
    {
        WindowRef w = nullptr;
        WindowPartCode part = FindWindow(e.where, &w);
        if (w != d->window)
            return 0;
        if (part == inDrag)
        {
            DragWindow(w, e.where, nullptr);
            return 0;
        }
        if (part != inContent)
            return 0;
        Point local{int16_t(e.where.v - w->content.top), int16_t(e.where.h - w->content.left)};
        ControlRef c = nullptr;
        // Only the dialog's items are tracked: a control the code keeps for itself there (a list's
        // scroll bar) has had its click already.
        if (!FindControl(local, w, &c) || !ItemOfControl(d, c) ||
            !HandleControlClick(c, local, e.modifiers, kControlUseStoredAction))
            return 0;
        SyncFocus(d);
        return ItemOfControl(d, c);
    }
    case keyDown:
    case autoKey:
    {
        char c = char(e.message & charCodeMask);
        if ((c == '\r' || c == 3) && Enabled(d, d->defaultItem))
            return d->defaultItem;
        if ((c == 27 || (c == '.' && (e.modifiers & cmdKey))) && d->cancelItem && Enabled(d, d->cancelItem))
        {
            SpendKeyPress(uint8_t((e.message & keyCodeMask) >> 8));
            return d->cancelItem;
        }
        if (c == '\t' && d->focus)
        {
            AdvanceKeyboardFocus(d->window);
            SyncFocus(d);
            return 0;
        }
        // Command-A is the focused field's Select All; other command keys are not typing.
        if (d->focus && (!(e.modifiers & cmdKey) || (uint8_t(c) | 0x20) == 'a'))
        {
            HandleControlKey(d->items[d->focus - 1].control, int16_t((e.message & keyCodeMask) >> 8),
                             int16_t(uint8_t(c)), e.modifiers);
            return d->focus;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ZEPH_DIALOG_LAYOUT, read once at start-up, names a file to which each dialog's layout is appended
// the first time its modal loop runs (by then its code has placed and filled its items), for the live
// check that no two items overlap and no text is cut. One line per dialog and per shown item, fields
// separated by tabs:
//   dialog TITLE LEFT TOP WIDTH HEIGHT
//   item NUMBER KIND ACTIVE TOP LEFT BOTTOM RIGHT TEXT-WIDTH LINES LINE-HEIGHT TEXT
// with the content's global place and size, the item's rectangle in the content, the text's width
// and line height in pixels of the font it is drawn in, and the number of lines the text wraps to in
// its box; then "end". "closed TITLE" follows when the dialog goes away.
const std::string& kLayoutFile = platform::toolbox::DialogLayoutFile();

// A window's title on one line of the layout file (a sheet's title is its message).
std::string LayoutTitle(const Dialog* d)
{
    std::string title = d->window->title;
    for (char& ch : title)
        if (ch == '\t' || ch == '\n' || ch == '\r')
            ch = ' ';
    return title;
}

void WriteLayout(Dialog* d)
{
    if (kLayoutFile.empty() || d->layoutWritten)
        return;
    d->layoutWritten = true;
    FILE* f = std::fopen(kLayoutFile.c_str(), "a");
    if (!f)
        return;
    const Rect& content = d->window->content;
    std::fprintf(f, "dialog\t%s\t%d\t%d\t%d\t%d\n", LayoutTitle(d).c_str(), content.left, content.top,
                 content.right - content.left, content.bottom - content.top);
    for (size_t i = 0; i < d->items.size(); ++i)
    {
        const DialogItem& item = d->items[i];
        ControlRef c = item.control;
        if (!c)
        {
            // A user item is a place the code draws in: its rectangle alone.
            if (item.spec.type == kUserDialogItem)
                std::fprintf(f, "item\t%zu\tuser\t1\t%d\t%d\t%d\t%d\t0\t0\t0\t\n", i + 1, item.spec.box.top,
                             item.spec.box.left, item.spec.box.bottom, item.spec.box.right);
            continue;
        }
        if (!IsControlVisible(c))
            continue;
        const char* kind = "user";
        std::string text = c->title;
        switch (item.spec.type)
        {
        case kButtonDialogItem:
            kind = "button";
            break;
        case kCheckBoxDialogItem:
            kind = "checkbox";
            break;
        case kRadioButtonDialogItem:
            kind = "radio";
            break;
        case kStaticTextDialogItem:
            kind = "static";
            break;
        case kEditTextDialogItem:
            kind = "edit";
            break;
        case kPopupDialogItem:
            kind = item.spec.listBox ? "list" : "popup";
            if (!item.spec.listBox)
                text = PopupItemText(*c);
            break;
        default:
            text.clear();
            break;
        }
        for (char& ch : text)
            if (ch == '\t' || ch == '\n' || ch == '\r')
                ch = ' ';
        const Rect& r = c->bounds;
        const auto style = ThemeText();
        const auto m = platform::graphics::MeasureText(text, style);
        const size_t lines =
            text.empty() ? 0 : platform::graphics::LineStarts(text, style, r.right - r.left).size() + 1;
        std::fprintf(f, "item\t%zu\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%zu\t%d\t%s\n", i + 1, kind,
                     IsControlActive(c) ? 1 : 0, r.top, r.left, r.bottom, r.right, int(std::ceil(m.width)),
                     lines, int(std::ceil(m.ascent + m.descent)), text.c_str());
    }
    // A drawn text's box is the one its code measured in its own font: its width and height.
    for (const auto& [box, text] : d->drawnTexts)
        std::fprintf(f, "item\t0\tlabel\t1\t%d\t%d\t%d\t%d\t%d\t1\t%d\t%s\n", box.top, box.left, box.bottom,
                     box.right, box.right - box.left, box.bottom - box.top, text.c_str());
    std::fprintf(f, "end\n");
    std::fclose(f);
}

void WriteClosed(Dialog* d)
{
    if (kLayoutFile.empty() || !d->layoutWritten)
        return;
    if (FILE* f = std::fopen(kLayoutFile.c_str(), "a"))
    {
        std::fprintf(f, "closed\t%s\n", LayoutTitle(d).c_str());
        std::fclose(f);
    }
}

// Runs the dialog's loop until an item is hit; 0 when its window closed meanwhile (a filter or
// handler may dispose of it, so it is looked up again after each call out).
// An update of another window that neither the filter nor the dialog takes stays pending for its
// owner (a document that draws when its own loop runs again); the next wait leaves update events out,
// so the loop sleeps instead of taking that update again at once, round after round.
void RunDialogLoop(DialogRef ref, ModalFilterUPP filter, DialogItemIndex* itemHit)
{
    *itemHit = 0;
    bool otherUpdate = false;
    if (Dialog* d = Of(ref))
        WriteLayout(d);
    while (Dialog* d = Of(ref))
    {
        EventRecord e{};
        const EventMask mask = otherUpdate ? EventMask(everyEvent & ~updateMask) : EventMask(everyEvent);
        if (!WaitNextEvent(mask, &e, 1, nullptr))
            e.what = nullEvent;
        otherUpdate = e.what == updateEvt && reinterpret_cast<WindowRef>(e.message) != d->window;
        DialogItemIndex item = 0;
        if (filter && filter(ref, &e, &item))
        {
            *itemHit = item;
            return;
        }
        if (!(d = Of(ref)))
            return;
        if ((item = Handle1(d, e)) != 0)
        {
            *itemHit = item;
            return;
        }
    }
}

DialogItemIndex RunAlert(int16_t alertID, ModalFilterUPP filter)
{
    auto t = ParseTemplate(ResourceText(platform::FourCC("ALRT"), alertID));
    auto items = t ? ParseItems(ResourceText(platform::FourCC("DITL"), t->items)) : std::nullopt;
    if (!t || !items)
        return kNoResource;
    Dialog* d = Build(t->bounds, kAlertWindowClass, {}, *items);
    if (!d)
        return kNoResource;
    DialogRef ref = reinterpret_cast<DialogRef>(d);
    SetDialogDefaultItem(ref, 1);
    DialogItemIndex hit = 0;
    // Clicks in check boxes and text go on; an alert ends with a button or its filter's answer.
    do
        RunDialogLoop(ref, filter, &hit);
    while ((d = Of(ref)) && hit && Enabled(d, hit) && d->items[hit - 1].spec.type != kButtonDialogItem);
    DisposeDialog(ref);
    return hit;
}

} // namespace

DialogRef GetNewDialog(int16_t dialogID, void*, WindowRef)
{
    auto t = ParseTemplate(ResourceText(platform::FourCC("DLOG"), dialogID));
    auto items = t ? ParseItems(ResourceText(platform::FourCC("DITL"), t->items)) : std::nullopt;
    if (!t || !items)
        return nullptr;
    return reinterpret_cast<DialogRef>(Build(t->bounds, kMovableModalWindowClass, t->title, *items));
}

void DisposeDialog(DialogRef dialog)
{
    // Closing the window forgets the dialog.
    if (Dialog* d = Of(dialog))
        DisposeWindow(d->window);
}

WindowRef GetDialogWindow(DialogRef dialog)
{
    Dialog* d = Of(dialog);
    return d ? d->window : nullptr;
}

DialogRef GetDialogFromWindow(WindowRef window)
{
    for (auto& d : Dialogs())
        if (d->window == window)
            return reinterpret_cast<DialogRef>(d.get());
    return nullptr;
}

uint16_t CountDITL(DialogRef dialog)
{
    Dialog* d = Of(dialog);
    return d ? uint16_t(d->items.size()) : 0;
}

void GetDialogItem(DialogRef dialog, DialogItemIndex item, int16_t* itemType, Handle* itemHandle, Rect* box)
{
    Dialog* d = Of(dialog);
    bool ok = d && item >= 1 && size_t(item) <= d->items.size();
    const DialogItem* i = ok ? &d->items[item - 1] : nullptr;
    if (itemType)
        *itemType =
            i ? int16_t(i->spec.type | (IsControlActive(i->control) || !i->control ? 0 : kItemDisableBit))
              : 0;
    if (itemHandle)
        *itemHandle = i ? reinterpret_cast<Handle>(i->control) : nullptr;
    if (box)
        *box = i ? i->spec.box : Rect{};
}

OSErr GetDialogItemAsControl(DialogRef dialog, DialogItemIndex item, ControlRef* outControl)
{
    Dialog* d = Of(dialog);
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    if (!d || item < 1 || size_t(item) > d->items.size() || !d->items[item - 1].control)
        return OSErr(errInvalidControl);
    *outControl = d->items[item - 1].control;
    return noErr;
}

void SetDialogItemText(Handle itemHandle, ConstStr255Param text)
{
    ControlRef c = reinterpret_cast<ControlRef>(itemHandle);
    if (!GetControlOwner(c))
        return;
    CFStringRef s = platform::cf::MakeStringFromUTF8(PascalToUTF8(text));
    SetControlData(c, 0, kControlEditTextCFStringTag, sizeof(s), &s);
    CFRelease(s);
}

void GetDialogItemText(Handle itemHandle, Str255 text)
{
    if (!text)
        return;
    text[0] = 0;
    ControlRef c = reinterpret_cast<ControlRef>(itemHandle);
    CFStringRef s = nullptr;
    if (!GetControlOwner(c) ||
        GetControlData(c, 0, kControlEditTextCFStringTag, sizeof(s), &s, nullptr) != noErr)
        return;
    UTF8ToPascal(platform::cf::ToUTF8(s), text);
    CFRelease(s);
}

OSErr SetDialogDefaultItem(DialogRef dialog, DialogItemIndex item)
{
    Dialog* d = Of(dialog);
    if (!d)
        return paramErr;
    d->defaultItem = item;
    for (size_t i = 0; i < d->items.size(); ++i)
        if (d->items[i].spec.type == kButtonDialogItem)
        {
            Boolean on = DialogItemIndex(i + 1) == item;
            SetControlData(d->items[i].control, 0, kControlPushButtonDefaultTag, sizeof(on), &on);
        }
    return noErr;
}

OSErr SetDialogCancelItem(DialogRef dialog, DialogItemIndex item)
{
    Dialog* d = Of(dialog);
    if (!d)
        return paramErr;
    d->cancelItem = item;
    return noErr;
}

void DrawDialog(DialogRef dialog)
{
    if (Dialog* d = Of(dialog))
        Paint(d);
}

CGrafPtr GetDialogPort(DialogRef dialog)
{
    Dialog* d = Of(dialog);
    return d ? GetWindowPort(d->window) : nullptr;
}

void SetPortDialogPort(DialogRef dialog)
{
    if (CGrafPtr port = GetDialogPort(dialog))
        SetPort(port);
}

void UpdateDialog(DialogRef dialog, RgnHandle)
{
    if (Dialog* d = Of(dialog))
        Paint(d);
}

namespace
{

Boolean StandardFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    Dialog* d = Of(dialog);
    if (!d || !event || !itemHit || (event->what != keyDown && event->what != autoKey))
        return false;
    char c = char(event->message & charCodeMask);
    if ((c == '\r' || c == 3) && Enabled(d, d->defaultItem))
        *itemHit = d->defaultItem;
    else if ((c == 27 || (c == '.' && (event->modifiers & cmdKey))) && d->cancelItem &&
             Enabled(d, d->cancelItem))
    {
        SpendKeyPress(uint8_t((event->message & keyCodeMask) >> 8));
        *itemHit = d->cancelItem;
    }
    else
        return false;
    return true;
}

} // namespace

OSErr GetStdFilterProc(ModalFilterUPP* theProc)
{
    if (!theProc)
        return paramErr;
    *theProc = StandardFilter;
    return noErr;
}

void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3)
{
    ConstStr255Param params[] = {param0, param1, param2, param3};
    for (int i = 0; i < 4; ++i)
        sParams[i] = PascalToUTF8(params[i]);
}

void ModalDialog(ModalFilterUPP filterProc, DialogItemIndex* itemHit)
{
    DialogItemIndex ignored = 0;
    if (!itemHit)
        itemHit = &ignored;
    *itemHit = 0;
    // The front dialog is the one the loop serves.
    for (Window* w : WindowList())
        if (DialogRef ref = GetDialogFromWindow(w); ref && w->visible)
        {
            RunDialogLoop(ref, filterProc, itemHit);
            return;
        }
}

DialogItemIndex Alert(int16_t alertID, ModalFilterUPP filterProc)
{
    return RunAlert(alertID, filterProc);
}
DialogItemIndex StopAlert(int16_t alertID, ModalFilterUPP filterProc)
{
    return RunAlert(alertID, filterProc);
}
DialogItemIndex NoteAlert(int16_t alertID, ModalFilterUPP filterProc)
{
    return RunAlert(alertID, filterProc);
}
DialogItemIndex CautionAlert(int16_t alertID, ModalFilterUPP filterProc)
{
    return RunAlert(alertID, filterProc);
}

namespace platform::toolbox
{

const std::string& DialogLayoutFile()
{
    static const std::string file = []
    {
        const char* path = std::getenv("ZEPH_DIALOG_LAYOUT");
        return std::string(path ? path : "");
    }();
    return file;
}

void NoteDialogDrawnText(DialogRef dialog, const Rect& box, const std::string& utf8)
{
    Dialog* d = Of(dialog);
    if (kLayoutFile.empty() || !d || d->layoutWritten)
        return;
    std::string text = utf8;
    for (char& ch : text)
        if (ch == '\t' || ch == '\n' || ch == '\r')
            ch = ' ';
    for (const auto& [noted, known] : d->drawnTexts)
        if (known == text && noted.top == box.top && noted.left == box.left && noted.bottom == box.bottom &&
            noted.right == box.right)
            return;
    d->drawnTexts.emplace_back(box, text);
}

void RecordDialogLayout(DialogRef dialog)
{
    if (Dialog* d = Of(dialog))
        WriteLayout(d);
}

DialogRef MakeAlertDialog(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, DialogItemIndex defaultItem,
                          DialogItemIndex cancelItem, WindowClass cls, bool show)
{
    constexpr int16_t kMinWidth = 420, kMinButtonW = 90, kButtonH = 20, kButtonGap = 12;
    const auto style = ThemeText();
    // Each button is 90 wide, or as wide as its whole title needs with a margin on either side; the
    // alert widens when its buttons need more room than its usual width gives them.
    std::vector<int16_t> buttonWidths(buttons.size(), 0);
    int buttonsWidth = 0;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (!buttons[i].empty())
        {
            const double measured = platform::graphics::MeasureText(buttons[i], style).width;
            buttonWidths[i] = int16_t(std::clamp(int(std::ceil(measured)) + 24, int(kMinButtonW), 600));
            buttonsWidth += buttonWidths[i] + (buttonsWidth ? kButtonGap : 0);
        }
    const int16_t width = int16_t(std::max<int>(kMinWidth, buttonsWidth + 32));
    // The message and the explanation get as many lines as they wrap to in the theme's font (at least
    // two and three), and the buttons sit below the last line.
    const auto metrics = platform::graphics::MeasureText("Xg", style);
    const int lineHeight = int(std::ceil(metrics.ascent + metrics.descent));
    const int maxLines = std::max(3, (ScreenHeight() - 240) / std::max(lineHeight, 1));
    // A line with characters of a fallback font (a name in Japanese, an emoji) is taller than the
    // theme font's: the box is as tall as the laid-out text when that is more than its lines' share.
    auto heightOf = [&](const std::string& s, int atLeast)
    {
        const int lines =
            s.empty() ? 0 : int(platform::graphics::LineStarts(s, style, width - 16 - 70).size()) + 1;
        const int laidOut = s.empty() ? 0 : platform::graphics::WrappedTextHeight(s, style, width - 16 - 70);
        return int16_t(
            std::max(atLeast, std::min(std::max(lines * lineHeight, laidOut), maxLines * lineHeight)));
    };
    const int16_t titleHeight = heightOf(title, 34);
    const int16_t textTop = int16_t(16 + titleHeight + 2);
    const int16_t textHeight = text.empty() ? 0 : heightOf(text, 48);
    // The buttons' tops sit just below the last text's box (4 pixels below a message alone, 2 below an
    // explanation), their bottoms 16 pixels above the window's.
    const int16_t lastText = text.empty() ? int16_t(16 + titleHeight) : int16_t(textTop + textHeight);
    int16_t height = int16_t(lastText + (text.empty() ? 4 : 2) + kButtonH + 16);
    std::vector<ItemSpec> specs(buttons.size());
    // The default button sits rightmost, the others to its left in item order; an empty text leaves its
    // item number taken by an empty user item, so the others keep theirs.
    std::vector<size_t> order;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (!buttons[i].empty() && DialogItemIndex(i + 1) == defaultItem)
            order.push_back(i);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (!buttons[i].empty() && DialogItemIndex(i + 1) != defaultItem)
            order.push_back(i);
    int16_t right = int16_t(width - 16);
    for (size_t i : order)
    {
        ItemSpec& b = specs[i];
        b.type = kButtonDialogItem;
        b.text = buttons[i];
        const int16_t left = int16_t(right - buttonWidths[i]);
        b.box = Rect{int16_t(height - 16 - kButtonH), left, int16_t(height - 16), right};
        right = int16_t(left - kButtonGap);
    }
    specs.push_back(ItemSpec{kStaticTextDialogItem,
                             Rect{16, 70, int16_t(16 + titleHeight), int16_t(width - 16)}, title, 0});
    if (!text.empty())
        specs.push_back(ItemSpec{kStaticTextDialogItem,
                                 Rect{textTop, 70, int16_t(textTop + textHeight), int16_t(width - 16)}, text,
                                 0});
    int16_t top = 120, left = int16_t(std::max(0, (ScreenWidth() - width) / 2));
    Rect bounds{top, left, int16_t(top + height), int16_t(left + width)};
    // The texts are shown as given: no ParamText substitution in a standard alert.
    std::string saved[4];
    std::swap_ranges(std::begin(saved), std::end(saved), std::begin(sParams));
    for (int i = 0; i < 4; ++i)
        sParams[i] = "^" + std::to_string(i);
    Dialog* d = Build(bounds, cls, {}, specs, show);
    std::swap_ranges(std::begin(saved), std::end(saved), std::begin(sParams));
    if (!d)
        return nullptr;
    DialogRef ref = reinterpret_cast<DialogRef>(d);
    SetDialogDefaultItem(ref, defaultItem);
    SetDialogCancelItem(ref, cancelItem);
    return ref;
}

DialogItemIndex DialogEventItem(DialogRef dialog, const EventRecord& event)
{
    Dialog* d = Of(dialog);
    return d ? Handle1(d, event) : 0;
}

namespace
{

// A standard alert as a window: the message in bold, the explanation below it, buttons at the bottom
// right with the default rightmost.
DialogItemIndex RunAlertWindow(const platform::alert::AlertRecord& record)
{
    // An alert whose only button is OK only tells: Escape and Command-period dismiss it as that button
    // does, as Return does.
    DialogItemIndex cancelItem = record.cancelItem;
    size_t buttons = 0;
    for (const std::string& b : record.buttons)
        buttons += !b.empty();
    if (cancelItem == 0 && buttons == 1 && record.defaultItem >= 1 &&
        size_t(record.defaultItem) <= record.buttons.size() &&
        record.buttons[size_t(record.defaultItem - 1)] == "OK")
        cancelItem = record.defaultItem;
    Dialog* d = Of(MakeAlertDialog(record.title, record.text, record.buttons, record.defaultItem, cancelItem,
                                   kAlertWindowClass, true));
    if (!d)
        return record.defaultItem;
    DialogRef ref = reinterpret_cast<DialogRef>(d);
    // Only a button answers; the item of a missing button (an empty text) is no button.
    auto isButton = [&](DialogItemIndex item) {
        return item >= 1 && size_t(item) <= record.buttons.size() &&
               !record.buttons[size_t(item - 1)].empty();
    };
    DialogItemIndex hit = 0;
    do
        RunDialogLoop(ref, nullptr, &hit);
    while (Of(ref) && !isButton(hit));
    if (!Of(ref))
        return record.cancelItem ? record.cancelItem : record.defaultItem;
    DisposeDialog(ref);
    return hit;
}

} // namespace

void InstallAlertWindows()
{
    // The screen belongs to the thread that installs the windows. An alert run from another thread
    // cannot show there without racing the event loop, so it answers its default button at once.
    std::thread::id screenThread = std::this_thread::get_id();
    platform::alert::SetAlertRunner(
        [screenThread](const platform::alert::AlertRecord& record)
        { return std::this_thread::get_id() == screenThread ? RunAlertWindow(record) : record.defaultItem; });
}

} // namespace platform::toolbox

namespace platform::toolbox
{

DialogRef NewDialogFromItemText(const Rect& bounds, CFStringRef title, const std::string& itemText)
{
    auto items = ParseItems(itemText);
    if (!items)
        return nullptr;
    Dialog* d = Build(bounds, kMovableModalWindowClass, {}, *items);
    if (!d)
        return nullptr;
    if (title)
        SetWindowTitleWithCFString(d->window, title);
    return reinterpret_cast<DialogRef>(d);
}

DialogItemIndex AppendDialogItemText(DialogRef dialog, const std::string& itemText, Point origin)
{
    Dialog* d = Of(dialog);
    auto items = ParseItems(itemText);
    if (!d || !items || d->items.size() + items->size() > kMaxItems)
        return 0;
    for (ItemSpec& spec : *items)
        OffsetRect(&spec.box, origin.h, origin.v);
    // The same controls as Build makes (kept apart so that Build stays as it is for its callers).
    DialogItemIndex first = DialogItemIndex(d->items.size() + 1);
    for (const ItemSpec& spec : *items)
    {
        DialogItem item{spec, nullptr};
        CFStringRef text = CF(spec.type == kStaticTextDialogItem ? Substitute(spec.text) : spec.text);
        switch (spec.type)
        {
        case kButtonDialogItem:
            CreatePushButtonControl(d->window, &spec.box, text, &item.control);
            break;
        case kCheckBoxDialogItem:
            CreateCheckBoxControl(d->window, &spec.box, text, 0, false, &item.control);
            break;
        case kRadioButtonDialogItem:
            CreateRadioButtonControl(d->window, &spec.box, text, 0, false, &item.control);
            break;
        case kStaticTextDialogItem:
            CreateStaticTextControl(d->window, &spec.box, text, nullptr, &item.control);
            break;
        case kEditTextDialogItem:
            CreateEditUnicodeTextControl(d->window, &spec.box, text, false, nullptr, &item.control);
            break;
        case kPopupDialogItem:
            if (spec.listBox)
                CreateListBoxControl(d->window, &spec.box, false, 0, 1, false, true, 0, 0, false, nullptr,
                                     &item.control);
            else
                CreatePopupButtonControl(d->window, &spec.box, text, spec.menu, false, 0, 0, normal,
                                         &item.control);
            break;
        default:
            break;
        }
        CFRelease(text);
        d->items.push_back(item);
    }
    Paint(d);
    return first;
}

DialogItemIndex DialogItemForEvent(DialogRef dialog, const EventRecord& event)
{
    Dialog* d = Of(dialog);
    return d ? Handle1(d, event) : 0;
}

void SetDialogFocusItem(DialogRef dialog, DialogItemIndex item)
{
    if (Dialog* d = Of(dialog))
        d->focus = item >= 1 && size_t(item) <= d->items.size() &&
                           d->items[item - 1].spec.type == kEditTextDialogItem
                       ? item
                       : 0;
}

} // namespace platform::toolbox
