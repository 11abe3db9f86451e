// The signal looper's queue: messages from several posting threads arrive once each and in each
// poster's order while another thread delivers; element changes coalesce while one waits and are
// posted again once it is delivered; a handler that leaves the looper gets nothing more; delivered
// messages are freed by a poster, not by the delivering thread. And the bays' notifier: marks
// coalesce into one announcement each, made where Deliver runs.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"
#include "baylib/common/ZSignalLooper.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tests/baylib/common/baylib_test_support.h"

#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace orvel;
using baylib_test::Recorder;

namespace
{

// Records which thread freed it.
struct FreedOn
{
    explicit FreedOn(std::thread::id* out) : mOut(out) {}
    ~FreedOn() { *mOut = std::this_thread::get_id(); }
    std::thread::id* mOut;
};

// Records the sequence numbers it is sent, per poster.
class Sequences : public ZHandler
{
public:
    Sequences() : ZHandler("sequences", nullptr) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        long poster = 0, number = 0;
        message->FindObject("poster", poster);
        message->FindObject("number", number);
        mSeen[size_t(poster)].push_back(number);
    }
    std::vector<long> mSeen[4];
};

// A bay of the looper that records the code and "elementid" of what it is sent.
class RecordingBay : public ZSignalBay
{
public:
    explicit RecordingBay(ZLooper* looper) : ZSignalBay("recording") { SetLooper(looper); }
    ~RecordingBay() override { SetLooper(nullptr); }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message->what != ZELEMENTCHANGED && message->what != ZPRINTLINE)
            return;
        long id = 0;
        message->FindObject("elementid", id);
        mCodes.push_back(message->what);
        mIDs.push_back(id);
    }
    std::vector<long> mCodes;
    std::vector<long> mIDs;
};

} // namespace

TEST(ZSignalMessageQueue, EveryPostersMessagesArriveOnceAndInOrderWhileAnotherThreadDelivers)
{
    tessel_test::TestPlugin app;
    ZSignalLooper looper(&app);
    Sequences target;
    constexpr long kEach = 5000;
    std::atomic<int> posting{4};
    std::thread delivering(
        [&]
        {
            while (posting.load() > 0 || looper.MessagesWaiting())
                looper.ProcessMessages();
        });
    std::vector<std::thread> posters;
    for (long p = 0; p < 4; p++)
        posters.emplace_back(
            [&, p]
            {
                for (long n = 0; n < kEach; n++)
                {
                    boost::shared_ptr<ZMessage> message(new ZMessage(ZPRINTLINE));
                    message->AddObject("poster", p);
                    message->AddObject("number", n);
                    looper.PostZMessage(message, &target);
                }
                posting--;
            });
    for (auto& poster : posters)
        poster.join();
    delivering.join();
    for (long p = 0; p < 4; p++)
    {
        ASSERT_EQ(target.mSeen[p].size(), size_t(kEach)) << p;
        for (long n = 0; n < kEach; n++)
            ASSERT_EQ(target.mSeen[p][size_t(n)], n) << p;
    }
}

TEST(ZSignalMessageQueue, ElementChangesCoalesceUntilDeliveredAndLeaversGetNothing)
{
    tessel_test::TestPlugin app;
    ZSignalLooper looper(&app);
    RecordingBay first(&looper), second(&looper);
    ZElement element("gain", ZFLOAT, nullptr);
    element.AddTarget(&first);
    element.AddTarget(&second);
    looper.ProcessMessages();
    first.mCodes.clear();
    second.mCodes.clear();

    // Three changes while one waits: one message each.
    for (float v : {0.1f, 0.2f, 0.3f})
        element.SetZFloat(v, false, nullptr);
    looper.ProcessMessages();
    EXPECT_EQ(first.mCodes, std::vector<long>{ZELEMENTCHANGED});
    EXPECT_EQ(second.mCodes, std::vector<long>{ZELEMENTCHANGED});
    // Delivered, the next change is posted again.
    element.SetZFloat(0.4f, false, nullptr);
    // The second handler leaves with its message still waiting: it is never delivered.
    second.SetLooper(nullptr);
    looper.ProcessMessages();
    EXPECT_EQ(first.mCodes, (std::vector<long>{ZELEMENTCHANGED, ZELEMENTCHANGED}));
    EXPECT_EQ(second.mCodes, std::vector<long>{ZELEMENTCHANGED});
    element.RemoveAllTargets();
    first.SetLooper(nullptr);
}

