#pragma once
// The toolbar model: an application's toolbars as data. A toolbar is a named set of groups, a group a
// named set of items keyed by ID, shared by every toolbar that shows it. Each group holds, besides its
// items, a separator item (ID 1000 + k for the k-th group of the setup) and a menu item (20000 + k),
// and every item of a group shares the group menu ("Add Items", "Remove Items", "Load Toolbar...",
// "Save Toolbar..."). Views register (ZToolbarView) and are told when a group changed; the model
// draws nothing. Built from the setup's <toolbarmanager>:
//   <toolbarmanager name="..">
//     <toolbargroups>
//       <toolbargroup name="Transport"> <toolbaritem name="cmdPlay" id="1"/> ... </toolbargroup>
//     </toolbargroups>
//     <toolbars> <toolbar name="Main"> <toolbargroupitem name="Transport"/> </toolbar> </toolbars>
//   </toolbarmanager>
// An item's name is also its label, the name of its command in the command list and the stem of its
// image ("<name>.png"). ZADDTOOLBARITEM puts an item (back) into its group's toolbars, and
// ZREMOVETOOLBARITEM takes it out: an item's hide flag is true while it is in, as every new item is.
// Thread: the thread that drains the application's looper; only the view list has a lock.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZMap.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvel
{

class ZBitmap;
class ZCommand;
class ZMenu;

// An item's state, as the views show it; a new item is normal.
typedef int32_t toolbarstate;
constexpr toolbarstate kToolbarStateNormal = 1;

// What the model tells: the views that show its toolbars.
class ZToolbarView
{
public:
    virtual ~ZToolbarView() = default;
    // A group changed; the argument is 0.
    virtual void ToolbarChanged(long what) = 0;
};

struct ToolbarButton
{
    // True while the item is in its group's toolbars (ZADDTOOLBARITEM), false once taken out
    // (ZREMOVETOOLBARITEM).
    bool mHideFlag = true;
    ZString mName;
    ZString mLabel;
    ZString mToolTip;
    int32_t mReserved[4] = {0, 0, 0, 0};
    toolbarstate mState = kToolbarStateNormal;
    boost::shared_ptr<ZBitmap> mBitmap;
    uint32_t mID = 0;
    boost::shared_ptr<ZCommand> mCommand;
    bool mIsMenu = false;
    boost::shared_ptr<ZMenu> mMenu;
};

struct ToolbarGroup
{
    ZString mName;
    // The group's place in the toolbar it was last added to, in the order of adding.
    int32_t mPosition = 0;
    ZMap<unsigned long, boost::shared_ptr<ToolbarButton>> mItems;
};

struct Toolbar
{
    ZString mName;
    std::map<std::string, boost::shared_ptr<ToolbarGroup>> mGroups;
    // How many times a group was added; never decreases.
    int32_t mGroupCount = 0;
};

class ZToolbar : public ZHandler
{
public:
    // Builds the model from the <toolbarmanager> element. Throws ZException -1 for a setup without
    // <toolbargroups> or <toolbars>, a name missing, a toolbar naming no group ("No toolbar group
    // found."), items without a command list, or an image when no bundle has the application's
    // identifier; the model built so far goes.
    ZToolbar(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZToolbar() override;
    ZToolbar(const ZToolbar&) = delete;
    ZToolbar& operator=(const ZToolbar&) = delete;

    // ZADDTOOLBARITEM and ZREMOVETOOLBARITEM ("toolbarname", "groupname", "itemID"); others ignored.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // Every lookup by name throws ZException -1 "No toolbar found." or "No toolbar group found."
    // before anything changes. An ID that the group lacks is no error.
    virtual boost::shared_ptr<Toolbar> CreateNewToolbar(ZString name);
    virtual void DeleteToolbar(ZString name);
    virtual boost::shared_ptr<Toolbar> GetToolbar(ZString name);
    virtual int32_t CountToolbarItems(ZString toolbarName);
    virtual boost::shared_ptr<ToolbarGroup> CreateNewGroup(ZString name);
    virtual void RemoveGroupFromToolbar(ZString toolbarName, ZString groupName);
    virtual void AddGroupToToolbar(ZString toolbarName, ZString groupName);
    virtual boost::shared_ptr<ToolbarGroup> GetToolbarGroup(ZString name);
    virtual void AddItemToGroup(ZString groupName, ZString itemName, unsigned long id, ZString label,
                                ZString toolTip, boost::shared_ptr<ZCommand> command, bool isMenu,
                                boost::shared_ptr<ZMenu> menu);
    virtual void HideItemFromGroup(ZString groupName, unsigned long id, bool value);
    virtual void AddView(ZToolbarView* view);
    virtual void RemoveView(ZToolbarView* view);
    virtual void RemoveAllViews();
    virtual long CountViews();
    // Tells every registered view, whatever the group.
    virtual void GroupChanged(ZString groupName);
    virtual void SetGroupItemState(ZString groupName, unsigned long id, toolbarstate state);
    // -1 for an ID that the group lacks.
    virtual toolbarstate GetGroupItemState(ZString groupName, unsigned long id);
    // Dispatches the item's command; nothing for an ID the group lacks or an item without a command.
    virtual void DispatchToolbarCommand(ZString groupName, unsigned long id);

    int32_t CountGroupItems(ZString groupName);
    // The ID at a position (ascending IDs from 0); 4294967295 where there is none.
    unsigned long GetID(ZString groupName, int position);
    // Throws ZException -1 "No button in toolbar" where there is none.
    boost::shared_ptr<ToolbarButton> ItemAt(ZString groupName, long position);

    long NumToolbars() const { return long(mToolbars.size()); }
    long NumGroups() const { return long(mGroups.size()); }

private:
    static std::string Key(const ZString& name);
    boost::shared_ptr<ToolbarButton> ItemWithID(const boost::shared_ptr<ToolbarGroup>& group, unsigned long id);

    std::map<std::string, boost::shared_ptr<Toolbar>> mToolbars;
    std::map<std::string, boost::shared_ptr<ToolbarGroup>> mGroups;
    ZList<ZToolbarView*> mViews;
    // The groups' "Add Items" and "Remove Items" menus, whose Menu Manager menus hang under the
    // group menus.
    std::vector<boost::shared_ptr<ZMenu>> mSubmenuHolders;
};

} // namespace orvel
