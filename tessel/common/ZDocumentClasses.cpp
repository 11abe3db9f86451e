#include "tessel/common/ZDocumentClasses.h"

#include "tessel/common/ZAudioDocument.h"
#include "tessel/common/ZAudioFormatElement.h"
#include "tessel/common/ZClassRegistry.h"
#include "tessel/common/ZDocument.h"
#include "tessel/common/ZPluginPresetsAudioDocument.h"
#include "tessel/common/ZPrefsDocument.h"

namespace orvel
{

void RegisterDocumentClasses(ZClassRegistry* registry)
{
    ZApp* app = registry->App();
    registry->AddClassWithCreator("ZDocumentClass", new ZStandardCreator<ZDocument>(app));
    registry->AddClassWithCreator("ZAudioDocumentClass", new ZStandardCreator<ZAudioDocument>(app));
    registry->AddClassWithCreator("ZAudioFormatElementClass", new ZStandardCreator<ZAudioFormatElement>(app));
    registry->AddClassWithCreator("ZPrefsDocumentClass", new ZStandardCreator<ZPrefsDocument>(app));
}

void RegisterPluginDocumentClasses(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZPluginPresetsAudioDocumentClass",
                                  new ZStandardCreator<ZPluginPresetsAudioDocument>(registry->App()));
}

} // namespace orvel
