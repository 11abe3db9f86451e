/*
 * Checks a growable indexed container through its public calls, for ordinary items and for bool.
 * Whole contents are read out into a std::vector and compared in one step, while single positions
 * are probed where a shift or a bit boundary matters. Further tests cover storage reuse, copies
 * and shared ownership. The last one has two threads append to the same vectors while the main
 * thread polls their counts.
 */
#include "tessel/core/ZVector.h"
#include "tests/support/realtime_probe.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <thread>
#include <vector>

namespace
{

using orvel::ZVector;

// Count and items are read in separate calls, so no other thread may change the vector meanwhile.
template <class T> std::vector<T> Items(const ZVector<T>& vector)
{
    std::vector<T> items;
    for (long i = 0; i < vector.CountItems(); ++i)
        items.push_back(vector.ItemAt(i));
    return items;
}

TEST(ZVector, AddsInsertsReplacesAndRemovesByIndex)
{
    ZVector<long> vector("channel map");
    EXPECT_EQ(vector.CountItems(), 0);
    vector.AddItem(1);
    vector.AddItem(3);
    vector.InsertItem(1, 2);
    vector.InsertItem(0, 0);
    // An index equal to the count appends: here 4, with four items present.
    vector.InsertItem(4, 4);
    EXPECT_EQ(Items(vector), (std::vector<long>{0, 1, 2, 3, 4}));
    vector.SetItemAt(2, 20);
    vector.RemoveItemAt(0);
    EXPECT_EQ(Items(vector), (std::vector<long>{1, 20, 3, 4}));
    // Indexes outside the vector change nothing.
    vector.InsertItem(5, 9);
    // The count itself is a valid index for inserting but not for replacing.
    vector.SetItemAt(4, 9);
    vector.RemoveItemAt(-1);
    EXPECT_EQ(Items(vector), (std::vector<long>{1, 20, 3, 4}));
}

TEST(ZVector, FindsTheFirstEqualItem)
{
    ZVector<long> longs;
    for (long v : {5, 7, 5})
        longs.AddItem(v);
    EXPECT_EQ(longs.GetItemIndex(5), 0);
    EXPECT_EQ(longs.GetItemIndex(7), 1);
    EXPECT_EQ(longs.GetItemIndex(9), -1);

    ZVector<float> rates(nullptr);
    rates.AddItem(44100.0f);
    rates.AddItem(NAN);
    EXPECT_EQ(rates.GetItemIndex(44100.0f), 0);
    // NAN is stored at index 1, but it compares unequal even to itself, so a search by equality
    // misses it.
    EXPECT_EQ(rates.GetItemIndex(NAN), -1);
}

TEST(ZVector, RemoveAllKeepsTheCapacity)
{
    ZVector<long> vector;
    for (long i = 0; i < 100; ++i)
        vector.AddItem(i);
    vector.RemoveAll();
    EXPECT_EQ(vector.CountItems(), 0);
    // Armed only after the first fill, so growth up to 100 items is not counted; disarmed before
    // the check, which may allocate itself.
    realtime_probe::Arm();
    for (long i = 0; i < 100; ++i)
        vector.AddItem(i);
    realtime_probe::Disarm();
    EXPECT_EQ(realtime_probe::Read().allocations, 0);
}

TEST(ZVector, ACopyHoldsTheSameItemsUnderItsOwnLock)
{
    auto a = boost::shared_ptr<int>(new int(1));
    ZVector<boost::shared_ptr<int>> vector("AudioEdit");
    vector.AddItem(a);
    ZVector<boost::shared_ptr<int>> copy(vector);
    EXPECT_EQ(copy.CountItems(), 1);
    EXPECT_EQ(copy.ItemAt(0), a);
    // The owners are a, the item in vector and the item in copy. RemoveAll on the copy must
    // release its reference, not merely reset the count.
    EXPECT_EQ(a.use_count(), 3);
    copy.RemoveAll();
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(vector.CountItems(), 1);
}

TEST(ZVectorOfBool, SetsOneBitAcrossWordBoundaries)
{
    ZVector<bool> flags;
    for (int i = 0; i < 70; ++i)
        flags.AddItem(false);
    // With 32-bit words, 31 is the last bit of the first word, 32 the first of the second and 64
    // the first of the third.
    for (long set : {31L, 32L, 64L})
        flags.SetItemAt(set, true);
    for (long i = 0; i < 70; ++i)
        EXPECT_EQ(flags.ItemAt(i), i == 31 || i == 32 || i == 64) << i;
    EXPECT_EQ(flags.GetItemIndex(true), 31);
    EXPECT_EQ(flags.ItemAt(70), false);
}

TEST(ZVectorOfBool, InsertingAndRemovingShiftAcrossWords)
{
    ZVector<bool> flags("channels");
    for (int i = 0; i < 40; ++i)
        flags.AddItem(i == 31);
    // Moves the true item from 31 to 32. The two removals below bring it to 31, then 30, and the
    // count from 41 to 39.
    flags.InsertItem(0, true);
    EXPECT_TRUE(flags.ItemAt(0));
    EXPECT_TRUE(flags.ItemAt(32));
    EXPECT_FALSE(flags.ItemAt(31));
    EXPECT_EQ(flags.CountItems(), 41);
    flags.RemoveItemAt(0);
    flags.RemoveItemAt(0);
    EXPECT_TRUE(flags.ItemAt(30));
    EXPECT_EQ(flags.CountItems(), 39);
    EXPECT_EQ(flags.GetItemIndex(true), 30);

    ZVector<bool> copy(flags);
    EXPECT_EQ(Items(copy), Items(flags));
    flags.RemoveAll();
    EXPECT_EQ(flags.CountItems(), 0);
    EXPECT_EQ(flags.GetItemIndex(true), -1);
    EXPECT_EQ(copy.CountItems(), 39);
}

TEST(ZVector, WritersOnTwoThreadsAreSerialisedAndCountingIsSafeMeanwhile)
{
    constexpr long kEach = 500;
    ZVector<long> vector("shared");
    ZVector<bool> flags("shared flags");
    auto write = [&]
    {
        for (long i = 0; i < kEach; ++i)
        {
            vector.AddItem(i);
            flags.AddItem(i % 2 == 0);
        }
    };
    std::thread first(write);
    std::thread second(write);
    // Ends only when both counts reach 1000, so a lost append would show as a test that never
    // finishes.
    while (vector.CountItems() < 2 * kEach || flags.CountItems() < 2 * kEach)
        std::this_thread::yield();
    first.join();
    second.join();
    // The threads interleave freely, so the position of 499 is unknown and only its presence is
    // checked.
    EXPECT_EQ(vector.GetItemIndex(kEach - 1) >= 0, true);
}

} // namespace
