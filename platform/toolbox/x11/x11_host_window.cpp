#include "platform/toolbox/x11/x11_host_window.h"

namespace platform::toolbox
{

std::unique_ptr<HostWindow> OpenX11HostWindow(uintptr_t, int16_t, int16_t)
{
    return nullptr;
}

} // namespace platform::toolbox
