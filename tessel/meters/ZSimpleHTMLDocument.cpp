// The simple HTML page.

#include "tessel/meters/ZSimpleHTMLDocument.h"

namespace orvel
{

ZSimpleHTMLDocument::ZSimpleHTMLDocument(const char* text, int length) : ZXMLDocument(text, length) {}

ZSimpleHTMLDocument::~ZSimpleHTMLDocument() = default;

} // namespace orvel
