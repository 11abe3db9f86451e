#pragma once
// A contiguous array addressed by index, with a lock of its own. Adding at the end doubles the
// capacity when the array is full; removing never shrinks it. ZVector<bool> keeps one bit per item.
// Thread: operations that change the vector, and GetItemIndex, hold its lock throughout.
// CountItems is safe from any thread; ItemAt takes no lock, so a holder keeps reads apart from
// changes on other threads itself. The lock is not re-entrant.

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZLocker.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace orvel
{

template <class T> class ZVector
{
public:
    ZVector() : mLocker("") {}
    explicit ZVector(const char* name) : mLocker(name) {}
    // The copy's lock is named "vector"; the source is read without its lock.
    ZVector(const ZVector<T>& other) : mLocker("vector"), mItems(other.mItems), mCount(other.CountItems()) {}
    ZVector& operator=(const ZVector&) = delete;

    void AddItem(const T& item)
    {
        ZAutoLocker lock(mLocker);
        Grow();
        mItems.push_back(item);
        mCount.store(long(mItems.size()));
    }

    // Inserts item before the item at index; index equal to the count appends. Any other index is
    // ignored.
    void InsertItem(long index, const T& item)
    {
        ZAutoLocker lock(mLocker);
        if (index < 0 || index > long(mItems.size()))
            return;
        Grow();
        mItems.insert(mItems.begin() + index, item);
        mCount.store(long(mItems.size()));
    }

    // Replaces the item at index; an index outside the vector is ignored.
    void SetItemAt(long index, const T& item)
    {
        ZAutoLocker lock(mLocker);
        ZASSERT(index >= 0 && index < long(mItems.size()));
        if (index >= 0 && index < long(mItems.size()))
            mItems[size_t(index)] = item;
    }

    // The index of the first item equal to item, or -1.
    long GetItemIndex(const T& item)
    {
        ZAutoLocker lock(mLocker);
        for (size_t i = 0; i < mItems.size(); ++i)
        {
            if (mItems[i] == item)
                return long(i);
        }
        return -1;
    }

    // Removes the item at index, moving later items down one; an index outside is ignored.
    void RemoveItemAt(long index)
    {
        ZAutoLocker lock(mLocker);
        if (index < 0 || index >= long(mItems.size()))
            return;
        mItems.erase(mItems.begin() + index);
        mCount.store(long(mItems.size()));
    }

    // Destroys all items in order and keeps the capacity.
    void RemoveAll()
    {
        ZAutoLocker lock(mLocker);
        mItems.clear();
        mCount.store(0);
    }

    // A copy of the item at index; an empty item for an index outside the vector.
    T ItemAt(long index) const
    {
        ZASSERT(index >= 0 && index < CountItems());
        if (index < 0 || index >= long(mItems.size()))
            return T();
        return mItems[size_t(index)];
    }

    long CountItems() const { return mCount.load(); }

private:
    // Doubles a full array before it takes one more item; the first allocation holds one.
    void Grow()
    {
        if (mItems.size() == mItems.capacity())
            mItems.reserve(mItems.capacity() == 0 ? 1 : 2 * mItems.capacity());
    }

    ZLocker mLocker;
    std::vector<T> mItems;
    // The count, readable from any thread without the lock.
    std::atomic<long> mCount{0};
};

// One bit per item in 32-bit words: item k is bit (k mod 32), counted from the least significant,
// of word (k div 32).
template <> class ZVector<bool>
{
public:
    ZVector() : mLocker("") {}
    explicit ZVector(const char* name) : mLocker(name) {}
    ZVector(const ZVector<bool>& other)
        : mLocker("vector"), mWords(other.mWords), mSize(other.mSize), mCount(other.CountItems())
    {
    }
    ZVector& operator=(const ZVector&) = delete;

    void AddItem(bool item)
    {
        ZAutoLocker lock(mLocker);
        Append(item);
    }

    void InsertItem(long index, bool item)
    {
        ZAutoLocker lock(mLocker);
        if (index < 0 || index > mSize)
            return;
        Append(false);
        for (long k = mSize - 1; k > index; --k)
            Put(k, Get(k - 1));
        Put(index, item);
    }

    void SetItemAt(long index, bool item)
    {
        ZAutoLocker lock(mLocker);
        ZASSERT(index >= 0 && index < mSize);
        if (index >= 0 && index < mSize)
            Put(index, item);
    }

    long GetItemIndex(bool item)
    {
        ZAutoLocker lock(mLocker);
        for (long k = 0; k < mSize; ++k)
        {
            if (Get(k) == item)
                return k;
        }
        return -1;
    }

    void RemoveItemAt(long index)
    {
        ZAutoLocker lock(mLocker);
        if (index < 0 || index >= mSize)
            return;
        for (long k = index; k + 1 < mSize; ++k)
            Put(k, Get(k + 1));
        Put(mSize - 1, false);
        --mSize;
        mCount.store(mSize);
    }

    void RemoveAll()
    {
        ZAutoLocker lock(mLocker);
        std::fill(mWords.begin(), mWords.end(), 0u);
        mSize = 0;
        mCount.store(0);
    }

    bool ItemAt(long index) const
    {
        ZASSERT(index >= 0 && index < CountItems());
        if (index < 0 || index >= mSize)
            return false;
        return Get(index);
    }

    long CountItems() const { return mCount.load(); }

private:
    bool Get(long k) const { return (mWords[size_t(k / 32)] >> (k % 32)) & 1u; }
    void Put(long k, bool value)
    {
        const uint32_t bit = uint32_t(1) << (k % 32);
        uint32_t& word = mWords[size_t(k / 32)];
        word = value ? (word | bit) : (word & ~bit);
    }
    void Append(bool item)
    {
        if (mSize == long(mWords.size()) * 32)
            mWords.resize(mWords.empty() ? 1 : 2 * mWords.size(), 0u);
        ++mSize;
        Put(mSize - 1, item);
        mCount.store(mSize);
    }

    ZLocker mLocker;
    // Every word the capacity holds, so the capacity in items is 32 times their number.
    std::vector<uint32_t> mWords;
    long mSize = 0;
    std::atomic<long> mCount{0};
};

} // namespace orvel
