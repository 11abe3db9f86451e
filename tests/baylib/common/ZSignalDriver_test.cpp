/*
 * Exercises the driver model on its own, with no audio hardware behind it. Devices are registered
 * by direction and name, then chosen by name with a channel count, rate and bit depth that must
 * match the device's lists, or without a name, where the request is not checked against them.
 * Input and output settings are held apart, so most cases change one side and look at the other.
 * The last test joins the model to a looper and watches the process's thread count across Play.
 */
#include "baylib/common/ZSignalDriver.h"
#include "baylib/common/ZSignalLooper.h"
#include "tessel/core/ZException.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace orvel;

namespace
{

// Turns the outcome into text so that one table column can expect either a message or success.
// Only ZException is caught; another exception type escapes and fails the test.
std::string Thrown(std::function<void()> body)
{
    try
    {
        body();
    }
    catch (const ZException& e)
    {
        Zboost_char_array text(e.Message());
        return text.get();
    }
    return "no exception";
}

// A null character array reads as "", but the pointer itself is dereferenced, so callers must pass
// a string object.
std::string Text(const boost::shared_ptr<ZString>& s)
{
    Zboost_char_array bytes(*s);
    return bytes.get() ? bytes.get() : "";
}

boost::shared_ptr<ZString> Name(const char* text)
{
    return boost::shared_ptr<ZString>(new ZString(text));
}

// Linux lists one directory per thread of the process under /proc/self/task; each adds 1 to the
// count.
size_t ThreadCount()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        count += entry.is_directory();
    return count;
}

// A model with one device per direction: 2 channels, 44,100 and 48,000 Hz, 16 and 24 bits; and a
// second output device, "A Small", that sorts before it.
class DriverWithDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (bool input : {true, false})
        {
            // A new device for each direction, so the two "Studio" entries share no capability
            // lists.
            boost::shared_ptr<ZAudioDevice> device(new ZAudioDevice);
            device->mChannelCounts.AddItem(2);
            device->mSampleRates.AddItem(44100.0f);
            device->mSampleRates.AddItem(48000.0f);
            device->mBitDepths.AddItem(16);
            device->mBitDepths.AddItem(24);
            mDriver.AddDevice(input, "Studio", device);
        }
        // Added after "Studio", so a listing in order of insertion would fail the name order test.
        boost::shared_ptr<ZAudioDevice> small(new ZAudioDevice);
        small->mChannelCounts.AddItem(1);
        mDriver.AddDevice(false, "A Small", small);
    }

    ZSignalDriver mDriver;
};

} // namespace

TEST(ZSignalDriver, ANewHostDrivenModel)
{
    ZSignalDriver driver;
    EXPECT_EQ(driver.GetDeviceCount(true), 0u);
    EXPECT_EQ(driver.GetDeviceCount(false), 0u);
    EXPECT_EQ(Text(driver.GetDeviceNameAt(true, 0)), "");
    EXPECT_EQ(driver.InputSampleRate(), 0.0f);
    EXPECT_EQ(driver.OutputSampleRate(), 0.0f);
    EXPECT_EQ(driver.BufferSize(), 0u);
    EXPECT_EQ(driver.HardwareLatency(), 0);
    EXPECT_FALSE(driver.IsStopped());
    EXPECT_EQ(Thrown([&] { driver.GetMsTime(); }),
              "Illegal call to ZSignalDriver::GetMsTime()...use subclass instead");
    EXPECT_TRUE(driver.IsA("ZObject"));

    // Sets the output rate alone; the input side stays at 0.
    driver.SetSampleRate(48000.0f);
    EXPECT_EQ(driver.OutputSampleRate(), 48000.0f);
    EXPECT_EQ(driver.InputSampleRate(), 0.0f);
    EXPECT_EQ(driver.Initialize(), 0);
    EXPECT_TRUE(driver.IsInitialized());
    EXPECT_EQ(driver.Uninitialize(), 0);
    EXPECT_FALSE(driver.IsInitialized());
}

TEST(ZSignalDriver, WithoutANameTheFirstDeviceAndFixedSettings)
{
    ZSignalDriver driver;
    // False here does not mean that nothing changed: the 96,000 Hz is kept, while the 6 channels
    // and 24 bits asked for become 2 and 16.
    EXPECT_FALSE(driver.SetActiveDevice(true, boost::shared_ptr<ZString>(), 6, 96000.0f, 24));
    EXPECT_EQ(driver.InputSampleRate(), 96000.0f);
    EXPECT_EQ(driver.ChannelCount(true), 2);
    EXPECT_EQ(driver.BitDepth(true), 16);
    EXPECT_FALSE(driver.ActiveDevice(true));
}

