#pragma once
// A framework window whose views live inside a user-pane control of a window somebody else owns: the
// host program makes its window and the pane control, builds the pane by class name
// ("ZCarbonPaneClass") and calls AttachToCarbonPane. The pane draws into whatever port the control is
// drawn into and turns the control's draw and click events and the host window's mouse events into
// messages, in coordinates relative to the pane. It never disposes of the host's window, and it takes
// its handlers off the control and the window when it goes.
// Thread: the host's event-loop thread.

#include "tessel/views/ZWindow.h"

struct OpaqueControlRef;
typedef OpaqueControlRef* ControlRef;

namespace orvel
{

class ZCarbonPane : public ZWindow
{
public:
    ZCarbonPane(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZCarbonPane() override;

    void* BeginDrawing(ZRect* area) override;
    void EndDrawing(const ZRect& area) override;
    // Hands ZDRAW to the root view in the port that is current, without switching ports.
    void Draw(boost::shared_ptr<ZMessage> message) override;
    int32_t HandleMouseEvents(EventHandlerCallRef call, EventRef event, void* userData) override;
    int32_t HandleControlEvents(EventHandlerCallRef call, EventRef event, void* userData) override;
    // Binds the pane to the host's control and window; `where` is the pane's place in the window.
    virtual void AttachToCarbonPane(ControlRef control, WindowRef window, const ZPoint& where);

    ControlRef Control() const { return mControl; }

private:
    ControlRef mControl = nullptr;
    EventHandlerRef mControlHandler = nullptr;
};

} // namespace orvel
