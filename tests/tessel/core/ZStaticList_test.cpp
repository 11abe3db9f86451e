/*
 * Fills fixed-capacity lists of pointers and checks their limits, the order kept after a removal,
 * and counting while another thread adds. Items are told apart by address alone, so the integers
 * they point to are never set to anything but zero. A full list throws ZException and has to stay
 * usable afterwards.
 */
#include "tessel/core/ZStaticList.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

using orvel::ZException;
using orvel::ZStaticList;

constexpr long kMaxRoutes = 512;

class ZStaticListTest : public ::testing::Test
{
protected:
    // A full route list: slot i holds &mRoutes[i].
    void Fill()
    {
        for (long i = 0; i < kMaxRoutes; ++i)
            mList.AddItem(&mRoutes[i]);
    }

    // One route more than the capacity, so the item that must be refused has a distinct, valid
    // address.
    int mRoutes[kMaxRoutes + 1] = {};
    ZStaticList<int*> mList{"route to", kMaxRoutes};
};

TEST_F(ZStaticListTest, HoldsAsManyItemsAsItsCapacity)
{
    Fill();
    EXPECT_EQ(mList.CountItems(), kMaxRoutes);
    EXPECT_EQ(mList.ItemAt(0), &mRoutes[0]);
    EXPECT_EQ(mList.ItemAt(kMaxRoutes - 1), &mRoutes[kMaxRoutes - 1]);
}

TEST_F(ZStaticListTest, RefusesAnItemPastItsCapacity)
{
    Fill();
    // Caught by hand instead of with EXPECT_THROW, so that the exception's code can be checked.
    try
    {
        mList.AddItem(&mRoutes[kMaxRoutes]);
        FAIL() << "a full list took another item";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), -1);
    }
    EXPECT_EQ(mList.CountItems(), kMaxRoutes);
    EXPECT_EQ(mList.ItemAt(kMaxRoutes - 1), &mRoutes[kMaxRoutes - 1]);
    // The refusal let go of the lock: removing and adding again works.
    mList.RemoveItem(&mRoutes[0]);
    mList.AddItem(&mRoutes[kMaxRoutes]);
    // The removal left 511 items, so the new one lands in the last slot, 511.
    EXPECT_EQ(mList.ItemAt(kMaxRoutes - 1), &mRoutes[kMaxRoutes]);
}

TEST_F(ZStaticListTest, RemovingMovesTheLaterItemsDown)
{
    Fill();
    mList.RemoveItem(&mRoutes[10]);
    EXPECT_EQ(mList.CountItems(), kMaxRoutes - 1);
    EXPECT_EQ(mList.ItemAt(9), &mRoutes[9]);
    // Slot 10 now holds route 11, and so on up to slot 510 with route 511.
    for (long i = 10; i < kMaxRoutes - 1; ++i)
        ASSERT_EQ(mList.ItemAt(i), &mRoutes[i + 1]) << i;
    // The route is already gone, so removing it again changes nothing.
    mList.RemoveItem(&mRoutes[10]);
    EXPECT_EQ(mList.CountItems(), kMaxRoutes - 1);
}

TEST(ZStaticList, AListWithoutCapacityRefusesEveryItem)
{
    int route = 0;
    ZStaticList<int*> list(nullptr, 0);
    EXPECT_THROW(list.AddItem(&route), ZException);
    EXPECT_EQ(list.CountItems(), 0);
    // An index past the last item gives null.
    EXPECT_EQ(list.ItemAt(0), nullptr);
}

TEST(ZStaticList, CountingIsSafeWhileAnotherThreadAdds)
{
    std::vector<int> routes(200);
    ZStaticList<int*> list("route to", 200);
    std::thread writer(
        [&]
        {
            // By reference, so that the address added is that of the vector's element. The vector
            // does not grow, which keeps those addresses valid.
            for (int& route : routes)
                list.AddItem(&route);
        });
    // Counts without any other synchronisation while the writer adds, and ends once all 200 are
    // in.
    while (list.CountItems() < 200)
    {
    }
    writer.join();
    EXPECT_EQ(list.ItemAt(199), &routes[199]);
}

} // namespace
