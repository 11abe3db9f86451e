/*
 * Edits one line of text through an MLTE text object that exists only while the view is attached
 * to a window. Text set earlier waits in mContents and is put into the object once it is made. A
 * handler on the window receives the keys, and HandleEvent passes them on only while this field
 * has the focus. Raw keys serve for moving between views, nudging the value and moving the caret;
 * typed text must pass InputFilter before the next handler gets it. The object is placed in window
 * coordinates, so each move of the view has to be repeated for it.
 */
#include "tessel/controls/ZSysTextEdit.h"

#include "tessel/controls/text_field_support.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/views/ZWindow.h"

#include <cstring>

namespace orvel
{

// Shared by all fields and set only on success, so after a failure the next field constructed
// tries again.
bool ZSysTextEdit::MLTEInitialized = false;

namespace
{

// The text options: no caret or selection while inactive, one line, one style.
constexpr TXNFrameOptions kFieldOptions = kTXNDontDrawCaretWhenInactiveMask |
                                          kTXNDontDrawSelectionWhenInactiveMask | kTXNSingleLineOnlyMask |
                                          kTXNMonostyledTextMask;

} // namespace

void ZSysTextEdit::InitMLTE()
{
    if (MLTEInitialized)
        return;
    // The size is a 16.16 fixed-point number, so 12 is shifted into the upper half.
    TXNMacOSPreferredFontDescription defaults{0, Fixed(12 << 16), 0, normal};
    if (TXNInitTextension(&defaults, 1, 0) == noErr)
        MLTEInitialized = true;
}

ZSysTextEdit::ZSysTextEdit(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSysControl(xml, looper)
{
    ReadTextFieldXML(xml, &mContents, &mEditFrame);
    mFlags = kViewNavigable;
    InitMLTE();
}

ZSysTextEdit::ZSysTextEdit(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZSysControl(name, message, looper)
{
    mFlags = kViewNavigable;
    InitMLTE();
}

ZSysTextEdit::ZSysTextEdit(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message,
                           ZLooper* looper)
    : ZSysControl(name, frame, message, looper)
{
    mFlags = kViewNavigable;
    InitMLTE();
}

ZSysTextEdit::~ZSysTextEdit()
{
    // Done here because the key handler is separate from the one the base class removes, and its
    // user data is this field.
    DeleteTextObject();
}

boost::shared_ptr<ZXMLElement> ZSysTextEdit::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZSysTextEdit::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZSysTextEdit::DeleteTextObject()
{
    // The handler goes before the object it works on. Both fields are cleared, so a second call,
    // as when the destructor follows DetachedFromWindow, does nothing.
    if (mKeyHandler)
        RemoveEventHandler(mKeyHandler);
    mKeyHandler = nullptr;
    if (mObject)
        TXNDeleteObject(mObject);
    mObject = nullptr;
}

void ZSysTextEdit::AttachedToWindow()
{
    if (!HasWindow() || !Window()->SysWindow())
        return;
    // Attached again without leaving: the object and handler made before give way.
    DeleteTextObject();
    const ZPoint o = WindowOffset();
    // The edit frame is relative to the view and MLTE wants window coordinates. With an offset of
    // (10, 20), an edit frame of (2, 2, 102, 18) becomes origin (12, 22) and size 100 by 16.
    const CGRect frame = CGRectMake(CGFloat(long(o.x) + mEditFrame.left), CGFloat(long(o.y) + mEditFrame.top),
                                    CGFloat(long(mEditFrame.right) - mEditFrame.left),
                                    CGFloat(long(mEditFrame.bottom) - mEditFrame.top));
    // The window stays locked until the object is set up; an early return added before Unlock
    // would leave it locked.
    Window()->Lock();
    if (TXNCreateObject(&frame, kFieldOptions, &mObject) != noErr)
        mObject = nullptr;
    if (mObject)
    {
        // Visibility is turned off before the object joins the window. The false argument keeps
        // the object's other settings.
        if (!IsShowing())
        {
            const TXNControlTag tag = kTXNVisibilityTag;
            const TXNControlData off{0};
            TXNSetTXNObjectControls(mObject, false, 1, &tag, &off);
        }
        TXNAttachObjectToWindowRef(mObject, Window()->SysWindow());
        if (boost::shared_ptr<ZFont> font = Font())
        {
            Zboost_char_array name(font->Typeface());
            ATSUFontID id = 0;
            // If the typeface is missing or not found, the object keeps the defaults given to MLTE
            // at initialisation.
            if (name.get() &&
                ATSUFindFontFromName(name.get(), ByteCount(std::strlen(name.get())), 4, kFontNoPlatformCode,
                                     kFontNoScriptCode, kFontNoLanguageCode, &id) == noErr)
            {
                const TXNMacOSPreferredFontDescription defaults{id, Fixed(font->Height() << 16), 0, normal};
                // The font is set twice: as the object's default, and below as attributes of the
                // current selection. Both take the height in 16.16 form, so 14 becomes 917504.
                TXNSetFontDefaults(mObject, 1, &defaults);
                TXNTypeAttributes attributes[2];
                attributes[0].tag = kTXNATSUIFontIDAttribute;
                attributes[0].size = 4;
                attributes[0].data.dataValue = id;
                attributes[1].tag = kTXNQDFontSizeAttribute;
                attributes[1].size = 4;
                attributes[1].data.dataValue = uint32_t(font->Height() << 16);
                TXNOffset start = 0, end = 0;
                TXNGetSelection(mObject, &start, &end);
                TXNSetTypeAttributes(mObject, 2, attributes, start, end);
            }
        }
        TXNSetScrollbarState(mObject, kScrollBarsAlwaysActive);
        const EventTypeSpec types[] = {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent},
                                       {kEventClassKeyboard, kEventRawKeyDown}};
        // The handler sits on the window, not on this field, so several fields in one window each
        // see every key; the focus test in HandleEvent picks the right one.
        InstallEventHandler(GetWindowEventTarget(Window()->SysWindow()), HandleEvent, 2, types, this, &mKeyHandler);
    }
    Window()->Unlock();
    // With mObject set, SetContents now writes to the text object instead of storing the string.
    if (mObject)
        SetContents(mContents);
}

void ZSysTextEdit::DetachedFromWindow()
{
    DeleteTextObject();
}

void ZSysTextEdit::Draw(const ZRect&)
{
    if (mObject)
        TXNDrawObject(mObject, nullptr, kTXNDrawItemAllMask);
}

void ZSysTextEdit::Shown()
{
    if (!mObject)
        return;
    const TXNControlTag tag = kTXNVisibilityTag;
    const TXNControlData on{1};
    TXNSetTXNObjectControls(mObject, false, 1, &tag, &on);
    // Changing the control tag is followed by an update so that the text appears.
    TXNUpdate(mObject);
}

void ZSysTextEdit::Hidden()
{
    if (!mObject)
        return;
    const TXNControlTag tag = kTXNVisibilityTag;
    const TXNControlData off{0};
    TXNSetTXNObjectControls(mObject, false, 1, &tag, &off);
}

void ZSysTextEdit::MakeFocus(bool focus)
{
    // Two notions of focus are kept in step: the view's, which HandleEvent tests, and the text
    // object's own.
    ZView::MakeFocus(focus);
    if (mObject)
        TXNFocus(mObject, focus);
}

void ZSysTextEdit::MouseDown(const ZPoint& point, unsigned long)
{
    const ZRect b = Bounds();
    // Points on all four edges count as inside.
    if (point.x >= b.left && point.x <= b.right && point.y >= b.top && point.y <= b.bottom)
        MakeFocus(true);
}

void ZSysTextEdit::Resize(long width, long height)
{
    ZView::Resize(width, height);
    if (mObject)
        TXNResizeFrame(mObject, uint32_t(width), uint32_t(height), mFrameID);
}

void ZSysTextEdit::Move(const ZPoint& where)
{
    ZView::Move(where);
    // The text object does not follow the view by itself, so it is placed again after the move.
    FrameMoved();
}

void ZSysTextEdit::FrameMoved()
{
    if (!mObject)
        return;
    const ZPoint o = WindowOffset();
    const long top = long(o.y) + mEditFrame.top, left = long(o.x) + mEditFrame.left;
    // The order of the two calls matters: this one places the frame with the size of the whole
    // view, and the next brings the size back to that of the edit frame.
    TXNSetFrameBounds(mObject, int32_t(top), int32_t(left), int32_t(top + Height()), int32_t(left + Width()),
                      mFrameID);
    TXNResizeFrame(mObject, uint32_t(long(mEditFrame.right) - mEditFrame.left),
                   uint32_t(long(mEditFrame.bottom) - mEditFrame.top), mFrameID);
}

void ZSysTextEdit::SetEditFrame(ZRect frame)
{
    // Before attachment only this assignment has a lasting effect; AttachedToWindow uses the
    // stored frame to create the object.
    mEditFrame = frame;
    FrameMoved();
    Invalidate();
}

ZString ZSysTextEdit::GetContents()
{
    ZString result;
    if (!mObject)
        return result;
    // The text is collected run by run. Runs that are not Unicode text or cannot be read are left
    // out, and without a text object the result is empty.
    ItemCount runs = 0;
    TXNCountRunsInRange(mObject, kTXNStartOffset, kTXNEndOffset, &runs);
    for (ItemCount i = 0; i < runs; ++i)
    {
        TXNOffset start = 0, end = 0;
        TXNDataType type = 0;
        if (TXNGetIndexedRunInfoFromRange(mObject, i, kTXNStartOffset, kTXNEndOffset, &start, &end, &type, 0,
                                          nullptr) != noErr ||
            type != kTXNUnicodeTextData)
            continue;
        Handle data = nullptr;
        if (TXNGetDataEncoded(mObject, start, end, &data, kTXNUnicodeTextData) != noErr || !data)
            continue;
        // The handle's size is in bytes and a UniChar takes two, so 10 bytes are 5 units.
        const CFIndex units = CFIndex(GetHandleSize(data) / 2);
        // The string takes its own copy of the characters, so the handle can be disposed of below.
        // CFRelease must not be given null, hence the test before it.
        CFStringRef text = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(*data), units);
        result.Cat(ZString(text, 0));
        if (text)
            CFRelease(text);
        DisposeHandle(data);
    }
    return result;
}

void ZSysTextEdit::SetContents(const ZString& contents)
{
    if (!mObject)
    {
        mContents = contents;
        return;
    }
    // Replacing the whole text disturbs the selection, so it is read first and put back
    // afterwards.
    TXNOffset start = 0, end = 0;
    TXNGetSelection(mObject, &start, &end);
    UniChar* units = contents.GetUniCharString();
    // The length is given in bytes: 5 characters are passed as 10. The array belongs to this
    // method and is freed once MLTE has taken the data.
    TXNSetData(mObject, kTXNUnicodeTextData, units, ByteCount(2 * contents.Length()), kTXNStartOffset,
               kTXNEndOffset);
    delete[] units;
    TXNSetSelection(mObject, start, end);
    TXNShowSelection(mObject, true);
}

OSStatus ZSysTextEdit::HandleEvent(EventHandlerCallRef call, EventRef event, void* userData)
{
    auto* field = static_cast<ZSysTextEdit*>(userData);
    // Declining the event lets it travel on to other handlers, among them those of other fields in
    // the window.
    if (!field || !field->IsFocus())
        return eventNotHandledErr;
    switch (GetEventClass(event))
    {
    case kEventClassMouse:
        return field->HandleMouseEvents(call, event, userData);
    case kEventClassTextInput:
        return field->HandleTextInputEvents(call, event, userData);
    case kEventClassKeyboard:
        return field->HandleKeyboardEvents(call, event, userData);
    default:
        return eventNotHandledErr;
    }
}

OSStatus ZSysTextEdit::HandleKeyboardEvents(EventHandlerCallRef, EventRef event, void*)
{
    char code = 0;
    if (!RawKeyDownCharCode(event, &code))
        return eventNotHandledErr;
    // The cast keeps codes above 127 from turning negative where char is signed. The cases below
    // return noErr, which ends the key's journey, so it is not also entered as text.
    switch (static_cast<unsigned char>(code))
    {
    case 9:
        if (HasWindow())
            Window()->NextNavigableView(1);
        return noErr;
    case 30:
    case 31:
    {
        // The gesture object spans the change and ends with this block, also when NudgeValue
        // throws. A ZException is stopped here because it must not travel through the Carbon
        // dispatcher that called the handler; the key still counts as handled.
        ZEditGesture gesture(this);
        try
        {
            NudgeValue(code == 30 ? 1 : -1);
        }
        catch (const ZException&)
        {
        }
        return noErr;
    }
    case 29:
    case 28:
    {
        if (!mObject)
            return noErr;
        TXNOffset start = 0, end = 0;
        // A selected range collapses to a caret one position outside it: with 3 to 7 selected,
        // code 29 puts the caret at 8 and code 28 at 2.
        TXNGetSelection(mObject, &start, &end);
        // The caret stops at the start of the text; the engine pulls an offset past the end back.
        const TXNOffset at = code == 29 ? end + 1 : (start > 0 ? start - 1 : 0);
        TXNSetSelection(mObject, at, at);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

OSStatus ZSysTextEdit::HandleTextInputEvents(EventHandlerCallRef call, EventRef event, void*)
{
    ZString text;
    if (!TextInputForKey(event, &text))
        return eventNotHandledErr;
    // Returning noErr for refused text swallows the key, so it never reaches the text object.
    if (!InputFilter(text))
        return noErr;
    // Accepted text is not inserted here; the next handler in the chain does the work and its
    // result is returned.
    return CallNextEventHandler(call, event);
}

OSStatus ZSysTextEdit::HandleMouseEvents(EventHandlerCallRef, EventRef event, void*)
{
    if (GetEventKind(event) != kEventMouseDown || !IsFocus() || !mObject)
        return eventNotHandledErr;
    // TXNClick takes a classic event record, so one is built from the Carbon event with only the
    // kind and the mouse location filled in; the other fields stay zero.
    EventRecord record{};
    record.what = mouseDown;
    if (GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof record.where, nullptr,
                          &record.where) != noErr)
        return eventNotHandledErr;
    TXNClick(mObject, &record);
    return noErr;
}

} // namespace orvel
