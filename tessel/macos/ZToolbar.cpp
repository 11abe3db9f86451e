// The toolbar model, its setup from XML and its two messages.

#include "tessel/macos/ZToolbar.h"

#include "tessel/commands/ZCommand.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/app/ZApp.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/macos/ZMenu.h"

#include <vector>

namespace orvel
{

namespace
{

// GetID's answer for a position outside the group. It is the largest 32-bit value, so it stays the
// same number whatever the width of unsigned long.
constexpr unsigned long kNoID = 4294967295ul;
// Separator, menu and setup items share one map keyed by ID. With setup IDs below 1000, ascending
// order gives the buttons first, then the separator, then the menu item; a setup item with the ID
// 1000 in the first group would replace that group's separator.
constexpr unsigned long kFirstSeparatorID = 1000;
constexpr unsigned long kFirstMenuItemID = 20000;
// Added to an item's ID for its "Remove Items" entry, to keep it apart from the "Add Items" entry:
// item 5 is passed as 5 and as 10005.
constexpr unsigned long kRemoveEntryOffset = 10000;

// Reads the "name" attribute, which every element of the setup must have. `what` opens the error
// text, as in "A <toolbar> without a name.".
ZString RequiredName(const boost::shared_ptr<ZXMLElement>& element, const char* what)
{
    boost::shared_ptr<ZString> name = element->GetZString("name");
    if (!name)
        throw ZException(-1, ZString((std::string(what) + " without a name.").c_str()), ZString(__FILE__),
                         __LINE__);
    return *name;
}

} // namespace

// Turns a name into a key for the standard maps by copying its bytes, so names match byte for byte
// and case counts. A name that yields no array becomes the empty key.
std::string ZToolbar::Key(const ZString& name)
{
    Zboost_char_array bytes(name);
    return bytes.get() ? std::string(bytes.get()) : std::string();
}

// Works in two passes. All groups come first, because AddGroupToToolbar looks each group up by
// name and throws for one that does not exist yet.
ZToolbar::ZToolbar(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZHandler(element, looper)
{
    boost::shared_ptr<ZXMLElement> groups = element->GetChildElement("toolbargroups", 0);
    boost::shared_ptr<ZXMLElement> toolbars = element->GetChildElement("toolbars", 0);
    if (!groups || !toolbars)
        ZTHROW(-1, "A <toolbarmanager> needs <toolbargroups> and <toolbars>.");

    // Both counters run on across the groups, so these IDs are unique in the whole model: the
    // second group gets 1001 and 20001.
    unsigned long separatorID = kFirstSeparatorID;
    unsigned long menuID = kFirstMenuItemID;
    for (long g = 0; g < groups->NumChildElements("toolbargroup"); g++)
    {
        boost::shared_ptr<ZXMLElement> groupElement = groups->GetChildElement("toolbargroup", int(g));
        const ZString groupName = RequiredName(groupElement, "A <toolbargroup>");
        CreateNewGroup(groupName);

        // The three menus are made before any item, because every item added below, the separator
        // included, takes a pointer to the group menu.
        boost::shared_ptr<ZMenu> groupMenu(new ZMenu("Toolbar Group", true));
        boost::shared_ptr<ZMenu> addItems(new ZMenu("Add Items", true));
        boost::shared_ptr<ZMenu> removeItems(new ZMenu("Remove Items", true));
        // The submenus are hung while still empty. The loop below fills the same menus, so their
        // entries appear under the group menu afterwards.
        groupMenu->AddMenu(addItems.get(), 0);
        groupMenu->AddMenu(removeItems.get(), 0);

        // The separator has no command, so dispatching it does nothing. Its name also picks its
        // image, "separator.png".
        AddItemToGroup(groupName, ZString("separator"), separatorID++, ZString("separator"),
                       ZString("Move Toolbar Group"), boost::shared_ptr<ZCommand>(), false, groupMenu);
        for (long i = 0; i < groupElement->NumChildElements("toolbaritem"); i++)
        {
            boost::shared_ptr<ZXMLElement> itemElement = groupElement->GetChildElement("toolbaritem", int(i));
            const ZString name = RequiredName(itemElement, "A <toolbaritem>");
            const unsigned long id = itemElement->GetUInt32("id");
            boost::shared_ptr<ZCommand> command;
            ZApp* app = App();
            // Checked for each item, so only a setup with at least one <toolbaritem> needs the
            // application here.
            if (!app)
                ZTHROW(-1, "Unable to return ZCommandManager because it doesn't exist.");
            app->CommandList()->GetCommand(name, command);
            // The name serves as the tool tip unless the command was found and has a tip that is
            // not empty.
            ZString toolTip = name;
            if (command)
                if (boost::shared_ptr<ZString> tip = command->ToolTip(); tip && tip->Length() > 0)
                    toolTip = *tip;
            AddItemToGroup(groupName, name, id, name, toolTip, command, false, groupMenu);
            addItems->AddItem(name, uint32_t(id), 0);
            removeItems->AddItem(name, uint32_t(uint32_t(id) + kRemoveEntryOffset), 0);
        }
        // Closes the group menu, whose order is now Add Items, Remove Items, separator, Load,
        // Save. Position 0 means append and is the only one AddSeperator accepts.
        groupMenu->AddSeperator(0);
        groupMenu->AddItem(ZString("Load Toolbar..."), 3, 0);
        groupMenu->AddItem(ZString("Save Toolbar..."), 4, 0);
        // The only kind of item made with isMenu true. It carries the same group menu as the
        // buttons and has no command of its own.
        AddItemToGroup(groupName, ZString("menu"), menuID++, ZString("menu"),
                       ZString("Add/Remove items to toolbar group"), boost::shared_ptr<ZCommand>(), true, groupMenu);
        // The submenus' Menu Manager menus hang under the group menu; they live as long as it does.
        mSubmenuHolders.push_back(addItems);
        mSubmenuHolders.push_back(removeItems);
    }

    // A toolbar only refers to groups made above, so two toolbars naming the same group share its
    // items, flags and states.
    for (long t = 0; t < toolbars->NumChildElements("toolbar"); t++)
    {
        boost::shared_ptr<ZXMLElement> toolbarElement = toolbars->GetChildElement("toolbar", int(t));
        const ZString toolbarName = RequiredName(toolbarElement, "A <toolbar>");
        CreateNewToolbar(toolbarName);
        for (long i = 0; i < toolbarElement->NumChildElements("toolbargroupitem"); i++)
            AddGroupToToolbar(toolbarName, RequiredName(toolbarElement->GetChildElement("toolbargroupitem", int(i)),
                                                        "A <toolbargroupitem>"));
    }
}

ZToolbar::~ZToolbar()
{
    // The views are not told; then the groups and the toolbars go.
    mViews.RemoveAll();
    // Toolbars share ownership of their groups, so a group that a toolbar still shows lives on
    // until mToolbars is cleared as well.
    mGroups.clear();
    mToolbars.clear();
}

// ---------------------------------------------------------------------------------------------------
// Messages

void ZToolbar::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // Any other message goes to the base handler unchanged.
    if (message->what != ZADDTOOLBARITEM && message->what != ZREMOVETOOLBARITEM)
    {
        ZHandler::HandleZMessage(message);
        return;
    }
    // All three fields are fetched before anything changes, so a message that lacks one throws and
    // leaves the model as it was.
    boost::shared_ptr<ZString> toolbarName, groupName;
    unsigned long itemID = 0;
    if (!message->FindObject("toolbarname", toolbarName))
        ZTHROW(-1, "Couldn't find toolbarname in Message");
    if (!message->FindObject("groupname", groupName))
        ZTHROW(-1, "Couldn't find groupname in Message");
    if (!message->FindObject("itemID", itemID))
        ZTHROW(-1, "Couldn't find itemname in Message");
    // A field that is present but holds no string becomes an empty name, which is then looked up
    // like any other.
    const ZString group = groupName ? *groupName : ZString();
    // Adding puts the item in, removing takes it out.
    HideItemFromGroup(group, itemID, message->what == ZADDTOOLBARITEM);
    // The views are told even when the group lacks the item ID, since HideItemFromGroup passes
    // over that silently. An unknown group throws before this point.
    GroupChanged(group);
}

// ---------------------------------------------------------------------------------------------------
// Toolbars

boost::shared_ptr<Toolbar> ZToolbar::CreateNewToolbar(ZString name)
{
    boost::shared_ptr<Toolbar> toolbar(new Toolbar);
    toolbar->mName = name;
    // A toolbar of the same name is replaced. Whoever still holds the old pointer keeps the old
    // toolbar, which the model no longer finds.
    mToolbars[Key(name)] = toolbar;
    return toolbar;
}

void ZToolbar::DeleteToolbar(ZString name)
{
    // Deleting an unknown name does nothing and does not throw. The groups stay in mGroups for
    // other toolbars.
    mToolbars.erase(Key(name));
}

boost::shared_ptr<Toolbar> ZToolbar::GetToolbar(ZString name)
{
    // Uses find because operator[] would insert an empty entry for an unknown name.
    auto it = mToolbars.find(Key(name));
    if (it == mToolbars.end())
        ZTHROW(-1, "No toolbar found.");
    return it->second;
}

// Counts whatever the groups hold, including separators, menu items and items taken out by their
// flag: one group with two buttons from the setup gives 4.
int32_t ZToolbar::CountToolbarItems(ZString toolbarName)
{
    boost::shared_ptr<Toolbar> toolbar = GetToolbar(toolbarName);
    int32_t count = 0;
    for (const auto& [key, group] : toolbar->mGroups)
        count += int32_t(group->mItems.size());
    return count;
}

void ZToolbar::AddGroupToToolbar(ZString toolbarName, ZString groupName)
{
    boost::shared_ptr<Toolbar> toolbar = GetToolbar(toolbarName);
    boost::shared_ptr<ToolbarGroup> group = GetToolbarGroup(groupName);
    // Both lookups are done, so a failed one uses up no position. The count never goes down, so
    // positions stay distinct after a removal: add A (0) and B (1), remove A, add C, and C gets 2.
    group->mPosition = toolbar->mGroupCount++;
    // Adding a group again keeps a single entry but gives it a new, higher position. The map
    // itself runs in name order, so the order of adding is found only in mPosition.
    toolbar->mGroups[Key(group->mName)] = group;
}

void ZToolbar::RemoveGroupFromToolbar(ZString toolbarName, ZString groupName)
{
    // Throws for an unknown toolbar, but a group the toolbar does not show is passed over. The
    // group stays in mGroups.
    GetToolbar(toolbarName)->mGroups.erase(Key(groupName));
}

// ---------------------------------------------------------------------------------------------------
// Groups and items

boost::shared_ptr<ToolbarGroup> ZToolbar::CreateNewGroup(ZString name)
{
    boost::shared_ptr<ToolbarGroup> group(new ToolbarGroup);
    group->mName = name;
    // Replaces a group of the same name here only. Toolbars that show the old group keep it until
    // the new one is added to them.
    mGroups[Key(name)] = group;
    return group;
}

boost::shared_ptr<ToolbarGroup> ZToolbar::GetToolbarGroup(ZString name)
{
    auto it = mGroups.find(Key(name));
    if (it == mGroups.end())
        ZTHROW(-1, "No toolbar group found.");
    return it->second;
}

void ZToolbar::AddItemToGroup(ZString groupName, ZString itemName, unsigned long id, ZString label,
                              ZString toolTip, boost::shared_ptr<ZCommand> command, bool isMenu,
                              boost::shared_ptr<ZMenu> menu)
{
    boost::shared_ptr<ToolbarButton> item(new ToolbarButton);
    boost::shared_ptr<ToolbarGroup> group = GetToolbarGroup(groupName);
    item->mName = itemName;
    item->mLabel = label;
    item->mToolTip = toolTip;
    item->mID = uint32_t(id);
    item->mCommand = command;
    item->mIsMenu = isMenu;
    item->mMenu = menu;
    ZString file = itemName;
    file.Cat(ZString(".png"));
    // The image is made before the item enters the group, so if this throws, the group is
    // unchanged.
    item->mBitmap.reset(new ZBitmap(file, App()));
    // An item with the same ID is replaced, not kept beside the new one.
    group->mItems[id] = item;
}

int32_t ZToolbar::CountGroupItems(ZString groupName)
{
    return int32_t(GetToolbarGroup(groupName)->mItems.size());
}

unsigned long ZToolbar::GetID(ZString groupName, int position)
{
    boost::shared_ptr<ToolbarGroup> group = GetToolbarGroup(groupName);
    if (position < 0 || size_t(position) >= group->mItems.size())
        return kNoID;
    // Walks the map from its lowest ID. In the first group of a setup with items 1 and 2, position
    // 2 gives 1000 and position 3 gives 20000.
    auto it = group->mItems.begin();
    std::advance(it, position);
    return it->first;
}

// Uses the same order as GetID, but throws for a position outside the group where GetID returns a
// value.
boost::shared_ptr<ToolbarButton> ZToolbar::ItemAt(ZString groupName, long position)
{
    boost::shared_ptr<ToolbarGroup> group = GetToolbarGroup(groupName);
    if (position < 0 || size_t(position) >= group->mItems.size())
        ZTHROW(-1, "No button in toolbar");
    auto it = group->mItems.begin();
    std::advance(it, position);
    return it->second;
}

boost::shared_ptr<ToolbarButton> ZToolbar::ItemWithID(const boost::shared_ptr<ToolbarGroup>& group,
                                                      unsigned long id)
{
    // Starts empty, which the callers take to mean that the group has no such ID.
    boost::shared_ptr<ToolbarButton> item;
    group->mItems.Mapping(item, id);
    return item;
}

void ZToolbar::HideItemFromGroup(ZString groupName, unsigned long id, bool value)
{
    // Stores the value as given, so true puts the item in. No view is told here; HandleZMessage
    // calls GroupChanged afterwards.
    if (boost::shared_ptr<ToolbarButton> item = ItemWithID(GetToolbarGroup(groupName), id))
        item->mHideFlag = value;
}

void ZToolbar::SetGroupItemState(ZString groupName, unsigned long id, toolbarstate state)
{
    // Takes any state without checking it and tells no view; a caller that wants it shown at once
    // calls GroupChanged.
    if (boost::shared_ptr<ToolbarButton> item = ItemWithID(GetToolbarGroup(groupName), id))
        item->mState = state;
}

toolbarstate ZToolbar::GetGroupItemState(ZString groupName, unsigned long id)
{
    boost::shared_ptr<ToolbarButton> item = ItemWithID(GetToolbarGroup(groupName), id);
    return item ? item->mState : toolbarstate(-1);
}

void ZToolbar::DispatchToolbarCommand(ZString groupName, unsigned long id)
{
    boost::shared_ptr<ToolbarButton> item = ItemWithID(GetToolbarGroup(groupName), id);
    if (item && item->mCommand)
        item->mCommand->Dispatch();
}

// ---------------------------------------------------------------------------------------------------
// Views

void ZToolbar::AddView(ZToolbarView* view)
{
    // The list keeps the bare pointer and GroupChanged calls through it later, so a view must be
    // removed before it is destroyed.
    mViews.AddItem(view);
}

void ZToolbar::RemoveView(ZToolbarView* view)
{
    mViews.RemoveItem(view);
}

void ZToolbar::RemoveAllViews()
{
    mViews.RemoveAll();
}

long ZToolbar::CountViews()
{
    return mViews.CountItems();
}

void ZToolbar::GroupChanged(ZString)
{
    // Counted first: a view added meanwhile is told next time. Each view is read before it is told,
    // from a snapshot, so that a view may remove itself from inside its call.
    const long count = mViews.CountItems();
    // A view removed by another one during the round is still told, so each view in this copy must
    // stay alive until the round ends.
    std::vector<ZToolbarView*> views;
    for (long i = 0; i < count; i++)
        views.push_back(mViews.ItemAt(i));
    for (ZToolbarView* view : views)
        if (view)
            view->ToolbarChanged(0);
}

} // namespace orvel
