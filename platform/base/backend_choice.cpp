/*
 * The first call reads the environment and fixes the answer in a static, so later changes to the
 * variable have no effect; matching is exact and case-sensitive.
 */
#include "platform/base/backend_choice.h"

#include <cstdlib>
#include <cstring>

namespace platform
{

BackendChoice ChosenBackend()
{
    static const BackendChoice sChoice = []
    {
        const char* choice = std::getenv("ZEPH_BACKEND");
        if (choice && std::strcmp(choice, "headless") == 0)
            return BackendChoice::Headless;
        if (choice && std::strcmp(choice, "live") == 0)
            return BackendChoice::Live;
        return BackendChoice::Automatic;
    }();
    return sChoice;
}

} // namespace platform
