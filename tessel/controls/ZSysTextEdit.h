#pragma once
// A single-line text field on the system's text engine: a text object attached to the view's window
// over an edit rectangle inside the view, which holds, draws and edits the text. The field takes the
// focus when clicked or tabbed to; while focused, its window handler filters typed text
// (InputFilter), moves the focus on Tab, nudges the bound element on the up and down arrows (one edit
// gesture each) and moves the caret on the left and right arrows. Navigable. Made from XML as
// "ZSysTextEditClass" ("initstring", "rect" named "editbounds"); not written back. The text object and
// the window handler exist only while the field is in its window.
// Thread: the user-interface thread.

#include "platform/toolbox/MacTextEditor.h"
#include "tessel/controls/ZSysControl.h"

namespace orvel
{

class ZSysTextEdit : public ZSysControl
{
public:
    ZSysTextEdit(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZSysTextEdit(const char* name, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ZSysTextEdit(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    // Deletes the text object and removes the window handler.
    ~ZSysTextEdit() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZSysTextEditClass"); }
    // Creates the text object (replacing one made before) and installs the window handler.
    void AttachedToWindow() override;
    // Deletes the text object and removes the window handler.
    void DetachedFromWindow() override;
    void Shown() override;
    void Hidden() override;
    void Draw(const ZRect& area) override;
    // Inside the bounds (edges included): takes the focus.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void FrameMoved() override;
    void MakeFocus(bool focus) override;

    virtual void Resize(long width, long height);
    virtual void Move(const ZPoint& where);
    // The text object's text; empty while there is none.
    virtual ZString GetContents();
    // Replaces the text object's text keeping the selection, or stores the text for the text object
    // still to come.
    virtual void SetContents(const ZString& contents);
    virtual void SetEditFrame(ZRect frame);
    // Whether typed text reaches the text engine; all text here.
    virtual bool InputFilter(const ZString& text) { return true; }
    virtual OSStatus HandleTextInputEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual OSStatus HandleKeyboardEvents(EventHandlerCallRef call, EventRef event, void* userData);
    virtual OSStatus HandleMouseEvents(EventHandlerCallRef call, EventRef event, void* userData);

    static void InitMLTE();
    static OSStatus HandleEvent(EventHandlerCallRef call, EventRef event, void* userData);

    TXNObject TextObject() const { return mObject; }
    ZRect EditFrame() const { return mEditFrame; }
    bool HasKeyHandler() const { return mKeyHandler != nullptr; }

protected:
    void DeleteTextObject();

    ZString mContents;
    ZRect mEditFrame{0, 0, 0, 0};
    TXNObject mObject = nullptr;
    TXNFrameID mFrameID = 0;
    EventHandlerRef mKeyHandler = nullptr;

    static bool MLTEInitialized;
};

} // namespace orvel
