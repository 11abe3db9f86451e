#pragma once
// A pop-up menu that stays open between calls instead of following the mouse in a loop of its own:
// for a window whose input arrives in calls from outside (a plug-in's editor inside a host, whose
// events come on the host's idle), where no call may wait for the user. The menu opens where
// PopUpMenuSelect would open it and returns at once; it then takes the mouse and key events that
// reach its window, through handlers it installs there in front of the window's own, and tells its
// owner the outcome through a callback.
// The gestures: a click (the opening press released within 3 pixels of where it went down) leaves
// the menu open, whatever lies under the pointer, and the next click on an enabled item chooses it,
// a press outside the menu closes it (the rest of that press goes nowhere); a drag released on an
// enabled item chooses it, released elsewhere closes the menu; the up and down arrows move the
// highlight and Return or Enter chooses the item highlighted; Escape closes it choosing nothing,
// another key closes it and goes on to the window. The wheel scrolls a menu cut at the screen's edges.
// Thread: the thread that handles the window's events; no call waits.

#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::toolbox
{

class PopUpMenuSession
{
public:
    // What PopUpMenuSelect would have returned: menu ID << 16 | item, or 0 when nothing was chosen.
    using Done = std::function<void(int32_t result)>;

    // Opens `menu` with item `popUpItem` (from 1; 0 puts the menu's top at the point) laid over
    // (left, top), global, for the events of `window`. The opening press is the current gesture when
    // the button is down. `done` runs once, after the menu has closed. A menu without items, or no
    // live window, opens nothing: IsOpen() is false at once and `done` is not called.
    static std::unique_ptr<PopUpMenuSession> Open(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem,
                                                  WindowRef window, Done done);
    // Closes a menu still open without calling `done`, and removes the handlers.
    ~PopUpMenuSession();
    PopUpMenuSession(const PopUpMenuSession&) = delete;
    PopUpMenuSession& operator=(const PopUpMenuSession&) = delete;

    // Whether the menu shows and takes the window's input.
    bool IsOpen() const;
    // Closes the menu choosing nothing: `done` gets 0. Nothing when it is closed already.
    void Cancel();
    // The item highlighted now (from 1), or 0.
    MenuItemIndex Highlighted() const;

    struct State;

private:
    explicit PopUpMenuSession(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
};

// Whether any pop-up menu opened through PopUpMenuSession is showing: a window that shows its content
// elsewhere (a plug-in editor's X11 child window) draws the menu over it meanwhile.
bool PopUpMenuSessionShowing();
// Closes every such menu choosing nothing: its window lost the focus, was hidden or went.
void CancelPopUpMenuSessions();

} // namespace platform::toolbox
