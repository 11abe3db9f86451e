#include "baylib/common/ZSignalMessageQueue.h"

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZMessage.h"

#include <thread>
#include <vector>

namespace orvel
{

ZSignalMessageQueue::ZSignalMessageQueue() : mHead(&mStub), mTail(&mStub) {}

ZSignalMessageQueue::~ZSignalMessageQueue()
{
    // Nobody posts or delivers any more: free what waits, then what was delivered.
    Entry* entry = mTail;
    while (entry)
    {
        Entry* next = entry->next.load(std::memory_order_acquire);
        if (entry != &mStub)
        {
            delete entry;
            mHeld.fetch_sub(1, std::memory_order_release);
        }
        entry = next;
    }
    FreeDone(mDone.exchange(nullptr));
}

void ZSignalMessageQueue::Push(Entry* entry)
{
    entry->next.store(nullptr, std::memory_order_relaxed);
    Entry* previous = mHead.exchange(entry, std::memory_order_acq_rel);
    previous->next.store(entry, std::memory_order_release);
}

ZSignalMessageQueue::Entry* ZSignalMessageQueue::Pop()
{
    Entry* tail = mTail;
    Entry* next = tail->next.load(std::memory_order_acquire);
    if (tail == &mStub)
    {
        if (!next)
            return nullptr;
        mTail = next;
        tail = next;
        next = next->next.load(std::memory_order_acquire);
    }
    if (next)
    {
        mTail = next;
        return tail;
    }
    // `tail` is the last entry linked so far; a poster may be half way through linking another.
    if (tail != mHead.load(std::memory_order_acquire))
        return nullptr;
    Push(&mStub);
    next = tail->next.load(std::memory_order_acquire);
    if (next)
    {
        mTail = next;
        return tail;
    }
    return nullptr;
}

void ZSignalMessageQueue::Post(boost::shared_ptr<ZMessage> message, ZHandler* target)
{
    long elementID = 0;
    const bool change = message->what == ZELEMENTCHANGED && message->FindObject("elementid", elementID);
    Entry* entry = new Entry;
    mHeld.fetch_add(1, std::memory_order_release);
    entry->message = std::move(message);
    entry->target.store(target, std::memory_order_relaxed);
    entry->elementID = elementID;
    entry->change = change;
    Entry* delivered;
    {
        std::lock_guard<std::mutex> hold(mPostLock);
        delivered = ForgetDelivered();
        if (change)
            mChanges[ChangeKey(elementID, target)] = entry;
        mWaiting.fetch_add(1, std::memory_order_release);
        Push(entry);
    }
    // Freed outside the lock: dropping a message's last share may run destructors that post.
    FreeDone(delivered);
}

bool ZSignalMessageQueue::HasWaitingChange(long elementID, ZHandler* target)
{
    Entry* delivered;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> hold(mPostLock);
        delivered = ForgetDelivered();
        auto found = mChanges.find(ChangeKey(elementID, target));
        if (found != mChanges.end())
        {
            waiting = !found->second->delivered.load(std::memory_order_acquire);
            if (!waiting)
                mChanges.erase(found);
        }
    }
    FreeDone(delivered);
    return waiting;
}

bool ZSignalMessageQueue::DeliverNext()
{
    if (mDelivering.exchange(true, std::memory_order_acquire))
        return false;
    Entry* entry = Pop();
    mDelivering.store(false, std::memory_order_release);
    if (!entry)
        return false;
    mWaiting.fetch_sub(1, std::memory_order_release);
    // Marked before the handler runs, so a change made while it runs is posted again.
    entry->delivered.store(true, std::memory_order_release);
    ZHandler* target = entry->target.load(std::memory_order_acquire);
    try
    {
        if (target)
            target->HandleZMessage(entry->message);
    }
    catch (...)
    {
        // The entry still goes back to the posters; the failure is the caller's.
        Entry* done = mDone.load(std::memory_order_relaxed);
        do
            entry->doneNext = done;
        while (!mDone.compare_exchange_weak(done, entry, std::memory_order_release, std::memory_order_relaxed));
        throw;
    }
    Entry* done = mDone.load(std::memory_order_relaxed);
    do
        entry->doneNext = done;
    while (!mDone.compare_exchange_weak(done, entry, std::memory_order_release, std::memory_order_relaxed));
    return true;
}

void ZSignalMessageQueue::Cancel(ZHandler* target)
{
    // Holds the delivering side, so no entry is taken out while the waiting ones are walked. The
    // messages' shares leave the entries here and are dropped after the walk (a message's last share
    // may own objects whose destructors post).
    std::vector<boost::shared_ptr<ZMessage>> dropped;
    while (mDelivering.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    for (Entry* entry = mTail; entry; entry = entry->next.load(std::memory_order_acquire))
        if (entry != &mStub && entry->target.load(std::memory_order_relaxed) == target)
        {
            entry->target.store(nullptr, std::memory_order_relaxed);
            dropped.push_back(std::move(entry->message));
        }
    mDelivering.store(false, std::memory_order_release);
    dropped.clear();
    std::lock_guard<std::mutex> hold(mPostLock);
    for (auto change = mChanges.begin(); change != mChanges.end();)
        change = change->first.second == target ? mChanges.erase(change) : std::next(change);
}

void ZSignalMessageQueue::Reclaim()
{
    Entry* delivered;
    {
        std::lock_guard<std::mutex> hold(mPostLock);
        delivered = ForgetDelivered();
    }
    FreeDone(delivered);
}

ZSignalMessageQueue::Entry* ZSignalMessageQueue::ForgetDelivered()
{
    Entry* list = mDone.exchange(nullptr, std::memory_order_acquire);
    for (Entry* entry = list; entry; entry = entry->doneNext)
        if (entry->change)
        {
            auto found = mChanges.find(ChangeKey(entry->elementID, entry->target.load(std::memory_order_relaxed)));
            if (found != mChanges.end() && found->second == entry)
                mChanges.erase(found);
        }
    return list;
}

void ZSignalMessageQueue::FreeDone(Entry* list)
{
    while (list)
    {
        Entry* next = list->doneNext;
        delete list;
        mHeld.fetch_sub(1, std::memory_order_release);
        list = next;
    }
}

} // namespace orvel
