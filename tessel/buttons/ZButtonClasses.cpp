/*
 * Gives the registry a creator for each of nine button and pop-up controls, so that each can be
 * made from its class name. The creators all share the registry's own application.
 */
#include "tessel/buttons/ZButtonClasses.h"

#include "tessel/buttons/ZBitmapButton.h"
#include "tessel/buttons/ZCheckBox.h"
#include "tessel/buttons/ZCheckBoxGroup.h"
#include "tessel/buttons/ZLabelButton.h"
#include "tessel/buttons/ZMetalButton.h"
#include "tessel/buttons/ZMetalPopupMenu.h"
#include "tessel/buttons/ZPopupMenu.h"
#include "tessel/buttons/ZPopupSlider.h"
#include "tessel/buttons/ZRadioButtonGroup.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

void RegisterButtonClasses(ZClassRegistry* registry)
{
    // The registry is used at once without a null test, so the caller must pass a real one.
    ZApp* app = registry->App();
    // In the framework's order of registry names.
    registry->AddClassWithCreator("ZCheckBoxGroupClass", new ZStandardCreator<ZCheckBoxGroup>(app));
    // The name is the string ZBitmapButton returns from classNameString(); the two have to stay
    // equal for a button to be found under the name it reports.
    registry->AddClassWithCreator("ZBitmapButtonClass", new ZStandardCreator<ZBitmapButton>(app));
    registry->AddClassWithCreator("ZCheckBoxClass", new ZStandardCreator<ZCheckBox>(app));
    registry->AddClassWithCreator("ZLabelButtonClass", new ZStandardCreator<ZLabelButton>(app));
    registry->AddClassWithCreator("ZPopupMenuClass", new ZStandardCreator<ZPopupMenu>(app));
    registry->AddClassWithCreator("ZPopupSliderClass", new ZStandardCreator<ZPopupSlider>(app));
    registry->AddClassWithCreator("ZRadioButtonGroupClass", new ZStandardCreator<ZRadioButtonGroup>(app));
    registry->AddClassWithCreator("ZMetalButtonClass", new ZStandardCreator<ZMetalButton>(app));
    registry->AddClassWithCreator("ZMetalPopupMenuClass", new ZStandardCreator<ZMetalPopupMenu>(app));
}

} // namespace orvel
