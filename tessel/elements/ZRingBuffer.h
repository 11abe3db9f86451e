#pragma once
// A byte ring of power-of-two size for one writer and one reader, without a lock. Both indices run
// modulo twice the size, so a full ring (size bytes waiting) differs from an empty one.
// Thread: one writer thread and one reader thread; Flush, construction and destruction only while
// neither side is active.

#include <atomic>
#include <cstdint>

namespace orvel
{

class ZRingBuffer
{
public:
    // Throws ZException -1 "Fifo Buffer must have power of 2 size" for any other size.
    explicit ZRingBuffer(long size);
    virtual ~ZRingBuffer();
    ZRingBuffer(const ZRingBuffer&) = delete;
    ZRingBuffer& operator=(const ZRingBuffer&) = delete;

    void Flush();
    // The audio thread asks these for every channel of every block: inline, one load of each index.
    long GetReadAvailable() const
    {
        return (mWriteIndex.load(std::memory_order_acquire) - mReadIndex.load(std::memory_order_acquire)) &
               mIndexMask;
    }
    long GetWriteAvailable() const { return mSize - GetReadAvailable(); }
    long GetWriteRegions(long count, void** data1, long* size1, void** data2, long* size2);
    long GetReadRegions(long count, void** data1, long* size1, void** data2, long* size2);
    long AdvanceWriteIndex(long count)
    {
        const int32_t next = int32_t((mWriteIndex.load(std::memory_order_relaxed) + count) & mIndexMask);
        mWriteIndex.store(next, std::memory_order_release);
        return next;
    }
    long AdvanceReadIndex(long count)
    {
        const int32_t next = int32_t((mReadIndex.load(std::memory_order_relaxed) + count) & mIndexMask);
        mReadIndex.store(next, std::memory_order_release);
        return next;
    }
    // For the writer: the storage of the next `count` bytes when they are free and lie in one piece,
    // else null (also for a count of 0 or less). Nothing moves until AdvanceWriteIndex.
    void* ContiguousWriteRegion(long count) const
    {
        const int32_t index = mWriteIndex.load(std::memory_order_relaxed);
        const long available = mSize - ((index - mReadIndex.load(std::memory_order_acquire)) & mIndexMask);
        const long p = index & mPositionMask;
        if (count <= 0 || count > available || p + count > mSize)
            return nullptr;
        return mStorage + p;
    }
    long Write(const void* data, long count);
    long Read(void* data, long count);

private:
    long Regions(long index, long available, long count, void** data1, long* size1, void** data2,
                 long* size2);

    const int32_t mSize;
    // Each side stores its own index with release ordering after its bytes are copied and loads the
    // other side's with acquire ordering.
    std::atomic<int32_t> mWriteIndex{0};
    std::atomic<int32_t> mReadIndex{0};
    const int32_t mIndexMask;
    const int32_t mPositionMask;
    char* mStorage;
};

} // namespace orvel
