#pragma once
// A driver model paces a signal looper: it decides on which thread and how often the graph runs,
// and with how many frames a pass. It also keeps the audio devices of each direction and the
// settings chosen for them. This base is the host-driven model: the host's audio callback drives
// the looper, so the model starts no thread, always reports running, and its Play and Stop do
// nothing. Self-paced models (a thread of their own) derive from it; a model is stopped before it
// is released or played again.
// Thread: configured on the thread that controls the looper; a self-paced model's own thread reads
// the buffer size and the looper.

#include "tessel/core/ZObject.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZVector.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZDictionary;
class ZSignalLooper;

// One audio device: the channel counts, sample rates (frames per second) and sample bit depths it
// accepts. Held through boost::shared_ptr by its model's device lists.
class ZAudioDevice
{
public:
    ZVector<long> mChannelCounts{"channel counts"};
    ZVector<float> mSampleRates{"sample rates"};
    ZVector<long> mBitDepths{"bit depths"};
};

class ZSignalDriver : public ZObject
{
public:
    ZSignalDriver();
    ~ZSignalDriver() override;
    ZSignalDriver(const ZSignalDriver&) = delete;
    ZSignalDriver& operator=(const ZSignalDriver&) = delete;

    // No model of this system has a clock: throws ZException -1.
    virtual long GetMsTime() const;
    // Fills the device lists; a model without hardware has none.
    virtual void EnumerateDevices() {}
    virtual unsigned long GetDeviceCount(bool input) const;
    // The name at index in name order; an empty string past the end.
    virtual boost::shared_ptr<ZString> GetDeviceNameAt(bool input, unsigned long index) const;
    // Replaces the three vectors' contents with the device's lists; an index past the end leaves
    // them as they are.
    virtual void GetDeviceCapabilitiesAt(bool input, unsigned long index, ZVector<float>& rates,
                                         ZVector<long>& channels, ZVector<long>& bits) const;
    // Without a name: the first device (if any) with the rate, 2 channels and 16 bits; true when
    // there was a device. With a name: throws ZException -1 when the device does not accept the
    // channel count, the rate or the bit depth (checked in that order, nothing changed); false for
    // a name that is not in the list.
    virtual bool SetActiveDevice(bool input, boost::shared_ptr<ZString> name, long channels, float rate,
                                 long bits);
    // 0 for success.
    virtual long Initialize();
    virtual long Uninitialize();
    virtual long HardwareLatency() const { return 0; }
    virtual void SetBufferSize(unsigned long frames) { mBufferSize = frames; }
    // Sets the output rate only.
    virtual void SetSampleRate(float rate) { mOutputSampleRate = rate; }
    virtual unsigned long BufferSize() const { return mBufferSize; }
    virtual float InputSampleRate() const { return mInputSampleRate; }
    virtual float OutputSampleRate() const { return mOutputSampleRate; }
    virtual bool IsStopped() const { return false; }
    virtual void Stop() {}
    virtual void Play() {}

    ZSignalLooper* SignalLooper() const { return mLooper; }
    // Called by the looper that installs the model.
    void SetSignalLooper(ZSignalLooper* looper) { mLooper = looper; }
    bool IsInitialized() const { return mInitialized; }
    boost::shared_ptr<ZAudioDevice> ActiveDevice(bool input) const
    {
        return input ? mActiveInput : mActiveOutput;
    }
    long ChannelCount(bool input) const { return input ? mInputChannels : mOutputChannels; }
    long BitDepth(bool input) const { return input ? mInputBits : mOutputBits; }
    // Adds a device under its name to one direction's list (models with hardware, and tests).
    void AddDevice(bool input, const char* name, boost::shared_ptr<ZAudioDevice> device);

private:
    boost::shared_ptr<ZAudioDevice> DeviceAt(bool input, unsigned long index) const;

    boost::shared_ptr<ZDictionary> mInputDevices;
    boost::shared_ptr<ZDictionary> mOutputDevices;
    boost::shared_ptr<ZAudioDevice> mActiveInput;
    boost::shared_ptr<ZAudioDevice> mActiveOutput;
    long mInputChannels = 0;
    float mInputSampleRate = 0.0f;
    long mInputBits = 0;
    long mOutputChannels = 0;
    float mOutputSampleRate = 0.0f;
    long mOutputBits = 0;
    unsigned long mBufferSize = 0;
    ZSignalLooper* mLooper = nullptr;
    bool mInitialized = false;
};

} // namespace orvel
