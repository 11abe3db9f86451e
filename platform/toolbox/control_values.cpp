// The Control Manager's values: numbers, references, IDs, properties, text and other data, hiliting,
// visibility, place and size, and the default button.

#include "platform/toolbox/Controls.h"

#include "platform/toolbox/control_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/list_state.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace platform::toolbox;
using namespace platform::toolbox::control_detail;

namespace platform::toolbox::control_detail
{

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so each character counts once at
// its lead byte. The bytes C3 A9 21 ("é!") give 2. Selections are kept in these units, not in
// bytes.
size_t CharCount(const std::string& utf8)
{
    return size_t(
        std::count_if(utf8.begin(), utf8.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; }));
}

// The byte offset of character n of UTF-8 text (its end when n is past it).
size_t ByteOf(const std::string& utf8, size_t n)
{
    // n drops at the last byte of a character, the one whose next byte does not continue it, so
    // the loop stops with i on the next character's lead byte. For C3 A9 21 and n = 1, the step at
    // C3 leaves n alone, the step at A9 takes it to 0, and 2 is returned. Stopping inside a
    // character would let HandleControlKey's erase and replace split it.
    size_t i = 0;
    for (; i < utf8.size() && n; ++i)
        if (i + 1 >= utf8.size() || (uint8_t(utf8[i + 1]) & 0xC0) != 0x80)
            --n;
    return i;
}

// The selection pinned inside the text, start first.
void PinSelection(ControlRef c)
{
    // The selection fields are 16-bit, so a text of more than 32767 characters is capped here
    // before the cast, which would otherwise wrap.
    int16_t n = int16_t(std::min<size_t>(CharCount(c->title), INT16_MAX));
    c->selStart = std::clamp<int16_t>(c->selStart, 0, n);
    c->selEnd = std::clamp<int16_t>(c->selEnd, 0, n);
    // Both ends are clamped before they are swapped: a selection of 9 to 2 in a text of 5
    // characters becomes 5 to 2, then 2 to 5. HandleControlKey relies on this order when it
    // subtracts the two byte offsets to get the length to erase.
    if (c->selStart > c->selEnd)
        std::swap(c->selStart, c->selEnd);
}

} // namespace platform::toolbox::control_detail

