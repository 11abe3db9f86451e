#pragma once
// The plug-in lock: one semaphore that the driver's audio context holds around the insert chain and
// the main thread takes, with a time-out, for every change of plug-in state.
// Thread: any.

#include <cstdint>

// Creates the lock with the given count (1: free); false when it cannot be made.
bool ZS_Init(int count);
// Waits for the lock without a time-out; 0 once taken, -1 without a lock.
int32_t ZS_Acquire(int32_t index);
// Waits at most `microseconds`; 0 when the lock was taken, 1 when the wait timed out, -1 without a lock.
int32_t ZS_AcquireWithTimeout(int32_t index, int32_t microseconds);
void ZS_Release(int32_t index);
// Destroys the lock; later calls find none.
void ZS_Kill();
