/*
 * Gives the audio manager its driver: SetAudioDriverConfig first runs ConfigureHostDriven, which
 * installs a new looper with a plain ZSignalDriver. If a step of that throws, the user sees an
 * alert and a ZSilentDriver is put on whichever looper is then installed. Both attempts run
 * between one Quiesce and its Resume, so an AudioBlock gets no looper until the engine has been
 * set up.
 */
#include "tessel/audiomgr/ZPluginAudioMgr.h"

#include "baylib/common/ZSignalLooper.h"
#include "tessel/audiomgr/ZSilentDriver.h"
#include "tessel/core/ZAlert.h"
#include "tessel/core/ZThrow.h"

namespace orvel
{

ZPluginAudioManager::ZPluginAudioManager() = default;

ZPluginAudioManager::ZPluginAudioManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZAudioManager(xml, looper)
{
}

ZPluginAudioManager::~ZPluginAudioManager() = default;

boost::shared_ptr<ZXMLElement> ZPluginAudioManager::ExtractHeader()
{
    throw ZException(-2, ZString("Implement ExtractHeader in ZPluginAudioManager\n"),
                     ZString("tessel/common/ZPluginAudioMgr"), __LINE__);
}

void ZPluginAudioManager::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("Implement ExtractBody in ZPluginAudioManager\n"),
                     ZString("tessel/common/ZPluginAudioMgr"), __LINE__);
}

void ZPluginAudioManager::ConfigureHostDriven()
{
    // The old looper and its driver are wound down before they go: a silent driver from an
    // earlier fallback still runs a thread over them.
    SetSignalLooper(boost::shared_ptr<ZSignalLooper>(new ZSignalLooper(App())));
    SetDriverModel(std::make_shared<ZSignalDriver>());
    if (!DriverModel())
        ZTHROW(-1, "Unable to construct Driver Model");
    boost::shared_ptr<ZSignalLooper> looper = SignalLooper();
    // The looper gets its driver, rate and buffer sizes before Initialize and Play, so nothing
    // starts on settings that are still to change.
    looper->SetDriverModel(DriverModel());
    looper->SetSampleRate(kSampleRate);
    looper->SetBufferSizes(kBufferFrames, kBufferFrames);
    looper->Initialize();
    looper->Play();
}

void ZPluginAudioManager::SetAudioDriverConfig(boost::shared_ptr<ZString>, boost::shared_ptr<ZString>,
                                               boost::shared_ptr<ZString>, float, long, long, float, long,
                                               long)
{
    // Taken before the try block, so that each way out below has exactly one Resume to match it.
    Quiesce();
    try
    {
        ConfigureHostDriven();
    }
    catch (...)
    {
        try
        {
            ZAlert::ShowAlert(kZAlertError, false, ZString("Error"), ZString("Cannot Find Sound Device."));
            SetDriverModel(std::make_shared<ZSilentDriver>());
            // The failure may have come before or after the new looper was installed, so this can
            // be the old one, a partly configured new one, or none.
            if (boost::shared_ptr<ZSignalLooper> looper = SignalLooper())
            {
                // A looper that never got a driver is not stopped; one that has a driver is
                // stopped before that driver is replaced.
                if (looper->DriverModel())
                    looper->Stop();
                looper->SetDriverModel(DriverModel());
                looper->SetSampleRate(kSampleRate);
                looper->SetBufferSizes(kBufferFrames, kBufferFrames);
                looper->Initialize();
                looper->Play();
            }
        }
        catch (...)
        {
            // If the fallback throws too, the quiet depth must still drop, or the audio side would
            // stay silent from then on.
            Resume();
            throw;
        }
    }
    Resume();
}

} // namespace orvel
