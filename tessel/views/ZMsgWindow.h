#pragma once
// A window that shows lines of diagnostic text: its description holds a text output view named
// "out_text", and AddLine appends to it. At most one message window is the application's current one:
// a message window becomes current when it receives ZDOCUMENTNEW. A new message window ends the
// previous current one's turn (it stops being current and is hidden) without destroying it, since
// window managers may still hold it. Registered as "ZMsgWindowClass".
// Thread: the user-interface thread; the current window is not guarded by a lock.

#include "tessel/views/ZWindow.h"

namespace orvel
{

// What a text output view offers the message window: text appended after what it shows.
class ZLineOutput
{
public:
    virtual ~ZLineOutput() = default;
    virtual void AddLine(const ZString& text) = 0;
};

class ZMsgWindow : public ZWindow
{
public:
    ZMsgWindow(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Leaves no current message window.
    ~ZMsgWindow() override;
    // ZDOCUMENTNEW makes this the current message window and goes no further; the rest goes to the
    // window's dispatcher.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Appends the text unchanged to the "out_text" view; nothing when there is none. The flag has no
    // effect.
    virtual void AddLine(bool, ZString text);
    // Not available on this platform: throws ZException -2 "Implement ZMsgWindow::printf".
    void printf(bool, ZString format, ...);

    static ZMsgWindow* Current() { return sMessageWindow; }

private:
    static ZMsgWindow* sMessageWindow;
};

} // namespace orvel
