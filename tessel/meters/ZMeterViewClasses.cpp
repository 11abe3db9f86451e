// The meter, tree and decoration views in the class registry.

#include "tessel/meters/ZMeterViewClasses.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/meters/ZAreaBackgrounds.h"
#include "tessel/meters/ZBevelMeter.h"
#include "tessel/meters/ZBevelView.h"
#include "tessel/meters/ZBufferView.h"
#include "tessel/meters/ZMeter.h"
#include "tessel/meters/ZProgressBar.h"
#include "tessel/meters/ZElementTreeData.h"
#include "tessel/meters/ZSimpleHTMLView.h"
#include "tessel/meters/ZTree.h"
#include "tessel/meters/ZBWKeys.h"
#include "tessel/meters/ZMidiBWKeysView.h"

namespace orvel
{

// Pairs class-name strings with creators, so a view or data source can be made later from its name
// alone. The registry must know its application before this runs: App() is read once and the same
// pointer goes to each creator.
void RegisterMeterViewClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZBevelViewClass", new ZStandardCreator<ZBevelView>(app));
    registry->AddClassWithCreator("ZBufferViewClass", new ZStandardCreator<ZBufferView>(app));
    registry->AddClassWithCreator("ZWorkAreaBackgroundClass", new ZStandardCreator<ZWorkAreaBackground>(app));
    registry->AddClassWithCreator("ZGraphAreaBackgroundClass", new ZStandardCreator<ZGraphAreaBackground>(app));
    registry->AddClassWithCreator("ZProgressBarClass", new ZStandardCreator<ZProgressBar>(app));
    registry->AddClassWithCreator("ZMetalDividerViewClass", new ZStandardCreator<ZMetalDividerView>(app));
    registry->AddClassWithCreator("ZMeterClass", new ZStandardCreator<ZMeter>(app));
    registry->AddClassWithCreator("ZBevelMeterClass", new ZStandardCreator<ZBevelMeter>(app));
    // The tree view and its element data source.
    registry->AddClassWithCreator("ZTreeClass", new ZStandardCreator<ZTree>(app));
    // This is a data source rather than a view. ZTree::AddTreeChildren finds it by the "class"
    // attribute of a treedata element and throws when the name yields no ZTreeData, so it has to
    // be registered before a tree that names it is built.
    registry->AddClassWithCreator("ZElementTreeDataClass", new ZStandardCreator<ZElementTreeData>(app));
    registry->AddClassWithCreator("ZSimpleHTMLViewClass", new ZStandardCreator<ZSimpleHTMLView>(app));
    registry->AddClassWithCreator("ZBWKeysClass", new ZStandardCreator<ZBWKeys>(app));
    // The name has no "Class" suffix, unlike the ones above, and equals what
    // ZMidiBWKeysView::classNameString returns. The two strings have to change together.
    registry->AddClassWithCreator("ZMidiBWKeysView", new ZStandardCreator<ZMidiBWKeysView>(app));
}

} // namespace orvel
