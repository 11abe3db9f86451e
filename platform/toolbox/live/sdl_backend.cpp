// placeholder replaced below
#include "platform/toolbox/backend.h"
namespace platform::toolbox
{
std::unique_ptr<Backend> MakeLiveBackend()
{
    return nullptr;
}
} // namespace platform::toolbox
