// The audio display views in the class registry.

#include "tessel/audioviews/ZAudioViewClasses.h"

#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterAudioViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    (void)app;
}

} // namespace orvel
