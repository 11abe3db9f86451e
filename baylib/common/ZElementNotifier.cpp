#include "baylib/common/ZElementNotifier.h"

#include "tessel/elements/ZElement.h"
#include "tessel/core/ZLooper.h"

namespace orvel
{

namespace
{

// The delivery interval, as the loopers drain their queues.
constexpr CFTimeInterval kDeliveryInterval = double(1.0f / 30.0f);

} // namespace

// Shared by the notifier and its timer: a timer callback that runs on another thread while the
// notifier goes away finds the owner gone rather than a freed notifier.
struct ZElementNotifier::Link
{
    std::mutex lock;
    ZElementNotifier* owner = nullptr;
    std::atomic<int> references{1};
};

const void* ZElementNotifier::RetainLink(const void* info)
{
    static_cast<Link*>(const_cast<void*>(info))->references.fetch_add(1);
    return info;
}

void ZElementNotifier::ReleaseLink(const void* info)
{
    Link* link = static_cast<Link*>(const_cast<void*>(info));
    if (link->references.fetch_sub(1) == 1)
        delete link;
}

ZElementNotifier::ZElementNotifier() : mLink(new Link)
{
    mLink->owner = this;
    CFRunLoopTimerContext context = {0, mLink, &RetainLink, &ReleaseLink, nullptr};
    mTimer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kDeliveryInterval, kDeliveryInterval, 0,
                                  0, &ZElementNotifier::Fire, &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), mTimer, kCFRunLoopDefaultMode);
}

ZElementNotifier::~ZElementNotifier()
{
    {
        std::lock_guard<std::mutex> hold(mLink->lock);
        mLink->owner = nullptr;
    }
    if (mTimer)
    {
        CFRunLoopTimerInvalidate(mTimer);
        ReleaseTimer(mTimer);
        mTimer = nullptr;
    }
    ReleaseLink(mLink);
    mLink = nullptr;
}

void ZElementNotifier::Fire(CFRunLoopTimerRef, void* info)
{
    Link* link = static_cast<Link*>(info);
    std::lock_guard<std::mutex> hold(link->lock);
    if (!link->owner)
        return;
    try
    {
        link->owner->Deliver();
    }
    catch (...)
    {
        // A watcher's failure ends this tick's delivery; the marks behind it wait for the next tick.
    }
}

ZElementNotifier::Slot* ZElementNotifier::Watch(boost::shared_ptr<ZElement> element)
{
    if (!element)
        return nullptr;
    std::lock_guard<std::mutex> hold(mLock);
    for (const std::unique_ptr<Slot>& slot : mSlots)
        if (slot->mElement == element)
            return slot.get();
    mSlots.emplace_back(new Slot(std::move(element)));
    return mSlots.back().get();
}

void ZElementNotifier::Clear()
{
    std::lock_guard<std::mutex> hold(mLock);
    mSlots.clear();
}

void ZElementNotifier::PublishFloat(const boost::shared_ptr<ZElement>& element, Slot* slot, float value)
{
    element->SetZFloat(value, true, nullptr);
    if (slot)
        slot->Mark();
}

void ZElementNotifier::PublishDiscrete(const boost::shared_ptr<ZElement>& element, Slot* slot, long index)
{
    element->SetDiscrete(index, true, nullptr);
    if (slot)
        slot->Mark();
}

void ZElementNotifier::Deliver()
{
    std::vector<boost::shared_ptr<ZElement>> changed;
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (const std::unique_ptr<Slot>& slot : mSlots)
            if (slot->mChanged.exchange(false, std::memory_order_acq_rel))
                changed.push_back(slot->mElement);
    }
    // Announced without the lock: a watcher may reach back into the bay that owns the notifier.
    for (const boost::shared_ptr<ZElement>& element : changed)
        element->ValueChanged(nullptr);
}

} // namespace orvel
