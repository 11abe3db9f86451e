#include "tessel/controls/ZControlClasses.h"
#include "tessel/controls/ZTextScrollClasses.h"

#include "tessel/controls/ZControl.h"
#include "tessel/controls/ZSlider.h"
#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterControlClasses(ZClassRegistry* registry)
{
    RegisterTextAndScrollControls(registry);
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZControlClass", new ZStandardCreator<ZControl>(app));
    registry->AddClassWithCreator("ZSliderClass", new ZStandardCreator<ZSlider>(app));
}

} // namespace orvel
