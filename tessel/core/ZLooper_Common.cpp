/*
 * Queues messages, each paired with a target handler, and keeps the list of handlers bound to the
 * looper. A post appends an entry under the looper locker; dispatching takes the front entry off
 * and calls its target with no lock held, so the target may post again. Posts of element changes
 * are also recorded by element and target, which lets MessageQueueHasA answer without walking the
 * queue. Where the looper locker and the element-changed lock are held together, the looper locker
 * is taken first. Loop runs LooperFunc on a thread of its own, and two semaphores report that
 * thread's start and end.
 */
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZThrow.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace orvel
{

namespace
{

// Holds a semaphore used as a lock for one scope.
class SemaphoreHold
{
public:
    explicit SemaphoreHold(ZSemaphore& semaphore) : mSemaphore(semaphore) { mSemaphore.Acquire(); }
    ~SemaphoreHold() { mSemaphore.Release(); }
    // A copy would release the semaphore a second time, raising a one-count lock to 2 and letting
    // two holders in at once.
    SemaphoreHold(const SemaphoreHold&) = delete;
    SemaphoreHold& operator=(const SemaphoreHold&) = delete;

private:
    ZSemaphore& mSemaphore;
};

} // namespace

// The base gets a null looper because it is built before the members of this class. The looper
// binds to itself in the body, when its locks and lists exist.
ZLooper::ZLooper(const char* name, ZApp* app)
    : ZHandler(name, nullptr), mLooperLocker(new ZLocker("looper locker")),
      mTestLocker(new ZLocker("test locker")), mApp(app),
      mLooperTimers(new ZList<unsigned short>("looper timers")),
      mLooperActive(new ZSemaphore("looper active", 0)), mLooperAlive(new ZSemaphore("looper alive", 0)),
      mHandlersLock(new ZSemaphore("handlers list lock", 1)),
      mElementChangedLock(new ZSemaphore("element-changed multiset lock", 1))
{
    SetLooper(this);
}

ZLooper::~ZLooper()
{
    // This ZQUIT goes behind whatever is already queued, unlike the one in StopLooping, which
    // empties the queue first.
    if (mLooperThread)
        PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUIT)), this);
    // A looper whose message loop never ran has nothing to wait for.
    if (mLoopStarted)
    {
        // Taking the count and giving it back leaves the semaphore open, so a wait here still
        // passes after StopLooping or WaitForDeath has waited on it.
        mLooperAlive->Acquire();
        mLooperAlive->Release();
    }
    for (;;)
    {
        ZHandler* first;
        {
            // The hold must end before the calls below: HasHandler and RemoveHandler take this
            // one-count semaphore themselves and would block forever.
            SemaphoreHold hold(*mHandlersLock);
            if (mHandlers.empty())
                break;
            first = mHandlers.front();
        }
        first->SetLooper(nullptr);
        // A handler bound elsewhere but listed here (added directly) must still leave this list.
        if (HasHandler(first))
            RemoveHandler(first);
    }
    if (mTimer)
    {
        // Invalidating takes the timer off its run loop, so it cannot fire into a looper that is
        // being destroyed.
        CFRunLoopTimerInvalidate(mTimer);
        ReleaseTimer(mTimer);
        mTimer = nullptr;
    }
    // RemoveHandler has already dropped the entries of listed handlers; this drops those posted to
    // targets that were not in the list.
    ClearAllMessages();
    // A thread that is still running keeps running detached; its function no longer touches us once
    // "looper alive" was released.
}

// ---------------------------------------------------------------------------------------------------
// The queue

bool ZLooper::ElementChangeRecord(const ZMessage& message, long& elementID)
{
    return message.what == ZELEMENTCHANGED && message.FindObject("elementid", elementID);
}

// The caller holds the element-changed lock. Erasing by value drops every equal record, not just
// one: after two posts of element 7 to one target, a single call leaves a count of 0.
void ZLooper::EraseRecordsHoldingLock(long elementID, ZHandler* target)
{
    mElementChanged.erase(ElementRecord(elementID, target));
}

