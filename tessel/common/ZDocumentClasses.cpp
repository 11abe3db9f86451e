#include "tessel/common/ZDocumentClasses.h"

#include "tessel/common/ZClassRegistry.h"
#include "tessel/common/ZDocument.h"
#include "tessel/common/ZPrefsDocument.h"

namespace orvel
{

void RegisterDocumentClasses(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZDocumentClass", new ZStandardCreator<ZDocument>(registry->App()));
    registry->AddClassWithCreator("ZPrefsDocumentClass",
                                  new ZStandardCreator<ZPrefsDocument>(registry->App()));
}

void RegisterPluginDocumentClasses(ZClassRegistry* registry) {}

} // namespace orvel
