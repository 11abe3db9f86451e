// What the windows below reach of this layer: the level measurement for the gain dialog's Clipguard,
// the envelope editor for the envelope dialog's button and its drawing for the playlist window's
// crossfade cells.

#include "editor/common/rur_upcalls.h"
#include "editor/processing/process_rms.h"
#include "editor/processing/processing_services.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/windows/windows_upcalls.h"

namespace
{

int16_t EditEnvelope(Envelope* envelope, const char* title)
{
    return DoEnvelopeDialog(envelope, title, nullptr, 0, false, false, false, kEnvelopeScalePositive,
                            nullptr);
}

} // namespace

void APM_InstallPollHooks()
{
    if (!InstallWindowsUpcalls(WindowsUpcalls::Processing{{&RUR_FindMaxAmp, &EditEnvelope, &DrawEnvelopeBox}}))
        RUR_RefuseToStart("processing");
}
