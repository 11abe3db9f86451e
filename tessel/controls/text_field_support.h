#pragma once
// What the two text fields share, ZTextEdit (drawn by the framework) and ZSysTextEdit (on the
// system's text engine): the XML both are made from, and reading the key and text events that their
// window handlers take while they hold the focus.
// Thread: the user-interface thread.

#include "platform/toolbox/CarbonEvents.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZXMLElement;

// The "text" of the first "initstring" child into `text` and the last "rect" named "editbounds" into
// `editFrame`; each is left alone where the XML (or the element itself) lacks it.
void ReadTextFieldXML(const boost::shared_ptr<ZXMLElement>& xml, ZString* text, ZRect* editFrame);

// The Mac character code of a raw key-down event; false for any other event kind.
bool RawKeyDownCharCode(EventRef event, char* code);

// The text of a text-input event for a key; false for any other event kind and for an event without
// text.
bool TextInputForKey(EventRef event, ZString* text);

} // namespace orvel
