#pragma once
// A handler that owns a list of handlers and a queue of messages addressed to them. Any thread posts;
// whoever drains the looper (ProcessAllMessages, DispatchZMessage, a timer's ZQUEUECHANGED) delivers
// each message to its target's HandleZMessage in the order of posting, holding no looper lock.
// Posting wakes nobody. The looper also keeps the records that let element changes coalesce.
// Thread: posting, MessageQueueHasA and draining from any thread; handlers added and removed by one
// thread at a time.

#include "platform/cf/CFDate.h"
#include "platform/cf/CFRunLoop.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZLocker.h"
#include "tessel/core/ZSemaphore.h"
#include "tessel/core/ZThread.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <utility>

namespace orvel
{

class ZApp;
class ZMessage;

// One queue entry: a share of the message and the handler that is to receive it (not owned).
struct ZMessageTargetPair
{
    boost::shared_ptr<ZMessage> message;
    ZHandler* target;
};

class ZLooper : public ZHandler
{
public:
    ZLooper(const char* name, ZApp* app);
    ~ZLooper() override;

    using ZHandler::PostZMessage;

    ZApp* App() override { return mApp; }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // Returns when the looper's message loop has ended (at once when none was ever started).
    virtual void WaitForDeath();
    // Installs the 1/30 s timer on the main thread's run loop that drains the queue.
    virtual void Initialize();
    virtual void HandlerAdded(ZHandler* handler);
    virtual void HandlerRemoved(ZHandler* handler);
    // Starts the looper's own thread and returns once the looper has handled ZLOOPERSTART.
    virtual long Loop();
    virtual void StopLooping();
    // Not available on this platform: throws ZException -2.
    virtual void MessageLoop();
    // True when `message` is a ZELEMENTCHANGED with "elementid" and one for the same element and
    // target still waits.
    virtual bool MessageQueueHasA(boost::shared_ptr<ZMessage> message, ZHandler* target);
    virtual void PostZMessage(boost::shared_ptr<ZMessage> message, ZHandler* target);
    virtual void PostZMessageToHandlers(boost::shared_ptr<ZMessage> message);
    virtual void ProcessAllMessages();
    // Called on handling ZLOOPERSTART.
    virtual void Start();
    virtual void DispatchZMessage();

    void ClearAllMessages();

    void AddHandler(ZHandler* handler);
    void RemoveHandler(ZHandler* handler);
    ZHandler* GetHandler(long index);
    long CountHandlers();
    bool HasHandler(ZHandler* handler);

    // Not available on this platform: throw ZException -2.
    void AddPulse(unsigned long long interval);
    void RemovePulse(unsigned long pulse);

    static zerror LooperFunc(void* looper);
    // The drain timer's callback: hands ZQUEUECHANGED to the looper and drops any exception.
    static void HandleTimer(CFRunLoopTimerRef timer, void* looper);

protected:
    // A subclass that runs the message loop its own way says so, and releases "looper alive" when it
    // ends; the destructor then waits for that.
    void MessageLoopStarted() { mLoopStarted = true; }
    void ReleaseLooperAlive() { mLooperAlive->Release(); }
    void ReleaseLooperActive() { mLooperActive->Release(); }
    void AcquireLooperActive() { mLooperActive->Acquire(); }
    bool QueueEmpty() const { return mQueueLength.load(std::memory_order_acquire) == 0; }

private:
    using ElementRecord = std::pair<long, ZHandler*>;
    static bool ElementChangeRecord(const ZMessage& message, long& elementID);
    void EraseRecordsHoldingLock(long elementID, ZHandler* target);

    CFRunLoopTimerRef mTimer = nullptr;
    std::unique_ptr<ZLocker> mLooperLocker;
    std::unique_ptr<ZLocker> mTestLocker;
    ZApp* mApp;
    std::unique_ptr<ZThread> mLooperThread;
    std::unique_ptr<ZList<unsigned short>> mLooperTimers;
    std::unique_ptr<ZSemaphore> mLooperActive;
    std::unique_ptr<ZSemaphore> mLooperAlive;
    std::list<ZHandler*> mHandlers;
    std::unique_ptr<ZSemaphore> mHandlersLock;
    std::deque<std::unique_ptr<ZMessageTargetPair>> mQueue;
    std::atomic<size_t> mQueueLength{0};
    std::multiset<ElementRecord> mElementChanged;
    std::unique_ptr<ZSemaphore> mElementChangedLock;
    std::atomic<bool> mLoopStarted{false};
};

// Releases the caller's reference to a timer. The run-loop header leaves the timer type incomplete,
// and a timer is a Core Foundation object at the same address.
inline void ReleaseTimer(CFRunLoopTimerRef timer)
{
    CFRelease(reinterpret_cast<CFTypeRef>(timer));
}

// Posts a formatted debug line (at most 2,047 bytes) to `looper` as ZPRINTLINE with the item "msg".
// Thread: any.
void ZLPRINT(ZLooper* looper, const char* format, ...);

} // namespace orvel
