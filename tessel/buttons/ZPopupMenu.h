#pragma once
// A pop-up menu over a discrete element: the view shows the current choice's text and, on a press,
// pops up a system menu of the element's choices with the current one checked and laid over the
// string rectangle (or the click point); the chosen item is written into the element with
// notification. The menu is rebuilt when the element reports new choices (ZELEMENTUPDATED) and the
// face redrawn when it reports a new value. The face is the "menubitmap" image or, without one, a
// rounded rectangle from the view's frame settings with a small triangle near the right edge.
// While the menu is up the view holds the mouse, so a plug-in host hears of the choice as one edit.
// In a plug-in, whose windows take their input in the host's calls, no call may wait for the user:
// there the menu stays open between calls, follows the input that reaches the window, and the choice
// is written when it is made.
// The class writes no XML. Subclasses read and replace the three protected members.
// Thread: the user-interface thread; outside a plug-in a press holds it in the menu's tracking until
// the release.

#include "tessel/views/ZView.h"

#include <functional>
#include <memory>

namespace platform::toolbox
{
class PopUpMenuSession;
}

namespace orvel
{

class ZBitmap;
class ZMenu;

class ZPopupMenu : public ZView
{
public:
    // Reads "menubitmap" (a PNG resource's name) and the last <rect name="stringrect">.
    ZPopupMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZPopupMenu() override;

    // Not available: ExtractHeader throws ZException -2 "Implement ExtractHeader\n", ExtractBody
    // "Implement ExtractBody\n" (source "tessel/common/ZPopupMenu").
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZPopupMenuClass"); }
    // Fills the menu with the target's choices, in order.
    void TargetSet() override;
    void DetachedFromWindow() override;
    void Draw(const ZRect& area) override;
    // Nothing without a target element.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    void DrawBackground(const ZRect& area) override;

    boost::shared_ptr<ZMenu> Menu() const { return mMenu; }
    boost::shared_ptr<ZBitmap> MenuBitmap() const { return mMenuBitmap; }
    ZRect StringRect() const { return mStringRect; }
    // The text the face shows: "Unknown" without a target, "--" without choices or when the value
    // names no choice, else the current choice's text.
    ZString FaceText();

protected:
    // Pops `mMenu` with item `item` (from 0) laid over `anchor` (global) and calls `chosen` with the
    // item picked, if any, while the view still holds the mouse. In a plug-in this returns at once
    // and the choice comes with a later event; elsewhere the menu is tracked to its end first.
    void PopMenu(const ZPoint& anchor, long item, std::function<void(long item)> chosen);
    // Closes a menu left open, choosing nothing.
    void CloseMenu();

    boost::shared_ptr<ZBitmap> mMenuBitmap;
    boost::shared_ptr<ZMenu> mMenu;
    ZRect mStringRect{0, 0, 0, 0};

private:
    // The menu left open between calls in a plug-in; kept after it closed until the next pop.
    std::unique_ptr<platform::toolbox::PopUpMenuSession> mSession;
};

} // namespace orvel
