#pragma once
// The plug-in lock: one permit that the audio side holds around each pass of the insert chain and
// the main thread takes, with a time-out, for every change of plug-in state.
// The permit is a single atomic count, so the audio side can try for it without ever waiting or
// entering the kernel; the main thread's waits poll it every millisecond.
// Thread: any; ZS_TryAcquire is the only call for the audio side.

#include <cstdint>

// Creates the lock with the given count (1: free); false when it cannot be made.
bool ZS_Init(int count);
// Waits for the lock without a time-out; 0 once taken, -1 without a lock. Main thread only.
int32_t ZS_Acquire(int32_t index);
// Waits at most `microseconds`; 0 when the lock was taken, 1 when the wait timed out, -1 without a lock.
int32_t ZS_AcquireWithTimeout(int32_t index, int32_t microseconds);
// Takes the lock only if it is free now: 0 when taken, 1 when busy, -1 without a lock. Never waits.
int32_t ZS_TryAcquire();
void ZS_Release(int32_t index);
// Destroys the lock; later calls find none.
void ZS_Kill();
