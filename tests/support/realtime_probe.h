#pragma once
// A probe for the audio thread's rules, linked into a test executable: while a thread is armed it
// counts that thread's calls into the heap (allocations and frees) and the lock waits it may block
// in (mutexes, reader-writer locks, POSIX semaphores), and the calls that wake another thread through the
// scheduler (posting a semaphore, signalling a condition). Other threads are never counted.
// Heap calls are seen through the sanitizer's allocator hooks in sanitized builds and by replacing
// malloc and its relatives otherwise; lock waits by defining the pthread and semaphore calls in the
// executable, which then forwards to the next definition (the sanitizer's or the C library's). The
// executable must export its symbols so a plug-in loaded with dlopen binds to them too.
// Thread: any; Arm and Disarm concern the calling thread.

namespace realtime_probe
{

struct Counts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;
    long wakes = 0; // calls that wake another thread (sem_post, pthread_cond_signal and _broadcast)
};

// Starts counting on the calling thread from zero.
void Arm();
// Counts again on the calling thread, keeping the counts so far (for a thread armed only inside one
// routine, or armed after another thread's counts began).
void Resume();
// Stops counting; the counts stay readable.
void Disarm();
Counts Read();

} // namespace realtime_probe
