/*
 * Loads the face pictures once, at construction, and paints only the enabled one; the menu's
 * behaviour stays with ZPopupMenu.
 */
#include "marlo/editor/ZFreqPopupMenu.h"

#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"

namespace orvel
{

ZFreqPopupMenu::ZFreqPopupMenu(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZPopupMenu(element, looper)
{
    for (long i = 0; i < element->NumChildElements("bitmap"); i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement("bitmap", int(i));
        if (!child)
            continue;
        // A picture without a name has nothing to load; it leaves the face as it was.
        boost::shared_ptr<ZString> id = child->GetZString("id");
        if (!id)
            continue;
        if (child->IsValue("type", "enabled"))
            mEnabledFace.reset(new ZBitmap(id, App()));
        if (child->IsValue("type", "disabled"))
            mDisabledFace.reset(new ZBitmap(id, App()));
    }
}

ZFreqPopupMenu::~ZFreqPopupMenu()
{
    // EnabledFace() and DisabledFace() hand out shared pointers, so a picture outlives the view
    // while a caller still holds one.
    mDisabledFace.reset();
    mEnabledFace.reset();
}

void ZFreqPopupMenu::Draw(const ZRect&)
{
    // The base Draw is not called, so without an enabled picture this method paints nothing.
    if (!mEnabledFace || !mDrawingContext)
        return;
    DrawBitmap(mEnabledFace, ZPoint{0, 0});
}

} // namespace orvel
