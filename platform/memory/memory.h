#pragma once
// The Memory Manager calls our code makes: pointer blocks and handles that know their sizes, handle
// locking, and MemError. Blocks come from the C++ heap; a handle is a pointer to a master pointer,
// and the master pointer moves only when the handle is resized while unlocked.
// Thread: any. MemError is per thread (the result of the calling thread's last call).

#include "platform/base/MacTypes.h"

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
// A handle whose master pointer is null (no data yet), as resources are before they are loaded.
Handle NewEmptyHandle();
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
// Resizing may move the data unless the handle is locked; a locked handle only shrinks in place and
// refuses to grow with memFullErr.
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
Boolean HIsLocked(Handle h);

OSErr MemError();
// Returns the largest block that could be had. The C++ heap has nothing to compact, so this only
// answers; callers use it as their second chance before giving up.
Size CompactMem(Size needed);
void BlockMove(const void* source, void* destination, Size byteCount);
void BlockMoveData(const void* source, void* destination, Size byteCount);

namespace platform::memory
{
// The largest block a request may have: pointer blocks and handles above it are refused with
// memFullErr, as a full heap refuses them. Tests lower it to see how callers meet a full heap; 0 (or
// anything too large) sets the default back.
void SetLargestBlock(Size bytes);
} // namespace platform::memory
