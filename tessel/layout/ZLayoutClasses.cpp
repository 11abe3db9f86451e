// The layout classes in the class registry.

#include "tessel/layout/ZLayoutClasses.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/layout/ZBox.h"
#include "tessel/layout/ZEnhancedTabView.h"
#include "tessel/layout/ZSplitter.h"
#include "tessel/layout/ZTabView.h"

namespace orvel
{

// Adds one creator per layout class to the registry, each creator holding the application that the
// registry reports as its own. The name strings are the keys by which a "class" value in XML is
// looked up, as the splitter does for its panes, so a renamed key breaks existing layouts.
void RegisterLayoutClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    // In the framework's order of registry names.
    registry->AddClassWithCreator("ZSplitterClass", new ZStandardCreator<ZSplitter>(app));
    registry->AddClassWithCreator("ZBoxClass", new ZStandardCreator<ZBox>(app));
    registry->AddClassWithCreator("ZTabViewClass", new ZStandardCreator<ZTabView>(app));
    registry->AddClassWithCreator("ZEnhancedTabViewClass", new ZStandardCreator<ZEnhancedTabView>(app));
    registry->AddClassWithCreator("ZEnhancedTabLabelContentsClass",
                                  new ZStandardCreator<ZEnhancedTabLabelContents>(app));
}

} // namespace orvel
