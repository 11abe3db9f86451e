/*
 * Turns window key events into edits of a string and draws the result. Focus drives it: MakeFocus
 * starts the blink timer and installs HandleEvent on the window, and the event methods repack keys
 * as ZTEXTINPUT or ZKEYDOWN messages for HandleZMessage to carry out. Edits work on a Mac Roman
 * copy of mContents, in which the caret is a byte offset, and go back through SetContents. The
 * selection anchor moves with the caret, so SelectionLength stays 0 here. Losing focus, leaving
 * the window and destruction all end in GiveUpKeys.
 */
#include "tessel/controls/ZTextEdit.h"

#include "tessel/controls/text_field_support.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZDrawingContext.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orvel
{

namespace
{

// The blink period, in microseconds.
constexpr unsigned long long kBlinkMicroseconds = 500000;

// The text's Mac Roman bytes; empty for empty text and for text without a Mac Roman form.
std::string MacRoman(const ZString& text)
{
    if (text.Length() == 0)
        return {};
    Zboost_char_array bytes(text);
    return bytes.get() ? std::string(bytes.get()) : std::string();
}

ZString FromMacRoman(const std::string& bytes)
{
    return ZString(bytes.c_str());
}

} // namespace

ZTextEdit::ZTextEdit(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZControl(xml, looper)
{
    // Without an "editbounds" rect in the XML the edit frame stays all zeros; the constructors
    // below start from Bounds() instead.
    ReadTextFieldXML(xml, &mInitialText, &mEditFrame);
    mContents = mInitialText;
    mFlags = kViewNavigable;
}

ZTextEdit::ZTextEdit(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZControl(name, message, looper), mEditFrame(Bounds())
{
    mFlags = kViewNavigable;
}

ZTextEdit::ZTextEdit(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZControl(name, frame, message, looper), mEditFrame(Bounds())
{
    mFlags = kViewNavigable;
}

ZTextEdit::~ZTextEdit()
{
    // The installed handler holds this object as its user data, so it must be gone before the
    // object is.
    GiveUpKeys();
}

boost::shared_ptr<ZXMLElement> ZTextEdit::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZTextEdit::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Can be called repeatedly: both references are cleared once used, so a second call does nothing.
// The user focus is reset only if a handler was installed, which keeps a field that never had the
// keys from disturbing another's focus.
void ZTextEdit::GiveUpKeys()
{
    if (mBlinkTimer && HasWindow())
        Window()->RemoveTimer(mBlinkTimer);
    mBlinkTimer = nullptr;
    if (mKeyHandler)
    {
        RemoveEventHandler(mKeyHandler);
        mKeyHandler = nullptr;
        SetUserFocusWindow(kUserFocusAuto);
    }
}

void ZTextEdit::DetachedFromWindow()
{
    GiveUpKeys();
}

void ZTextEdit::MakeFocus(bool focus)
{
    ZView::MakeFocus(focus);
    if (!focus)
    {
        GiveUpKeys();
        return;
    }
    if (!HasWindow())
        return;
    // Taken anew (a click into the focused field): the old timer and handler go first.
    GiveUpKeys();
    mBlinkTimer = Window()->AddTimer(kBlinkMicroseconds);
    if (WindowRef window = Window()->SysWindow())
    {
        SetUserFocusWindow(window);
        const EventTypeSpec types[] = {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent},
                                       {kEventClassKeyboard, kEventRawKeyDown}};
        // The handler gets this field as its user data. Writing a new reference over a live one
        // would leave the old handler installed with no way to remove it, and each key would
        // arrive twice.
        InstallEventHandler(GetWindowEventTarget(window), HandleEvent, 2, types, this, &mKeyHandler);
    }
}

OSStatus ZTextEdit::HandleEvent(EventHandlerCallRef call, EventRef event, void* userData)
{
    // Carbon calls a plain function, so the field comes back out of the user data. Returning
    // eventNotHandledErr passes the event on to the next handler, which is what an unfocused field
    // wants.
    auto* field = static_cast<ZTextEdit*>(userData);
    if (!field || !field->IsFocus())
        return eventNotHandledErr;
    switch (GetEventClass(event))
    {
    case kEventClassKeyboard:
        return field->HandleKeyboardEvents(call, event, userData);
    case kEventClassTextInput:
        return field->HandleTextInputEvents(call, event, userData);
    default:
        return eventNotHandledErr;
    }
}

OSStatus ZTextEdit::HandleKeyboardEvents(EventHandlerCallRef, EventRef event, void*)
{
    char code = 0;
    if (!RawKeyDownCharCode(event, &code))
        return eventNotHandledErr;
    const unsigned char c = static_cast<unsigned char>(code);
    boost::shared_ptr<ZMessage> message;
    // Digits and Return are taken here as text, and noErr ends the event, so the same key does not
    // come back as a text-input event. Other printable keys are refused here and arrive through
    // HandleTextInputEvents.
    if ((c >= '0' && c <= '9') || c == 0x0D)
    {
        message.reset(new ZMessage(ZTEXTINPUT));
        const char text[2] = {code, 0};
        message->AddObject("Text", ZString(text));
    }
    else if (c == 0x08 || c == 0x09 || (c >= 0x1C && c <= 0x1F))
    {
        message.reset(new ZMessage(ZKEYDOWN));
        message->AddObject("Key", code);
    }
    else
        return eventNotHandledErr;
    try
    {
        HandleZMessage(message);
    }
    catch (const ZException&)
    {
        // A message of our own making always carries its item; an element's refusal is dropped.
    }
    return noErr;
}

OSStatus ZTextEdit::HandleTextInputEvents(EventHandlerCallRef, EventRef event, void*)
{
    ZString text;
    if (!TextInputForKey(event, &text))
        return eventNotHandledErr;
    boost::shared_ptr<ZMessage> message(new ZMessage(ZTEXTINPUT));
    message->AddObject("Text", text);
    try
    {
        HandleZMessage(message);
    }
    catch (const ZException&)
    {
    }
    return noErr;
}

void ZTextEdit::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    if (message->what == ZTEXTINPUT)
    {
        ZString text;
        if (!message->FindObject("Text", text))
            ZTHROW(-1, "Couldn't find Text in Message");
        // The filter sees the whole incoming text and accepts or drops it as one piece. Text
        // messages end here, while key messages also go on to ZControl after they are handled.
        if (InputFilter(text))
        {
            if (SelectionLength() > 0)
                ReplaceSelection(text);
            else
                InsertText(text);
        }
        return;
    }
    if (message->what == ZKEYDOWN)
    {
        char key = 0;
        if (!message->FindObject("Key", key))
            ZTHROW(-1, "Couldn't find Key in Message");
        switch (static_cast<unsigned char>(key))
        {
        case 0x08:
            DeleteSelection();
            break;
        case 0x09:
            if (HasWindow())
                Window()->NextNavigableView(1);
            break;
        case 0x1C:
            MoveInsertionPoint(-1);
            break;
        case 0x1D:
            MoveInsertionPoint(1);
            break;
        case 0x1E:
        case 0x1F:
        {
            // The braces bound the gesture's lifetime: it opens before the nudge and closes right
            // after it, so each arrow press is a gesture of its own.
            ZEditGesture gesture(this);
            NudgeValue(key == 0x1E ? 1 : -1);
            break;
        }
        default:
            break;
        }
    }
    ZControl::HandleZMessage(message);
}

ZString ZTextEdit::GetContents()
{
    return mContents;
}

void ZTextEdit::SetContents(const ZString& contents)
{
    mContents = contents;
    const long length = mContents.Length();
    // A caret at 5 moves to 3 when the new text is "abc"; a caret still inside the text stays
    // where it was.
    if (length < mInsertionPoint)
        mInsertionPoint = mSelectionAnchor = length;
}

long ZTextEdit::SelectionLength()
{
    return std::labs(mSelectionAnchor - mInsertionPoint);
}

void ZTextEdit::ReplaceSelection(ZString) {}

void ZTextEdit::InsertText(ZString text)
{
    const std::string c = MacRoman(mContents);
    const std::string n = MacRoman(text);
    // The clamp keeps both substr calls in range. Inserting "b" into "ac" with the caret at 1
    // joins "a", "b" and "c" and leaves the caret at 2.
    const size_t at = size_t(std::clamp<long>(mInsertionPoint, 0, long(c.size())));
    SetContents(FromMacRoman(c.substr(0, at) + n + c.substr(at)));
    Invalidate();
    mInsertionPoint = long(at + n.size());
    mSelectionAnchor = mInsertionPoint;
}

void ZTextEdit::DeleteSelection()
{
    std::string c = MacRoman(mContents);
    if (SelectionLength() == 0 && mInsertionPoint > 0 && size_t(mInsertionPoint) <= c.size())
    {
        // The caret steps back before SetContents runs, so it already fits the shorter text. With
        // "abc" and the caret at 2, "b" goes, leaving "ac" and the caret at 1. At position 0
        // nothing is erased.
        c.erase(size_t(mInsertionPoint - 1), 1);
        mInsertionPoint = std::max(0L, mInsertionPoint - 1);
        mSelectionAnchor = mInsertionPoint;
    }
    SetContents(FromMacRoman(c));
    Invalidate();
}

void ZTextEdit::MoveInsertionPoint(long direction)
{
    if (direction == -1)
        mInsertionPoint = std::max(0L, mInsertionPoint - 1);
    else if (direction == 1)
        mInsertionPoint = std::min(GetContents().Length(), mInsertionPoint + 1);
    mSelectionAnchor = mInsertionPoint;
    Invalidate();
}

void ZTextEdit::SetEditFrame(ZRect frame)
{
    mEditFrame = frame;
    Invalidate();
}

bool ZTextEdit::Timer(unsigned long id)
{
    // The timer reference itself serves as the id. The null test keeps an id of 0 from matching
    // while no timer runs.
    if (mBlinkTimer && id == reinterpret_cast<unsigned long>(mBlinkTimer))
    {
        mCaretVisible = mCaretVisible ? 0 : 1;
        Invalidate();
        return true;
    }
    return false;
}

void ZTextEdit::MouseDown(const ZPoint& point, unsigned long)
{
    const ZRect b = Bounds();
    if (point.x < b.left || point.x > b.right || point.y < b.top || point.y > b.bottom)
        return;
    MakeFocus(true);
    const std::string c = MacRoman(mContents);
    if (c.empty())
    {
        mInsertionPoint = mSelectionAnchor = 0;
        return;
    }
    // The end is the default, kept when the click lies beyond the text. Otherwise the loop
    // measures ever longer prefixes and puts the caret before the first character whose right edge
    // passes the click: with prefix widths 7, 15 and 22, a click at 10 gives position 1.
    mInsertionPoint = long(c.size());
    for (size_t k = 1; k <= c.size(); ++k)
        if (StringWidth(FromMacRoman(c.substr(0, k))) > point.x)
        {
            mInsertionPoint = long(k - 1);
            break;
        }
    mSelectionAnchor = mInsertionPoint;
}

void ZTextEdit::MouseWheelMoved(const ZPoint&, unsigned long, unsigned short, long delta)
{
    ZEditGesture gesture(this);
    NudgeValue(delta);
}

void ZTextEdit::CaretPlacement(long* caretX, long* caretHeight, long* tailWidth)
{
    const std::string c = MacRoman(mContents);
    if (c.empty())
    {
        *caretX = 0;
        *caretHeight = mEditFrame.bottom;
        *tailWidth = 0;
        return;
    }
    const size_t at = size_t(std::clamp<long>(mInsertionPoint, 0, long(c.size())));
    *caretX = StringWidth(FromMacRoman(c.substr(0, at))) + 1;
    *caretHeight = StringHeight(mContents);
    *tailWidth = StringWidth(FromMacRoman(c.substr(at)));
}

void ZTextEdit::Draw(const ZRect&)
{
    boost::shared_ptr<ZDrawingContext> context = DrawingContext();
    if (!context)
        return;
    context->SetFont(Font());
    context->SetPenColor(PenColor());
    long L = mEditFrame.left, T = mEditFrame.top, R = mEditFrame.right, B = mEditFrame.bottom;
    long caretX = 0, h = 0, tail = 0;
    CaretPlacement(&caretX, &h, &tail);
    const long right = Bounds().right;
    if (caretX > right)
    {
        // Scrolls by the overflow of the whole text, not just the caret's. With the right edge at
        // 100, the caret at 120 and 30 pixels after it, the shift is 50 and the caret lands at 70.
        // Only local copies move, so mEditFrame keeps its place and the shift is worked out anew
        // on each draw.
        const long shift = caretX + tail - right;
        L -= shift;
        R -= shift;
        caretX -= shift;
    }
    SetPenColor(ZColor(0, 0, 0, 255));
    DrawString(mContents, ZRect(int32_t(L), int32_t(T), int32_t(R), int32_t(B)), false, kZStringAlignLeft, true);
    if (!IsFocus())
        return;
    SetPenColor(ZColor(255, 0, 0, 128));
    SetPenWidth(2);
    StrokeRect(Bounds());
    if (mCaretVisible)
    {
        SetPenColor(ZColor(0, 0, 0, 255));
        SetPenWidth(1);
        StrokeLine(caretX, T + 2, caretX, T + 2 + h);
    }
}

} // namespace orvel
