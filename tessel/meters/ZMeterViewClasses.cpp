// The meter, tree and decoration views in the class registry.

#include "tessel/meters/ZMeterViewClasses.h"

#include "tessel/core/ZApp.h"
#include "tessel/core/ZClassRegistry.h"
#include "tessel/meters/ZElementTreeData.h"
#include "tessel/meters/ZSimpleHTMLView.h"
#include "tessel/meters/ZTree.h"

namespace orvel
{

void RegisterMeterViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    (void)app;
    // The tree view and its element data source.
    registry->AddClassWithCreator("ZTreeClass", new ZStandardCreator<ZTree>(app));
    registry->AddClassWithCreator("ZElementTreeDataClass", new ZStandardCreator<ZElementTreeData>(app));
    registry->AddClassWithCreator("ZSimpleHTMLViewClass", new ZStandardCreator<ZSimpleHTMLView>(app));
}

} // namespace orvel
