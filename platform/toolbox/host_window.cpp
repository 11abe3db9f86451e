// Opening the editor's child window: on the in-memory screen when the host's window is one of this
// layer's windows, as an X11 child window otherwise.

#include "platform/toolbox/host_window.h"

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/x11/x11_host_window.h"

namespace platform::toolbox
{

namespace
{

// A plain window over the host window's content. Its update events ask the painter for the whole
// editor; input reaches it through the screen's event loop, which the host runs.
class ScreenHostWindow : public HostWindow
{
public:
    explicit ScreenHostWindow(WindowRef child) : mChild(child)
    {
        static const EventTypeSpec kDraw[] = {{kEventClassWindow, kEventWindowDrawContent}};
        ::InstallEventHandler(GetWindowEventTarget(mChild), NewEventHandlerUPP(&ScreenHostWindow::Draw), 1, kDraw,
                              this, &mDrawHandler);
    }
    ~ScreenHostWindow() override
    {
        // Disposing of the window takes every handler installed on it along, the editor's included.
        if (mDrawHandler)
            RemoveEventHandler(mDrawHandler);
        DisposeWindow(mChild);
    }
    ScreenHostWindow(const ScreenHostWindow&) = delete;
    ScreenHostWindow& operator=(const ScreenHostWindow&) = delete;

    WindowRef Window() const override { return mChild; }
    void Pump() override {}
    void SetPainter(std::function<void()> painter) override { mPainter = std::move(painter); }
    uintptr_t NativeId() const override { return 0; }

private:
    static OSStatus Draw(EventHandlerCallRef, EventRef, void* self)
    {
        auto* host = static_cast<ScreenHostWindow*>(self);
        if (!host->mPainter)
            return eventNotHandledErr;
        host->mPainter();
        return noErr;
    }

    WindowRef mChild;
    EventHandlerRef mDrawHandler = nullptr;
    std::function<void()> mPainter;
};

} // namespace

std::unique_ptr<HostWindow> OpenHostWindow(void* hostWindow, int16_t width, int16_t height)
{
    if (!hostWindow || width <= 0 || height <= 0)
        return nullptr;
    // Only compared with the screen's windows, never followed: an X11 id is no pointer.
    auto* screenWindow = static_cast<WindowRef>(hostWindow);
    if (!IsAlive(screenWindow))
        return OpenX11HostWindow(reinterpret_cast<uintptr_t>(hostWindow), width, height);
    Rect parent{0, 0, 0, 0};
    GetWindowBounds(screenWindow, kWindowContentRgn, &parent);
    const Rect content{parent.top, parent.left, int16_t(parent.top + height), int16_t(parent.left + width)};
    WindowRef child = nullptr;
    if (CreateNewWindow(kPlainWindowClass, kWindowNoAttributes, &content, &child) != noErr || !child)
        return nullptr;
    auto host = std::make_unique<ScreenHostWindow>(child);
    ShowWindow(child);
    SelectWindow(child);
    return host;
}

} // namespace platform::toolbox
