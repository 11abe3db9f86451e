#include "editor/playback/rur_driver_link.h"

#include "editor/common/rur_upcalls.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/driver_upcalls.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/playback_services.h"
#include "editor/playback/rur_driver_play.h"

namespace
{
void StartHook(int16_t index)
{
    RUR_ASIOStartPlayback(index);
}

void StopHook(int16_t fromCallback)
{
    RUR_ASIOStopPlayback(uint8_t(fromCallback != 0));
}

} // namespace

// Not installed at start-up with the rest of the layer's hooks: the driver host installs these as it
// makes its table and as it activates a driver. Until then the scheduler leaves an entry bound for the
// driver waiting (no start hook), where starting the engine would play through no driver at all.
void RUR_ASIOInstallPlaybackHooks()
{
    ThePlayback().scheduler.gDriverPlaybackStart = StartHook;
    ThePlayback().scheduler.gDriverPlaybackStop = StopHook;
}

void RUR_InstallDriverEngine()
{
    const DriverUpcalls::Playback driver{{ASIOBufferSwitch, ASIOSampleRateDidChange, ASIOMessageToHost,
                                          RUR_ASIOStartDeferredTask, RUR_ASIOStopDeferredTask,
                                          RUR_ASIOInstallPlaybackHooks}};
    if (!InstallDriverUpcalls(driver))
        RUR_RefuseToStart("playback");
}
