/*
 * Ties an object to a looper and passes its messages there. The looper lists the handler by plain
 * pointer, so binding, rebinding and destruction keep that list and mLooper in step. A posted
 * message goes to the looper with this handler as target.
 */
#include "tessel/core/ZHandler.h"

#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"

#include <cstring>

namespace orvel
{

ZHandler::ZHandler(ZLooper* looper) : ZObject("ZHandler")
{
    Bind(looper);
}

ZHandler::ZHandler(const char* name, ZLooper* looper) : ZObject(name)
{
    Bind(looper);
}

ZHandler::ZHandler(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZObject(xml, looper)
{
    Bind(looper);
}

ZHandler::~ZHandler()
{
    // Taken off the list first, or the looper would keep a pointer to a destroyed handler.
    if (ZLooper* looper = Looper())
        looper->RemoveHandler(this);
    mLooper = nullptr;
}

void ZHandler::Bind(ZLooper* looper)
{
    if (looper)
    {
        mLooper = looper;
        looper->AddHandler(this);
    }
}

bool ZHandler::IsA(const char* className)
{
    return std::strcmp(className, "ZHandlerClass") == 0 || std::strcmp(className, "ZObject") == 0;
}

boost::shared_ptr<ZXMLElement> ZHandler::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZHandler::ExtractBody(boost::shared_ptr<ZXMLElement>) {}

ZApp* ZHandler::App()
{
    ZLooper* looper = Looper();
    return looper ? looper->App() : nullptr;
}

void ZHandler::SetLooper(ZLooper* looper)
{
    // Leaves the old looper before joining the new one; a null looper just unbinds.
    if (ZLooper* old = Looper())
        old->RemoveHandler(this);
    mLooper = looper;
    if (looper)
        looper->AddHandler(this);
}

void ZHandler::HandleZMessage(boost::shared_ptr<ZMessage>) {}

void ZHandler::PostZMessage(long what)
{
    PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(what)));
}

void ZHandler::PostZMessage(boost::shared_ptr<ZMessage> message)
{
    // Loaded once, so the test and the call use the same pointer even if another thread rebinds.
    if (ZLooper* looper = Looper())
        looper->PostZMessage(message, this);
}

} // namespace orvel
