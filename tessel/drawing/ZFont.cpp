/*
 * Builds fonts from defaults or from an element, whose typeface may be missing but whose height
 * always replaces 12.
 */
#include "tessel/drawing/ZFont.h"

#include "tessel/core/ZXMLElement.h"

namespace orvel
{

ZFont::ZFont() : mTypeface("Arial") {}

ZFont::ZFont(boost::shared_ptr<ZXMLElement> element) : mTypeface("Arial")
{
    if (boost::shared_ptr<ZString> typeface = element->GetZString("typeface"))
        mTypeface = *typeface;
    mHeight = element->GetInt32("height");
}

} // namespace orvel
