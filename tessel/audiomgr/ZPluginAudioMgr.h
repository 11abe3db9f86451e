#pragma once
// The plug-in's audio manager: every configuration gives a fresh signal looper run by the host's
// audio callback (the host-driven model) at 44,100 Hz with 512-frame buffers. When that cannot be
// set up, the user is told and the silent driver runs the graph instead.
// Thread: the thread that builds the plug-in and handles its preferences.

#include "tessel/audiomgr/ZAudioMgr.h"

namespace orvel
{

class ZPluginAudioManager : public ZAudioManager
{
public:
    ZPluginAudioManager();
    // Reads the <audiomanager> element; configures nothing (its creator calls
    // SetAudioDriverConfig next).
    ZPluginAudioManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZPluginAudioManager() override;

    // Throw ZException -2: the manager is not written as XML.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    // The arguments are not used. The looper replaced is stopped (joining any thread of its
    // driver) before it is released, and the audio side runs nothing meanwhile.
    void SetAudioDriverConfig(boost::shared_ptr<ZString> model, boost::shared_ptr<ZString> inputDevice,
                              boost::shared_ptr<ZString> outputDevice, float inputRate, long inputChannels,
                              long inputBits, float outputRate, long outputChannels,
                              long outputBits) override;

    static constexpr float kSampleRate = 44100.0f;
    static constexpr unsigned long kBufferFrames = 512;

protected:
    // The steps that may fail; a test replaces it to make them fail.
    virtual void ConfigureHostDriven();
};

} // namespace orvel
