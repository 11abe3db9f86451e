#pragma once

// Reading the label parts that the label and metal buttons share from their XML element.

#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZDrawingContext.h"

namespace orvel
{

// Sets align from the label element's "align" attribute; an absent or unknown value leaves it as it is.
void ReadLabelAlign(const ZXMLElement& label, ZStringAlign& align);

// Sets rect from the element's "rect" child whose "name" is name (the last such child wins); without one
// the rect stays as it is.
void ReadNamedRect(ZXMLElement& element, const char* name, ZRect& rect);

// Sets the colours from the element's "color" children named "labeloncolor", "labeloffcolor" and
// "disabledcolor"; a colour without its child stays as it is.
void ReadLabelColors(ZXMLElement& element, ZColor& onColor, ZColor& offColor, ZColor& disabledColor);

} // namespace orvel
