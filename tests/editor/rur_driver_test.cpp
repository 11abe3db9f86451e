// The driver table, binding and activation, the callbacks' requests to the main thread, and the
// recording rate list, against the driver bundle's dummy clock.
#include "tests/editor/driver_fixture.h"

#include "editor/dialogs/rur_driver_dialog.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_play.h"

#include <thread>

using namespace driver_test;

namespace
{
// A single activation is followed from preferences to record. The setup and both preferences have
// to be in place first, since activation reads them while it binds, picks channels and creates the
// buffers.
TEST_F(DriverTest, ActivationBindsInitialisesCreatesTheBuffersAndStarts)
{
    TamsinDummySetup s;
    s.outputs = 4;
    s.inputs = 2;
    s.preferredSize = 512;
    s.clockSources = 3;
    Configure(s);
    ASIOOutputPairPref() = 1;
    ASIOClockSourcePref() = 2;
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    EXPECT_EQ(gCurrentASIODriver.load(), kTamsin);
    EXPECT_TRUE(Running());
    const ASIODriverRecord& r = gASIODrivers[kTamsin];
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.mode.load(), kASIOModeIdle);
    EXPECT_EQ(r.bufferSize, 512);
    EXPECT_EQ(r.outputCount, 4);
    EXPECT_EQ(r.inputCount, 2);
    EXPECT_EQ(r.rate.load(), 0.0);
    // Pair 1 of a four-channel device stays: channels 2 and 3; then the inputs 0 and 1.
    EXPECT_EQ(r.bufferInfos[0].channelNum, 2);
    EXPECT_EQ(r.bufferInfos[1].channelNum, 3);
    // The outputs come first in bufferInfos, so with one pair of each, entries 0 and 1 are the
    // outputs and entries 2 and 3 the inputs.
    EXPECT_EQ(r.bufferInfos[2].isInput, 1);
    EXPECT_EQ(r.bufferInfos[3].channelNum, 1);
    EXPECT_NE(r.bufferInfos[0].buffers[0], nullptr);
    EXPECT_EQ(r.clockSourceCount, 3);
    EXPECT_EQ(ASIOOutputPairPref(), 1);
    EXPECT_EQ(r.outputReady, 1);
    EXPECT_NE(gASIOVSTRecBuffer, nullptr);
    EXPECT_TRUE(AlertTitles().empty());

    // Deactivation undoes all of it: the device stops, no driver stays current (-1), and the
    // driver is exited once to match its one initialisation.
    RUR_DeactivateASIODriver(kTamsin);
    EXPECT_FALSE(Running());
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    EXPECT_EQ(Calls(kExit), 1);
}

// The input pair is not checked against the device: channels it lacks make the driver refuse.
TEST_F(DriverTest, AnInputPairTheDeviceLacksFailsActivation)
{
    TamsinDummySetup s;
    // A pair takes two channels, so one input cannot serve any pair, whatever the preference
    // holds. The refusal comes after initialisation, which is why the driver still has to be
    // exited once.
    s.inputs = 1;
    Configure(s);
    EXPECT_EQ(RUR_ActivateASIODriver(kTamsin), -1);
    EXPECT_FALSE(Running());
    EXPECT_EQ(Calls(kExit), 1);
}

// Unlike the input pair, the output pair is checked: four outputs make pairs 0 and 1, so pair 2
// falls back to 0. The preference itself is rewritten, not just the channels used for this
// activation.
TEST_F(DriverTest, PairsAndBufferSizesTheDeviceCannotGiveFallBack)
{
    TamsinDummySetup s;
    s.outputs = 4;
    s.preferredSize = 4096; // above 2048: the minimum is used
    s.minSize = 128;
    Configure(s);
    ASIOOutputPairPref() = 2; // channels 4 and 5 do not exist
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    EXPECT_EQ(ASIOOutputPairPref(), 0);
    EXPECT_EQ(gASIODrivers[kTamsin].bufferInfos[0].channelNum, 0);
    EXPECT_EQ(gASIODrivers[kTamsin].bufferSize, 128);
}

