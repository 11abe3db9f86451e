// Colours read from and written to XML.

#include "tessel/core/ZColor.h"

#include "tessel/core/ZXMLElement.h"

namespace orvel
{

// The element must not be null. The casts drop the higher bits, so 300 is read as 44.
ZColor::ZColor(boost::shared_ptr<ZXMLElement> element)
{
    red = uint8_t(element->GetInt32("red"));
    green = uint8_t(element->GetInt32("green"));
    blue = uint8_t(element->GetInt32("blue"));
    alpha = uint8_t(element->GetInt32("alpha"));
}

// Channels go out as 0 to 255, so the constructor reads the same colour back from the result.
boost::shared_ptr<ZXMLElement> ZColor::Extract() const
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("color"));
    element->AddInt32("red", red);
    element->AddInt32("green", green);
    element->AddInt32("blue", blue);
    element->AddInt32("alpha", alpha);
    return element;
}

} // namespace orvel
