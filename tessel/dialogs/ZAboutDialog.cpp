// The about box.

#include "tessel/dialogs/ZAboutDialog.h"

#include "platform/toolbox/CarbonEvents.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"

namespace orvel
{

ZAboutDialog::ZAboutDialog(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZDialog(xml, looper) {}

ZAboutDialog::~ZAboutDialog() = default;

void ZAboutDialog::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZMOUSEDOWN)
    {
        EndDialog(true);
        return;
    }
    ZWindow::HandleZMessage(message);
}

int32_t ZAboutDialog::HandleWindowEvents(EventHandlerCallRef call, EventRef event, void* userData)
{
    if (GetEventKind(event) == kEventWindowClose)
    {
        EndDialog(true);
        return noErr;
    }
    return ZWindow::HandleWindowEvents(call, event, userData);
}

} // namespace orvel