// Every failure of activation answers -1, leaves no driver current and leaves the driver neither
// running nor initialised (it was exited when it had been initialised).
TEST_F(DriverTest, EveryFailedActivationReportsFailureAndLeavesNothingRunning)
{
    struct Case
    {
        const char* what;
        // A mask with one bit per driver entry point, so 1u << kStart makes the start call alone
        // fail.
        uint32_t failing;
        ASIOSampleType outputType;
        ASIOSampleType secondOutputType;
        bool initialised;
    };
    // The first five rows each break one driver call. In the last two every call succeeds (the
    // mask is 0) and the host itself refuses the sample types: one it does not know, then two that
    // differ within the pair.
    const Case kCases[] = {
        {"channels", 1u << kGetChannels, kASIOInt32, -1, true},
        {"buffer size", 1u << kGetBufferSize, kASIOInt32, -1, true},
        {"channel info", 1u << kGetChannelInfo, kASIOInt32, -1, true},
        {"create buffers", 1u << kCreateBuffers, kASIOInt32, -1, true},
        {"start", 1u << kStart, kASIOInt32, -1, true},
        {"unknown sample type", 0, 18, -1, true},
        {"pair of unequal types", 0, kASIOInt32, kASIOInt16, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        TamsinDummySetup s;
        s.failing = c.failing;
        s.outputType = c.outputType;
        s.secondOutputType = c.secondOutputType;
        Configure(s);
        EXPECT_EQ(RUR_ActivateASIODriver(kTamsin), -1);
        EXPECT_EQ(gCurrentASIODriver.load(), -1);
        EXPECT_FALSE(Running());
        EXPECT_EQ(gASIODrivers[kTamsin].active, 0);
        // The count is this round's and not a running total: each Configure begins it afresh, or
        // the second case would already read 2.
        EXPECT_EQ(Calls(kExit), c.initialised ? 1 : 0);
    }
}

// The whole alert list is compared, so a malfunction must show exactly one message. The second
// half needs both conditions, the not-present answer and gNoUserPrefs, to succeed in silence.
TEST_F(DriverTest, AFailingInitShowsTheDriversMessageUnlessThereWereNoPreferences)
{
    TamsinDummySetup s;
    s.initResult = kASIOHWMalfunction;
    Configure(s);
    EXPECT_EQ(RUR_ActivateASIODriver(kTamsin), -1);
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"The audio device could not be opened."});
    EXPECT_FALSE(Running());

    // Without a preferences file the answer counts as success: the dummy still opened its device.
    platform::alert::ClearRecordedAlerts();
    s.initResult = kASIONotPresent;
    Configure(s);
    ThePreferences().gNoUserPrefs = 1;
    EXPECT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    EXPECT_TRUE(AlertTitles().empty());
}

// Here the not-present answer comes with preferences on file: activation still succeeds, but the
// user is told once and the saved choices are dropped.
TEST_F(DriverTest, AMissingSavedDeviceResetsThePairsAndTakesTheCurrentClockSource)
{
    TamsinDummySetup s;
    s.initResult = kASIONotPresent;
    s.clockSources = 4;
    s.currentClockSource = 2;
    Configure(s);
    ASIOOutputPairPref() = 1;
    ASIOInputPairPref() = 1;
    // With four clock sources 3 is a valid choice, so ending at 2 shows that the driver's current
    // source was taken and not that a bad index was corrected.
    ASIOClockSourcePref() = 3;
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    ASSERT_EQ(AlertTitles().size(), 1u);
    EXPECT_NE(AlertTitles()[0].find("was unable to restore the CoreAudio device"), std::string::npos);
    EXPECT_EQ(ASIOOutputPairPref(), 0);
    EXPECT_EQ(ASIOInputPairPref(), 0);
    EXPECT_EQ(ASIOClockSourcePref(), 2);
}

TEST_F(DriverTest, ARecordWithoutABundleOrWithMissingEntryPointsIsNotActivated)
{
    EXPECT_EQ(RUR_ActivateASIODriver(kNoBundle), -1);
    EXPECT_EQ(gCurrentASIODriver.load(), -1);

    // A bundle without most entry points: refused before any of them is called.
    CFBundleRef partial = BundleAt(PARTIAL_DRIVER_BUNDLE);
    ASSERT_NE(partial, nullptr);
    // A full table takes no further record, and the index read below would then lie past its end.
    ASSERT_LT(gNumASIODrivers, kMaxASIODrivers);
    // Registration appends, so the count before it is the new record's index.
    const int16_t index = gNumASIODrivers;
    RUR_RegisterASIODriver(partial);
    EXPECT_EQ(RUR_ActivateASIODriver(index), -1);
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    // The counter lives in the bundle itself and is looked up by name; still 0 after the refusal,
    // it shows that the entry points were checked before any was called.
    auto* calls = static_cast<int32_t*>(CFBundleGetFunctionPointerForName(partial, CFSTR("gPartialDriverCalls")));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(*calls, 0);
    --gNumASIODrivers; // the other tests keep two records
    CFRelease(partial);
}

