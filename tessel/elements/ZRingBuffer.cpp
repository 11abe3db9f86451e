/*
 * Carries bytes between one writer thread and one reader thread without a lock. Write and Read
 * each store only their own index, with release after the copy, and load the other side's with
 * acquire, so the bytes are in place before the index that announces them. Indexes run over twice
 * the size, which tells empty (equal indexes) from full (mSize apart).
 */
#include "tessel/elements/ZRingBuffer.h"

#include "tessel/core/ZThrow.h"

#include <cstring>

namespace orvel
{

namespace
{

int32_t CheckedSize(long size)
{
    // A power of two has a single bit set, so 8 & 7 is 0 while 12 & 11 is 8. Zero passes as well
    // and gives a ring that holds nothing.
    if (size < 0 || (size & (size - 1)) != 0 || size > (1L << 30))
        ZTHROW(-1, "Fifo Buffer must have power of 2 size");
    return int32_t(size);
}

} // namespace

ZRingBuffer::ZRingBuffer(long size)
    : mSize(CheckedSize(size)), mIndexMask(mSize > 0 ? 2 * mSize - 1 : 0),
      mPositionMask(mSize > 0 ? mSize - 1 : 0), mStorage(new char[size_t(mSize > 0 ? mSize : 1)])
{
}

ZRingBuffer::~ZRingBuffer()
{
    delete[] mStorage;
    mStorage = nullptr;
}

void ZRingBuffer::Flush()
{
    mWriteIndex.store(0, std::memory_order_release);
    mReadIndex.store(0, std::memory_order_release);
}

// Describes up to count bytes from index as one or two pieces and moves no index; the caller
// advances it once done with the bytes. With mSize 8, index 14 and n 4, p is 6: two bytes at
// offset 6, then two at offset 0.
long ZRingBuffer::Regions(long index, long available, long count, void** data1, long* size1, void** data2,
                          long* size2)
{
    const long n = count < available ? count : available;
    const long p = index & mPositionMask;
    *data1 = mStorage + p;
    if (p + n > mSize)
    {
        *size1 = mSize - p;
        *data2 = mStorage;
        *size2 = n - *size1;
    }
    else
    {
        *size1 = n;
        *data2 = nullptr;
        *size2 = 0;
    }
    return n;
}

long ZRingBuffer::GetWriteRegions(long count, void** data1, long* size1, void** data2, long* size2)
{
    // The calling thread is the one that stores this index, so a relaxed load is enough.
    return Regions(mWriteIndex.load(std::memory_order_relaxed), GetWriteAvailable(), count, data1, size1,
                   data2, size2);
}

long ZRingBuffer::GetReadRegions(long count, void** data1, long* size1, void** data2, long* size2)
{
    return Regions(mReadIndex.load(std::memory_order_relaxed), GetReadAvailable(), count, data1, size1, data2,
                   size2);
}

// Write and Read load the other side's index once and move the bytes in at most two copies: the
// audio thread calls them for every channel of every block.
long ZRingBuffer::Write(const void* data, long count)
{
    const int32_t index = mWriteIndex.load(std::memory_order_relaxed);
    // The mask keeps the distance right after an index wraps: with mSize 8, write index 2 and read
    // index 14, (2 - 14) & 15 is 4 bytes held, leaving 4 free.
    const long available = mSize - ((index - mReadIndex.load(std::memory_order_acquire)) & mIndexMask);
    const long n = count < available ? count : available;
    // A negative count moves nothing (it would run the index backwards).
    if (n <= 0)
        return 0;
    const long p = index & mPositionMask;
    const long first = p + n > mSize ? mSize - p : n;
    std::memcpy(mStorage + p, data, size_t(first));
    if (n > first)
        std::memcpy(mStorage, static_cast<const char*>(data) + first, size_t(n - first));
    mWriteIndex.store(int32_t((index + n) & mIndexMask), std::memory_order_release);
    return n;
}

long ZRingBuffer::Read(void* data, long count)
{
    const int32_t index = mReadIndex.load(std::memory_order_relaxed);
    const long available = (mWriteIndex.load(std::memory_order_acquire) - index) & mIndexMask;
    const long n = count < available ? count : available;
    if (n <= 0)
        return 0;
    const long p = index & mPositionMask;
    const long first = p + n > mSize ? mSize - p : n;
    std::memcpy(data, mStorage + p, size_t(first));
    if (n > first)
        std::memcpy(static_cast<char*>(data) + first, mStorage, size_t(n - first));
    // This hands the bytes back to the writer, so it must follow both copies.
    mReadIndex.store(int32_t((index + n) & mIndexMask), std::memory_order_release);
    return n;
}

} // namespace orvel
