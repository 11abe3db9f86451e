// Choosing the display backend, once, at the first use of the display layer.

#include "platform/toolbox/backend.h"

#include "platform/base/backend_choice.h"

#include <atomic>
#include <cstdio>

namespace platform::toolbox
{

namespace
{

std::atomic<bool> sPreferHeadless{false};

} // namespace

void PreferHeadlessBackend()
{
    sPreferHeadless.store(true);
}

Backend& CurrentBackend()
{
    static std::unique_ptr<Backend> sBackend = []
    {
        const BackendChoice choice = ChosenBackend();
        if (choice == BackendChoice::Headless || sPreferHeadless.load())
            return MakeHeadlessBackend();
        std::unique_ptr<Backend> live = MakeLiveBackend();
        if (live)
        {
            // A flushed port shows at once, as a window's buffer does when flushed to the screen.
            graphics::SetPortFlushHook([](graphics::Port*) { PresentIfDue(); });
            return live;
        }
        if (choice == BackendChoice::Live)
            std::fprintf(stderr, "display: no display to open; running headless\n");
        return MakeHeadlessBackend();
    }();
    return *sBackend;
}

} // namespace platform::toolbox
