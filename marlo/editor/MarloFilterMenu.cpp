/*
 * Draws a pop-up menu's face with a picture of the current value on it, cut from a strip bitmap.
 * The constructor picks the strip from the XML, and Draw reads the target element's value afresh
 * each time to choose the tile.
 */
#include "marlo/editor/MarloFilterMenu.h"

#include "tessel/buttons/ZButtonErrors.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

namespace orvel
{

MarloFilterMenu::MarloFilterMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZMetalPopupMenu(element, looper)
{
    for (long i = 0; i < element->NumChildElements("bitmap"); i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
        if (!child || !child->IsValue("type", "filtershapes"))
            continue;
        // A matching child without an id leaves the strip found earlier in place.
        if (boost::shared_ptr<ZString> id = child->GetZString("id"))
            mStrip.reset(new ZBitmap(id, App()));
    }
}

MarloFilterMenu::~MarloFilterMenu()
{
    mStrip.reset();
}

boost::shared_ptr<ZXMLElement> MarloFilterMenu::ExtractHeader()
{
    ZTHROW_FROM(-2, "Implement ExtractHeader\n", "marlo/editor/MarloFilterMenu", __LINE__);
}

void MarloFilterMenu::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW_FROM(-2, "Implement ExtractBody\n", "marlo/editor/MarloFilterMenu", __LINE__);
}

void MarloFilterMenu::Draw(const ZRect&)
{
    if (!mDrawingContext)
        return;
    if (!mMenuBitmap)
        ConstructMenuBitmap();
    if (mMenuBitmap)
        DrawBitmap(mMenuBitmap, ZPoint{0, 0});
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    // The face is already drawn by now, so the early exits below still leave a visible button.
    const long count = target->CountDiscreteValues();
    if (count < 1)
    {
        DrawString(ZString("--"), mStringRect, false, kZStringAlignLeft, true);
        return;
    }
    const long value = target->GetDiscrete();
    // The right edge is tested, so a partly cut tile is refused too: a strip 216 wide takes values
    // 0 to 7, since value 8 would need 243.
    if (!mStrip || value < 0 || (value + 1) * kTileWidth > mStrip->Width() || mStrip->Height() < kTileHeight)
        return;
    // Value 3 takes columns from 81 up to, but not including, 108.
    const ZRect source(int32_t(value * kTileWidth), 0, int32_t((value + 1) * kTileWidth), int32_t(kTileHeight));
    const ZRect destination(mStringRect.left, mStringRect.top, int32_t(long(mStringRect.left) + kTileWidth),
                            int32_t(long(mStringRect.top) + kTileHeight));
    DrawBitmap(mStrip.get(), source, destination);
}

} // namespace orvel
