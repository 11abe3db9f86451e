// The meter, tree and decoration views in the class registry.

#include "tessel/meters/ZMeterViewClasses.h"

#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"
#include "tessel/meters/ZBWKeys.h"
#include "tessel/meters/ZMidiBWKeysView.h"

namespace orvel
{

void RegisterMeterViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    (void)app;
    registry->AddClassWithCreator("ZBWKeysClass", new ZStandardCreator<ZBWKeys>(app));
    registry->AddClassWithCreator("ZMidiBWKeysView", new ZStandardCreator<ZMidiBWKeysView>(app));
}

} // namespace orvel
