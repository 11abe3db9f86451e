// Mach semaphores over a mutex and condition variables. Each waiter queues a node of its own and is
// woken by name, so the count goes to waiters strictly in the order they began to wait, and a
// thread arriving while others wait queues behind them instead of taking the count first.

#include "platform/mp/mach_semaphore.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace platform::mp
{
namespace
{

constexpr task_t kSelfTask = 0x103;
constexpr long kNanosecondsPerSecond = 1000000000;

// One counting semaphore. Waiters hold a reference while they wait, so destroying the port never
// frees a semaphore under a waiting thread: the waiters wake with KERN_TERMINATED instead.
class Semaphore
{
public:
    explicit Semaphore(int count) : mCount(count) {}

    // deadline null: wait without limit. tryOnly: take the count if it is free now, else time out.
    kern_return_t Wait(const std::chrono::steady_clock::time_point* deadline, bool tryOnly)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mDestroyed)
            return KERN_TERMINATED;
        if (mCount > 0 && mQueue.empty())
        {
            --mCount;
            return KERN_SUCCESS;
        }
        if (tryOnly)
            return KERN_OPERATION_TIMED_OUT;

        Waiter self;
        auto position = mQueue.insert(mQueue.end(), &self);
        kern_return_t result = KERN_SUCCESS;
        for (;;)
        {
            if (mDestroyed)
            {
                result = KERN_TERMINATED;
                break;
            }
            if (mCount > 0 && mQueue.front() == &self)
            {
                --mCount;
                break;
            }
            if (deadline == nullptr)
                self.wake.wait(lock);
            else if (self.wake.wait_until(lock, *deadline) == std::cv_status::timeout)
            {
                // A signal may have come in just as the time ran out: take it rather than lose it.
                if (!mDestroyed && mCount > 0 && mQueue.front() == &self)
                    --mCount;
                else
                    result = mDestroyed ? KERN_TERMINATED : KERN_OPERATION_TIMED_OUT;
                break;
            }
        }
        mQueue.erase(position);
        WakeFront();
        return result;
    }

    kern_return_t Signal()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mDestroyed)
            return KERN_TERMINATED;
        ++mCount;
        WakeFront();
        return KERN_SUCCESS;
    }

    int WaiterCount()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return int(mQueue.size());
    }

    void Destroy()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDestroyed = true;
        for (Waiter* waiter : mQueue)
            waiter->wake.notify_one();
    }

private:
    struct Waiter
    {
        std::condition_variable wake;
    };

    // Called with the mutex held: the longest waiter is the only one that may take a free count.
    void WakeFront()
    {
        if (mCount > 0 && !mQueue.empty())
            mQueue.front()->wake.notify_one();
    }

    std::mutex mMutex;
    long mCount;
    std::list<Waiter*> mQueue;
    bool mDestroyed = false;
};

// The port table. Port numbers are never reused, so a stale number finds nothing rather than
// another thread's semaphore.
struct PortTable
{
    // Shared for look-ups, which every wait and signal makes; exclusive to add or remove a port.
    std::shared_mutex mutex;
    std::unordered_map<semaphore_t, std::shared_ptr<Semaphore>> ports;
    semaphore_t nextPort = 0x1003;
};

// Never destroyed: detached threads may still signal or destroy semaphores while the process exits.
PortTable& Table()
{
    static PortTable* table = new PortTable;
    return *table;
}

std::shared_ptr<Semaphore> Find(semaphore_t port)
{
    PortTable& table = Table();
    std::shared_lock<std::shared_mutex> lock(table.mutex);
    auto it = table.ports.find(port);
    return it == table.ports.end() ? nullptr : it->second;
}

} // namespace

int SemaphoreWaiterCount(semaphore_t semaphore)
{
    std::shared_ptr<Semaphore> found = Find(semaphore);
    return found ? found->WaiterCount() : 0;
}

} // namespace platform::mp

using platform::mp::Semaphore;

task_t mach_task_self()
{
    return platform::mp::kSelfTask;
}

kern_return_t semaphore_create(task_t task, semaphore_t* semaphore, int policy, int value)
{
    if (task != platform::mp::kSelfTask || semaphore == nullptr || policy != SYNC_POLICY_FIFO || value < 0)
        return KERN_INVALID_ARGUMENT;
    auto created = std::make_shared<Semaphore>(value);
    platform::mp::PortTable& table = platform::mp::Table();
    std::lock_guard<std::shared_mutex> lock(table.mutex);
    semaphore_t port = table.nextPort++;
    if (port == SEMAPHORE_NULL)
        port = table.nextPort++;
    table.ports.emplace(port, std::move(created));
    *semaphore = port;
    return KERN_SUCCESS;
}

kern_return_t semaphore_destroy(task_t task, semaphore_t semaphore)
{
    if (task != platform::mp::kSelfTask)
        return KERN_INVALID_ARGUMENT;
    std::shared_ptr<Semaphore> found;
    {
        platform::mp::PortTable& table = platform::mp::Table();
        std::lock_guard<std::shared_mutex> lock(table.mutex);
        auto it = table.ports.find(semaphore);
        if (it == table.ports.end())
            return KERN_INVALID_ARGUMENT;
        found = std::move(it->second);
        table.ports.erase(it);
    }
    found->Destroy();
    return KERN_SUCCESS;
}

kern_return_t semaphore_wait(semaphore_t semaphore)
{
    std::shared_ptr<Semaphore> found = platform::mp::Find(semaphore);
    if (!found)
        return KERN_INVALID_ARGUMENT;
    return found->Wait(nullptr, false);
}

kern_return_t semaphore_timedwait(semaphore_t semaphore, mach_timespec_t waitTime)
{
    if (waitTime.tv_nsec < 0 || waitTime.tv_nsec >= platform::mp::kNanosecondsPerSecond)
        return KERN_INVALID_VALUE;
    std::shared_ptr<Semaphore> found = platform::mp::Find(semaphore);
    if (!found)
        return KERN_INVALID_ARGUMENT;
    if (waitTime.tv_sec == 0 && waitTime.tv_nsec == 0)
        return found->Wait(nullptr, true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitTime.tv_sec) +
                    std::chrono::nanoseconds(waitTime.tv_nsec);
    return found->Wait(&deadline, false);
}

kern_return_t semaphore_signal(semaphore_t semaphore)
{
    std::shared_ptr<Semaphore> found = platform::mp::Find(semaphore);
    if (!found)
        return KERN_INVALID_ARGUMENT;
    return found->Signal();
}
