#pragma once
// The filter-shape menu: a metal-look pop-up over a discrete element (a band's filter type) that
// shows the current value as one 27 x 10 tile of a strip picture ("filtershapes"), tile v at strip
// columns 27v to 27v + 26, drawn at the top-left corner of the string rectangle. Clicking pops the
// menu of the element's value names and writes the pick, as the framework pop-up does. Made from XML
// as "MarloFilterMenuClass"; it reports the class name "ZMetalPopupMenuClass" and writes no XML.
// Thread: the user-interface thread.

#include "tessel/buttons/ZMetalPopupMenu.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBitmap;

class MarloFilterMenu : public ZMetalPopupMenu
{
public:
    static constexpr long kTileWidth = 27;
    static constexpr long kTileHeight = 10;

    // The metal pop-up's vocabulary, then "bitmap" children of "type" "filtershapes" (exact case)
    // with "id" the strip's PNG resource; the last one wins.
    MarloFilterMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~MarloFilterMenu() override;

    // Not available: ZException -2 "Implement ExtractHeader\n" / "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZMetalPopupMenuClass"); }
    // The face (built at the first draw), then the current value's tile; "--" in the string
    // rectangle for an element without values; only the face without a target. A value whose tile
    // lies outside the strip draws no tile.
    void Draw(const ZRect& area) override;

    boost::shared_ptr<ZBitmap> Strip() const { return mStrip; }

private:
    boost::shared_ptr<ZBitmap> mStrip;
};

} // namespace orvel