void ZLooper::PostZMessage(boost::shared_ptr<ZMessage> message, ZHandler* target)
{
    long elementID;
    if (ElementChangeRecord(*message, elementID))
    {
        // The record goes in before the entry is queued, so a dispatch on another thread cannot
        // look for it too early.
        SemaphoreHold hold(*mElementChangedLock);
        mElementChanged.insert(ElementRecord(elementID, target));
    }
    std::unique_ptr<ZMessageTargetPair> entry(new ZMessageTargetPair{message, target});
    ZAutoLocker lock(*mLooperLocker);
    mQueue.push_back(std::move(entry));
    // The atomic length is changed under the same locker as the queue, so it can be read without
    // taking that locker.
    mQueueLength.fetch_add(1, std::memory_order_release);
}

void ZLooper::PostZMessageToHandlers(boost::shared_ptr<ZMessage> message)
{
    // Posting takes the looper locker, which is never held with the handlers list lock: post from a
    // copy of the list.
    std::vector<ZHandler*> handlers;
    {
        SemaphoreHold hold(*mHandlersLock);
        handlers.assign(mHandlers.begin(), mHandlers.end());
    }
    // The handlers share one message object. An element change gets one record per handler, since
    // the target is part of the record.
    for (ZHandler* handler : handlers)
        PostZMessage(message, handler);
}

// Answers only for element-change messages; any other message gives false even while it is queued.
bool ZLooper::MessageQueueHasA(boost::shared_ptr<ZMessage> message, ZHandler* target)
{
    ZAutoLocker lock(*mLooperLocker);
    long elementID;
    if (!ElementChangeRecord(*message, elementID))
        return false;
    SemaphoreHold hold(*mElementChangedLock);
    return mElementChanged.count(ElementRecord(elementID, target)) > 0;
}

void ZLooper::DispatchZMessage()
{
    std::unique_ptr<ZMessageTargetPair> entry;
    {
        ZAutoLocker lock(*mLooperLocker);
        if (mQueue.empty())
            return;
        entry = std::move(mQueue.front());
        mQueue.pop_front();
        mQueueLength.fetch_sub(1, std::memory_order_release);
    }
    long elementID;
    if (ElementChangeRecord(*entry->message, elementID))
    {
        // The record goes before the handler runs. If the handler posts the same change again, the
        // new record is not erased by this dispatch.
        SemaphoreHold hold(*mElementChangedLock);
        EraseRecordsHoldingLock(elementID, entry->target);
    }
    entry->target->HandleZMessage(entry->message);
}

// Messages that handlers post during the loop are dispatched too, so a handler that reposts
// without end keeps it from returning.
void ZLooper::ProcessAllMessages()
{
    while (!QueueEmpty())
        DispatchZMessage();
}

void ZLooper::ClearAllMessages()
{
    // Entries are freed after the locks are released: dropping the last share of a message may run
    // destructors that post or remove handlers.
    std::deque<std::unique_ptr<ZMessageTargetPair>> dropped;
    {
        ZAutoLocker lock(*mLooperLocker);
        dropped.swap(mQueue);
        mQueueLength.store(0, std::memory_order_release);
        // Queue and records are emptied under both locks, so MessageQueueHasA, which takes the
        // same two, cannot see one cleared without the other.
        SemaphoreHold hold(*mElementChangedLock);
        mElementChanged.clear();
    }
}

// ---------------------------------------------------------------------------------------------------
// Handlers

void ZLooper::AddHandler(ZHandler* handler)
{
    // A handler that is already listed is not added twice and does not trigger HandlerAdded, which
    // is called after the list lock is released.
    bool added = false;
    {
        SemaphoreHold hold(*mHandlersLock);
        if (std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end())
        {
            mHandlers.push_back(handler);
            added = true;
        }
    }
    if (added)
        HandlerAdded(handler);
    if (handler->Looper() != this)
        handler->mLooper = this;
}

