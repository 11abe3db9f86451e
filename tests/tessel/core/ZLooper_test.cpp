// Handlers bound to loopers, the message queue and its delivery order, the records that let element
// changes coalesce, and posting and draining from several threads.

#include "tessel/core/ZException.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orvel;

namespace
{

// Records what it receives, as "name:code".
class Recorder : public ZHandler
{
public:
    // A null looper makes an unbound handler. The log is borrowed and must outlive the recorder.
    Recorder(const char* name, ZLooper* looper, std::vector<std::string>* log)
        : ZHandler(name, looper), mLog(log)
    {
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        // Logging comes before the hook, so a hook finds its own message at the back of the log,
        // and a message whose hook throws is still recorded.
        mLog->push_back(std::string(mName) + ":" + std::to_string(message->what));
        if (mOnMessage)
            mOnMessage(message);
    }
    std::function<void(boost::shared_ptr<ZMessage>)> mOnMessage;

private:
    std::vector<std::string>* mLog;
};

class CountingLooper : public ZLooper
{
public:
    CountingLooper() : ZLooper("test looper", nullptr) {}
    // Replaces the real start with a counter, so the reaction to ZLOOPERSTART can be observed
    // without running a loop.
    void Start() override { mStarts++; }
    int mStarts = 0;
};

// Each call makes a new message, so a queue look-up that succeeds with one must compare the code
// and element id, not the pointer. The id is stored as a long and is read back as that type.
boost::shared_ptr<ZMessage> Changed(long elementID)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(ZELEMENTCHANGED));
    message->AddObject("elementid", elementID);
    return message;
}

boost::shared_ptr<ZMessage> Code(long what)
{
    return boost::shared_ptr<ZMessage>(new ZMessage(what));
}

} // namespace

TEST(ZLooper, IsItsOwnFirstHandler)
{
    ZLooper looper("l", nullptr);
    EXPECT_EQ(looper.CountHandlers(), 1);
    // The looper registers itself on construction, so handlers added later are counted from 2.
    EXPECT_EQ(looper.GetHandler(0), &looper);
    EXPECT_TRUE(looper.HasHandler(&looper));
    EXPECT_EQ(looper.Looper(), &looper);
    EXPECT_EQ(looper.App(), nullptr);
}

TEST(ZHandler, BindsToOneLooperAtATime)
{
    std::vector<std::string> log;
    ZLooper a("a", nullptr), b("b", nullptr);
    Recorder unbound("u", nullptr, &log);
    // Posting without a looper has no queue to reach and does nothing.
    unbound.PostZMessage(1);
    EXPECT_EQ(unbound.Looper(), nullptr);
    EXPECT_EQ(unbound.App(), nullptr);

    Recorder h("h", &a, &log);
    EXPECT_EQ(a.CountHandlers(), 2);
    h.PostZMessage(1);
    // Rebinding leaves the old looper, whose queue gives up the messages addressed to this
    // handler; they do not move to the new one.
    h.SetLooper(&b);
    EXPECT_FALSE(a.HasHandler(&h));
    EXPECT_TRUE(b.HasHandler(&h));
    a.ProcessAllMessages();
    b.ProcessAllMessages();
    EXPECT_TRUE(log.empty()); // the message queued in a for h was dropped

    h.SetLooper(nullptr);
    EXPECT_EQ(h.Looper(), nullptr);
    EXPECT_FALSE(b.HasHandler(&h));

    // Class names are matched as registered strings that end in Class, so the bare C++ name is not
    // recognised.
    EXPECT_TRUE(h.IsA("ZHandlerClass"));
    EXPECT_TRUE(h.IsA("ZObject"));
    EXPECT_FALSE(h.IsA("ZHandler"));
    EXPECT_THROW(h.ExtractHeader(), ZException);
}

TEST(ZLooper, DeliversInPostingOrderAndDropsARemovedHandlersMessages)
{
    std::vector<std::string> log;
    ZLooper looper("l", nullptr);
    Recorder a("A", &looper, &log), c("C", &looper, &log);
    {
        // The inner scope destroys this handler before anything is dispatched. Its messages 2 and
        // 5 leave the queue with it, and 1, 3 and 4 keep their order.
        Recorder b("B", &looper, &log);
        a.PostZMessage(1);
        b.PostZMessage(2);
        a.PostZMessage(3);
        c.PostZMessage(4);
        b.PostZMessage(5);
    }
    // Takes one message from the front, whereas ProcessAllMessages goes on until the queue is
    // empty.
    looper.DispatchZMessage();
    EXPECT_EQ(log, (std::vector<std::string>{"A:1"}));
    looper.ProcessAllMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "A:3", "C:4"}));
    looper.DispatchZMessage(); // empty: nothing happens
    EXPECT_EQ(log.size(), 3u);

    // A message posted during a drain is delivered by the same drain, after the current one.
    log.clear();
    a.mOnMessage = [&](boost::shared_ptr<ZMessage> m)
    {
        // Only code 1 posts again; without this condition the drain would feed itself and not end.
        if (m->what == 1)
            a.PostZMessage(9);
        EXPECT_EQ(log.back(), "A:" + std::to_string(m->what));
    };
    a.PostZMessage(1);
    c.PostZMessage(2);
    looper.ProcessAllMessages();
    // The queue held 1 and 2 when 9 was added, so 9 waits behind C's message.
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "C:2", "A:9"}));
}

