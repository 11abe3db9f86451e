// The application's system menu bar, built from the <menubar> element of its setup resource, and the
// command layer's services through which the application makes its command list and menu bar:
//   <menubar>
//     <menuitem name="&File"><submenus> ... items, see ZMenu ... </submenus></menuitem>
//   </menubar>

#include "platform/toolbox/Menus.h"
#include "tessel/app/ZApp.h"
#include "tessel/commands/ZCommandList.h"
#include "tessel/macos/ZToolbar.h"
#include "tessel/app/ZCommandServices.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/macos/ZMenu.h"

#include <string>

namespace orvel
{

void ZApp::CreateSysMenuBar(boost::shared_ptr<ZXMLElement> menubar)
{
    mMenuBar.reset(new ZMenu());
    for (long i = 0; i < menubar->NumChildElements(); i++)
    {
        boost::shared_ptr<ZXMLElement> child = menubar->GetChildElement(int(i));
        if (!child->IsName("menuitem"))
            continue;
        boost::shared_ptr<ZXMLElement> submenus = child->GetChildElement("submenus", 0);
        // The title is a copy: the setup's element keeps its text.
        const char* name = child->GetValue("name");
        std::string title(name ? name : "");
        ZMenu::ParseMenuName(title.data());
        if (!submenus)
            continue;
        ZCommandList* commands = CommandList();
        boost::shared_ptr<ZMenu> menu(new ZMenu(submenus, commands));
        menu->SetTitle(ZString(title.c_str()));
        InsertMenu(menu->Menu(), 0);
        mMenuBar->AddSubmenu(menu);
    }
}

namespace
{

class CommandServices : public ZCommandServices
{
public:
    ZCommandList* MakeCommandList(boost::shared_ptr<ZXMLElement> xml, ZApp* app) override
    {
        return new ZCommandList(xml, app);
    }
    void Delete(ZCommandList* commands) override { delete commands; }
    bool RunCommand(ZCommandList* commands, const ZString& name) override
    {
        boost::shared_ptr<ZCommand> command;
        if (!commands->GetCommand(name, command) || !command)
            return false;
        command->Dispatch();
        return true;
    }
    void CreateSysMenuBar(ZApp* app, boost::shared_ptr<ZXMLElement> menubar) override
    {
        app->CreateSysMenuBar(menubar);
    }
    void InitMenu(ZMenu* root, MenuRef menu, long position) override { root->InitMenu(menu, position); }
    boost::shared_ptr<ZToolbar> MakeToolbar(boost::shared_ptr<ZXMLElement> xml, ZApp* app) override
    {
        return boost::shared_ptr<ZToolbar>(new ZToolbar(xml, app));
    }
};

} // namespace

void InstallCommandServices()
{
    static CommandServices services;
    ZCommandServices::Install(&services);
}

} // namespace orvel