TEST_F(DriverTest, TheTableHoldsThirtyDrivers)
{
    const int16_t before = gNumASIODrivers;
    // The upper bound is one past the last slot: from two records, i runs from 2 to 30, 29
    // registrations for 28 free slots. The last must leave the count unchanged.
    for (int i = before; i < kMaxASIODrivers + 1; ++i)
        RUR_RegisterASIODriver(nullptr);
    EXPECT_EQ(gNumASIODrivers, kMaxASIODrivers);
    // The name is a Pascal string, its length in byte 0 and its text from byte 1. A record
    // registered without a bundle is named CoreAudio.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gASIODrivers[kMaxASIODrivers - 1].name) + 1,
                          gASIODrivers[kMaxASIODrivers - 1].name[0]),
              "CoreAudio");
    // The table outlives the test, so the count is put back to drop the filler records.
    gNumASIODrivers = before;
}

TEST_F(DriverTest, ActivatingAnActiveDriverOnlyStartsItAgain)
{
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    // Stopping through the entry point goes past the host, whose record stays active. The next
    // activation therefore calls start alone: two starts, but still one initialisation.
    gASIODrivers[kTamsin].entry.stop();
    ASSERT_FALSE(Running());
    EXPECT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    EXPECT_TRUE(Running());
    EXPECT_EQ(Calls(kInit), 1);
    EXPECT_EQ(Calls(kStart), 2);
}

TEST_F(DriverTest, TheBackgroundReleasesTheDriverOnlyWhenThePreferenceSaysSo)
{
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    RUR_ASIOActivateEvent(0);
    EXPECT_TRUE(Running()); // kept active in the background by default
    ASIOKeepActiveInBackgroundPref() = 0;
    RUR_ASIOActivateEvent(0);
    EXPECT_FALSE(Running());
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    // Releasing the driver left the current index at -1, so the return to the foreground has to
    // find the driver from something other than gCurrentASIODriver.
    RUR_ASIOActivateEvent(1);
    EXPECT_TRUE(Running());
    EXPECT_EQ(gCurrentASIODriver.load(), kTamsin);
}

// The driver asks for a reset from its own thread: the host only notes it there, and the main loop
// takes the driver down and up again.
TEST_F(DriverTest, AResetRequestIsServedOnTheMainThread)
{
    TamsinDummySetup s;
    s.clockSources = 2;
    Configure(s);
    // The second of the two sources is chosen so that the reset's effect shows: the preference is
    // back at 0 once the driver has been taken down and up.
    ASIOClockSourcePref() = 1;
    ASIOInputPairPref() = 0;
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    int32_t answer = 0;
    std::thread audio([&] { answer = Dummy().send(kASIOResetRequest, 0); });
    // Joining first makes the thread's answer readable here and proves that the request returned
    // without waiting for the main loop. Nothing has been stopped or initialised again at this
    // point.
    audio.join();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(Running());
    EXPECT_EQ(Calls(kStop), 0);
    EXPECT_EQ(Calls(kInit), 1);

    RUR_ASIOIdle();
    EXPECT_EQ(Calls(kInit), 2);
    EXPECT_TRUE(Running());
    EXPECT_EQ(gCurrentASIODriver.load(), kTamsin);
    EXPECT_EQ(ASIOClockSourcePref(), 0);
    RUR_ASIOIdle(); // served once
    EXPECT_EQ(Calls(kInit), 2);
}