TEST(ZLooper, PostsToEveryHandlerAndDestroysWithHandlersUnbound)
{
    std::vector<std::string> log;
    // Held by pointer so that the looper can be destroyed while its handlers still exist.
    auto looper = std::make_unique<ZLooper>("L", nullptr);
    Recorder h1("H1", looper.get(), &log), h2("H2", looper.get(), &log);
    looper->PostZMessageToHandlers(Code(ZFOO));
    looper->ProcessAllMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"H1:36", "H2:36"})); // the looper ignores ZFOO itself
    // Leaves a message waiting, so the looper is destroyed with a queue that is not empty.
    h1.PostZMessage(1);
    looper.reset();
    // The dying looper clears its handlers' back pointers; otherwise their own destructors would
    // later reach into a looper that is gone.
    EXPECT_EQ(h1.Looper(), nullptr);
    EXPECT_EQ(h2.Looper(), nullptr);
}

TEST(ZLooper, KeepsRecordsOfWaitingElementChanges)
{
    std::vector<std::string> log;
    ZLooper looper("l", nullptr);
    Recorder t("T", &looper, &log), other("O", &looper, &log);
    looper.PostZMessage(Changed(7), &t);
    EXPECT_TRUE(looper.MessageQueueHasA(Changed(7), &t));
    // A record belongs to a pair of handler and element id, so the same id for another handler
    // does not match.
    EXPECT_FALSE(looper.MessageQueueHasA(Changed(7), &other));
    EXPECT_FALSE(looper.MessageQueueHasA(Changed(8), &t));

    // Only ZELEMENTCHANGED with "elementid" is recorded.
    boost::shared_ptr<ZMessage> updated(new ZMessage(ZELEMENTUPDATED));
    updated->AddObject("elementid", 9L);
    looper.PostZMessage(updated, &t);
    looper.PostZMessage(Code(ZELEMENTCHANGED), &t);
    // Both messages are waiting in the queue, yet the answer is false, because the question is
    // settled by the records and not by searching the queue.
    EXPECT_FALSE(looper.MessageQueueHasA(updated, &t));
    EXPECT_FALSE(looper.MessageQueueHasA(Code(ZELEMENTCHANGED), &t));

    // Two posts queue two entries; dispatching the first erases the records of both.
    looper.PostZMessage(Changed(7), &t);
    looper.DispatchZMessage();
    EXPECT_FALSE(looper.MessageQueueHasA(Changed(7), &t));
    looper.ProcessAllMessages();
    // In order: the first change of element 7, the update, the change without an id, then the
    // second change of element 7. The last one is delivered although its record had already been
    // erased.
    EXPECT_EQ(log, (std::vector<std::string>{"T:29", "T:30", "T:29", "T:29"}));

    looper.PostZMessage(Changed(7), &t);
    looper.ClearAllMessages();
    EXPECT_FALSE(looper.MessageQueueHasA(Changed(7), &t));

    looper.PostZMessage(Changed(7), &other);
    // Unbinding a handler takes its records away along with its messages.
    other.SetLooper(nullptr);
    EXPECT_FALSE(looper.MessageQueueHasA(Changed(7), &other));
}

