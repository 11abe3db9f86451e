#include "marlo/vst/ZPluginWindow.h"

#include "platform/toolbox/CarbonEvents.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZDrawingContext.h"
#include "tessel/views/ZView.h"

namespace orvel
{

ZPluginWindow::ZPluginWindow(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZWindow(xml, looper) {}

void ZPluginWindow::CreateEventTypeList()
{
    if (!mEventTypes.empty())
        return;
    mEventTypes = {
        {kEventClassWindow, kEventWindowHandleContentClick},
        {kEventClassMouse, kEventMouseMoved},
        {kEventClassMouse, kEventMouseUp},
        {kEventClassMouse, kEventMouseDragged},
        {kEventClassMouse, kEventMouseWheelMoved},
    };
}

void ZPluginWindow::CreateSysWindow(ZWindow*, WindowRef sysParent)
{
    if (!sysParent)
        ZTHROW(-1, "ZPluginWindow::CreateSysWindow without sysparent");
    // A handler of an earlier attachment that was never detached goes first: one handler at a time.
    if (mEventHandler)
        RemoveEventHandler(mEventHandler);
    mEventHandler = nullptr;
    mSysWindow = sysParent;
    CreateEventTypeList();
    mDrawingContext.reset(new ZDrawingContext(GetWindowPort(mSysWindow)));
    mRootView->SetDrawingContext(mDrawingContext);
    InstallEventHandler(mSysWindow);
}

void ZPluginWindow::DetachSysWindow()
{
    boost::shared_ptr<ZMessage> detached(new ZMessage(ZDETACHED));
    detached->AddObject("DetachedWindow", static_cast<ZWindow*>(this));
    mRootView->HandleZMessage(detached);
    mReady = false;
    // The host's window may be gone after the editor closed: no event of it is routed here any more
    // and no drawing goes to its port.
    if (mEventHandler)
        RemoveEventHandler(mEventHandler);
    mEventHandler = nullptr;
    mSysWindow = nullptr;
    mDrawingContext.reset(new ZDrawingContext());
    mRootView->SetDrawingContext(mDrawingContext);
}

void RegisterPluginWindowClass(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZPluginWindowClass", new ZStandardCreator<ZPluginWindow>(registry->App()));
}

} // namespace orvel
