/*
 * Fills the class registry with creators that let these controls be built by class name.
 */
#include "tessel/controls/ZTextScrollClasses.h"

#include "tessel/controls/ZFloatEdit.h"
#include "tessel/controls/ZScaleView.h"
#include "tessel/controls/ZScrollBar.h"
#include "tessel/controls/ZScrollView.h"
#include "tessel/controls/ZSysScrollBar.h"
#include "tessel/controls/ZSysScrollView.h"
#include "tessel/controls/ZSysTextOut.h"
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

void RegisterTextAndScrollControls(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    // Each name is the key its class is looked up by. For ZSysTextEdit and ZSysTextOut it equals
    // what classNameString() returns, so change both together. Every creator gets the registry's
    // own app, and nothing here keeps or deletes the creators after handing them over.
    registry->AddClassWithCreator("ZFloatEditClass", new ZStandardCreator<ZFloatEdit>(app));
    registry->AddClassWithCreator("ZScrollBarClass", new ZStandardCreator<ZScrollBar>(app));
    registry->AddClassWithCreator("ZScrollViewClass", new ZStandardCreator<ZScrollView>(app));
    registry->AddClassWithCreator("ZScaleViewClass", new ZStandardCreator<ZScaleView>(app));
    registry->AddClassWithCreator("ZSysScrollBarClass", new ZStandardCreator<ZSysScrollBar>(app));
    registry->AddClassWithCreator("ZSysScrollViewClass", new ZStandardCreator<ZSysScrollView>(app));
    registry->AddClassWithCreator("ZSysTextEditClass", new ZStandardCreator<ZSysTextEdit>(app));
    registry->AddClassWithCreator("ZSysTextOutClass", new ZStandardCreator<ZSysTextOut>(app));
}

} // namespace orvel
