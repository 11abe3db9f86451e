#pragma once
// The effect's editor: shows the plug-in application's window inside the window the host gives it.
// Opening makes a child window of the host's window (platform/toolbox/host_window.h), attaches the
// plug-in window to it and shows it; closing hides and detaches the plug-in window and destroys the
// child window, so no handler or drawing of the editor is left on the host's window. Draw and mouse
// calls of the host become one ZDRAW or ZMOUSEDOWN message that the window handles at once; a
// sample-rate change becomes one ZSAMPLERATECHANGED. Open and close work any number of times.
// Thread: the host's thread that created the plug-in, as the window's own message handling.

#include "platform/vst/AudioEffectX.h"

#include <boost/shared_ptr.hpp>
#include <memory>

namespace platform::toolbox
{
class HostWindow;
}

namespace orvel
{

class ZWindow;

class ZVSTEditor : public AEffEditor
{
public:
    // Takes a reference to the window; touches no system window.
    ZVSTEditor(AudioEffect* effect, boost::shared_ptr<ZWindow> window);
    // Closes an editor the host left open, then releases the window reference.
    ~ZVSTEditor() override;
    ZVSTEditor(const ZVSTEditor&) = delete;
    ZVSTEditor& operator=(const ZVSTEditor&) = delete;

    // The window's size: top 0, left 0, bottom its height, right its width, each cut to 16 bits.
    // Works before the first open. The rectangle stays valid until the next call.
    bool getRect(ERect** rect) override;
    // `window` is the host's window (a window of the in-memory screen, or an X11 window id). 1 when
    // the plug-in window is attached and shown; 0, after an alert, when the host gave no window or
    // the child window could not be made. An editor still open is closed first.
    bool open(void* window) override;
    // Hides and detaches the plug-in window and destroys the child window; nothing when not open.
    void close() override;
    // Takes the child window's pending input and shows what was drawn, without waiting.
    void idle() override;
    // Repaints the whole window in one ZDRAW pass, whatever the rectangle; nothing when not open,
    // since then there is no window to draw into.
    void draw(ERect* rect) override;
    // A ZMOUSEDOWN at (x, y), passed unchanged, with the current key modifiers; always 0.
    int32_t mouse(int32_t x, int32_t y) override;
    int32_t setKnobMode(int32_t) override { return 0; }
    bool isOpen() const override { return mHost != nullptr; }

    // Tells the window's views the new rate; 1.
    long SetSampleRate(float rate);

    boost::shared_ptr<ZWindow> Window() const { return mWindow; }
    // The child window while open; null otherwise.
    platform::toolbox::HostWindow* Host() const { return mHost.get(); }

private:
    boost::shared_ptr<ZWindow> mWindow;
    ERect mRect{0, 0, 0, 0};
    std::unique_ptr<platform::toolbox::HostWindow> mHost;
};

// The "MouseMods" bits of a mouse message for the toolbox's key modifiers: 1, plus 4 for Command,
// 2 for Shift, 16 for Control and 8 for Option.
unsigned long EditorMouseMods(uint32_t modifiers);

} // namespace orvel