namespace
{

// The two kinds whose title is their content rather than a label. The text and font style tags of
// SetControlData and GetControlData apply only to these.
bool IsText(ControlRef c)
{
    return c->type == ControlType::EditText || c->type == ControlType::StaticText;
}

// Goes through a Pascal string, whose first byte is the length and whose characters start at p +
// 1. The result is built from that count, not from a terminating zero.
std::string MacRomanOf(const std::string& utf8)
{
    Str255 p;
    UTF8ToPascal(utf8, p);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Reads one fixed-size value from a caller's untyped data. The size must match exactly; on a
// mismatch the output is left untouched, so a control's field can be passed directly. Copying
// bytes instead of casting the pointer puts no alignment demand on the caller's data.
template <typename T> bool Take(Size size, const void* data, T* out)
{
    if (size != Size(sizeof(T)))
        return false;
    std::memcpy(out, data, sizeof(T));
    return true;
}

// The writing counterpart of Take. The size is reported before the buffer is looked at, so a
// caller can ask for it with a null buffer, or learn it from a call that fails because the buffer
// is too small. Nothing is copied in part.
OSStatus Give(const void* value, Size valueSize, Size bufferSize, void* buffer, Size* actualSize)
{
    if (actualSize)
        *actualSize = valueSize;
    if (!buffer)
        return noErr;
    if (bufferSize < valueSize)
        return paramErr;
    std::memcpy(buffer, value, size_t(valueSize));
    return noErr;
}

} // namespace

int32_t GetControl32BitValue(ControlRef control)
{
    return IsControl(control) ? control->value : 0;
}

// Out-of-range values are pinned, not refused: with a range of 0 to 1, setting 5 stores 1.
// TrackControl's automatic toggles and a pop-up's chosen item arrive through here too. The
// control's action procedure is not called from here; during tracking that is the tracking code's
// work.
void SetControl32BitValue(ControlRef control, int32_t value)
{
    if (!IsControl(control))
        return;
    control->value = std::clamp(value, control->min, control->max);
    Redraw(control);
}

int32_t GetControl32BitMinimum(ControlRef control)
{
    return IsControl(control) ? control->min : 0;
}

void SetControl32BitMinimum(ControlRef control, int32_t min)
{
    if (!IsControl(control))
        return;
    // The new minimum wins over the old maximum, which is raised to meet it. With a range of 0 to
    // 1 and a value of 0, a minimum of 5 makes all three 5. The range must be in order before the
    // clamp, since std::clamp is undefined when its low bound exceeds its high one.
    control->min = min;
    control->max = std::max(control->max, min);
    control->value = std::clamp(control->value, control->min, control->max);
    Redraw(control);
}

int32_t GetControl32BitMaximum(ControlRef control)
{
    return IsControl(control) ? control->max : 0;
}

void SetControl32BitMaximum(ControlRef control, int32_t max)
{
    if (!IsControl(control))
        return;
    // The mirror of the minimum: a maximum below the current minimum pulls the minimum down with
    // it, so a range of 0 to 10 given a maximum of -3 becomes -3 to -3.
    control->max = max;
    control->min = std::min(control->min, max);
    // A tab control's maximum is also its number of tabs. Growing it adds enabled tabs with empty
    // names, shrinking it drops tabs from the end along with their names, and a negative maximum
    // leaves none.
    if (control->type == ControlType::Tabs)
        control->tabs.resize(size_t(std::max(0, max)));
    control->value = std::clamp(control->value, control->min, control->max);
    Redraw(control);
}

// The 16-bit calls see the 32-bit values pinned to 16 bits.
int16_t GetControlValue(ControlRef control)
{
    // Pinned before the cast, so a value of 40000 reads as 32767 instead of wrapping to a negative
    // number.
    return int16_t(std::clamp<int32_t>(GetControl32BitValue(control), INT16_MIN, INT16_MAX));
}
void SetControlValue(ControlRef control, int16_t value)
{
    SetControl32BitValue(control, value);
}
int16_t GetControlMinimum(ControlRef control)
{
    return int16_t(std::clamp<int32_t>(GetControl32BitMinimum(control), INT16_MIN, INT16_MAX));
}
void SetControlMinimum(ControlRef control, int16_t min)
{
    SetControl32BitMinimum(control, min);
}
int16_t GetControlMaximum(ControlRef control)
{
    return int16_t(std::clamp<int32_t>(GetControl32BitMaximum(control), INT16_MIN, INT16_MAX));
}
void SetControlMaximum(ControlRef control, int16_t max)
{
    SetControl32BitMaximum(control, max);
}

long GetControlReference(ControlRef control)
{
    return IsControl(control) ? control->refCon : 0;
}

void SetControlReference(ControlRef control, long refCon)
{
    if (IsControl(control))
        control->refCon = refCon;
}

void SetControlViewSize(ControlRef control, int32_t viewSize)
{
    if (!IsControl(control))
        return;
    // A negative span is stored as 0, which stands for the plain thumb.
    control->viewSize = std::max(0, viewSize);
    Redraw(control);
}

int32_t GetControlViewSize(ControlRef control)
{
    return IsControl(control) ? control->viewSize : 0;
}

// The stored action is what TrackControl uses when its caller passes kControlUseStoredAction; a
// caller that passes its own procedure, or null, bypasses it.
void SetControlAction(ControlRef control, ControlActionUPP action)
{
    if (IsControl(control))
        control->action = action;
}

ControlActionUPP GetControlAction(ControlRef control)
{
    return IsControl(control) ? control->action : nullptr;
}

OSStatus SetControlCommandID(ControlRef control, uint32_t commandID)
{
    if (!IsControl(control))
        return errInvalidControl;
    control->commandID = commandID;
    return noErr;
}

OSStatus GetControlCommandID(ControlRef control, uint32_t* outCommandID)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!outCommandID)
        return paramErr;
    *outCommandID = control->commandID;
    return noErr;
}

