#pragma once
// The queues that carry messages into and out of a unit's render without locks or allocation: a
// bounded queue of fixed records for any number of senders and receivers, and a byte ring for one
// writer and one reader that carries records of any size. Both are sized once, before use.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace platform::audiounit
{

// A bounded queue of T for several producers and consumers: each cell carries a turn number that
// tells a producer when the cell is free and a consumer when it is full, so pushing and popping are
// one compare-and-swap of a position each. The capacity is a power of two.
template <typename T> class RecordQueue
{
public:
    explicit RecordQueue(size_t capacityPowerOfTwo) : mMask(capacityPowerOfTwo - 1), mCells(new Cell[capacityPowerOfTwo])
    {
        for (size_t i = 0; i < capacityPowerOfTwo; ++i)
            mCells[i].turn.store(i, std::memory_order_relaxed);
    }

    // False when the queue is full.
    bool Push(const T& value)
    {
        size_t position = mTail.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = mCells[position & mMask];
            const size_t turn = cell.turn.load(std::memory_order_acquire);
            const intptr_t difference = intptr_t(turn) - intptr_t(position);
            if (difference == 0)
            {
                if (mTail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    cell.value = value;
                    cell.turn.store(position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = mTail.load(std::memory_order_relaxed);
        }
    }

    // False when the queue is empty.
    bool Pop(T* value)
    {
        size_t position = mHead.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = mCells[position & mMask];
            const size_t turn = cell.turn.load(std::memory_order_acquire);
            const intptr_t difference = intptr_t(turn) - intptr_t(position + 1);
            if (difference == 0)
            {
                if (mHead.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    *value = cell.value;
                    cell.turn.store(position + mMask + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = mHead.load(std::memory_order_relaxed);
        }
    }

private:
    struct Cell
    {
        std::atomic<size_t> turn;
        T value;
    };
    const size_t mMask;
    std::unique_ptr<Cell[]> mCells;
    alignas(64) std::atomic<size_t> mTail{0};
    alignas(64) std::atomic<size_t> mHead{0};
};

// A ring of bytes for one writer thread and one reader thread, carrying records of a 32-bit size
// followed by that many bytes. A record that does not fit is refused whole.
class ByteRing
{
public:
    explicit ByteRing(size_t capacity) : mCapacity(capacity), mBytes(new uint8_t[capacity]) {}

    // False when the record does not fit in the free space now.
    bool Write(const void* data, uint32_t size) { return Write(nullptr, 0, data, size); }

    // One record made of a head and the data after it, with no copy to join them first.
    bool Write(const void* head, uint32_t headSize, const void* data, uint32_t size)
    {
        const size_t write = mWrite.load(std::memory_order_relaxed);
        const size_t read = mRead.load(std::memory_order_acquire);
        const uint32_t total = headSize + size;
        if (total < size || mCapacity - (write - read) < sizeof(total) + size_t(total))
            return false;
        Put(write, &total, sizeof(total));
        if (headSize > 0) // a record without a head has no head pointer either
            Put(write + sizeof(total), head, headSize);
        Put(write + sizeof(total) + headSize, data, size);
        mWrite.store(write + sizeof(total) + total, std::memory_order_release);
        return true;
    }

    // The size of the next record, or false when there is none.
    bool Peek(uint32_t* size) const
    {
        const size_t read = mRead.load(std::memory_order_relaxed);
        const size_t write = mWrite.load(std::memory_order_acquire);
        if (write == read)
            return false;
        Get(read, size, sizeof(*size));
        return true;
    }

    // Reads the next record into data (room for at least its size, from Peek) and drops it.
    void Read(void* data)
    {
        const size_t read = mRead.load(std::memory_order_relaxed);
        uint32_t size = 0;
        Get(read, &size, sizeof(size));
        Get(read + sizeof(size), data, size);
        mRead.store(read + sizeof(size) + size, std::memory_order_release);
    }

    size_t Capacity() const { return mCapacity; }

    // How many bytes were ever written and read (records with their sizes): a record written when the
    // written count was w has been read once the read count is beyond w.
    size_t Written() const { return mWrite.load(std::memory_order_acquire); }
    size_t Taken() const { return mRead.load(std::memory_order_acquire); }

    // Empties the ring; only while neither side runs.
    void Clear() { mRead.store(mWrite.load()); }

private:
    // A record may be empty, with no data at all.
    void Put(size_t at, const void* data, size_t size)
    {
        if (size == 0)
            return;
        const size_t start = at % mCapacity;
        const size_t first = std::min(size, mCapacity - start);
        std::memcpy(mBytes.get() + start, data, first);
        std::memcpy(mBytes.get(), static_cast<const uint8_t*>(data) + first, size - first);
    }
    void Get(size_t at, void* data, size_t size) const
    {
        if (size == 0)
            return;
        const size_t start = at % mCapacity;
        const size_t first = std::min(size, mCapacity - start);
        std::memcpy(data, mBytes.get() + start, first);
        std::memcpy(static_cast<uint8_t*>(data) + first, mBytes.get(), size - first);
    }

    const size_t mCapacity;
    std::unique_ptr<uint8_t[]> mBytes;
    alignas(64) std::atomic<size_t> mWrite{0};
    alignas(64) std::atomic<size_t> mRead{0};
};

} // namespace platform::audiounit
