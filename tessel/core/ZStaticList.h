#pragma once
// A list in an array whose capacity is fixed when it is built, with a lock of its own. Adding and
// removing allocate nothing. Plain pointer items are never deleted by the list.
// Thread: AddItem and RemoveItem hold the lock; CountItems is safe from any thread; ItemAt takes no
// lock, so a holder keeps reads apart from changes on other threads itself.

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZLocker.h"

#include <atomic>
#include <memory>

namespace orvel
{

template <class T> class ZStaticList
{
public:
    ZStaticList(const char* name, long capacity)
        : mItems(new T[capacity > 0 ? capacity : 0]), mCapacity(capacity > 0 ? capacity : 0), mLocker(name)
    {
    }
    ZStaticList(const ZStaticList&) = delete;
    ZStaticList& operator=(const ZStaticList&) = delete;

    // Stores item in the next free slot. A full list refuses with a ZException (code -1) and stays
    // as it was: nothing is ever written past the array.
    void AddItem(const T& item)
    {
        ZAutoLocker lock(mLocker);
        const long count = mCount.load();
        if (count >= mCapacity)
            throw ZException(-1, ZString("Static list is full"), ZString(__FILE__), __LINE__);
        mItems[count] = item;
        mCount.store(count + 1);
    }

    // Removes the item equal to item, moving every later item down one slot. An item moved into an
    // emptied slot is not compared again.
    void RemoveItem(const T& item)
    {
        const T key = item;
        ZAutoLocker lock(mLocker);
        long count = mCount.load();
        for (long i = 0; i < count; ++i)
        {
            if (mItems[i] == key)
            {
                --count;
                for (long j = i; j < count; ++j)
                    mItems[j] = mItems[j + 1];
                mCount.store(count);
            }
        }
    }

    // The item in slot index; an empty item for an index outside the list.
    T ItemAt(long index) const
    {
        const long count = mCount.load();
        ZASSERT(index >= 0 && index < count);
        if (index < 0 || index >= count)
            return T();
        return mItems[index];
    }

    long CountItems() const { return mCount.load(); }

private:
    std::unique_ptr<T[]> mItems;
    const long mCapacity;
    std::atomic<long> mCount{0};
    ZLocker mLocker;
};

} // namespace orvel
