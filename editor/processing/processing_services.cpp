#include "editor/processing/processing_services.h"

void InstallProcessingServices()
{
    APM_InstallPollHooks();
    RUR_InstallBatchLogHooks();
    APM_InstallEnvelopeFileHooks();
}
