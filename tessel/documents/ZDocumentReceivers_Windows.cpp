// WindowManagerHandler, alone in its object file: a program that defines the function itself (a test recording
// the announcements) links its definition instead of this one.

#include "tessel/documents/ZDocumentMgr.h"

namespace orvel
{

ZHandler* WindowManagerHandler(ZApp* app)
{
    if (ZReceiverHook hook = WindowManagerHandlerHook())
        return hook(app);
    // Without the window manager in the program there is no receiver.
    return nullptr;
}

} // namespace orvel
