/*
 * Hands out pointer blocks and handles over the C heap, each with a record of its size and a magic
 * number. A pointer block carries the record directly in front of its data; a handle's record is a
 * separate allocation that points to the data, so the data can move while the handle keeps its
 * value. Calls given a block find the record from the address and check the magic number before
 * using the rest. Allocation, disposal, sizing and locking leave their result in a per-thread
 * error code, which BlockMove and HIsLocked do not touch.
 */
#include "memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::memory
{

// Requests above this are refused without asking the heap: no block of the editor comes near it,
// and a damaged size field read from a file must not reach the allocator.
constexpr Size kLargestBlock = Size(1) << 40;
// Relaxed order is enough for this limit, because no other data is published through it.
std::atomic<Size> sLargestBlock{kLargestBlock};

constexpr uint32_t kPtrMagic = 0x50747221;    // "Ptr!"
constexpr uint32_t kHandleMagic = 0x48646C21; // "Hdl!"

// The header in front of every pointer block; 16 bytes so the data keep the heap's alignment.
struct PtrHeader
{
    uint64_t size;
    uint32_t magic;
    uint32_t spare;
};
static_assert(sizeof(PtrHeader) == 16);

// A handle is the address of `master`, the record's first member.
struct HandleRecord
{
    char* master;
    uint64_t size;
    uint32_t magic;
    bool locked;
};

thread_local OSErr tMemError = noErr;

OSErr SetError(OSErr e)
{
    tMemError = e;
    return e;
}

// Undoes the `&r->master` that the allocating calls return, which works only while `master` stays
// at offset 0 of the record.
HandleRecord* RecordOf(Handle h)
{
    auto* r = reinterpret_cast<HandleRecord*>(h);
    return (r && r->magic == kHandleMagic) ? r : nullptr;
}

Ptr AllocPtr(Size n, bool clear)
{
    // Checking first keeps a negative count from turning into a huge size_t and the header
    // addition below from overflowing.
    if (n < 0 || n > sLargestBlock.load(std::memory_order_relaxed))
    {
        SetError(memFullErr);
        return nullptr;
    }
    void* raw =
        clear ? std::calloc(1, sizeof(PtrHeader) + size_t(n)) : std::malloc(sizeof(PtrHeader) + size_t(n));
    if (!raw)
    {
        SetError(memFullErr);
        return nullptr;
    }
    auto* h = static_cast<PtrHeader*>(raw);
    h->size = uint64_t(n);
    h->magic = kPtrMagic;
    h->spare = 0;
    SetError(noErr);
    // The caller gets the address just past the header: for 100 bytes, 116 are allocated and the
    // result lies 16 bytes in.
    return reinterpret_cast<Ptr>(h + 1);
}

Handle AllocHandle(Size n, bool clear)
{
    if (n < 0 || n > sLargestBlock.load(std::memory_order_relaxed))
    {
        SetError(memFullErr);
        return nullptr;
    }
    auto* r = new (std::nothrow) HandleRecord{nullptr, uint64_t(n), kHandleMagic, false};
    if (!r)
    {
        SetError(memFullErr);
        return nullptr;
    }
    // Even a zero-sized handle gets a block, so that its master pointer is not null.
    r->master =
        static_cast<char*>(clear ? std::calloc(1, n ? size_t(n) : 1) : std::malloc(n ? size_t(n) : 1));
    if (!r->master)
    {
        // The record was allocated separately, so it must be released here when its data block
        // cannot be had.
        delete r;
        SetError(memFullErr);
        return nullptr;
    }
    SetError(noErr);
    return &r->master;
}

void SetLargestBlock(Size bytes)
{
    sLargestBlock.store(bytes > 0 && bytes < kLargestBlock ? bytes : kLargestBlock, std::memory_order_relaxed);
}

} // namespace platform::memory

using namespace platform::memory;

Ptr NewPtr(Size byteCount)
{
    return AllocPtr(byteCount, false);
}
Ptr NewPtrClear(Size byteCount)
{
    return AllocPtr(byteCount, true);
}

