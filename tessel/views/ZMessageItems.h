#pragma once
// Reading the items of the window layer's messages: a required item raises ZException -1 with the
// handler's own text, and the document of a document message is read whichever way its sender held
// it (the document manager sends a shared reference, windows and views a plain pointer).
// Thread: any; the message is only read.

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZDocument;

template <typename T> T RequireItem(const boost::shared_ptr<ZMessage>& message, const char* item, const char* text)
{
    T value{};
    if (!message->FindObject(item, value))
        ZTHROW(-1, text);
    return value;
}

// The document of the item as a plain pointer (null allowed); `held` keeps a shared one alive.
inline bool FindDocumentItem(const boost::shared_ptr<ZMessage>& message, const char* item, ZDocument*& out,
                             boost::shared_ptr<ZDocument>& held)
{
    if (message->FindObject(item, out))
        return true;
    if (message->FindObject(item, held))
    {
        out = held.get();
        return true;
    }
    return false;
}

inline ZDocument* RequireDocumentItem(const boost::shared_ptr<ZMessage>& message, const char* item,
                                      const char* text, boost::shared_ptr<ZDocument>& held)
{
    ZDocument* document = nullptr;
    if (!FindDocumentItem(message, item, document, held))
        ZTHROW(-1, text);
    return document;
}

} // namespace orvel
