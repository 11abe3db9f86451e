#include "tessel/buttons/ZButtonClasses.h"

#include "tessel/buttons/ZCheckBox.h"
#include "tessel/buttons/ZCheckBoxGroup.h"
#include "tessel/buttons/ZMetalPopupMenu.h"
#include "tessel/buttons/ZPopupMenu.h"
#include "tessel/core/ZClassRegistry.h"

namespace orvel
{

void RegisterButtonClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    // In the framework's order of registry names.
    registry->AddClassWithCreator("ZCheckBoxGroupClass", new ZStandardCreator<ZCheckBoxGroup>(app));
    registry->AddClassWithCreator("ZCheckBoxClass", new ZStandardCreator<ZCheckBox>(app));
    registry->AddClassWithCreator("ZPopupMenuClass", new ZStandardCreator<ZPopupMenu>(app));
    registry->AddClassWithCreator("ZMetalPopupMenuClass", new ZStandardCreator<ZMetalPopupMenu>(app));
}

} // namespace orvel
