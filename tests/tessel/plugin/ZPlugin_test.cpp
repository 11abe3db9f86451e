// The plug-in application: starting from its setup resource on the host's thread, draining its queue
// from the 0.1 s timer of the thread that created it (served by the host's calls alone), coalescing
// element changes, the public element map and its reports to the host, and the order in which it goes.

#include "platform/cf/CFRunLoop.h"
#include "platform/vst/host_call.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvel;
using tessel_test::TestPlugin;

namespace
{

using Clock = std::chrono::steady_clock;

boost::shared_ptr<ZMessage> Code(long what)
{
    return boost::shared_ptr<ZMessage>(new ZMessage(what));
}

boost::shared_ptr<ZMessage> Changed(long elementID)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
    message->AddObject("elementid", elementID);
    return message;
}

// Records deliveries and the thread they arrive on.
class Receiver : public ZHandler
{
public:
    explicit Receiver(ZLooper* looper) : ZHandler("receiver", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCodes.push_back(message->what);
        mThreads.push_back(std::this_thread::get_id());
        if (mOnMessage)
            mOnMessage(message);
    }
    std::vector<long> Codes()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCodes;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }
    std::function<void(boost::shared_ptr<ZMessage>)> mOnMessage;

private:
    std::mutex mMutex;
    std::vector<long> mCodes;
    std::vector<std::thread::id> mThreads;
};

// Reports to the host as a list of "perform:index", "touch:index", "release:index".
class RecordingFn : public ZSetParameterFn
{
public:
    RecordingFn(std::vector<std::string>* log) : mLog(log) {}
    ~RecordingFn() override { mLog->push_back("fn gone"); }
    void Perform(boost::shared_ptr<ZElement>, long index) override
    {
        mLog->push_back("perform:" + std::to_string(index));
    }
    void TouchControl(long index) override { mLog->push_back("touch:" + std::to_string(index)); }
    void ReleaseControl(long index) override { mLog->push_back("release:" + std::to_string(index)); }
    std::vector<std::string>* mLog;
};

// A float element that notes when it goes.
class LoggedElement : public ZElement
{
public:
    LoggedElement(const char* name, std::vector<std::string>* log)
        : ZElement(name, ZFLOAT, nullptr), mLog(log)
    {
        SetExposed(true);
    }
    ~LoggedElement() override { mLog->push_back("element gone"); }
    std::vector<std::string>* mLog;
};

boost::shared_ptr<ZElement> Leaf(const char* name, zelementtype type, bool exposed)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, type, nullptr, 4));
    element->SetExposed(exposed);
    element->AddLabel(ZString(name), kFullLabel);
    return element;
}

boost::shared_ptr<ZElement> Group(const char* name,
                                  std::initializer_list<boost::shared_ptr<ZElement>> children)
{
    boost::shared_ptr<ZElement> group(new ZElement(name, ZGROUP, nullptr));
    group->SetExposed(true);
    for (const auto& child : children)
        group->AddChildElement(child);
    return group;
}

// What the host wrapper's entry does: construct, name the resource, post ZLOOPERSTART and drain.
std::unique_ptr<TestPlugin> MakeStartedPlugin()
{
    tessel_test::LoadTestBundle();
    ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
    auto plugin = std::make_unique<TestPlugin>();
    plugin->SetResource(ZString("tessel_test.xml"));
    plugin->PostZMessage(Code(ZLOOPERSTART));
    plugin->ProcessAllMessages();
    return plugin;
}

