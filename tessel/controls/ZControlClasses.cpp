/*
 * Fills the class registry with the pairs of class name and creator through which controls are
 * made from XML. The text and scroll controls are added first by their own function, then the
 * value controls here.
 */
#include "tessel/controls/ZControlClasses.h"
#include "tessel/controls/ZTextScrollClasses.h"

#include "tessel/controls/ZArcKnob.h"
#include "tessel/controls/ZComboSliderMeter.h"
#include "tessel/controls/ZControl.h"
#include "tessel/controls/ZDiscreteSlider.h"
#include "tessel/controls/ZFloatView.h"
#include "tessel/controls/ZKnob.h"
#include "tessel/controls/ZMetalSlider.h"
#include "tessel/controls/ZSlider.h"
#include "tessel/controls/ZStringView.h"
#include "tessel/controls/ZTimeString.h"
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"

namespace orvel
{

// Because a name already present keeps its first creator, an entry made by
// RegisterTextAndScrollControls wins over one of the same name below.
void RegisterControlClasses(ZClassRegistry* registry)
{
    RegisterTextAndScrollControls(registry);
    ZApp* app = registry->App();
    // The string is the key that XML is matched against, and it must equal what the class returns
    // from classNameString, as it does for ZControl. The creator is handed over to the registry;
    // no pointer to it is kept here.
    registry->AddClassWithCreator("ZControlClass", new ZStandardCreator<ZControl>(app));
    registry->AddClassWithCreator("ZSliderClass", new ZStandardCreator<ZSlider>(app));
    registry->AddClassWithCreator("ZStringViewClass", new ZStandardCreator<ZStringView>(app));
    registry->AddClassWithCreator("ZTimeStringClass", new ZStandardCreator<ZTimeString>(app));
    registry->AddClassWithCreator("ZKnobClass", new ZStandardCreator<ZKnob>(app));
    registry->AddClassWithCreator("ZArcKnobClass", new ZStandardCreator<ZArcKnob>(app));
    registry->AddClassWithCreator("ZDiscreteSliderClass", new ZStandardCreator<ZDiscreteSlider>(app));
    registry->AddClassWithCreator("ZMetalSliderClass", new ZStandardCreator<ZMetalSlider>(app));
    registry->AddClassWithCreator("ZComboSliderMeterClass", new ZStandardCreator<ZComboSliderMeter>(app));
    registry->AddClassWithCreator("ZFloatViewClass", new ZStandardCreator<ZFloatView>(app));
}

} // namespace orvel