TEST(ZSignalMessageQueue, ADeliveredMessageIsFreedByTheNextPosterNotByTheDeliveringThread)
{
    tessel_test::TestPlugin app;
    ZSignalLooper looper(&app);
    RecordingBay target(&looper);
    looper.ProcessMessages();
    std::thread::id freedOn;
    {
        boost::shared_ptr<ZMessage> message(new ZMessage(ZPRINTLINE));
        message->AddObject("owner", boost::shared_ptr<FreedOn>(new FreedOn(&freedOn)));
        looper.PostZMessage(message, &target);
    }
    std::thread delivering([&] { looper.ProcessMessages(); });
    const std::thread::id deliverer = delivering.get_id();
    delivering.join();
    ASSERT_EQ(target.mCodes.size(), 1u);
    EXPECT_EQ(freedOn, std::thread::id());
    looper.PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZPRINTLINE)), &target);
    EXPECT_EQ(freedOn, std::this_thread::get_id());
    EXPECT_NE(freedOn, deliverer);
    looper.ProcessMessages();
}

TEST(ZElementNotifier, MarksCoalesceIntoOneAnnouncementWhereDeliverRuns)
{
    tessel_test::TestPlugin app;
    ZLooper ui("ui", nullptr);
    Recorder watcher(&ui);
    boost::shared_ptr<ZElement> level(new ZElement("level", ZFLOAT, nullptr));
    boost::shared_ptr<ZElement> quiet(new ZElement("quiet", ZFLOAT, nullptr));
    level->AddTarget(&watcher);
    quiet->AddTarget(&watcher);
    ui.ProcessAllMessages();
    watcher.mCodes.clear();
    watcher.mIDs.clear();

    ZElementNotifier notifier;
    ZElementNotifier::Slot* slot = notifier.Watch(level);
    EXPECT_EQ(notifier.Watch(level), slot);
    ASSERT_NE(notifier.Watch(quiet), nullptr);
    EXPECT_EQ(notifier.Watch(boost::shared_ptr<ZElement>()), nullptr);
    std::thread pass(
        [&]
        {
            for (float v : {0.5f, 0.25f, 0.75f})
            {
                level->SetZFloat(v, true, nullptr);
                slot->Mark();
            }
        });
    pass.join();
    // Stored quietly: nothing was posted by the pass.
    ui.ProcessAllMessages();
    EXPECT_TRUE(watcher.mCodes.empty());
    notifier.Deliver();
    ui.ProcessAllMessages();
    EXPECT_EQ(watcher.mCodes, std::vector<long>{ZELEMENTCHANGED});
    EXPECT_EQ(watcher.mIDs, std::vector<long>{level->ElementID()});
    EXPECT_EQ(level->GetZFloat(), 0.75f);
    // No new mark, no new announcement.
    notifier.Deliver();
    ui.ProcessAllMessages();
    EXPECT_EQ(watcher.mCodes.size(), 1u);
    level->RemoveTarget(&watcher);
    quiet->RemoveTarget(&watcher);
}

namespace
{

// Counts the payloads alive: what the looper's messages keep of a cycle.
struct Payload
{
    explicit Payload(std::atomic<long>* alive) : mAlive(alive) { mAlive->fetch_add(1); }
    ~Payload() { mAlive->fetch_sub(1); }
    std::atomic<long>* mAlive;
};

} // namespace

