#pragma once
// A message used as a named, typed store (its code stays 0): preference values, driver models and
// devices. Its XML form is a message's with "color" beside "ZColor" and "element" children.
// Thread: built on one thread, then read by its owner; any locking is the owner's.

#include "tessel/core/ZMessage.h"

namespace orvel
{

class ZDictionary : public ZMessage
{
public:
    ZDictionary();
    // One item per typed child element; the first child of a name wins.
    ZDictionary(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZDictionary() override;
};

} // namespace orvel
