// The audio thread's rules for a signal-looper pass: with a transport, a meter and a difference bay
// running at least 10,000 blocks (and on until the other thread has made its changes, however slowly a
// loaded machine runs it) while another thread starts, stops, seeks and loops the transport and
// changes the meter's and the difference bay's settings, the processing thread allocates, frees and
// waits on locks not once; the watchers of the elements the pass changes still hear of every change,
// from the notifiers on the configuring thread. The probe itself is shown to count.

#include "baylib/common/ZSignalLooper.h"
#include "platform/cf/CFRunLoop.h"
#include "signalbays/common/ZDiffBay.h"
#include "signalbays/common/ZMeterBay.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "signalbays/common/ZTransportBay.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZLocker.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/elements/ZElement.h"
#include "tests/support/realtime_probe.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvel
{

// Stands in for the document class, which this build does not have: the document is the root group
// element, and the transport finds its elements by name through it.
class ZDocument : public ZElement
{
public:
    ZDocument() : ZElement("document", ZGROUP, nullptr) {}
};

ZElement* DocumentAsElement(ZDocument* document)
{
    return document;
}

} // namespace orvel

using namespace orvel;

namespace
{

// Kept out of the optimiser's reach, so the allocation below really happens.
void* volatile gSink = nullptr;

boost::shared_ptr<ZXMLElement> ReadXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), int(text.size()));
    return doc.GetChildElement(0);
}

boost::shared_ptr<ZElement> Add(ZElement* parent, const char* name, zelementtype type,
                                std::initializer_list<const char*> choices = {})
{
    boost::shared_ptr<ZElement> element(new ZElement(name, type, nullptr));
    for (const char* choice : choices)
    {
        ZString label(choice);
        element->AddDiscreteValue(&label);
    }
    parent->AddChildElement(element);
    return element;
}

boost::shared_ptr<ZElement> Child(ZBay& bay, const char* name)
{
    boost::shared_ptr<ZElement> found;
    bay.Element()->GetElement(ZString(name), found);
    return found;
}

// A watcher on the configuring thread's looper: the elements it heard changed.
class Watcher : public ZHandler
{
public:
    Watcher() : ZHandler("watcher", nullptr) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        long id = 0;
        if (message->what == ZELEMENTCHANGED && message->FindObject("elementid", id))
            mChanged.insert(id);
    }
    std::set<long> mChanged;
};

} // namespace

TEST(RealtimeProbe, CountsTheArmedThreadsAllocationsAndLockWaitsOnly)
{
    std::mutex mutex;
    ZLocker locker("probe");
    // Made before arming: starting a thread allocates on the thread that starts it.
    std::atomic<int> step{0};
    std::thread other(
        [&]
        {
            while (step.load() == 0)
                std::this_thread::yield();
            gSink = ::operator new(64);
            ::operator delete(gSink);
            mutex.lock();
            mutex.unlock();
            step.store(2);
        });
    realtime_probe::Arm();
    gSink = ::operator new(64);
    ::operator delete(gSink);
    mutex.lock();
    mutex.unlock();
    // Our own lock class: a semaphore used as a mutex.
    {
        ZAutoLocker hold(locker);
    }
    const realtime_probe::Counts armed = realtime_probe::Read();
    // Another thread's allocations and locks while this one is armed are not counted.
    step.store(1);
    while (step.load() != 2)
        std::this_thread::yield();
    const realtime_probe::Counts after = realtime_probe::Read();
    realtime_probe::Disarm();
    other.join();
    EXPECT_GE(armed.allocations, 1);
    EXPECT_GE(armed.frees, 1);
    EXPECT_GE(armed.locks, 2);
    EXPECT_EQ(after.allocations, armed.allocations);
    EXPECT_EQ(after.frees, armed.frees);
    EXPECT_EQ(after.locks, armed.locks);
}

