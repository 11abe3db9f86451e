#pragma once
// A driver table with two records, the first without a bundle, the second the driver bundle built
// beside Zeph; the dummy clock's controls looked up in that bundle. Each test starts with no driver
// current and the dummy device set up as given.

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/alert/alert.h"
#include "platform/asio/dummy_control.h"
#include "tests/editor/play_queue_access.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace driver_test
{

constexpr int16_t kNoBundle = 0;
constexpr int16_t kTamsin = 1;

struct Controls
{
    TamsinDummyConfigureFn configure = nullptr;
    TamsinDummyStepFn step = nullptr;
    TamsinDummyCallsFn calls = nullptr;
    TamsinDummyRunningFn running = nullptr;
    TamsinDummySendMessageFn send = nullptr;
    TamsinDummyChangeRateFn changeRate = nullptr;
    TamsinDummyCycleFn cycle =
        nullptr; // one device cycle with the ports' buffers, as JACK's callback runs it
};

inline CFBundleRef BundleAt(const char* path)
{
    CFStringRef p = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(p);
    return bundle;
}

inline Controls& Dummy()
{
    static Controls c;
    return c;
}

// Makes the table once per process: record 0 without a bundle (nothing is at the application's
// Plug-ins folder of a test), record 1 the driver bundle.
inline void MakeTable()
{
    if (gASIODrivers)
        return;
    PB_BUFFER_SIZE = 0x10000;
    BUFFER_SIZE = 4 * PB_BUFFER_SIZE;
    ASSERT_EQ(RUR_AQInit(), 1);
    ASSERT_TRUE(RUR_SMInit());
    RUR_ASIODriversInit();
    ASSERT_EQ(gNumASIODrivers, 1);
    CFBundleRef bundle = BundleAt(ZEPH_DRIVER_BUNDLE);
    ASSERT_NE(bundle, nullptr);
    RUR_RegisterASIODriver(bundle);
    ASSERT_EQ(gNumASIODrivers, 2);
    ASSERT_TRUE(CFBundleLoadExecutable(bundle));
    auto fn = [&](const char* name)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
        void* f = CFBundleGetFunctionPointerForName(bundle, s);
        CFRelease(s);
        return f;
    };
    Controls& c = Dummy();
    c.configure = reinterpret_cast<TamsinDummyConfigureFn>(fn("TamsinDummyConfigure"));
    c.step = reinterpret_cast<TamsinDummyStepFn>(fn("TamsinDummyStep"));
    c.calls = reinterpret_cast<TamsinDummyCallsFn>(fn("TamsinDummyCalls"));
    c.running = reinterpret_cast<TamsinDummyRunningFn>(fn("TamsinDummyRunning"));
    c.send = reinterpret_cast<TamsinDummySendMessageFn>(fn("TamsinDummySendMessage"));
    c.changeRate = reinterpret_cast<TamsinDummyChangeRateFn>(fn("TamsinDummyChangeRate"));
    c.cycle = reinterpret_cast<TamsinDummyCycleFn>(fn("TamsinDummyCycle"));
    ASSERT_TRUE(c.configure && c.step && c.calls && c.running && c.send && c.changeRate && c.cycle);
}

// Entry point indexes of kASIOEntryPointNames.
enum Entry
{
    kInit = 0,
    kExit = 1,
    kStart = 2,
    kStop = 3,
    kGetChannels = 4,
    kGetBufferSize = 6,
    kSetSampleRate = 10,
    kGetClockSources = 11,
    kGetChannelInfo = 14,
    kCreateBuffers = 15,
    kControlPanel = 17,
};

class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeTable();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        Configure(TamsinDummySetup{});
        ThePreferences().gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        ASIOKeepActiveInBackgroundPref() = 1;
        ThePreferences().gNoUserPrefs = 0;
        ThePreferences().gRTSRCQuality = 3;
        ThePlayback().queue.numAQ = 0;
        platform::alert::ClearRecordedAlerts();
    }
    void TearDown() override { RUR_DeactivateASIODriver(gCurrentASIODriver.load()); }

    static void Configure(const TamsinDummySetup& s) { Dummy().configure(&s); }
    static int32_t Calls(Entry e) { return Dummy().calls(e); }
    static bool Running() { return Dummy().running() != 0; }
    static std::vector<std::string> AlertTitles()
    {
        std::vector<std::string> titles;
        for (const auto& a : platform::alert::RecordedAlerts())
            titles.push_back(a.title);
        return titles;
    }
};

} // namespace driver_test
