#pragma once
// The plug-in's editor window: a framework window that owns no system window of its own but attaches
// to the child window made for the editor inside the host's window, draws its views there and takes
// the mouse events of that window; when the host closes the editor it detaches again, and it can be
// attached any number of times. Built from the setup resource as "ZPluginWindowClass".
// Thread: the host's thread that created the plug-in.

#include "tessel/views/ZWindow.h"

namespace orvel
{

class ZClassRegistry;

class ZPluginWindow : public ZWindow
{
public:
    ZPluginWindow(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);

    ZString classNameString() override { return ZString("ZPluginWindowClass"); }

    // Takes sysParent as its system window, draws its views on that window's port and installs its
    // handler for the content clicks and mouse events there (replacing the one of an earlier
    // attachment). Throws ZException -1 "ZPluginWindow::CreateSysWindow without sysparent" for a null
    // sysParent, with nothing changed. `parent` is not used.
    void CreateSysWindow(ZWindow* parent, WindowRef sysParent) override;
    // Tells the views the window went (ZDETACHED with "DetachedWindow"), removes the event handler
    // and gives the views a drawing context without a port, so that nothing reaches the host's window
    // once the editor has closed; the window is not ready until attached again. Also for a window
    // that was never attached.
    void DetachSysWindow() override;
    // Whether a system window is attached now.
    bool IsAttached() const { return mSysWindow != nullptr; }

protected:
    // The mouse events a plug-in window listens to: content clicks, mouse moved, up, dragged and the
    // wheel, in that order. Built once.
    void CreateEventTypeList();
};

// "ZPluginWindowClass"
void RegisterPluginWindowClass(ZClassRegistry* registry);

} // namespace orvel