TEST(SignalLooperRealtime, APassWithTransportMeterAndDifferenceBaysNeitherAllocatesNorLocks)
{
    tessel_test::TestPlugin app;
    RegisterSignalBayClasses(app.ClassRegistry());
    ZDocument document;
    auto group = Add(&document, "PlayInfoGroup", ZGROUP);
    auto state = Add(group.get(), "PlayInfoState", ZDISCRETE, {"Stopped", "Playing"});
    auto position = Add(group.get(), "PlayInfoPosition", ZPOS);
    auto end = Add(group.get(), "PlayInfoEndPosition", ZPOS);
    auto loop = Add(&document, "LoopState", ZDISCRETE, {"Off", "On"});
    auto begin = Add(&document, "SelectionInfoBegin", ZPOS);
    auto selectionEnd = Add(&document, "SelectionInfoEnd", ZPOS);

    auto make = [&](const char* cls, const std::string& text)
    { return boost::dynamic_pointer_cast<ZSignalBay>(app.ClassRegistry()->ClassInstance(cls, ReadXML(text))); };
    auto transport =
        make("ZTransportBayClass", "<bay name=\"tp\" class=\"ZTransportBayClass\" numchannels=\"2\"></bay>");
    auto meter = make("ZMeterBayClass", "<bay name=\"m\" class=\"ZMeterBayClass\" numchannels=\"2\"></bay>");
    auto diff = make("ZDiffBayClass", "<bay name=\"d\" class=\"ZDiffBayClass\" numchannels=\"2\"></bay>");
    ASSERT_TRUE(transport && meter && diff);

    ZSignalLooper looper(&app);
    looper.SetDriverModel(std::make_shared<ZSignalDriver>());
    looper.SetBufferSizes(256, 512);
    // input -> transport -> meter -> difference ("processed"), with the transport's output as the
    // difference bay's reference -> output.
    for (long c = 0; c < 2; c++)
    {
        transport->Route(c, looper.InputBay(), c);
        meter->Route(c, transport.get(), c);
        diff->Route(c, transport.get(), c);
        diff->Route(2 + c, meter.get(), c);
        looper.OutputBay()->Route(c, diff.get(), c);
    }
    for (ZSignalBay* bay : {transport.get(), meter.get(), diff.get()})
        bay->SetLooper(&looper);
    transport->SetDocument(&document);
    end->SetZPos(300000);
    begin->SetZPos(1000);
    selectionEnd->SetZPos(60000);
    looper.Initialize();

    auto calibration = Child(*meter, "mMeterCalibration");
    auto rmsHold = Child(*meter, "mRMSHold");
    auto level = Child(*meter, "mChannel0");
    auto rms = Child(*meter, "mRMSChannel1");
    auto spectrum = Child(*diff, "InputSpectrum");
    auto noiseOnly = boost::static_pointer_cast<ZDiffBay>(diff)->NoiseOnlyMode();
    ASSERT_TRUE(calibration && rmsHold && level && rms && spectrum && noiseOnly);

    ZLooper ui("ui", nullptr);
    Watcher watcher;
    watcher.SetLooper(&ui);
    for (auto& watched : {level, rms, spectrum, position, state})
        watched->AddTarget(&watcher);
    state->SetDiscrete(1, false, nullptr);

    std::atomic<bool> armed{false}, done{false};
    // The changes the configuring thread made while the probe watched the processing thread.
    std::atomic<int> changes{0};
    constexpr int kChanges = 100;
    realtime_probe::Counts counts;
    long heard = 0;
    std::thread audio(
        [&]
        {
            std::vector<float> in(512), out(512);
            for (size_t i = 0; i < in.size(); i++)
                in[i] = 0.5f * float(std::sin(0.05 * double(i)));
            auto block = [&]
            {
                for (long c = 0; c < 2; c++)
                    if (looper.FramesWriteable(c) >= 512)
                        looper.Write(in.data(), 512, c);
                looper.ProcessMessages();
                if (looper.FramesReadable(0) < 512)
                    looper.ProcessInputToOutput(512);
                for (long c = 0; c < 2; c++)
                    if (looper.FramesReadable(c) >= 512)
                    {
                        looper.Read(out.data(), 512, c);
                        heard += out[100] != 0.0f;
                    }
            };
            // The first blocks set up what a thread sets up once (its stack, the first play).
            for (int b = 0; b < 200; b++)
                block();
            realtime_probe::Arm();
            armed.store(true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
            for (long b = 0;
                 (b < 10000 || changes.load() <= kChanges) && std::chrono::steady_clock::now() < deadline;
                 b++)
                block();
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
            done.store(true);
        });
    // The configuring thread: changes arrive while the blocks run, and the notifiers' timers and the
    // watchers' looper are served here, as a run loop would.
    for (int i = 0; !done.load(); i++)
    {
        const bool watched = armed.load();
        if (i % 9 == 0)
            state->SetDiscrete(i % 18 == 0 ? 0 : 1, false, nullptr);
        if (i % 13 == 0)
            position->SetZPos((long long)(i % 5) * 40000);
        loop->SetDiscrete((i / 7) % 2, false, nullptr);
        calibration->SetDiscrete(i % 3, false, nullptr);
        rmsHold->SetDiscrete(i % 10, false, nullptr);
        noiseOnly->SetDiscrete((i / 3) % 2, false, nullptr);
        selectionEnd->SetZPos(40000 + (i % 50) * 100);
        platform::cf::ServeDueRunLoopTimers();
        ui.ProcessAllMessages();
        changes += watched;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();
    EXPECT_TRUE(armed.load());
    EXPECT_GT(changes.load(), kChanges);
    EXPECT_GT(heard, 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);

    // Whatever the timers have not announced yet, a delivery here does; the watchers heard each
    // element the pass changes.
    boost::static_pointer_cast<ZMeterBay>(meter)->Notifier()->Deliver();
    boost::static_pointer_cast<ZDiffBay>(diff)->Notifier().Deliver();
    boost::static_pointer_cast<ZTransportBay>(transport)->Notifier()->Deliver();
    ui.ProcessAllMessages();
    const std::pair<const char*, boost::shared_ptr<ZElement>> announced[] = {
        {"level", level}, {"rms", rms}, {"spectrum", spectrum}, {"position", position}};
    for (const auto& [name, watched] : announced)
        EXPECT_EQ(watcher.mChanged.count(watched->ElementID()), 1u) << name;

    for (auto& watched : {level, rms, spectrum, position, state})
        watched->RemoveTarget(&watcher);
    watcher.SetLooper(nullptr);
    looper.Stop();
    for (ZSignalBay* bay : {transport.get(), meter.get(), diff.get()})
        bay->SetLooper(nullptr);
}