TEST_F(DriverTest, TheMessageCallbackAnswersItsSelectors)
{
    ThePreferences().gRTSRCQuality = 5;
    struct Case
    {
        int32_t selector, value, answer;
    };
    // For kASIOSelectorSupported the value is the selector asked about, and 7 is not supported.
    // Selector 38000 answers the quality set above, 5, and an unknown selector such as 12 answers
    // 0.
    const Case kCases[] = {
        {kASIOSelectorSupported, 2, 1}, {kASIOSelectorSupported, 3, 1}, {kASIOSelectorSupported, 38000, 1},
        {kASIOSelectorSupported, 38001, 1}, {kASIOSelectorSupported, 7, 0}, {kASIOEngineVersion, 0, 1},
        {38000, 0, 5}, {38001, 0, 1}, {12, 0, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ASIOMessageToHost(c.selector, c.value, nullptr, nullptr), c.answer)
            << c.selector << " " << c.value;
    // The answer to 38001 follows the scrub flag, 1 while it is clear and 0 while it is set. The
    // flag is cleared again because playback state is shared.
    ThePlayback().driverPlay.gASIOScrub = 1;
    EXPECT_EQ(ASIOMessageToHost(38001, 0, nullptr, nullptr), 0);
    ThePlayback().driverPlay.gASIOScrub = 0;
    // Without a current driver a reset request is answered and nothing is queued.
    EXPECT_EQ(ASIOMessageToHost(kASIOResetRequest, 0, nullptr, nullptr), 1);
    EXPECT_EQ(gASIOResetRequest.load(), 0);
}

TEST_F(DriverTest, ARateChangeMakesTheNextStartSetTheRateAgain)
{
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    // A known rate is stored first, since activation leaves the record's rate at 0.0.
    gASIODrivers[0].rate.store(44100.0);
    std::thread audio([] { Dummy().changeRate(48000.0); });
    audio.join();
    // The callback only raises the flag on its own thread; RUR_ASIOIdle clears it and changes the
    // record.
    EXPECT_EQ(gAlertASIOSRChange.load(), 1);
    RUR_ASIOIdle();
    EXPECT_EQ(gAlertASIOSRChange.load(), 0);
    // 123.0 matches neither the stored 44100 nor the reported 48000, so setting either of them
    // next is seen as a change.
    EXPECT_EQ(gASIODrivers[0].rate.load(), 123.0);
}

// The recording rates from the driver's ranges.
TEST_F(DriverTest, TheRecordingRatesComeFromTheDriversRanges)
{
    struct Case
    {
        const char* what;
        // A flat list of ranges, lowest then highest rate: four numbers make two ranges.
        std::vector<double> pairs;
        std::vector<int32_t> rates;
    };
    // A wide range yields the standard rates within it, highest first and both ends included. In
    // the last row the range 48000 to 48000 gives 48000, then 44100 to 48000 gives 48000 again,
    // which is dropped, and 44100.
    const Case kCases[] = {
        {"one range", {44100, 96000}, {96000, 88200, 88000, 64000, 48000, 44100}},
        {"no standard rate inside", {8000, 10000}, {}},
        {"a single rate", {32000, 32000}, {32000}},
        {"a rate twice", {48000, 48000, 44100, 48000}, {48000, 44100}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        TamsinDummySetup s;
        s.ratePairs = int32_t(c.pairs.size() / 2);
        std::copy(c.pairs.begin(), c.pairs.end(), s.rates);
        Configure(s);
        // A driver left active by the previous case would only be started again, and the rate list
        // would still be that case's.
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        EXPECT_EQ(std::vector<int32_t>(gASIOInputRates.rates, gASIOInputRates.rates + gASIOInputRates.count), c.rates);
    }
}

// A driver reporting more distinct rates than the list holds keeps the first hundred.
TEST_F(DriverTest, MoreThanAHundredRatesKeepTheFirstHundred)
{
    // Each range has equal ends and so gives its own rate, standard or not: 1000 to 1119, in the
    // driver's order. The list is full at 1099, and the last twenty are left out.
    TamsinDummySetup s;
    s.ratePairs = 120;
    for (int i = 0; i < 120; ++i)
        s.rates[2 * i] = s.rates[2 * i + 1] = 1000.0 + i;
    Configure(s);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    ASSERT_EQ(gASIOInputRates.count, 100);
    EXPECT_EQ(gASIOInputRates.rates[0], 1000);
    EXPECT_EQ(gASIOInputRates.rates[99], 1099);
}

} // namespace
