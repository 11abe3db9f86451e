#pragma once
// A small HTML page held as the framework's XML document: its top-level elements are the page's
// blocks. The page keeps its own copy of the text (tabs and comments left out), so the caller's
// buffer may go as soon as it is made; the blocks are parsed when first asked for.
// Thread: one thread at a time, like any XML document.

#include "tessel/core/ZXMLDocument.h"

namespace orvel
{

class ZSimpleHTMLDocument : public ZXMLDocument
{
public:
    // Copies exactly `length` bytes of text, which need not end in a NUL; 0 or less gives an empty page.
    ZSimpleHTMLDocument(const char* text, int length);
    ~ZSimpleHTMLDocument() override;
};

} // namespace orvel