void DisposePtr(Ptr p)
{
    if (!p)
    {
        SetError(noErr);
        return;
    }
    // Steps back over the header that AllocPtr placed before the data, so `p` must be the exact
    // address it returned.
    auto* h = reinterpret_cast<PtrHeader*>(p) - 1;
    if (h->magic != kPtrMagic)
    {
        SetError(memWZErr);
        return;
    }
    h->magic = 0;
    std::free(h);
    SetError(noErr);
}

Size GetPtrSize(Ptr p)
{
    if (!p)
    {
        SetError(nilHandleErr);
        return 0;
    }
    auto* h = reinterpret_cast<PtrHeader*>(p) - 1;
    if (h->magic != kPtrMagic)
    {
        SetError(memWZErr);
        return 0;
    }
    SetError(noErr);
    return Size(h->size);
}

Handle NewHandle(Size byteCount)
{
    return AllocHandle(byteCount, false);
}
Handle NewHandleClear(Size byteCount)
{
    return AllocHandle(byteCount, true);
}

// The size stays 0 until SetHandleSize gives the handle its first block.
Handle NewEmptyHandle()
{
    auto* r = new (std::nothrow) HandleRecord{nullptr, 0, kHandleMagic, false};
    if (!r)
    {
        SetError(memFullErr);
        return nullptr;
    }
    SetError(noErr);
    return &r->master;
}

void DisposeHandle(Handle h)
{
    HandleRecord* r = RecordOf(h);
    if (!r)
    {
        SetError(h ? memWZErr : nilHandleErr);
        return;
    }
    std::free(r->master);
    r->magic = 0;
    delete r;
    SetError(noErr);
}

Size GetHandleSize(Handle h)
{
    HandleRecord* r = RecordOf(h);
    if (!r)
    {
        SetError(h ? memWZErr : nilHandleErr);
        return 0;
    }
    SetError(noErr);
    return r->master ? Size(r->size) : 0;
}

void SetHandleSize(Handle h, Size newSize)
{
    HandleRecord* r = RecordOf(h);
    if (!r)
    {
        SetError(h ? memWZErr : nilHandleErr);
        return;
    }
    if (newSize < 0 || newSize > sLargestBlock.load(std::memory_order_relaxed))
    {
        SetError(memFullErr);
        return;
    }
    // An empty handle has no block that could move, so it passes both lock tests and gets its
    // first block even while locked.
    if (r->master && r->locked && uint64_t(newSize) > r->size)
    {
        // A locked block may not move, and the heap cannot promise to grow it where it is.
        SetError(memFullErr);
        return;
    }
    // Only the recorded size changes, and the block keeps its allocation. Growth is measured
    // against the new size: a locked handle cut from 100 to 40 bytes is then refused 60.
    if (r->master && r->locked)
    {
        r->size = uint64_t(newSize);
        SetError(noErr);
        return;
    }
    // At least one byte is requested, since realloc with size 0 may free the block and return
    // null. On failure the old block stays valid, so master and size are left alone. Added bytes
    // are not cleared, even for a handle from NewHandleClear.
    char* moved = static_cast<char*>(std::realloc(r->master, newSize ? size_t(newSize) : 1));
    if (!moved)
    {
        SetError(memFullErr);
        return;
    }
    r->master = moved;
    r->size = uint64_t(newSize);
    SetError(noErr);
}

void HLock(Handle h)
{
    if (HandleRecord* r = RecordOf(h))
    {
        r->locked = true;
        SetError(noErr);
    }
    else
        SetError(nilHandleErr);
}

void HUnlock(Handle h)
{
    if (HandleRecord* r = RecordOf(h))
    {
        r->locked = false;
        SetError(noErr);
    }
    else
        SetError(nilHandleErr);
}

Boolean HIsLocked(Handle h)
{
    HandleRecord* r = RecordOf(h);
    return r && r->locked;
}

// Reading does not reset the code, but a later successful call overwrites a failure, so read it
// before making another call.
OSErr MemError()
{
    return tMemError;
}

Size CompactMem(Size needed)
{
    SetError(noErr);
    return needed;
}

// memmove allows the two ranges to overlap. A zero or negative count copies nothing.
void BlockMove(const void* source, void* destination, Size byteCount)
{
    if (byteCount > 0)
        std::memmove(destination, source, size_t(byteCount));
}

void BlockMoveData(const void* source, void* destination, Size byteCount)
{
    BlockMove(source, destination, byteCount);
}
