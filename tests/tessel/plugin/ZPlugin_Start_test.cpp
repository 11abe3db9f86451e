// The plug-in application from its setup resource to its quit: it starts on ZLOOPERSTART drained by
// the creating thread's timer, builds each manager the resource names (a later element of a kind
// replacing the earlier one), reports coalesced element changes to the host, and quits by stopping
// its signal graph, clearing its queue and closing its documents.

#include "baylib/common/ZSignalDriver.h"
#include "baylib/common/ZSignalLooper.h"
#include "platform/vst/host_call.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZFileDocumentMgr.h"
#include "tessel/documents/ZPasteDataManager.h"
#include "tessel/audiomgr/ZPluginAudioMgr.h"
#include "tessel/plugin/ZPluginAudioServices.h"
#include "tessel/documents/ZPreferenceManager.h"
#include "tests/tessel/support/document_test_support.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orvel;
using docs_test::Recorder;

namespace
{
// The window manager and the command list, which this build does not make: the document managers'
// announcements to them go to these recorders. The audio manager's are the real ones.
Recorder* sWindows = nullptr;
Recorder* sCommands = nullptr;
} // namespace

namespace orvel
{

ZHandler* WindowManagerHandler(ZApp*)
{
    return sWindows;
}

ZHandler* CommandListHandler(ZApp*)
{
    return sCommands;
}

} // namespace orvel

namespace
{

using Clock = std::chrono::steady_clock;

// Makes host calls on the current thread until `done` or 30 seconds pass (a loaded machine is slow
// to serve them).
template <typename F> void CallUntil(F done)
{
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < end)
    {
        platform::vst::HostCallScope call;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reports to the host as "perform:index".
class RecordingFn : public ZSetParameterFn
{
public:
    explicit RecordingFn(std::vector<std::string>* log) : mLog(log) {}
    void Perform(boost::shared_ptr<ZElement>, long index) override
    {
        mLog->push_back("perform:" + std::to_string(index));
    }
    void TouchControl(long) override {}
    void ReleaseControl(long) override {}
    std::vector<std::string>* mLog;
};

boost::shared_ptr<ZElement> Parameter(const char* name)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZFLOAT, nullptr, 4));
    element->SetExposed(true);
    element->AddLabel(ZString(name), kFullLabel);
    return element;
}

// A self-paced driver that runs nothing: it notes when the signal looper stops and plays it.
class NotingDriver : public ZSignalDriver
{
public:
    bool IsStopped() const override { return mStopped; }
    void Stop() override
    {
        mStopped = true;
        mLog.push_back("stop");
    }
    void Play() override
    {
        mStopped = false;
        mLog.push_back("play");
    }
    std::atomic<bool> mStopped{true};
    std::vector<std::string> mLog; // on the test's thread only
};

std::string Text(const char* text)
{
    return text ? text : "(null)";
}

std::string Text(const ZString& text)
{
    Zboost_char_array bytes(text);
    return Text(bytes.get());
}

class PluginStartTest : public testing::Test
{
protected:
    PluginStartTest()
    {
        tessel_test::LoadTestBundle();
        ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
        InstallPluginAudioServices();
        sWindows = &mWindows;
        sCommands = &mCommands;
        mApp.SetResource(ZString("plugin_build.xml"));
    }
    ~PluginStartTest() override
    {
        sWindows = nullptr;
        sCommands = nullptr;
    }

    // Starts the plug-in as a host does: ZLOOPERSTART posted, drained by this thread's timer.
    void Start()
    {
        mApp.Initialize();
        mApp.PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZLOOPERSTART)), &mApp);
        std::atomic<bool> done{false};
        std::atomic<bool> built{false};
        std::thread waiter(
            [&]
            {
                built = mApp.WaitForBuilt();
                done = true;
            });
        CallUntil([&] { return done.load(); });
        if (!done)
            mApp.ProcessAllMessages(); // lets the waiter go before the test fails
        waiter.join();
        ASSERT_TRUE(built);
    }

    void New(const char* type)
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(ZDOCUMENTNEW));
        message->AddObject("filename", boost::shared_ptr<ZString>(new ZString(type)));
        mApp.HandleZMessage(message);
    }

    // Paces the application's signal looper with a driver that notes its stops and plays.
    ZSignalLooper* NotedLooper()
    {
        ZSignalLooper* looper = mApp.AudioManager()->SignalLooper().get();
        looper->SetDriverModel(mDriver);
        looper->Play();
        return looper;
    }

    docs_test::DocsApp mApp;
    std::shared_ptr<NotingDriver> mDriver = std::make_shared<NotingDriver>();
    Recorder mWindows{"win", &mApp};
    Recorder mCommands{"cmd", &mApp};
};

} // namespace

