#pragma once
// Jobs run in the order they are posted, one at a time, on one thread that lives as long as this
// object: a run hands a channel's work to it block after block and waits only for the job it needs
// next. A job that thread has not begun when the caller waits for it runs on the caller's thread
// instead: on a busy machine the thread may wait longer to be scheduled than the job takes, and the
// caller would sit idle the while (a stereo conversion on two threads took half as long again as on
// one). Without a thread (Start not called, or the system would not make one) each job runs as it is
// posted.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

class JobThread
{
public:
    JobThread() = default;
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    // Waits for every posted job, then ends the thread.
    ~JobThread()
    {
        if (!mThread.joinable())
            return;
        WaitFor(mPosted);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    // Makes the thread; when it cannot be made, jobs run as they are posted.
    void Start()
    {
        try
        {
            mThread = std::thread([this] { Work(); });
        }
        catch (const std::system_error&)
        {
        }
    }
    // Posts a job, which runs after those before it; returns its number (from 1).
    uint64_t Post(std::function<void()> job)
    {
        ++mPosted;
        if (!mThread.joinable())
        {
            job();
            ++mDone;
            return mPosted;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mJobs.push_back(std::move(job));
        }
        mChanged.notify_all();
        return mPosted;
    }
    // Until the first n jobs are done: those among them not yet begun run here, in order.
    void WaitFor(uint64_t n)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (mDone < n)
        {
            if (!mRunning && !mJobs.empty())
                RunFront(lock);
            else
                mChanged.wait(lock);
        }
    }
    uint64_t Posted() const { return mPosted; }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mChanged.wait(lock, [&] { return mQuit || (!mRunning && !mJobs.empty()); });
            if (mJobs.empty())
                return;
            RunFront(lock);
        }
    }
    // Runs the first job waiting, with the lock released while it runs; no other job begins meanwhile.
    void RunFront(std::unique_lock<std::mutex>& lock)
    {
        std::function<void()> job = std::move(mJobs.front());
        mJobs.pop_front();
        mRunning = true;
        lock.unlock();
        job();
        lock.lock();
        mRunning = false;
        ++mDone;
        mChanged.notify_all();
    }

    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::function<void()>> mJobs;
    uint64_t mPosted = 0, mDone = 0;
    bool mQuit = false;
    bool mRunning = false; // a job is running, here or on the caller's thread
};
