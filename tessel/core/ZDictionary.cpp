/*
 * Fills the store from an element's children, in order, through AddItemFromXML, and empties it
 * again on destruction.
 */
#include "tessel/core/ZDictionary.h"

#include "tessel/core/ZXMLElement.h"

namespace orvel
{

ZDictionary::ZDictionary() = default;

ZDictionary::ZDictionary(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
{
    for (long i = 0; i < element->NumChildElements(); i++)
        AddItemFromXML(this, element->GetChildElement(int(i)), looper, true);
}

ZDictionary::~ZDictionary()
{
    MakeEmpty();
}

} // namespace orvel
