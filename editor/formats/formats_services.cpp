#include "editor/formats/formats_services.h"

void InstallFormatServices()
{
    RUR_InstallCompressionHooks();
}
