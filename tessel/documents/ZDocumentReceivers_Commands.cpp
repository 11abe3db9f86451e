// CommandListHandler, alone in its object file: a program that defines the function itself (a test recording
// the announcements) links its definition instead of this one.

#include "tessel/documents/ZDocumentMgr.h"
#include "tessel/app/ZApp.h"

namespace orvel
{

ZHandler* CommandListHandler(ZApp* app)
{
    if (ZReceiverHook hook = CommandListHandlerHook())
        return hook(app);
    // Without the command list in the program there is no receiver.
    // Throws for an application without a command list, and without the class there is none.
    app->CommandList();
    return nullptr;
}

} // namespace orvel
