/*
 * Takes over the program's heap, lock and wake calls, by defining them here or through allocator
 * hooks under a sanitizer, and counts those an armed thread makes. Each replacement bumps a
 * counter if the calling thread's flag is set; the lock and wake wrappers then forward to the
 * function that Next finds. Arming is per thread but the four counters are shared, so Read gives
 * the sum over the threads armed since the last Arm.
 */
#include "tests/support/realtime_probe.h"
#include "platform/base/sanitizers.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if defined(ZEPH_ADDRESS_SANITIZER) || defined(ZEPH_THREAD_SANITIZER)
#define PROBE_SANITIZER_HOOKS 1
#endif

namespace
{

// Initial-exec: the hooks read it from inside the allocator without ever allocating for it.
__attribute__((tls_model("initial-exec"))) thread_local bool tArmed = false;
std::atomic<long> gAllocations{0};
std::atomic<long> gFrees{0};
std::atomic<long> gLocks{0};
std::atomic<long> gWakes{0};

inline void CountAllocation()
{
    // This runs inside the allocator, so it must neither allocate nor lock. Relaxed order is
    // enough because the counter publishes no other data.
    if (tArmed)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

inline void CountFree()
{
    if (tArmed)
        gFrees.fetch_add(1, std::memory_order_relaxed);
}

inline void CountLock()
{
    if (tArmed)
        gLocks.fetch_add(1, std::memory_order_relaxed);
}

inline void CountWake()
{
    if (tArmed)
        gWakes.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a function this file defines, looked up once. A sanitizer whose runtime is
// linked into the program (as clang links it) keeps its own version under "__interceptor_" and the
// name, whose plain form this file takes over: that version comes next. Where the runtime is a shared
// library (as GCC links it) or no sanitizer wraps the call, the next definition is found by name.
template <typename F> F Next(std::atomic<F>& cache, const char* name)
{
    // Two threads may both miss and do the lookup, which is harmless since they store the same
    // address.
    F f = cache.load(std::memory_order_acquire);
    if (!f)
    {
        char intercepted[64];
        // Formatted on the stack because a heap string would add to an armed thread's own counts.
        // The longest name used, pthread_mutex_timedlock, needs 14 + 23 + 1 = 38 of the 64 bytes.
        std::snprintf(intercepted, sizeof intercepted, "__interceptor_%s", name);
        f = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, intercepted));
        if (!f)
            f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        cache.store(f, std::memory_order_release);
    }
    return f;
}

} // namespace

namespace realtime_probe
{

// The flag goes up last, so counting starts from zeroed counters. The reset also wipes what other
// armed threads have counted, which is why a further thread should use Resume.
void Arm()
{
    gAllocations.store(0);
    gFrees.store(0);
    gLocks.store(0);
    gWakes.store(0);
    tArmed = true;
}

void Resume()
{
    tArmed = true;
}

void Disarm()
{
    tArmed = false;
}

Counts Read()
{
    // The order must match the fields of Counts. The four loads are separate, so they form one
    // consistent set only while no armed thread is making counted calls.
    return {gAllocations.load(), gFrees.load(), gLocks.load(), gWakes.load()};
}

} // namespace realtime_probe

// ---------------------------------------------------------------------------------------------------
// The heap

#ifdef PROBE_SANITIZER_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace
{

void OnMalloc(const volatile void*, size_t)
{
    CountAllocation();
}

void OnFree(const volatile void*)
{
    CountFree();
}

// The variable exists for its initialiser, which installs the hooks during static initialisation,
// before a test can arm a thread.
[[maybe_unused]] const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);

} // namespace

#else

extern "C"
{
// These are glibc's own entry points. Next is not used for the heap because dlsym may itself
// allocate and would re-enter malloc.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    // Counts as one allocation whatever happens; a resize that moves the block adds nothing to the
    // frees.
    CountAllocation();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    CountAllocation();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return 12; // ENOMEM
    *out = pointer;
    return 0;
}

void free(void* pointer)
{
    // Freeing null releases nothing, so it is not counted.
    if (pointer)
        CountFree();
    __libc_free(pointer);
}
}

#endif

// ---------------------------------------------------------------------------------------------------
// Lock waits

namespace
{

using MutexFn = int (*)(pthread_mutex_t*);
using TimedMutexFn = int (*)(pthread_mutex_t*, const struct timespec*);
using RwlockFn = int (*)(pthread_rwlock_t*);
using SemFn = int (*)(sem_t*);
using TimedSemFn = int (*)(sem_t*, const struct timespec*);

// These caches are constant-initialised to null, so a wrapper works even when a lock is taken
// before this file's dynamic initialisation has run.
std::atomic<MutexFn> gMutexLock{nullptr};
std::atomic<TimedMutexFn> gMutexTimedLock{nullptr};
std::atomic<RwlockFn> gReadLock{nullptr};
std::atomic<RwlockFn> gWriteLock{nullptr};
std::atomic<SemFn> gSemWait{nullptr};
std::atomic<TimedSemFn> gSemTimedWait{nullptr};
std::atomic<SemFn> gSemPost{nullptr};
using CondFn = int (*)(pthread_cond_t*);
std::atomic<CondFn> gCondSignal{nullptr};
std::atomic<CondFn> gCondBroadcast{nullptr};

} // namespace

extern "C"
{

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // Counted before the wait and whether or not the mutex is free, so the total shows calls that
    // could block, not calls that did.
    CountLock();
    return Next(gMutexLock, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* deadline)
{
    CountLock();
    return Next(gMutexTimedLock, "pthread_mutex_timedlock")(mutex, deadline);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    CountLock();
    return Next(gReadLock, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    CountLock();
    return Next(gWriteLock, "pthread_rwlock_wrlock")(lock);
}

int sem_wait(sem_t* semaphore)
{
    CountLock();
    return Next(gSemWait, "sem_wait")(semaphore);
}

int sem_timedwait(sem_t* semaphore, const struct timespec* deadline)
{
    CountLock();
    return Next(gSemTimedWait, "sem_timedwait")(semaphore, deadline);
}

int sem_post(sem_t* semaphore)
{
    CountWake();
    return Next(gSemPost, "sem_post")(semaphore);
}

int pthread_cond_signal(pthread_cond_t* condition)
{
    CountWake();
    return Next(gCondSignal, "pthread_cond_signal")(condition);
}

int pthread_cond_broadcast(pthread_cond_t* condition)
{
    // A broadcast counts once, however many threads it wakes.
    CountWake();
    return Next(gCondBroadcast, "pthread_cond_broadcast")(condition);
}
}
