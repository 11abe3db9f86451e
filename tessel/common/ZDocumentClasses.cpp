#include "tessel/common/ZDocumentClasses.h"

#include "tessel/common/ZClassRegistry.h"
#include "tessel/common/ZDocument.h"

namespace orvel
{

void RegisterDocumentClasses(ZClassRegistry* registry)
{
    registry->AddClassWithCreator("ZDocumentClass", new ZStandardCreator<ZDocument>(registry->App()));
}

void RegisterPluginDocumentClasses(ZClassRegistry* registry) {}

} // namespace orvel