OSStatus SetControlID(ControlRef control, const ControlID* id)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!id)
        return paramErr;
    // Nothing checks that the ID is unique in the window. With duplicates, GetControlByID returns
    // the first match in the window's list.
    control->id = *id;
    return noErr;
}

OSStatus GetControlID(ControlRef control, ControlID* outID)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!outID)
        return paramErr;
    *outID = control->id;
    return noErr;
}

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl)
{
    if (!id || !outControl)
        return paramErr;
    *outControl = nullptr;
    // The lookup uses find, so asking about a window without controls does not add an empty entry
    // to the map. The root is passed over, so an ID equal to the root's cannot return it.
    auto it = Controls().find(window);
    if (it != Controls().end())
        for (auto& c : it->second)
            if (!c->isRoot && c->id.signature == id->signature && c->id.id == id->id)
            {
                *outControl = c.get();
                return noErr;
            }
    return errItemNotControl;
}

OSStatus GetControlKind(ControlRef control, ControlKindRec* outKind)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!outKind)
        return paramErr;
    // Indexed by ControlType, so this list must keep the enum's order and gain an entry whenever
    // the enum does; otherwise kinds are misreported or read past the end.
    static const OSType kKinds[] = {
        kControlKindPushButton,         kControlKindCheckBox,        kControlKindRadioButton,
        kControlKindStaticText,         kControlKindEditUnicodeText, kControlKindPopupButton,
        kControlKindScrollBar,          kControlKindSlider,          kControlKindProgressBar,
        kControlKindDisclosureTriangle, kControlKindUserPane,        kControlKindTabs};
    outKind->signature = kControlKindSignatureApple;
    // Two kinds cannot be told from the type alone. An edit text flagged classicEdit reports the
    // older edit text kind, and a list box, checked last, overrides whatever the table gave.
    outKind->kind = control->classicEdit ? kControlKindEditText : kKinds[size_t(control->type)];
    if (IsListBox(control))
        outKind->kind = kControlKindListBox;
    return noErr;
}

OSStatus SetControlProperty(ControlRef control, OSType creator, OSType tag, uint32_t size, const void* data)
{
    if (!IsControl(control))
        return errInvalidControl;
    // Null data is accepted with a size of 0. That stores an empty property, which
    // GetControlProperty still finds and reports with size 0, unlike one that was never set.
    if (!data && size)
        return paramErr;
    auto bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the caller keeps its own buffer. Setting the same creator and tag
    // again replaces the whole earlier value, whatever its length.
    control->properties[{creator, tag}] = std::vector<uint8_t>(bytes, bytes + size);
    return noErr;
}

OSStatus GetControlProperty(ControlRef control, OSType creator, OSType tag, uint32_t bufferSize,
                            uint32_t* actualSize, void* buffer)
{
    if (!IsControl(control))
        return errInvalidControl;
    auto it = control->properties.find({creator, tag});
    if (it == control->properties.end())
        return controlPropertyNotFoundErr;
    // The size goes out before the buffer checks, so a call with a null buffer serves as a size
    // query, and a call with too small a buffer still tells how much is needed.
    if (actualSize)
        *actualSize = uint32_t(it->second.size());
    if (!buffer)
        return noErr;
    if (bufferSize < it->second.size())
        return paramErr;
    std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(buffer));
    return noErr;
}

void SetControlTitleWithCFString(ControlRef control, CFStringRef title)
{
    if (!IsControl(control))
        return;
    // Only the text changes here. An edit text's selection keeps its old numbers, unlike with
    // SetControlData, which moves the caret to the end; HandleControlKey pins the selection before
    // it edits.
    control->title = platform::cf::ToUTF8(title);
    Redraw(control);
}

OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* title)
{
    if (!title)
        return paramErr;
    *title = nullptr;
    if (!IsControl(control))
        return errInvalidControl;
    *title = platform::cf::MakeStringFromUTF8(control->title);
    return noErr;
}

// Each branch pairs a tag with the control kinds it fits. A tag that fits none returns
// errDataNotSupported, data of the wrong size gives paramErr, and only a successful change reaches
// the redraw at the end. Tab controls are handed over whole, before any tag is looked at.
OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!data)
        return paramErr;
    if (control->type == ControlType::Tabs)
        return SetTabData(control, part, tag, size, data);
    bool ok = true;
    if ((tag == kControlEditTextCFStringTag && IsText(control)) ||
        (tag == kControlStaticTextCFStringTag && control->type == ControlType::StaticText))
    {
        CFStringRef text = nullptr;
        if ((ok = Take(size, data, &text)))
        {
            control->title = platform::cf::ToUTF8(text);
            // New text leaves an empty selection after its last character: for "abc" both ends
            // become 3.
            control->selStart = control->selEnd =
                int16_t(std::min<size_t>(CharCount(control->title), INT16_MAX));
        }
    }
    else if (tag == kControlEditTextTextTag && IsText(control))
    {
        // This tag takes raw Mac Roman bytes of any length, so there is no exact size to match. A
        // size of 0 is valid and empties the text.
        if ((ok = size >= 0))
        {
            control->title =
                platform::graphics::MacRomanToUTF8(static_cast<const unsigned char*>(data), size_t(size));
            control->selStart = control->selEnd =
                int16_t(std::min<size_t>(CharCount(control->title), INT16_MAX));
        }
    }
    else if (tag == kControlEditTextSelectionTag && control->type == ControlType::EditText)
    {
        ControlEditTextSelectionRec sel{};
        if ((ok = Take(size, data, &sel)))
        {
            // The caller's numbers are stored as given and then pinned, so a selection of 0 to
            // 32767 selects everything: in a text of 10 characters it becomes 0 to 10.
            control->selStart = sel.selStart;
            control->selEnd = sel.selEnd;
            PinSelection(control);
        }
    }
    else if (tag == kControlEditTextKeyFilterTag && control->type == ControlType::EditText)
        ok = Take(size, data, &control->keyFilter);
    else if (tag == kControlFontStyleTag && IsText(control))
    {
        ControlFontStyleRec style{};
        // The font counts only when the style's flags say it is set. Without that flag the ID
        // returns to 0, which also drops a font set earlier.
        if ((ok = Take(size, data, &style)))
            control->fontID = (style.flags & kControlUseFontMask) ? style.font : 0;
    }
    else if (tag == kControlPushButtonDefaultTag && control->type == ControlType::PushButton)
        ok = Take(size, data, &control->isDefault);
    else if (tag == kControlProgressBarIndeterminateTag && control->type == ControlType::ProgressBar)
    {
        // Read into a Boolean first, the type callers pass, then converted to the control's bool.
        Boolean on = false;
        if ((ok = Take(size, data, &on)))
            control->indeterminate = on;
    }
    else if (tag == kControlPopupButtonMenuRefTag && control->type == ControlType::Popup)
    {
        MenuRef menu = nullptr;
        if ((ok = Take(size, data, &menu)))
        {
            // Only the menu's ID is kept, not the reference. Drawing a choice, tracking and
            // GetControlData depend on the menu being found again by that ID.
            control->menu = GetMenuID(menu);
            // The items become the value's range: a menu of 5 items turns a value of 7 into 5. The
            // maximum stays at least 1 even when the menu is empty.
            control->max = std::max<int32_t>(1, CountMenuItems(menu));
            control->value = std::clamp(control->value, control->min, control->max);
        }
    }
    else
        return errDataNotSupported;
    if (!ok)
        return paramErr;
    Redraw(control);
    return noErr;
}

OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize)
{
    if (!IsControl(control))
        return errInvalidControl;
    // The kind tag is let through for tab controls because it is answered further down for every
    // type alike.
    if (control->type == ControlType::Tabs && tag != kControlKindTag)
        return GetTabData(control, part, tag, bufferSize, buffer, actualSize);
    if ((tag == kControlEditTextCFStringTag && IsText(control)) ||
        (tag == kControlStaticTextCFStringTag && control->type == ControlType::StaticText))
    {
        if (actualSize)
            *actualSize = sizeof(CFStringRef);
        if (!buffer)
            return noErr;
        // The buffer is checked before the string is made, so a size query or a failed call
        // creates no string that nobody would release.
        if (bufferSize < Size(sizeof(CFStringRef)))
            return paramErr;
        *static_cast<CFStringRef*>(buffer) = platform::cf::MakeStringFromUTF8(control->title);
        return noErr;
    }
    if (tag == kControlEditTextTextTag && IsText(control))
    {
        // The text's whole length is reported; as much as fits is copied.
        std::string bytes = MacRomanOf(control->title);
        if (actualSize)
            *actualSize = Size(bytes.size());
        if (buffer && bufferSize > 0)
            std::memcpy(buffer, bytes.data(), std::min(bytes.size(), size_t(bufferSize)));
        return noErr;
    }
    if (tag == kControlEditTextSelectionTag && control->type == ControlType::EditText)
    {
        ControlEditTextSelectionRec sel{control->selStart, control->selEnd};
        return Give(&sel, sizeof sel, bufferSize, buffer, actualSize);
    }
    if (tag == kControlEditTextKeyFilterTag && control->type == ControlType::EditText)
        return Give(&control->keyFilter, sizeof control->keyFilter, bufferSize, buffer, actualSize);
    if (tag == kControlKindTag)
    {
        ControlKindRec kind{};
        GetControlKind(control, &kind);
        return Give(&kind, sizeof kind, bufferSize, buffer, actualSize);
    }
    if (tag == kControlProgressBarIndeterminateTag && control->type == ControlType::ProgressBar)
    {
        Boolean on = control->indeterminate;
        return Give(&on, sizeof on, bufferSize, buffer, actualSize);
    }
    if (tag == kControlPopupButtonMenuRefTag && control->type == ControlType::Popup)
    {
        // Looked up from the stored ID at each call, so the answer is the menu that has that ID
        // now.
        MenuRef menu = GetMenuHandle(control->menu);
        return Give(&menu, sizeof menu, bufferSize, buffer, actualSize);
    }
    // Tags not answered above are left to the list box code, whose result is returned as it is.
    return ListBoxControlData(control, tag, bufferSize, buffer, actualSize);
}

// The hilite holds both the pressed part and the disabled state: with kControlInactivePart,
// FindControl passes the control over, along with whatever lies in it.
void HiliteControl(ControlRef control, ControlPartCode part)
{
    // TrackControl calls this at every mouse step. Returning when nothing changed means a redraw
    // only as the mouse enters or leaves the control, not at each step.
    if (!IsControl(control) || control->hilite == part)
        return;
    control->hilite = part;
    Redraw(control);
}

ControlPartCode GetControlHilite(ControlRef control)
{
    return IsControl(control) ? control->hilite : 0;
}

Boolean IsControlActive(ControlRef control)
{
    // Takes the containers into account, whereas GetControlHilite reports the control's own state
    // only. A control in a disabled container is therefore inactive even with a hilite of 0.
    return IsControl(control) && ActiveInWindow(*control);
}

Boolean IsControlVisible(ControlRef control)
{
    return IsControl(control) && ShownInWindow(*control);
}

void ShowControl(ControlRef control)
{
    SetControlVisibility(control, true, true);
}

