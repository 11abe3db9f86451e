// A command from its <command> element:
//   <command name="..." target="win|doc|audio|app|prefs" state="enabled|disabled">
//     <menu name="&Save" id="3"/>              the menu item's text and command ID
//     <hotkey key="83" shift="true" control="true"/>
//     <tool tooltip="..."/>
//     <message id="...">typed items</message>  what Dispatch sends
//     <element target="..."/>                  the document element the selected state follows
// Only the first child of each tag is read; decimal values are read from the start of the text.

#include "tessel/commands/ZCommand.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZDebug.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/core/ZMessage.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdlib>
#include <cstring>

namespace orvel
{

namespace
{

// Leading blanks and a sign are allowed, reading stops at the first non-digit, no digits give 0.
long Decimal(const char* text)
{
    return text ? std::strtol(text, nullptr, 10) : 0;
}

void Replace(char*& field, const char* text)
{
    char* copy = ZString::CopyCString(text);
    std::free(field);
    field = copy;
}

} // namespace

ZCommand::ZCommand(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZElement(element, looper)
{
    Replace(mTarget, element->GetValue("target"));
    if (element->IsValue("state", "enabled"))
        SetEnabled(true);
    else if (element->IsValue("state", "disabled"))
        SetEnabled(false);

    if (auto menu = element->GetChildElement("menu", 0))
    {
        SetMenuName(menu->GetValue("name"));
        if (menu->HasAttr("id"))
            mMenuID = int32_t(Decimal(menu->GetValue("id")));
    }
    if (auto hotkey = element->GetChildElement("hotkey", 0))
    {
        if (hotkey->HasAttr("key"))
            mHotkey = int8_t(uint8_t(Decimal(hotkey->GetValue("key")) & 0xFF));
        if (hotkey->IsValue("shift", "true"))
            mHotkeyModifiers += kShiftFlag;
        if (hotkey->IsValue("control", "true"))
            mHotkeyModifiers += kControlFlag;
    }
    if (auto tool = element->GetChildElement("tool", 0))
    {
        const char* tip = tool->GetValue("tooltip");
        mToolTip.reset(new ZString(tip ? tip : ""));
    }
    if (auto message = element->GetChildElement("message", 0))
        mMessage.reset(new ZMessage(message, looper));
    if (auto bound = element->GetChildElement("element", 0))
        if (bound->HasAttr("target"))
            Replace(mBoundElementName, bound->GetValue("target"));
}

ZCommand::~ZCommand()
{
    // The bound element lists the command as a target without owning it.
    if (mBoundElement)
        mBoundElement->RemoveTarget(this);
    std::free(mMenuName);
    std::free(mTarget);
    std::free(mBoundElementName);
}

// ---------------------------------------------------------------------------------------------------
// State

void ZCommand::Enable()
{
    SetEnabled(true);
}

void ZCommand::Disable()
{
    SetEnabled(false);
}

void ZCommand::SetEnabled(bool enabled)
{
    mEnabled = enabled ? 1 : 0;
    ValueChanged();
}

void ZCommand::Select()
{
    SetSelected(true);
}

void ZCommand::Unselect()
{
    SetSelected(false);
}

void ZCommand::SetSelected(bool selected)
{
    mSelected = selected ? 1 : 0;
    ValueChanged();
}

void ZCommand::SetMenuName(const char* name)
{
    Replace(mMenuName, name);
    ValueChanged();
}

void ZCommand::ValueChanged()
{
    // Without an "elementid" the loopers never merge two announcements into one.
    PostMessageToTargets(boost::shared_ptr<ZMessage>(new ZMessage(ZELEMENTCHANGED)), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Dispatch

void ZCommand::Dispatch()
{
    ZApp* app = App();
    ZHandler* receiver = nullptr;
    const char* target = mTarget ? mTarget : "";
    if (app && std::strcmp(target, "win") == 0)
        receiver = WindowManagerHandler(app);
    else if (app && std::strcmp(target, "doc") == 0)
        receiver = app->DocumentManager();
    else if (app && std::strcmp(target, "audio") == 0)
        receiver = AudioManagerHandler(app);
    else if (app && std::strcmp(target, "app") == 0)
        receiver = app;
    else if (app && std::strcmp(target, "prefs") == 0)
        receiver = app->PreferenceManager();
    if (!receiver)
    {
        ZPRINT("ERROR: ZCommand::Dispatch, No target found for command message\n");
        return;
    }
    // A command declared without a <message> has nothing to send.
    if (mMessage)
        receiver->HandleZMessage(mMessage);
}

// ---------------------------------------------------------------------------------------------------
// Following a document element

void ZCommand::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZDOCUMENTNEW:
    case ZDOCUMENTCHANGED:
    {
        boost::shared_ptr<ZDocument> document;
        if (message->FindObject("NewDocument", document))
            AttachToDocument(document);
        break;
    }
    case ZELEMENTCHANGED:
    {
        if (!mBoundElement)
            break;
        long id = 0;
        message->FindObject("elementid", id);
        if (id != mBoundElement->ElementID())
            break;
        if (mBoundElement->GetDiscrete() != 0)
            Select();
        else
            Unselect();
        break;
    }
    default:
        break;
    }
}

void ZCommand::AttachToDocument(boost::shared_ptr<ZDocument> document)
{
    if (mBoundElement)
    {
        mBoundElement->RemoveTarget(this);
        mBoundElement.reset();
    }
    if (!mBoundElementName || !document)
        return;
    boost::shared_ptr<ZElement> element;
    if (!document->GetElement(ZString(mBoundElementName), element) || !element)
        return;
    mBoundElement = element;
    element->AddTarget(this);
    if (element->GetDiscrete() != 0)
        Select();
    else
        Unselect();
}

} // namespace orvel
