/*
 * Keeps one dictionary of audio devices per direction, keyed by name, with the device, channel
 * count, rate and bit depth chosen for that direction. AddDevice fills a dictionary, the queries
 * read it by position behind a bounds check, and SetActiveDevice looks a device up by name, or
 * takes the first, and stores the settings. Initialize and Uninitialize only flip a flag, so
 * devices can be added and chosen before either is called.
 */
#include "baylib/common/ZSignalDriver.h"

#include "tessel/core/ZDictionary.h"
#include "tessel/core/ZThrow.h"

namespace orvel
{

namespace
{

template <class T> bool Holds(ZVector<T>& list, const T& value)
{
    return list.GetItemIndex(value) >= 0;
}

// The two vectors must be distinct: clearing the target first would otherwise empty the source
// too.
template <class T> void CopyInto(const ZVector<T>& from, ZVector<T>& to)
{
    to.RemoveAll();
    for (long i = 0; i < from.CountItems(); i++)
        to.AddItem(from.ItemAt(i));
}

} // namespace

// Both dictionaries exist from construction on, so the other methods use them without a null
// check.
ZSignalDriver::ZSignalDriver() : mInputDevices(new ZDictionary), mOutputDevices(new ZDictionary) {}

ZSignalDriver::~ZSignalDriver()
{
    mActiveOutput.reset();
    mActiveInput.reset();
    mOutputDevices.reset();
    mInputDevices.reset();
}

long ZSignalDriver::GetMsTime() const
{
    ZTHROW(-1, "Illegal call to ZSignalDriver::GetMsTime()...use subclass instead");
}

unsigned long ZSignalDriver::GetDeviceCount(bool input) const
{
    return (input ? mInputDevices : mOutputDevices)->CountItems();
}

boost::shared_ptr<ZString> ZSignalDriver::GetDeviceNameAt(bool input, unsigned long index) const
{
    // Created before the bounds check, so a caller gets a string object, not null, for an index
    // past the end.
    boost::shared_ptr<ZString> name(new ZString(""));
    boost::shared_ptr<ZAudioDevice> device;
    if (index < GetDeviceCount(input))
        (input ? mInputDevices : mOutputDevices)->GetObject(int(index), device, *name);
    return name;
}

boost::shared_ptr<ZAudioDevice> ZSignalDriver::DeviceAt(bool input, unsigned long index) const
{
    boost::shared_ptr<ZAudioDevice> device;
    ZString name;
    if (index < GetDeviceCount(input))
        (input ? mInputDevices : mOutputDevices)->GetObject(int(index), device, name);
    return device;
}

void ZSignalDriver::GetDeviceCapabilitiesAt(bool input, unsigned long index, ZVector<float>& rates,
                                            ZVector<long>& channels, ZVector<long>& bits) const
{
    boost::shared_ptr<ZAudioDevice> device = DeviceAt(input, index);
    if (!device)
        return;
    CopyInto(device->mChannelCounts, channels);
    CopyInto(device->mSampleRates, rates);
    CopyInto(device->mBitDepths, bits);
}

bool ZSignalDriver::SetActiveDevice(bool input, boost::shared_ptr<ZString> name, long channels, float rate,
                                    long bits)
{
    boost::shared_ptr<ZAudioDevice>& active = input ? mActiveInput : mActiveOutput;
    long& channelCount = input ? mInputChannels : mOutputChannels;
    float& sampleRate = input ? mInputSampleRate : mOutputSampleRate;
    long& bitDepth = input ? mInputBits : mOutputBits;
    if (!name)
    {
        boost::shared_ptr<ZAudioDevice> first = DeviceAt(input, 0);
        if (first)
            active = first;
        // Stored even when the list is empty: the call then returns false with the new rate, 2
        // channels and 16 bits in place, and the active device as it was. The rate is not checked
        // against the device.
        sampleRate = rate;
        channelCount = 2;
        bitDepth = 16;
        return bool(first);
    }
    boost::shared_ptr<ZAudioDevice> device;
    Zboost_char_array key(*name);
    if (!key.get() || !(input ? mInputDevices : mOutputDevices)->FindObject(key.get(), device) || !device)
        return false;
    // The texts say "input" for either direction, as callers have always seen them.
    if (!Holds(device->mChannelCounts, channels))
        ZTHROW(-1, "Attempt to use unsupported input channel count");
    if (!Holds(device->mSampleRates, rate))
        ZTHROW(-1, "Attempt to use unsupported input sampling rate");
    if (!Holds(device->mBitDepths, bits))
        ZTHROW(-1, "Attempt to use unsupported input sample bit depth");
    // Nothing is stored until the last check has passed. With 2 channels accepted but a rate of
    // 96000 missing from the list, the throw comes before the channel count is written.
    active = device;
    channelCount = channels;
    sampleRate = rate;
    bitDepth = bits;
    return true;
}

long ZSignalDriver::Initialize()
{
    mInitialized = true;
    return 0;
}

long ZSignalDriver::Uninitialize()
{
    mInitialized = false;
    return 0;
}

// Adding does not select: the active device changes only through SetActiveDevice.
void ZSignalDriver::AddDevice(bool input, const char* name, boost::shared_ptr<ZAudioDevice> device)
{
    (input ? mInputDevices : mOutputDevices)->AddObject(name, device);
}

} // namespace orvel