void ZLooper::RemoveHandler(ZHandler* handler)
{
    bool removed = false;
    {
        SemaphoreHold hold(*mHandlersLock);
        auto found = std::find(mHandlers.begin(), mHandlers.end(), handler);
        if (found != mHandlers.end())
        {
            mHandlers.erase(found);
            removed = true;
        }
    }
    if (removed)
    {
        HandlerRemoved(handler);
        // Entries for the removed handler must leave the queue, or DispatchZMessage would later
        // call it. With entries for A, B, A, removing A moves two into dropped and takes the
        // length from 3 to 1. They are freed once both locks are released.
        std::vector<std::unique_ptr<ZMessageTargetPair>> dropped;
        {
            ZAutoLocker lock(*mLooperLocker);
            SemaphoreHold hold(*mElementChangedLock);
            for (auto entry = mQueue.begin(); entry != mQueue.end();)
            {
                if ((*entry)->target != handler)
                {
                    ++entry;
                    continue;
                }
                long elementID;
                if (ElementChangeRecord(*(*entry)->message, elementID))
                    EraseRecordsHoldingLock(elementID, handler);
                dropped.push_back(std::move(*entry));
                entry = mQueue.erase(entry);
                mQueueLength.fetch_sub(1, std::memory_order_release);
            }
        }
    }
    if (handler->Looper())
        handler->mLooper = nullptr;
}

// Index 0 is the earliest added handler still listed; an index out of range gives null.
ZHandler* ZLooper::GetHandler(long index)
{
    SemaphoreHold hold(*mHandlersLock);
    if (index < 0 || index >= long(mHandlers.size()))
        return nullptr;
    auto handler = mHandlers.begin();
    std::advance(handler, index);
    return *handler;
}

long ZLooper::CountHandlers()
{
    SemaphoreHold hold(*mHandlersLock);
    return long(mHandlers.size());
}

bool ZLooper::HasHandler(ZHandler* handler)
{
    SemaphoreHold hold(*mHandlersLock);
    return std::find(mHandlers.begin(), mHandlers.end(), handler) != mHandlers.end();
}

void ZLooper::HandlerAdded(ZHandler*) {}

void ZLooper::HandlerRemoved(ZHandler*) {}

// ---------------------------------------------------------------------------------------------------
// Running

void ZLooper::Start() {}

void ZLooper::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    switch (message->what)
    {
    case ZLOOPERSTART:
        Start();
        // Released after Start returns, so a caller waiting in Loop does not continue before that
        // work is done.
        mLooperActive->Release();
        break;
    case ZQUEUECHANGED:
        while (!QueueEmpty())
            DispatchZMessage();
        break;
    case ZQUIT:
        ZTHROW(-2, "Implement ZQUIT");
    default:
        ZHandler::HandleZMessage(message);
    }
}

// Blocks the caller until ZLOOPERSTART has been handled or the loop has failed by an exception;
// the result is 0 in both cases.
long ZLooper::Loop()
{
    // Tells WaitForDeath and the destructor that there is a thread whose end they must wait for.
    mLoopStarted = true;
    mLooperThread.reset(new ZThread("looper message thread", LooperFunc, this));
    mLooperThread->Run();
    mLooperActive->Acquire();
    return 0;
}

zerror ZLooper::LooperFunc(void* arg)
{
    ZLooper* looper = static_cast<ZLooper*>(arg);
    try
    {
        looper->Initialize();
        looper->MessageLoop();
    }
    catch (...)
    {
        // A message loop that cannot run must not leave Loop waiting for a start that never comes.
        looper->mLooperActive->Release();
    }
    // Despite its name, this semaphore opens when the loop has ended. It comes last because the
    // destructor may be waiting on it to free the looper.
    looper->mLooperAlive->Release();
    return 0;
}

// Must not be called on the looper's own message thread, which would then wait for itself to end.
void ZLooper::WaitForDeath()
{
    if (!mLoopStarted)
        return;
    mLooperAlive->Acquire();
    mLooperAlive->Release();
}

void ZLooper::StopLooping()
{
    // Waiting messages are dropped unhandled, so that ZQUIT does not have to wait behind them.
    ClearAllMessages();
    if (mLooperThread)
        PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUIT)), this);
    WaitForDeath();
}

void ZLPRINT(ZLooper* looper, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // The text is formatted on the calling thread, while the arguments are still valid, and is cut
    // to 2047 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    boost::shared_ptr<ZMessage> message(new ZMessage(ZPRINTLINE));
    message->AddObject("msg", boost::shared_ptr<ZString>(new ZString(buffer)));
    looper->PostZMessage(message, looper);
}

} // namespace orvel