// Makes host calls on the current thread until `done` or `seconds` pass (a generous default: a
// loaded machine is slow to serve them; a check that nothing happens passes a short time).
template <typename F> void CallUntil(F done, double seconds = 30)
{
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done() && Clock::now() < end)
    {
        platform::vst::HostCallScope call;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST(ZPlugin, DrainsOnTheCreatingThreadFromHostCallsAlone)
{
    std::vector<long> codes;
    std::vector<std::thread::id> threads;
    std::thread::id hostThread;
    std::atomic<bool> built{false};
    std::atomic<ZHandler*> shared{nullptr};
    std::atomic<bool> posted{false};

    std::thread host(
        [&]
        {
            hostThread = std::this_thread::get_id();
            std::unique_ptr<TestPlugin> plugin = MakeStartedPlugin();
            built = plugin->WaitForBuilt();
            EXPECT_EQ(plugin->mManagers,
                      (std::vector<std::string>{"documentmanager", "audiomanager", "windowmanager",
                                                "commandlist", "preferencemanager"}));
            Receiver receiver(plugin.get());
            plugin->Initialize();
            shared = &receiver;
            // Another thread posts; this thread only makes host calls, never runs its run loop.
            CallUntil([&] { return posted && receiver.Codes().size() == 3; });
            codes = receiver.Codes();
            threads = receiver.Threads();
            shared = nullptr;
        });
    while (!shared)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ZHandler* receiver = shared.load();
    for (long code : {1L, 2L, 3L})
        receiver->PostZMessage(code);
    posted = true;
    host.join();

    EXPECT_TRUE(built);
    EXPECT_EQ(codes, (std::vector<long>{1, 2, 3}));
    for (std::thread::id id : threads)
        EXPECT_EQ(id, hostThread);
}

TEST(ZPlugin, QueuesUntilInitializedAndDropsAHandlersException)
{
    std::unique_ptr<TestPlugin> plugin = MakeStartedPlugin();
    Receiver receiver(plugin.get());
    plugin->StopLooping(); // no timer yet: nothing to stop
    receiver.PostZMessage(1);
    CallUntil([&] { return false; }, 2);
    EXPECT_TRUE(receiver.Codes().empty());

    // A message posted during a drain is handled by the same tick; a handler's exception ends that
    // tick's drain and the messages behind it wait for the next one.
    receiver.mOnMessage = [&](boost::shared_ptr<ZMessage> m)
    {
        if (m->what == 1)
            receiver.PostZMessage(4);
        if (m->what == 2)
            throw ZException(-1, ZString("handler failed"), ZString(__FILE__), __LINE__);
    };
    receiver.PostZMessage(2);
    receiver.PostZMessage(3);
    ZPlugin::CFRunLoopTimerFunc(nullptr, plugin.get());
    EXPECT_EQ(receiver.Codes(), (std::vector<long>{1, 2}));
    ZPlugin::CFRunLoopTimerFunc(nullptr, plugin.get());
    EXPECT_EQ(receiver.Codes(), (std::vector<long>{1, 2, 3, 4}));
    ZPlugin::CFRunLoopTimerFunc(nullptr, nullptr);

    plugin->Initialize();
    receiver.PostZMessage(5);
    CallUntil([&] { return receiver.Codes().size() == 5; });
    EXPECT_EQ(receiver.Codes().back(), 5);
}

TEST(ZPlugin, CoalescesElementChangesPostedWhileOneWaits)
{
    std::unique_ptr<TestPlugin> plugin = MakeStartedPlugin();
    Receiver target(plugin.get());
    // What an element does for each change: post only when none for this element and target waits.
    auto change = [&](long element)
    {
        boost::shared_ptr<ZMessage> message = Changed(element);
        if (!plugin->MessageQueueHasA(message, &target))
            target.PostZMessage(message);
    };
    for (int i = 0; i < 10; i++)
    {
        change(100);
        change(200);
    }
    plugin->HandleZMessage(Code(ZQUEUECHANGED));
    EXPECT_EQ(target.Codes().size(), 2u);
    change(100);
    plugin->HandleZMessage(Code(ZQUEUECHANGED));
    EXPECT_EQ(target.Codes().size(), 3u);
}

TEST(ZPlugin, ReportsMappedElementChangesAndGesturesToTheHost)
{
    std::vector<std::string> log;
    {
        std::unique_ptr<TestPlugin> plugin = MakeStartedPlugin();
        boost::shared_ptr<ZElement> a(new LoggedElement("a", &log)), b(new LoggedElement("b", &log));
        // a mapped twice
        plugin->ConstructElementMap(Group("document", {a, b}));
        plugin->AddElementToMap(a);
        const long idA = ZPlugin::ElementID(a), idB = ZPlugin::ElementID(b);
        EXPECT_EQ(idA, a->ElementID());
        EXPECT_EQ(plugin->NumberPublicElements(), 3);
        EXPECT_EQ(plugin->GetPublicElement(1), b);
        EXPECT_FALSE(plugin->GetPublicElement(3));
        EXPECT_FALSE(plugin->GetPublicElement(-1));

        // Without a set-parameter object nothing is reported.
        a->SetZFloat(0.5f, false, nullptr);
        plugin->TouchControl(idA);
        plugin->ProcessAllMessages();
        EXPECT_TRUE(log.empty());

        plugin->SetSetParameterFunc(boost::shared_ptr<ZSetParameterFn>(new RecordingFn(&log)));
        // Repeated changes of one element while its message waits are reported once.
        a->SetZFloat(0.1f, false, nullptr);
        a->SetZFloat(0.2f, false, nullptr);
        b->SetZFloat(0.3f, false, nullptr);
        plugin->PostZMessage(Changed(12345));
        plugin->PostZMessage(Code(ZELEMENTCHANGED));
        plugin->ProcessAllMessages();
        // A change the host made itself, with the application as the originator, does not come back.
        b->SetZFloat(0.4f, false, plugin.get());
        plugin->ProcessAllMessages();
        plugin->TouchControl(idB);
        plugin->ReleaseControl(idA);
        plugin->TouchControl(12345);
        // The release goes behind what the queue holds.
        EXPECT_EQ(log, (std::vector<std::string>{"perform:0", "perform:2", "perform:1", "touch:1"}));
        plugin->ProcessAllMessages();
        EXPECT_EQ(log, (std::vector<std::string>{"perform:0", "perform:2", "perform:1", "touch:1",
                                                 "release:0", "release:2"}));
        log.clear();

        // A gesture's last value is reported before its end; a new touch of the element ends the
        // gesture whose end is still queued before it begins again.
        plugin->TouchControl(idB);
        b->SetZFloat(0.6f, false, nullptr);
        plugin->ReleaseControl(idB);
        plugin->ProcessAllMessages();
        plugin->TouchControl(idB);
        b->SetZFloat(0.7f, false, nullptr);
        plugin->ReleaseControl(idB);
        plugin->TouchControl(idB);
        plugin->ProcessAllMessages();
        plugin->ReleaseControl(idB);
        plugin->ProcessAllMessages();
        EXPECT_EQ(log, (std::vector<std::string>{"touch:1", "perform:1", "release:1", "touch:1", "release:1",
                                                 "touch:1", "perform:1", "release:1"}));
        log.clear();
        a.reset();
        b.reset();
        plugin->Initialize();
    }
    // The plug-in goes in its order: the host's object first, then the elements it mapped.
    EXPECT_EQ(log, (std::vector<std::string>{"fn gone", "element gone", "element gone"}));

    RecordingFn base(&log);
    float value = 3;
    EXPECT_FALSE(base.ZSetParameterFn::GetControlValue({}, 0, value));
    EXPECT_FALSE(base.ZSetParameterFn::SetControlValue({}, 0, 1.0f));
    EXPECT_EQ(value, 3);
}

TEST(ZPlugin, MapsTheExposedFloatAndDiscreteLeavesInDocumentOrder)
{
    std::unique_ptr<TestPlugin> plugin = MakeStartedPlugin();
    auto gain = Leaf("gain", ZFLOAT, true), freq = Leaf("freq", ZFLOAT, true);
    auto mode = Leaf("mode", ZDISCRETE, true), output = Leaf("output", ZFLOAT, true);
    for (const char* choice : {"off", "low", "high", "both"})
    {
        ZString label(choice);
        mode->AddDiscreteValue(&label);
    }
    // Not mapped: leaves of other types or not exposed, and an empty group.
    auto hidden = Leaf("hidden", ZFLOAT, false), position = Leaf("position", ZPOS, true);
    auto samples = Leaf("samples", ZBUFFER, true), span = Leaf("span", ZRANGE, true);
    auto message = Leaf("message", ZMESSAGE, true), empty = Leaf("empty", ZGROUP, true);
    auto document = Group("document", {Group("band", {gain, hidden, freq, Group("inner", {mode})}), position,
                                       samples, span, message, empty, output});
    plugin->ConstructElementMap(document);
    plugin->ConstructElementMap({});

    ASSERT_EQ(plugin->NumberPublicElements(), 4);
    const std::vector<boost::shared_ptr<ZElement>> expected = {gain, freq, mode, output};
    for (long i = 0; i < 4; i++)
    {
        EXPECT_EQ(plugin->GetPublicElement(i), expected[size_t(i)]) << i;
        EXPECT_EQ(expected[size_t(i)]->CountTargets(), 1) << i;
    }
    EXPECT_TRUE(plugin->GetPublicElementName(2).IsEqual("mode"));
    EXPECT_TRUE(plugin->GetPublicElementName(4).IsEqual(""));
    EXPECT_TRUE(plugin->GetPublicElementName(-1).IsEqual(""));
    EXPECT_EQ(hidden->CountTargets(), 0);

    // Values in the elements' own units, unclamped; a discrete value is truncated toward zero.
    std::vector<std::string> log;
    plugin->SetSetParameterFunc(boost::shared_ptr<ZSetParameterFn>(new RecordingFn(&log)));
    const struct
    {
        float set;
        long choice;
    } choices[] = {{2.9f, 2}, {-0.5f, 0}, {1.0f, 1}};
    for (const auto& c : choices)
    {
        plugin->SetPublicElementValue(mode->ElementID(), c.set);
        EXPECT_EQ(mode->GetDiscrete(), c.choice) << c.set;
        EXPECT_EQ(plugin->GetPublicElementValue(mode->ElementID()), float(c.choice));
    }
    plugin->SetPublicElementValue(mode->ElementID(), std::nanf(""));
    EXPECT_EQ(mode->GetDiscrete(), 0);
    plugin->SetPublicElementValue(gain->ElementID(), 7.5f);
    EXPECT_EQ(gain->GetZFloat(), 7.5f);
    EXPECT_EQ(plugin->GetPublicElementValue(gain->ElementID()), 7.5f);
    EXPECT_EQ(plugin->GetPublicElementValue(hidden->ElementID()), 0.0f);
    plugin->SetPublicElementValue(hidden->ElementID(), 3.0f);
    EXPECT_EQ(hidden->GetZFloat(), 0.0f);
    // Named by no originator, the changes come back to the host at the next drain.
    plugin->ProcessAllMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"perform:2", "perform:0"}));

    // A second walk maps every element again, and the application becomes a target twice.
    plugin->ConstructElementMap(document);
    EXPECT_EQ(plugin->NumberPublicElements(), 8);
    EXPECT_EQ(gain->CountTargets(), 2);
    log.clear();
    gain->SetZFloat(1.0f, false, nullptr);
    plugin->ProcessAllMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"perform:0", "perform:4"}));

    // The elements outlive the application, which leaves their target lists as it goes.
    plugin.reset();
    EXPECT_EQ(gain->CountTargets(), 0);
    gain->SetZFloat(2.0f, false, nullptr);
}

