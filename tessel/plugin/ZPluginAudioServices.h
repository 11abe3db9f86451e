#pragma once
// The audio layer's services to the plug-in application: making, configuring, pausing and deleting
// the audio manager that the setup resource names. The plug-in application defines this interface
// and calls it; the audio layer (tessel/audiomgr), which builds on the document layer and the signal
// graph above this library, implements it and installs it with InstallPluginAudioServices. Without
// it the plug-in makes no audio manager.
// Thread: installed before any application is built; then only read.

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZApp;
class ZAudioManager;
class ZXMLElement;

class ZPluginAudioServices
{
public:
    virtual ~ZPluginAudioServices() = default;

    // A new ZPluginAudioManager read from the element, with the application as its looper;
    // throws ZException when it cannot be made.
    virtual ZAudioManager* MakeAudioManager(boost::shared_ptr<ZXMLElement> xml, ZApp* app) = 0;
    // Sets the manager's driver configuration to the plug-in's fixed one (no model or device
    // names, 44,100 Hz, 2 channels, 16 bits each way); throws ZException.
    virtual void Configure(ZAudioManager* manager) = 0;
    virtual void Delete(ZAudioManager* manager) = 0;
    // Stops and plays again the manager's signal looper; nothing without one.
    virtual void StopSignals(ZAudioManager* manager) = 0;
    virtual void PlaySignals(ZAudioManager* manager) = 0;

    // The installed services; null while the audio layer is not part of the program.
    static ZPluginAudioServices* Installed();
    static void Install(ZPluginAudioServices* services);
};

// Installs the audio layer's services (the plug-in audio manager); call before the application
// is built, as with the registration of the document layer's classes. Defined by the audio layer
// (tessel_audiomgr): a program that calls it links that library.
void InstallPluginAudioServices();

} // namespace orvel
