#pragma once
// A command: one user action (what a menu item, a hot key or a toolbar button stands for). An element
// that keeps its enabled and selected state, its menu item's text and ID, its hot key, its tool tip
// and the message it sends, when dispatched, to the manager its target word names. Made only by the
// command list; its selected state can follow a two-state element of the current document.
// Thread: the thread that runs the user interface; state changes are posted to the targets' loopers.

#include "tessel/elements/ZElement.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZBitmap;
class ZDocument;
class ZMessage;
class ZXMLElement;

class ZCommand : public ZElement
{
public:
    // Builds the command from a <command> element (see ZCommand.cpp for its vocabulary).
    ZCommand(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZCommand() override;

    // Follows the current document: ZDOCUMENTNEW and ZDOCUMENTCHANGED attach to the document in
    // "NewDocument"; ZELEMENTCHANGED of the bound element selects or unselects. Ignores the rest.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // Each setter of the enabled and selected state, and SetMenuName, announces the change to the
    // targets, also when the value stays the same.
    virtual void Enable();
    virtual void Disable();
    virtual bool IsEnabled() { return mEnabled != 0; }
    virtual void SetEnabled(bool enabled);
    virtual void Select();
    virtual void Unselect();
    virtual bool IsSelected() { return mSelected != 0; }
    virtual void SetSelected(bool selected);
    virtual int MenuID() { return mMenuID; }
    virtual void SetMenuID(int menuID) { mMenuID = menuID; }
    // May be null; may hold '&' marks, which menus remove.
    virtual const char* MenuName() { return mMenuName; }
    virtual void SetMenuName(const char* name);
    virtual void SetMessage(boost::shared_ptr<ZMessage> message) { mMessage = message; }
    // The command's own message, not a copy: what a caller adds to it is sent by Dispatch.
    virtual boost::shared_ptr<ZMessage> Message() { return mMessage; }
    // Hands the message, by a direct call on this thread, to the manager the target word names:
    // "win", "doc", "audio", "app" or "prefs". "doc" and "prefs" throw the application's exception
    // when it lacks that manager; another word, a missing manager or no message does nothing.
    virtual void Dispatch();
    // Posts ZELEMENTCHANGED, without items, to every target.
    using ZElement::ValueChanged;
    virtual void ValueChanged();
    // Binds the selected state to the element of the bound name in `document`, leaving the element
    // bound before; a document without it (or none) leaves the command unbound.
    virtual void AttachToDocument(boost::shared_ptr<ZDocument> document);

    // Toolbar buttons' picture. The bitmap class is not part of this build, so no icon is ever held.
    const ZBitmap* ToolIcon() const { return mToolIcon; }
    // The hot key as a character code (upper case; 36 Home, 35 End, 37 Left, 39 Right); 0 for none.
    int Hotkey() const { return mHotkey; }
    // Empty when the command has none.
    boost::shared_ptr<ZString> ToolTip() const { return mToolTip; }
    const char* Target() const { return mTarget; }

    // The hot key's modifier word, compared whole: 1, plus kShiftFlag, plus kControlFlag.
    static constexpr unsigned long kShiftFlag = 2;
    static constexpr unsigned long kControlFlag = 0x10;
    unsigned long mHotkeyModifiers = 1;

private:
    int32_t mEnabled = 1;
    int32_t mSelected = 0;
    ZBitmap* mToolIcon = nullptr;
    boost::shared_ptr<ZString> mToolTip;
    int8_t mHotkey = 0;
    char* mMenuName = nullptr;
    int32_t mMenuID = 0;
    char* mTarget = nullptr;
    boost::shared_ptr<ZMessage> mMessage;
    boost::shared_ptr<ZElement> mBoundElement;
    char* mBoundElementName = nullptr;
};

} // namespace orvel