TEST_F(PluginStartTest, StartsFromTheTimerAndBuildsEachManagerOfTheSetup)
{
    // Nothing is built before ZLOOPERSTART is handled.
    EXPECT_EQ(mApp.AudioManager(), nullptr);
    EXPECT_THROW(mApp.DocumentManager(), ZException);
    Start();
    EXPECT_EQ(mApp.mManagers,
              (std::vector<std::string>{"documentmanager", "audiomanager", "pastedatamanager", "audiomanager",
                                        "documentmanager", "preferencemanager"}));
    EXPECT_EQ(Text(mApp.Title()), "Plug-in Build");

    // The later element of a kind replaced the earlier manager.
    auto* audio = dynamic_cast<ZPluginAudioManager*>(mApp.AudioManager());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Text(audio->mName), "audio");
    EXPECT_EQ(Text(mApp.DocumentManager()->mName), "Main");
    EXPECT_EQ(dynamic_cast<ZFileDocumentManager*>(mApp.DocumentManager()), nullptr);
    EXPECT_EQ(Text(mApp.PreferenceManager()->DocumentManager()->mName), "prefs");
    EXPECT_EQ(mApp.PasteDataManager()->HistoryDepth(), 2);

    // The audio manager was configured at once: its host-driven signal looper plays.
    ASSERT_TRUE(audio->SignalLooper());
    EXPECT_EQ(audio->SignalLooper()->SampleRate(), ZPluginAudioManager::kSampleRate);
    EXPECT_FALSE(audio->SignalLooper()->IsStopped());

    // Without a command list the start-up items run nothing, and the build still succeeds.
    EXPECT_THROW(mApp.CommandList(), ZException);
    EXPECT_TRUE(mCommands.mCodes.empty());
}

TEST_F(PluginStartTest, ReportsOneChangeForManyOfOneElementEachTick)
{
    Start();
    std::vector<std::string> log;
    boost::shared_ptr<ZElement> gain = Parameter("gain"), pan = Parameter("pan");
    boost::shared_ptr<ZElement> root(new ZElement("document", ZGROUP, nullptr));
    root->SetExposed(true);
    root->AddChildElement(gain);
    root->AddChildElement(pan);
    mApp.ConstructElementMap(root);
    mApp.SetSetParameterFunc(boost::shared_ptr<ZSetParameterFn>(new RecordingFn(&log)));

    // Many changes of one element before a tick: one report for it; another element has its own.
    for (int i = 0; i < 10; i++)
        gain->SetZFloat(float(i) / 10.0f, false, nullptr);
    pan->SetZFloat(0.5f, false, nullptr);
    CallUntil([&] { return log.size() >= 2; });
    EXPECT_EQ(log, (std::vector<std::string>{"perform:0", "perform:1"}));

    // Once reported, the next change is reported again.
    gain->SetZFloat(0.25f, false, nullptr);
    CallUntil([&] { return log.size() >= 3; });
    EXPECT_EQ(log.back(), "perform:0");
}

TEST_F(PluginStartTest, QuitsWithTheSignalGraphStoppedUnlessADocumentRefuses)
{
    Start();
    NotedLooper();
    Recorder late("late", &mApp);
    New("Audio");
    New("Audio");
    ZDocumentManager* documents = mApp.DocumentManager();
    ASSERT_EQ(documents->NumDocuments(), 2);
    documents->Document(0)->SetDirty(true);
    documents->SetCurrentDocument(1);

    // The queue is cleared first; the current document closes, the dirty one refuses, and the
    // signal graph plays again.
    late.PostZMessage(1);
    EXPECT_FALSE(mApp.Quit());
    EXPECT_EQ(documents->NumDocuments(), 1);
    EXPECT_EQ(mDriver->mLog, (std::vector<std::string>{"play", "stop", "play"}));
    mApp.ProcessAllMessages();
    EXPECT_TRUE(late.mCodes.empty());

    // With every document closed the quit goes ahead and the graph stays stopped.
    documents->Document(0)->SetDirty(false);
    EXPECT_TRUE(mApp.Quit());
    EXPECT_EQ(documents->NumDocuments(), 0);
    EXPECT_EQ(mDriver->mLog, (std::vector<std::string>{"play", "stop", "play", "stop"}));
}

TEST_F(PluginStartTest, QuitsWithoutADocumentManagerLeavingTheGraphStopped)
{
    mApp.mTexts["audio_only.xml"] = "<app><audiomanager></audiomanager></app>";
    mApp.SetResource(ZString("audio_only.xml"));
    Start();
    NotedLooper();
    EXPECT_THROW(mApp.Quit(), ZException);
    EXPECT_EQ(mDriver->mLog, (std::vector<std::string>{"play", "stop"}));
}
