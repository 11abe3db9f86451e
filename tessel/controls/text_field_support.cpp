/*
 * Shared helpers for text fields: one reads the initial text and edit rectangle from XML, the
 * others pull a character code or Unicode text out of Carbon key events.
 */
#include "tessel/controls/text_field_support.h"

#include "tessel/core/ZXMLElement.h"

#include <vector>

namespace orvel
{

void ReadTextFieldXML(const boost::shared_ptr<ZXMLElement>& xml, ZString* text, ZRect* editFrame)
{
    // Outputs are written only when the XML supplies them, so the caller's defaults survive.
    if (!xml)
        return;
    if (boost::shared_ptr<ZXMLElement> init = xml->GetChildElement("initstring", 0))
        if (boost::shared_ptr<ZString> initial = init->GetZString("text"))
            *text = *initial;
    const long rects = xml->NumChildElements("rect");
    for (long i = 0; i < rects; ++i)
    {
        boost::shared_ptr<ZXMLElement> rect = xml->GetChildElement("rect", int(i));
        if (!rect || !rect->IsValue("name", "editbounds"))
            continue;
        // The XML gives a size, the rectangle wants edges: left 10 and width 80 make right 90. A
        // later matching rect replaces an earlier one.
        const long left = rect->GetInt32("left"), top = rect->GetInt32("top");
        *editFrame = ZRect(int32_t(left), int32_t(top), int32_t(left + rect->GetInt32("width")),
                           int32_t(top + rect->GetInt32("height")));
    }
}

bool RawKeyDownCharCode(EventRef event, char* code)
{
    if (GetEventKind(event) != kEventRawKeyDown)
        return false;
    *code = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, code);
    return true;
}

bool TextInputForKey(EventRef event, ZString* text)
{
    if (GetEventKind(event) != kEventTextInputUnicodeForKeyEvent)
        return false;
    size_t size = 0;
    // This first call asks only for the size in bytes; the second fetches the text.
    if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, 0, &size, nullptr) != noErr ||
        size == 0)
        return false;
    // Six bytes are 3 units, and the extra one stays zero.
    std::vector<UniChar> buffer(size / 2 + 1, 0);
    if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, size, nullptr,
                          buffer.data()) != noErr)
        return false;
    CFStringRef cf = CFStringCreateWithCharacters(nullptr, buffer.data(), CFIndex(size / 2));
    *text = ZString(cf, 0);
    if (cf)
        CFRelease(cf);
    return true;
}

} // namespace orvel