TEST(ZLooper, HandlesItsOwnCodes)
{
    CountingLooper looper;
    looper.HandleZMessage(Code(ZLOOPERSTART));
    EXPECT_EQ(looper.mStarts, 1);
    // These codes reach the looper's own handler and must neither throw nor have an effect that
    // the test would notice.
    for (long ignored : {ZTIMER, ZCREATE, ZFOO})
        looper.HandleZMessage(Code(ignored));
    try
    {
        looper.HandleZMessage(Code(ZQUIT));
        FAIL();
    }
    catch (const ZException& e)
    {
        // A quit request leaves the handler as an exception with code -2, so the code that
        // dispatches sees it.
        EXPECT_EQ(e.Code(), -2);
    }
    EXPECT_THROW(looper.AddPulse(5), ZException);
    EXPECT_THROW(looper.MessageLoop(), ZException);

    // ZQUEUECHANGED drains like ProcessAllMessages; a handler's exception passes to the drainer and
    // the messages behind it stay queued.
    std::vector<std::string> log;
    Recorder h("H", &looper, &log);
    h.mOnMessage = [](boost::shared_ptr<ZMessage> m)
    {
        if (m->what == 2)
            throw ZException(-1, ZString("boom"), ZString(__FILE__), __LINE__);
    };
    h.PostZMessage(1);
    h.PostZMessage(2);
    h.PostZMessage(3);
    // The first drain logs 1 and 2 and then throws. Message 2 was taken off the queue before its
    // handler ran, so the second drain delivers 3 alone and does not meet the exception again.
    EXPECT_THROW(looper.HandleZMessage(Code(ZQUEUECHANGED)), ZException);
    looper.HandleZMessage(Code(ZQUEUECHANGED));
    EXPECT_EQ(log, (std::vector<std::string>{"H:1", "H:2", "H:3"}));
}

TEST(ZLooper, LPrintPostsAtMost2047Bytes)
{
    // The line is addressed to the looper itself.
    class PrintLooper : public ZLooper
    {
    public:
        PrintLooper() : ZLooper("p", nullptr) {}
        void HandleZMessage(boost::shared_ptr<ZMessage> m) override
        {
            // Other codes are ignored, so mLine stays null unless a print line really arrives; the
            // assertion below relies on that.
            if (m->what == ZPRINTLINE)
                m->FindObject("msg", mLine);
        }
        boost::shared_ptr<ZString> mLine;
    } printer;
    // The argument has 3000 characters, so the posted line must be cut to the first 2047.
    ZLPRINT(&printer, "%s", std::string(3000, 'x').c_str());
    printer.ProcessAllMessages();
    ASSERT_TRUE(printer.mLine);
    EXPECT_EQ(printer.mLine->Length(), 2047);
}

TEST(ZLooper, DestroysWithoutWaitingWhenNoLoopEverRan)
{
    // No message loop was started: nothing will release "looper alive", and nothing needs to.
    auto looper = std::make_unique<ZLooper>("never run", nullptr);
    // With no loop having run, this call has to return at once; a wait for the semaphore here
    // would hang the test.
    looper->WaitForDeath();
    looper->StopLooping();
    looper.reset();
    SUCCEED();
}

TEST(ZLooper, PostsFromManyThreadsWhileOneDrains)
{
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<std::string> log;
    ZLooper looper("l", nullptr);
    std::atomic<int> delivered{0};
    // The handler only adds to an atomic counter, since it runs on the draining thread while the
    // main thread owns the total.
    struct Counter : ZHandler
    {
        Counter(ZLooper* l, std::atomic<int>* n) : ZHandler("c", l), mN(n) {}
        void HandleZMessage(boost::shared_ptr<ZMessage>) override { mN->fetch_add(1); }
        std::atomic<int>* mN;
    } counter(&looper, &delivered);

    std::atomic<bool> done{false};
    std::thread drainer(
        [&]
        {
            while (!done)
            {
                // Drains, record look-ups and handler counts alternate here, so each of them runs
                // against the posting threads.
                looper.ProcessAllMessages();
                looper.MessageQueueHasA(Changed(1), &counter);
                looper.CountHandlers();
            }
            // The flag is raised only after the posters have been joined, so this last drain picks
            // up whatever came in after the loop's final pass.
            looper.ProcessAllMessages();
        });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; t++)
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPosts; i++)
                    counter.PostZMessage(i % 2 ? Changed(t) : Code(ZFOO));
            });
    for (std::thread& p : posters)
        p.join();
    done = true;
    drainer.join();
    // All 4 times 500 posts arrive: posting equal changes does not merge them by itself.
    EXPECT_EQ(delivered, kThreads * kPosts);
    EXPECT_FALSE(looper.MessageQueueHasA(Changed(0), &counter));
}

TEST(ZLooper, DrainsFromItsTimerOnTheThreadThatInitializedIt)
{
    std::vector<std::string> log;
    ZLooper looper("timed", nullptr);
    Recorder h("H", &looper, &log);
    h.PostZMessage(1);
    h.PostZMessage(2);
    h.PostZMessage(3);
    // The timer is tied to the thread that calls this, so the same thread must run its run loop
    // for the messages to be delivered.
    looper.Initialize();
    // Three waiting messages are delivered by one tick, in order.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
    EXPECT_EQ(log, (std::vector<std::string>{"H:1", "H:2", "H:3"}));
    // A tick that carries no looper must be tolerated.
    ZLooper::HandleTimer(nullptr, nullptr);
}
