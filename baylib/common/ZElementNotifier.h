#pragma once
// Element changes a bay makes during a pass, announced to the elements' watchers off the processing
// thread. The pass stores the new value quietly (an atomic store in the element) and marks the
// element's slot here: one atomic flag, no allocation, no lock. A run-loop timer on the thread that
// made the notifier (the configuring thread), or a direct call to Deliver, turns each mark into one
// ZELEMENTCHANGED to the element's targets. Marks coalesce: an element changed by many passes
// between two deliveries is announced once, with its latest value.
// Thread: construction, Watch, Clear, Deliver and destruction on threads that may allocate and lock;
// Slot::Mark on the processing thread (any thread).

#include "platform/cf/CFRunLoop.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <mutex>
#include <vector>

namespace orvel
{

class ZElement;

class ZElementNotifier
{
public:
    class Slot
    {
    public:
        explicit Slot(boost::shared_ptr<ZElement> element) : mElement(std::move(element)) {}
        void Mark() { mChanged.store(true, std::memory_order_release); }

    private:
        friend class ZElementNotifier;
        boost::shared_ptr<ZElement> mElement;
        std::atomic<bool> mChanged{false};
    };

    // Installs the delivery timer (every 1/30 s) on the calling thread's run loop.
    ZElementNotifier();
    ~ZElementNotifier();
    ZElementNotifier(const ZElementNotifier&) = delete;
    ZElementNotifier& operator=(const ZElementNotifier&) = delete;

    // The element's slot, made on the first call and kept until Clear; null for a null element. The
    // slot stays where it is while the notifier lives, so the pass may hold on to it.
    Slot* Watch(boost::shared_ptr<ZElement> element);
    // Forgets every slot; no pass may hold one then.
    void Clear();
    // Announces every marked element once and clears the marks.
    void Deliver();

    // What a pass does with a value it computed: stores it in the element without telling anyone, then
    // marks the element's slot (if any) so the next delivery announces it. Allocation- and lock-free.
    static void PublishFloat(const boost::shared_ptr<ZElement>& element, Slot* slot, float value);
    static void PublishDiscrete(const boost::shared_ptr<ZElement>& element, Slot* slot, long index);

private:
    struct Link;
    static void Fire(CFRunLoopTimerRef timer, void* info);
    static const void* RetainLink(const void* info);
    static void ReleaseLink(const void* info);

    std::mutex mLock;
    std::vector<std::unique_ptr<Slot>> mSlots;
    Link* mLink = nullptr;
    CFRunLoopTimerRef mTimer = nullptr;
};

} // namespace orvel
