/*
 * Fills a class registry with the creators the editor window needs, so that its views can be made
 * from their class names. The framework's view, control, button and audio view sets go in first,
 * then the editor's own classes, each pairing a name string with a creator bound to the registry's
 * application.
 */
#include "marlo/editor/MarloEditorClasses.h"

#include "marlo/editor/MarloFilterMenu.h"
#include "marlo/editor/MarloNumberDisplay.h"
#include "marlo/editor/MarloProgramMenu.h"
#include "marlo/editor/ZFreqGraph.h"
#include "marlo/editor/ZFreqPopupMenu.h"
#include "marlo/editor/ZPluginBackground.h"
#include "marlo/editor/ZPluginLogoView.h"
#include "tessel/audioviews/ZAudioViewClasses.h"
#include "tessel/buttons/ZButtonClasses.h"
#include "tessel/controls/ZControlClasses.h"
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/views/ZWindowMgr.h"

namespace orvel
{

void RegisterMarloEditorClasses(ZClassRegistry* registry)
{
    // A name registered already keeps its first creator, so the framework's own registrations may
    // have run before.
    RegisterViewClasses(registry);
    // Since the first creator of a name wins, a framework class would keep its name if an editor
    // class below used the same one.
    RegisterControlClasses(registry);
    RegisterButtonClasses(registry);
    RegisterAudioViewClasses(registry);
    ZApp* app = registry->App();
    // The string is the lookup key, so renaming the C++ class alone leaves existing resources
    // working.
    registry->AddClassWithCreator("MarloFilterMenuClass", new ZStandardCreator<MarloFilterMenu>(app));
    registry->AddClassWithCreator("MarloNumberDisplayClass", new ZStandardCreator<MarloNumberDisplay>(app));
    registry->AddClassWithCreator("MarloProgramMenuClass", new ZStandardCreator<MarloProgramMenu>(app));
    registry->AddClassWithCreator("ZFreqGraphClass", new ZStandardCreator<ZFreqGraph>(app));
    registry->AddClassWithCreator("ZFreqPopupMenuClass", new ZStandardCreator<ZFreqPopupMenu>(app));
    registry->AddClassWithCreator("ZPluginLogoViewClass", new ZStandardCreator<ZPluginLogoView>(app));
    registry->AddClassWithCreator("ZPluginBackgroundClass", new ZStandardCreator<ZPluginBackground>(app));
}

} // namespace orvel
