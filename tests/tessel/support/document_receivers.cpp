// The window manager, audio manager and command list of the document tests: recorders that each
// test installs in gReceivers. These definitions replace the document layer's defaults.

#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/core/ZThrow.h"
#include "tests/tessel/support/document_test_support.h"

namespace docs_test
{
Receivers gReceivers;
}

namespace orvel
{

ZHandler* WindowManagerHandler(ZApp*)
{
    return docs_test::gReceivers.windows;
}

ZHandler* AudioManagerHandler(ZApp*)
{
    return docs_test::gReceivers.audio;
}

ZHandler* CommandListHandler(ZApp*)
{
    if (!docs_test::gReceivers.commands)
        ZTHROW(-1, "Unable to return ZCommandManager because it doesn't exist.");
    return docs_test::gReceivers.commands;
}

} // namespace orvel
