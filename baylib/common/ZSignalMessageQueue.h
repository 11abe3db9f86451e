#pragma once
// The signal looper's message queue. Any thread posts; one processing thread at a time takes the
// messages out in the order they were posted. The processing side neither allocates nor takes a
// lock: the poster makes each entry and links it in with atomic operations; once delivered, the
// entry goes back on a second lock-free list and is freed by the next poster (or by the queue's
// owner), so the last share of a message is never dropped on the processing thread.
// ZELEMENTCHANGED entries coalesce: while one for an element and a target waits, HasWaitingChange
// says so and the element posts no other.
// Thread: Post, HasWaitingChange and Reclaim on any thread but the processing one (they allocate and
// lock the posters' side); DeliverOne on the processing thread; Cancel and the destructor on the
// configuring thread.

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <map>
#include <mutex>
#include <utility>

namespace orvel
{

class ZHandler;
class ZMessage;

class ZSignalMessageQueue
{
public:
    ZSignalMessageQueue();
    ~ZSignalMessageQueue();
    ZSignalMessageQueue(const ZSignalMessageQueue&) = delete;
    ZSignalMessageQueue& operator=(const ZSignalMessageQueue&) = delete;

    void Post(boost::shared_ptr<ZMessage> message, ZHandler* target);
    // True while a ZELEMENTCHANGED for that element and target waits to be delivered.
    bool HasWaitingChange(long elementID, ZHandler* target);
    // Takes the oldest message out and hands it to its target. False when none is ready, or when
    // another thread is delivering now (it is never waited for).
    // An empty queue answers from its count alone (no exchange, no call): the processing thread asks
    // at every block.
    bool DeliverOne() { return mWaiting.load(std::memory_order_acquire) != 0 && DeliverNext(); }
    bool Empty() const { return mWaiting.load(std::memory_order_acquire) == 0; }
    // The messages still waiting for `target` are dropped unread (a handler leaving the looper): their
    // shares are released here, on the calling thread, and only an empty entry waits for the next
    // delivery to pass it by.
    void Cancel(ZHandler* target);
    // Frees the entries already delivered.
    void Reclaim();
    // The entries the queue holds now: waiting, or delivered and not yet freed.
    long HeldEntries() const { return mHeld.load(std::memory_order_acquire); }

private:
    struct Entry
    {
        std::atomic<Entry*> next{nullptr};
        boost::shared_ptr<ZMessage> message;
        std::atomic<ZHandler*> target{nullptr};
        long elementID = 0;
        bool change = false;
        std::atomic<bool> delivered{false};
        Entry* doneNext = nullptr;
    };
    using ChangeKey = std::pair<long, ZHandler*>;

    bool DeliverNext();
    void Push(Entry* entry);
    Entry* Pop();
    // Takes the delivered entries out of the change records and returns them for FreeDone.
    // Called holding mPostLock.
    Entry* ForgetDelivered();
    void FreeDone(Entry* list);

    // The waiting entries: posters exchange the head, the processing side follows from the tail.
    std::atomic<Entry*> mHead;
    Entry* mTail;
    Entry mStub;
    std::atomic<long> mWaiting{0};
    std::atomic<long> mHeld{0};
    std::atomic<bool> mDelivering{false};
    // Delivered entries, pushed by the processing side, taken whole by a poster.
    std::atomic<Entry*> mDone{nullptr};
    // The posters' side: the changes that may still wait, by element and target.
    std::mutex mPostLock;
    std::map<ChangeKey, Entry*> mChanges;
};

} // namespace orvel