TEST(ZPlugin, GoesWithoutBlockingAndUnbindsItsHandlers)
{
    auto unstarted = std::make_unique<TestPlugin>();
    Receiver left(unstarted.get());
    unstarted.reset(); // never initialized: no run loop touched, no wait
    EXPECT_EQ(left.Looper(), nullptr);

    std::unique_ptr<TestPlugin> plugin = MakeStartedPlugin();
    Receiver receiver(plugin.get());
    plugin->Initialize();
    receiver.PostZMessage(1);
    plugin.reset();
    EXPECT_EQ(receiver.Looper(), nullptr);
    // The timer went with the plug-in: serving this thread's timers now calls nothing.
    CallUntil([&] { return false; }, 2);
    EXPECT_TRUE(receiver.Codes().empty());
}

TEST(ZPlugin, RunsItsOwnLooperThreadWhenAskedTo)
{
    tessel_test::LoadTestBundle();
    ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
    TestPlugin plugin;
    plugin.SetResource(ZString("tessel_test.xml"));
    EXPECT_EQ(plugin.Loop(), 0); // returns once the looper thread has started the application
    EXPECT_TRUE(plugin.WaitForBuilt());
    Receiver receiver(&plugin);
    receiver.PostZMessage(7);
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (receiver.Codes().empty() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(receiver.Codes(), std::vector<long>{7});
    EXPECT_NE(receiver.Threads()[0], std::this_thread::get_id());
    plugin.StopLooping();
    plugin.WaitForDeath();
}

TEST(ZPlugin, ReportsAFailedBuildToWaiters)
{
    TestPlugin plugin;
    plugin.SetResource(ZString("missing.xml"));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = plugin.WaitForBuilt() ? 1 : 0; });
    plugin.PostZMessage(Code(ZLOOPERSTART));
    EXPECT_THROW(plugin.ProcessAllMessages(), ZException);
    waiter.join();
    EXPECT_EQ(result, 0);
}
