#include "tessel/controls/ZControlClasses.h"

#include "tessel/controls/ZControl.h"
#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterControlClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZControlClass", new ZStandardCreator<ZControl>(app));
}

} // namespace orvel
