#pragma once
// A pop-up menu whose whole face is one picture from the bundle: the "enabled" picture, drawn
// unscaled at the view's top-left corner whatever the element's value. Everything else (the menu of
// the element's choices, the pick written into the element, repainting on changes) is the framework
// pop-up's. A "disabled" picture is read and kept; nothing draws it. Made from XML as
// "ZFreqPopupMenuClass"; it writes no XML.
// Thread: the user-interface thread.

#include "tessel/buttons/ZPopupMenu.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class ZFreqPopupMenu : public ZPopupMenu
{
public:
    // The pop-up vocabulary, then "bitmap" children: "type" "enabled" or "disabled" (exact case;
    // any other type is ignored) with "id" the PNG resource's file name. A later picture of a type
    // replaces an earlier one; a name no bundle holds gives an empty picture.
    ZFreqPopupMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZFreqPopupMenu() override;

    ZString classNameString() override { return ZString("ZFreqPopupMenuClass"); }
    // The enabled picture at (0, 0); nothing without one. The area is not consulted.
    void Draw(const ZRect& area) override;

    boost::shared_ptr<ZBitmap> EnabledFace() const { return mEnabledFace; }
    boost::shared_ptr<ZBitmap> DisabledFace() const { return mDisabledFace; }

private:
    boost::shared_ptr<ZBitmap> mEnabledFace;
    boost::shared_ptr<ZBitmap> mDisabledFace;
};

} // namespace orvel
