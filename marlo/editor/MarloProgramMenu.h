#pragma once
// The programs menu: a metal-look pop-up of the presets of the window's document, in their order,
// showing the effect's current program. A pick selects that program through the plug-in's VST effect,
// exactly as a host's program change does: the effect's current program becomes the pick, the preset
// loads, and the values it changes reach the host as automation. A program the host selects shows
// when the parameters it changes report in.
// Without a presets document the menu has no choices; without a VST effect behind the application
// a press opens nothing.
// Made from XML as "MarloProgramMenuClass"; it reports the class name "ZMetalPopupMenuClass" and
// writes no XML.
// Thread: the user-interface thread.

#include "tessel/buttons/ZMetalPopupMenu.h"

#include <boost/shared_ptr.hpp>
#include <vector>

namespace orvel
{

class ZElement;
class ZVSTPlugin;

class MarloProgramMenu : public ZMetalPopupMenu
{
public:
    MarloProgramMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~MarloProgramMenu() override;

    // Not available: ZException -2 "Implement ExtractHeader\n" / "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZMetalPopupMenuClass"); }
    // Lists the new document's presets as the menu's choices and follows the host parameters.
    void DocumentSet() override;
    void DocumentClosed() override;
    // A change of a host parameter redraws the face only when the effect's program is no longer the
    // one shown: a knob's turn costs the menu nothing.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // The face with the current program's name.
    void Draw(const ZRect& area) override;
    // Drops the list of programs below the face, the current one checked; a pick other than the
    // current program selects it.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;

    // The effect's current program, or -1 without an effect.
    long CurrentProgram();
    long ProgramCount();

private:
    // The VST effect that owns the application, or null.
    ZVSTPlugin* Effect();
    // Shows the effect's current program without telling anyone.
    void FollowEffect();
    // Leaves the host parameters' target lists.
    void Unbind();

    // The menu's own list of program names; no host parameter.
    boost::shared_ptr<ZElement> mPrograms;
    // The host parameters whose changes redraw the menu.
    std::vector<boost::shared_ptr<ZElement>> mFollowed;
};

} // namespace orvel