// 400 cycles of attaching a bay to one looper and deleting it, each cycle posting the bay messages that
// own a payload, half the cycles delivering them on a processing thread before the delete and half
// not: after every delete the looper holds no entry and no payload, so nothing of a cycle is kept.
// (Before, a deleted bay's waiting messages kept their payloads until some later delivery, and
// delivered ones until some later post: 400 cycles without a post afterwards left a cycle's
// payloads alive, and cycles that were never drained kept them all.)
TEST(ZSignalLooper, AttachingAndDeletingBaysLeavesNothingHeld)
{
    tessel_test::TestPlugin app;
    ZSignalLooper looper(&app);
    looper.SetDriverModel(std::make_shared<ZSignalDriver>());
    looper.Initialize();
    looper.ProcessMessages();
    std::atomic<long> alive{0};
    for (int cycle = 0; cycle < 400; cycle++)
    {
        auto bay = std::make_unique<RecordingBay>(&looper);
        for (int m = 0; m < 3; m++)
        {
            boost::shared_ptr<ZMessage> message(new ZMessage(ZPRINTLINE));
            message->AddObject("payload", boost::shared_ptr<Payload>(new Payload(&alive)));
            looper.PostZMessage(message, bay.get());
        }
        EXPECT_EQ(alive.load(), 3);
        if (cycle % 2 == 0)
        {
            std::thread processing([&] { looper.ProcessMessages(); });
            processing.join();
            ASSERT_EQ(bay->mCodes.size(), 3u) << cycle;
        }
        bay.reset();
        ASSERT_EQ(alive.load(), 0) << "cycle " << cycle;
        // Undelivered entries of the deleted bay wait, empty, for the next delivery; a drained cycle
        // leaves none.
        if (cycle % 2 == 0)
        {
            ASSERT_EQ(looper.HeldMessages(), 0) << "cycle " << cycle;
        }
    }
    looper.ProcessMessages();
    looper.ReclaimMessages();
    EXPECT_EQ(looper.HeldMessages(), 0);
}

namespace
{

// A bay that counts its initialisations and remembers the format it was last given.
class CountingBay : public ZSignalBay
{
public:
    CountingBay() : ZSignalBay("counting") {}
    bool Initialize() override
    {
        mInitialized++;
        return ZSignalBay::Initialize();
    }
    int mInitialized = 0;
};

} // namespace

// A bay attached whole takes the looper's pass size and rate at once, on the attaching thread, and
// nothing is queued for the processing thread: the bays already attached are not told the format
// again (before, every attach posted it to every handler of the looper, and each bay already there
// re-initialised, allocating, on the processing thread at the next drain).
TEST(ZSignalLooper, AttachingABayInitialisesItThereAndLeavesTheOthersAlone)
{
    tessel_test::TestPlugin app;
    ZSignalLooper looper(&app);
    looper.SetDriverModel(std::make_shared<ZSignalDriver>());
    looper.SetBufferSizes(64, 64);
    looper.SetSampleRate(96000.0f);
    looper.Initialize();
    looper.ProcessMessages();
    CountingBay first;
    first.SetLooper(&looper);
    EXPECT_EQ(first.MaxBuffer(), 64u);
    EXPECT_EQ(first.SampleRate(), 96000.0f);
    EXPECT_FALSE(looper.MessagesWaiting());
    looper.ProcessMessages();
    const int initialised = first.mInitialized;
    EXPECT_GE(initialised, 1);
    for (int k = 0; k < 5; k++)
    {
        CountingBay other;
        other.SetLooper(&looper);
        EXPECT_EQ(other.MaxBuffer(), 64u);
        EXPECT_EQ(other.SampleRate(), 96000.0f);
        EXPECT_FALSE(looper.MessagesWaiting()) << k;
        looper.ProcessMessages();
        other.SetLooper(nullptr);
    }
    EXPECT_EQ(first.mInitialized, initialised);
    first.SetLooper(nullptr);
}
