// The message window.

#include "tessel/views/ZMsgWindow.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/views/ZView.h"

namespace orvel
{

ZMsgWindow* ZMsgWindow::sMessageWindow = nullptr;

ZMsgWindow::ZMsgWindow(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZWindow(xml, looper)
{
    // The previous message window may be held by window managers: it is put out of sight and stops
    // being current, but only its holders destroy it.
    if (ZMsgWindow* previous = sMessageWindow)
    {
        sMessageWindow = nullptr;
        previous->Hide();
    }
}

ZMsgWindow::~ZMsgWindow()
{
    sMessageWindow = nullptr;
}

void ZMsgWindow::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZDOCUMENTNEW)
    {
        sMessageWindow = this;
        return;
    }
    ZWindow::HandleZMessage(message);
}

void ZMsgWindow::AddLine(bool, ZString text)
{
    boost::shared_ptr<ZView> view;
    if (!FindView(view, "out_text"))
        return;
    if (auto* output = dynamic_cast<ZLineOutput*>(view.get()))
        output->AddLine(text);
}

void ZMsgWindow::printf(bool, ZString, ...)
{
    ZTHROW(-2, "Implement ZMsgWindow::printf");
}

} // namespace orvel
