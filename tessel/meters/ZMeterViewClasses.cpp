// The meter, tree and decoration views in the class registry.

#include "tessel/meters/ZMeterViewClasses.h"

#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterMeterViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    (void)app;
}

} // namespace orvel
