#include "editor/processing/processing_services.h"

void InstallProcessingServices()
{
    RUR_InstallClickRepairHooks();
    RUR_InstallEnvelopeDialogHooks();
    APM_InstallPollHooks();
    RUR_InstallBatchLogHooks();
    APM_InstallEnvelopeFileHooks();
}
