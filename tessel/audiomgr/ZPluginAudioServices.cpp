/*
 * Lets the plug-in's code make, configure, start, stop and delete its audio manager through the
 * ZPluginAudioServices interface, with ZPluginAudioManager named only here. Configure belongs
 * right after MakeAudioManager, because the constructor sets up no engine.
 */
#include "tessel/plugin/ZPluginAudioServices.h"

#include "baylib/common/ZSignalLooper.h"
#include "tessel/app/ZApp.h"
#include "tessel/audiomgr/ZPluginAudioMgr.h"

namespace orvel
{

namespace
{

class PluginAudioServices : public ZPluginAudioServices
{
public:
    ZAudioManager* MakeAudioManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) override
    {
        // The caller owns the result and gives it back through Delete.
        return new ZPluginAudioManager(xml, app);
    }
    void Configure(ZAudioManager* manager) override
    {
        // The plug-in's manager ignores these values and sets up the host-driven signal looper.
        manager->SetAudioDriverConfig(boost::shared_ptr<ZString>(), boost::shared_ptr<ZString>(),
                                      boost::shared_ptr<ZString>(), 44100.0f, 2, 16, 44100.0f, 2, 16);
    }
    void Delete(ZAudioManager* manager) override { delete manager; }
    void StopSignals(ZAudioManager* manager) override
    {
        // A manager without a looper is left alone; the local pointer keeps the looper alive
        // during the call.
        if (boost::shared_ptr<ZSignalLooper> looper = manager->SignalLooper())
            looper->Stop();
    }
    void PlaySignals(ZAudioManager* manager) override
    {
        if (boost::shared_ptr<ZSignalLooper> looper = manager->SignalLooper())
            looper->Play();
    }
};

} // namespace

void InstallPluginAudioServices()
{
    // Static because Install receives its address, which must stay valid after this function
    // returns.
    static PluginAudioServices services;
    ZPluginAudioServices::Install(&services);
}

} // namespace orvel
