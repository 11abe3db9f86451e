/*
 * Ties the plug-in window to a child window inside the host's window and turns host calls into
 * window messages. mHost is the open state: open sets it once the plug-in window is attached,
 * close empties it, and idle and draw do nothing without it. The calls that override the host
 * interface catch ZException and display it where their window work can throw, so a failure comes
 * back as a plain return value.
 */
#include "marlo/vst/ZVSTEditor.h"

#include "platform/toolbox/Events.h"
#include "platform/toolbox/host_window.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZThrow.h"
#include "tessel/views/ZWindow.h"

namespace orvel
{

unsigned long EditorMouseMods(uint32_t modifiers)
{
    // Bit 1 is set even with no key held. Each key adds its own bit once, so Command with Shift
    // gives 1 + 4 + 2 = 7.
    unsigned long mods = 1;
    if (modifiers & cmdKey)
        mods += 4;
    if (modifiers & optionKey)
        mods += 8;
    if (modifiers & controlKey)
        mods += 16;
    if (modifiers & shiftKey)
        mods += 2;
    return mods;
}

ZVSTEditor::ZVSTEditor(AudioEffect* effect, boost::shared_ptr<ZWindow> window)
    : AEffEditor(effect), mWindow(std::move(window))
{
}

ZVSTEditor::~ZVSTEditor()
{
    // A host that forgot to close the editor must not keep our handler or a dead child window.
    try
    {
        close();
    }
    catch (const ZException& error)
    {
        error.Display();
    }
    mHost.reset();
    mWindow.reset();
}

bool ZVSTEditor::getRect(ERect** rect)
{
    try
    {
        const ZRect bounds = mWindow->Bounds();
        mRect.top = int16_t(bounds.top);
        mRect.left = int16_t(bounds.left);
        mRect.bottom = int16_t(bounds.bottom);
        mRect.right = int16_t(bounds.right);
        *rect = &mRect;
        // The caller's pointer is set after all four sides are filled; if Bounds throws, it is
        // left untouched.
        return true;
    }
    catch (const ZException& error)
    {
        error.Display();
        return false;
    }
}

bool ZVSTEditor::open(void* window)
{
    mSystemWindow = window;
    try
    {
        if (mHost)
            close();
        if (!window)
        {
            // The plug-in window refuses a missing host window with its own report.
            mWindow->CreateSysWindow(nullptr, nullptr);
            return false;
        }
        const ZRect bounds = mWindow->Bounds();
        std::unique_ptr<platform::toolbox::HostWindow> host =
            platform::toolbox::OpenHostWindow(window, int16_t(bounds.right), int16_t(bounds.bottom));
        if (!host)
            ZTHROW(-1, "The editor cannot open a window inside the host's window.");
        // The child window is still held by the local pointer here. If attaching throws, that
        // pointer destroys it and mHost stays null, so the handler below has nothing to detach.
        mWindow->CreateSysWindow(nullptr, host->Window());
        mHost = std::move(host);
        mWindow->Show();
        // The painter captures this, so it must be removed before the editor goes; close does that
        // first.
        mHost->SetPainter([this] { draw(nullptr); });
        draw(nullptr);
        mHost->Pump();
        return true;
    }
    catch (const ZException& error)
    {
        if (mHost)
        {
            // Detach comes before the reset, while the child window the plug-in window is attached
            // to still exists.
            mWindow->DetachSysWindow();
            mHost.reset();
        }
        error.Display();
        return false;
    }
}

void ZVSTEditor::close()
{
    if (!mHost)
        return;
    try
    {
        // Taken away first so that hiding and detaching cannot start a repaint through draw.
        mHost->SetPainter({});
        mWindow->Hide();
        mWindow->DetachSysWindow();
    }
    catch (const ZException& error)
    {
        error.Display();
    }
    // The child window and its connection go in every case.
    mHost.reset();
}

void ZVSTEditor::idle()
{
    if (mHost)
        mHost->Pump();
}

void ZVSTEditor::draw(ERect*)
{
    if (!mHost)
        return;
    try
    {
        ZRect area = mWindow->Bounds();
        // The closing object is made after this call, so EndDrawing runs just for a pass that
        // began, with the area as BeginDrawing left it.
        mWindow->BeginDrawing(&area);
        // The pass is closed on every way out.
        struct Close
        {
            ZWindow* window;
            ZRect area;
            ~Close() { window->EndDrawing(area); }
        } pass{mWindow.get(), area};
        boost::shared_ptr<ZMessage> message(new ZMessage(ZDRAW));
        message->AddObject("DrawRect", area);
        mWindow->HandleZMessage(message);
    }
    catch (const ZException& error)
    {
        error.Display();
    }
}

int32_t ZVSTEditor::mouse(int32_t x, int32_t y)
{
    try
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(ZMOUSEDOWN));
        message->AddObject("ClickPoint", ZPoint{x, y});
        // The host passes a position but no keys, so the modifiers are read at the moment of the
        // call.
        message->AddObject("MouseMods", EditorMouseMods(GetCurrentKeyModifiers()));
        mWindow->HandleZMessage(message);
    }
    catch (const ZException& error)
    {
        error.Display();
    }
    return 0;
}

long ZVSTEditor::SetSampleRate(float rate)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(ZSAMPLERATECHANGED));
    message->AddObject("rate", rate);
    // Sent whether or not the editor is open, since the window outlives each opening.
    mWindow->HandleZMessage(message);
    return 1;
}

} // namespace orvel
