#pragma once
// The pop-up menu with a face drawn in code: a light-grey panel with radius-6 corners and a shaded
// top edge, a darker strip at the right carrying an up and a down arrow, and a soft dark rim. The face
// is rendered at the first draw into an offscreen bitmap of the view's size and then only copied; it
// is not rendered again when the view is resized. A "menubitmap" image, when given, is the face.
// Thread: the user-interface thread.

#include "tessel/buttons/ZPopupMenu.h"

#include <cstdint>

namespace orvel
{

class ZMetalPopupMenu : public ZPopupMenu
{
public:
    ZMetalPopupMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZPopupMenu(element, looper) {}
    ~ZMetalPopupMenu() override = default;

    // Not available: ZException -2 (source "tessel/common/ZMetalPopupMenu").
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZMetalPopupMenuClass"); }
    // Renders the face first when there is none, then draws as the pop-up menu does.
    void Draw(const ZRect& area) override;
    // Renders the face at the view's current size into a new bitmap for the view's drawing context
    // and makes it the face; nothing for a view without area. Draws nothing on the screen.
    virtual void ConstructMenuBitmap();

    static const uint8_t kLabelBkgdColors[18];
    static const uint8_t kTriangleBkgdColors[18];
};

} // namespace orvel
