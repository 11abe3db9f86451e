// DocumentAsElement, alone in its object file: a program that defines the function itself (a test
// with its own document class) links its definition instead of this one.

#include "tessel/elements/ZElement.h"

namespace orvel
{

ZElement* DocumentAsElement(ZDocument* document)
{
    // Without a document class in the program no document link names an element.
    if (ZDocumentAsElementHook hook = DocumentAsElementHook())
        return hook(document);
    return nullptr;
}

} // namespace orvel
