/*
 * Builds a rectangle from an element's named values, letting explicit sides win over sizes.
 */
#include "tessel/core/ZRect.h"

#include "tessel/core/ZXMLElement.h"

namespace orvel
{

ZRect::ZRect(boost::shared_ptr<ZXMLElement> element)
    : left(element->GetInt32("left")), top(element->GetInt32("top")), right(element->GetInt32("right")),
      bottom(element->GetInt32("bottom"))
{
    const int32_t width = element->GetInt32("width");
    const int32_t height = element->GetInt32("height");
    // With left 10, width 30 and no right, right becomes 40; a stored -1 counts as absent.
    if (right == -1 && width != -1)
        right = left + width;
    if (bottom == -1 && height != -1)
        bottom = top + height;
}

} // namespace orvel
