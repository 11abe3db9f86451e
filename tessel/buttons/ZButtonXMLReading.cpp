/*
 * Reads label settings, rectangles and colours from a control's XML into variables the caller
 * owns. Each reader writes only what it finds, so the caller's earlier values serve as defaults
 * and must be set first.
 */
#include "tessel/buttons/ZButtonXMLReading.h"

namespace orvel
{

void ReadLabelAlign(const ZXMLElement& label, ZStringAlign& align)
{
    if (label.IsValue("align", "right"))
        align = kZStringAlignRight;
    else if (label.IsValue("align", "left"))
        align = kZStringAlignLeft;
    else if (label.IsValue("align", "center"))
        align = kZStringAlignCenter;
}

void ReadNamedRect(ZXMLElement& element, const char* name, ZRect& rect)
{
    const long rects = element.NumChildElements("rect");
    for (long i = 0; i < rects; i++)
    {
        boost::shared_ptr<ZXMLElement> r = element.GetChildElement("rect", int(i));
        if (r && r->IsValue("name", name))
        {
            const int32_t left = r->GetInt32("left"), top = r->GetInt32("top");
            // Width and height become far edges: left 10 and width 30 give right 40. The loop does
            // not stop at a match, so the last rectangle of that name wins.
            rect = ZRect(left, top, left + r->GetInt32("width"), top + r->GetInt32("height"));
        }
    }
}

void ReadLabelColors(ZXMLElement& element, ZColor& onColor, ZColor& offColor, ZColor& disabledColor)
{
    const long colors = element.NumChildElements("color");
    for (long i = 0; i < colors; i++)
    {
        boost::shared_ptr<ZXMLElement> c = element.GetChildElement("color", int(i));
        if (!c)
            continue;
        // The three colours are independent; a repeated name takes the last child.
        if (c->IsValue("name", "labeloncolor"))
            onColor = ZColor(c);
        else if (c->IsValue("name", "labeloffcolor"))
            offColor = ZColor(c);
        else if (c->IsValue("name", "disabledcolor"))
            disabledColor = ZColor(c);
    }
}

} // namespace orvel