TEST_F(DriverWithDevices, NamingADeviceChecksItsCapabilities)
{
    struct Case
    {
        bool input;
        long channels;
        float rate;
        long bits;
        const char* thrown;
    };
    // The first row breaks two limits, 6 channels and 22,050 Hz, and expects the channel message,
    // which fixes the order of the checks. 44,100.5 shows that a rate half a hertz off is not
    // rounded to a listed one.
    const Case cases[] = {
        {true, 6, 22050.0f, 16, "Attempt to use unsupported input channel count"},
        {true, 2, 44100.5f, 16, "Attempt to use unsupported input sampling rate"},
        {true, 2, 48000.0f, 8, "Attempt to use unsupported input sample bit depth"},
        {false, 2, 44100.5f, 16, "Attempt to use unsupported input sampling rate"},
        {false, 2, 48000.0f, 24, "no exception"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.thrown);
        EXPECT_EQ(
            Thrown([&] { mDriver.SetActiveDevice(c.input, Name("Studio"), c.channels, c.rate, c.bits); }),
            c.thrown);
    }
    // Refused choices changed nothing; the accepted one set the output side only.
    EXPECT_FALSE(mDriver.ActiveDevice(true));
    EXPECT_TRUE(mDriver.ActiveDevice(false));
    EXPECT_EQ(mDriver.OutputSampleRate(), 48000.0f);
    EXPECT_EQ(mDriver.BitDepth(false), 24);
    EXPECT_EQ(mDriver.InputSampleRate(), 0.0f);

    // A device that is not there is refused without harm.
    EXPECT_FALSE(mDriver.SetActiveDevice(true, Name("Elsewhere"), 2, 48000.0f, 24));
    EXPECT_FALSE(mDriver.ActiveDevice(true));
}

TEST_F(DriverWithDevices, DevicesAreListedInNameOrder)
{
    EXPECT_EQ(mDriver.GetDeviceCount(false), 2u);
    EXPECT_EQ(Text(mDriver.GetDeviceNameAt(false, 0)), "A Small");
    EXPECT_EQ(Text(mDriver.GetDeviceNameAt(false, 1)), "Studio");
    // An index equal to the count gives an empty name, not an exception.
    EXPECT_EQ(Text(mDriver.GetDeviceNameAt(false, 2)), "");

    ZVector<float> rates;
    ZVector<long> channels, bits;
    // Stale entries that the call must clear: afterwards there are exactly two rates and one
    // channel count.
    rates.AddItem(1.0f);
    channels.AddItem(99);
    mDriver.GetDeviceCapabilitiesAt(false, 1, rates, channels, bits);
    ASSERT_EQ(rates.CountItems(), 2);
    EXPECT_EQ(rates.ItemAt(1), 48000.0f);
    ASSERT_EQ(channels.CountItems(), 1);
    EXPECT_EQ(channels.ItemAt(0), 2);
    EXPECT_EQ(bits.CountItems(), 2);
    // An index past the end leaves the vectors as the previous call filled them, hence still two
    // rates.
    mDriver.GetDeviceCapabilitiesAt(false, 5, rates, channels, bits);
    EXPECT_EQ(rates.CountItems(), 2);

    // With devices present, a missing name succeeds, and 22,050 Hz at 8 bits is not refused as it
    // would be for a named device.
    EXPECT_TRUE(mDriver.SetActiveDevice(false, boost::shared_ptr<ZString>(), 6, 22050.0f, 8));
    EXPECT_EQ(mDriver.ChannelCount(false), 2);
}

TEST(ZSignalDriver, PlayingAHostDrivenLooperStartsNoThread)
{
    ZSignalLooper looper(nullptr);
    auto driver = std::make_shared<ZSignalDriver>();
    looper.SetDriverModel(driver);
    EXPECT_EQ(driver->SignalLooper(), &looper);
    looper.SetSampleRate(48000.0f);
    looper.Initialize();
    EXPECT_EQ(driver->OutputSampleRate(), 48000.0f);
    EXPECT_EQ(driver->BufferSize(), looper.ExternalBufferSize());
    // Counted after Initialize, so that only threads started by Play can change the result, and
    // compared before Stop could end them.
    const size_t threads = ThreadCount();
    looper.Play();
    EXPECT_EQ(ThreadCount(), threads);
    looper.Stop();
}
