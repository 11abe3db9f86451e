#pragma once
// A one-line text field that the framework draws itself: it holds a string, takes the keyboard focus
// when clicked or tabbed to, and while focused turns the window's raw key-down and text-input events
// into ZTEXTINPUT and ZKEYDOWN messages to itself; it draws its text in black with a blinking caret
// and a red focus ring. Up and down arrows and the wheel nudge the bound element, each as one edit
// gesture. Navigable (Tab order). Built in code or as the number field's base; not registered and not
// written back. Its key handler and blink timer never outlive its focus, its window or itself.
// Thread: the user-interface thread (the main event loop).

#include "platform/toolbox/CarbonEvents.h"
#include "tessel/controls/ZControl.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

class ZTextEdit : public ZControl
{
public:
    // The control's vocabulary, then "initstring" ("text") and the "rect" named "editbounds".
    ZTextEdit(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZTextEdit(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZTextEdit(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    // Gives up the blink timer and the key handler.
    ~ZTextEdit() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZTEXTINPUT ("Text") edits, ZKEYDOWN ("Key") deletes, moves, tabs and nudges; each throws
    // ZException -1 when its item is missing. Everything else goes to the control.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZTextEditClass"); }
    // Nothing: the field takes its timer and key handler with the focus.
    void AttachedToWindow() override {}
    // Gives up the blink timer and the key handler: a field out of its window takes no keys.
    void DetachedFromWindow() override;
    void Draw(const ZRect& area) override;
    // Inside the bounds (edges included): takes the focus and puts the caret at the clicked character.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta) override;
    // The field's blink timer toggles the caret and stops there; other timers go on.
    bool Timer(unsigned long id) override;
    // True: starts the blink timer, makes the window the user focus and installs the key handler
    // (the field must be in a window); false: undoes all three.
    void MakeFocus(bool focus) override;

    virtual ZString GetContents();
    // Pulls the caret back to the new end when the text got shorter; does not redraw.
    virtual void SetContents(const ZString& contents);
    virtual long SelectionLength();
    // Does nothing in this class: the selection is always empty.
    virtual void ReplaceSelection(ZString text);
    virtual void InsertText(ZString text);
    // One character left (-1) or right (1), within the text.
    virtual void MoveInsertionPoint(long direction);
    // Removes the character before the caret.
    virtual void DeleteSelection();
    virtual void SetEditFrame(ZRect frame);
    // Whether typed text may be inserted; all text here.
    virtual bool InputFilter(const ZString& text) { return true; }
    virtual OSStatus HandleTextInputEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual OSStatus HandleKeyboardEvents(EventHandlerCallRef call, EventRef event, void* userData);

    static OSStatus HandleEvent(EventHandlerCallRef call, EventRef event, void* userData);

    long InsertionPoint() const { return mInsertionPoint; }
    ZRect EditFrame() const { return mEditFrame; }
    bool CaretVisible() const { return mCaretVisible != 0; }
    EventLoopTimerRef BlinkTimer() const { return mBlinkTimer; }
    bool HasKeyHandler() const { return mKeyHandler != nullptr; }

protected:
    // Stops the blink timer and removes the key handler, handing the keyboard back to the system.
    void GiveUpKeys();
    // The caret's pixel position and the text's shift left, as Draw places them.
    void CaretPlacement(long* caretX, long* caretHeight, long* tailWidth);

    ZString mInitialText;
    ZRect mEditFrame{0, 0, 0, 0};
    ZString mContents;
    long mInsertionPoint = 0;
    long mSelectionAnchor = 0;
    long mCaretVisible = 1;
    EventLoopTimerRef mBlinkTimer = nullptr;
    EventHandlerRef mKeyHandler = nullptr;
};

} // namespace orvel