void HideControl(ControlRef control)
{
    SetControlVisibility(control, false, false);
}

OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw)
{
    if (!IsControl(control))
        return errInvalidControl;
    // A Boolean may hold any nonzero byte for true, so it is reduced to a bool before it is
    // compared.
    if (bool(visible) == control->visible)
        return noErr;
    // Must be read before the flag changes, because afterwards a control being hidden never counts
    // as shown. A control inside an already hidden container was not on screen, so hiding it
    // erases nothing.
    bool wasShown = ShownInWindow(*control);
    control->visible = visible;
    // A hidden control's place is erased to the window's background at once, as the Control Manager
    // does, and left to the window's owner to draw at its next update: an owner that draws only its
    // own parts must not leave the control's last image there.
    if (!visible && wasShown)
    {
        // EraseRect draws into the current port, so the window's port is made current for it and
        // the caller's is put back afterwards.
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(control->window));
        EraseRect(&control->bounds);
        SetPort(saved);
        InvalWindowRect(control->window, &control->bounds);
    }
    else if (visible && draw)
        Redraw(control);
    return noErr;
}

void MoveControl(ControlRef control, int16_t h, int16_t v)
{
    if (!IsControl(control) || control->isRoot)
        return;
    // What is embedded moves along by the same distance.
    int16_t dh = int16_t(h - control->bounds.left), dv = int16_t(v - control->bounds.top);
    // Bounds are in window coordinates at every depth, so each embedded control must be shifted
    // itself. Moving a container from left 20 to 50 gives a distance of 30, and a control inside
    // it at 35 goes to 65.
    std::vector<ControlRef> moved;
    CollectTree(control, &moved);
    for (ControlRef c : moved)
    {
        // The old place is invalidated before the bounds change; afterwards it would no longer be
        // known, and the old image would stay there.
        InvalWindowRect(c->window, &c->bounds);
        OffsetRect(&c->bounds, dh, dv);
    }
    Redraw(control);
}

// The top left corner stays put and embedded controls keep their own bounds. The old area is
// invalidated first, since a smaller control no longer covers all of it.
void SizeControl(ControlRef control, int16_t w, int16_t h)
{
    if (!IsControl(control))
        return;
    InvalWindowRect(control->window, &control->bounds);
    control->bounds.right = int16_t(control->bounds.left + w);
    control->bounds.bottom = int16_t(control->bounds.top + h);
    Redraw(control);
}

// The root's bounds are worked out from the window's content at each call instead of read from the
// stored field. A control that is not valid gives an empty rectangle, and the caller's pointer is
// returned in every case.
Rect* GetControlBounds(ControlRef control, Rect* bounds)
{
    if (bounds)
        *bounds = !IsControl(control) ? Rect{}
                  : control->isRoot   ? ContentSize(control->window)
                                      : control->bounds;
    return bounds;
}

OSStatus SetWindowDefaultButton(WindowRef window, ControlRef control)
{
    auto it = Controls().find(window);
    if (!IsAlive(window))
        return errInvalidWindowRef;
    if (control && (!IsControl(control) || control->window != window))
        return errInvalidControl;
    // One pass both clears the old default and sets the new one, redrawing only buttons whose
    // state changes. A null control matches no button, so it leaves the window without a default.
    if (it != Controls().end())
        for (auto& c : it->second)
            if (c->type == ControlType::PushButton && c->isDefault != (c.get() == control))
            {
                c->isDefault = c.get() == control;
                Redraw(c.get());
            }
    return noErr;
}

OSStatus GetWindowDefaultButton(WindowRef window, ControlRef* outControl)
{
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    auto it = Controls().find(window);
    // The search runs to the end, so the last marked button wins. More than one can be marked,
    // because SetControlData sets the flag on one button without clearing the others.
    if (it != Controls().end())
        for (auto& c : it->second)
            if (c->type == ControlType::PushButton && c->isDefault)
                *outControl = c.get();
    return noErr;
}
