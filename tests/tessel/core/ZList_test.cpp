/*
 * Exercises the list template with plain values, raw pointers, shared pointers and element types
 * made for the purpose. Most tests fill a list, change it by position or by value, and compare the
 * whole contents afterwards. Shared pointer counts show when the list takes or gives up a
 * reference, and a log written by destructors shows the order of clearing. The last tests cover
 * the lock: it must be released when an add throws, and it must keep two writing threads from
 * losing items.
 */
#include "tessel/core/ZList.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using orvel::ZList;

// The count is read again at each step and each item is fetched by a separate call, so the result
// is a consistent snapshot only while no other thread changes the list.
template <class T> std::vector<T> Items(const ZList<T>& list)
{
    std::vector<T> items;
    for (long i = 0; i < list.CountItems(); ++i)
        items.push_back(list.ItemAt(i));
    return items;
}

// The caller owns the returned list; the tests wrap it in a unique_ptr.
ZList<int>* MakeList(std::initializer_list<int> values)
{
    auto* list = new ZList<int>("test");
    for (int v : values)
        list->AddItem(v);
    return list;
}

// An object that writes its name into a shared log when it is destroyed.
struct Logged
{
    Logged(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    // The log is a borrowed pointer and must outlive each object that writes to it, including
    // those still held by a list.
    ~Logged() { log->push_back(name); }
    std::string name;
    std::vector<std::string>* log;
};

TEST(ZList, StartsEmptyAndClearsWhenEmpty)
{
    ZList<int> list("empty");
    EXPECT_EQ(list.CountItems(), 0);
    list.RemoveAll();
    list.ReverseRemoveAll();
    EXPECT_EQ(list.CountItems(), 0);

    // A null name is accepted, and the list works as usual without one.
    ZList<int> unnamed(nullptr);
    unnamed.AddItem(4);
    EXPECT_EQ(Items(unnamed), std::vector<int>{4});
}

TEST(ZList, InsertsAtAnyPositionFromFirstToPastTheLast)
{
    std::unique_ptr<ZList<int>> list(MakeList({1, 2, 3}));
    list->InsertItem(0, 0);
    // An index equal to the count is valid for inserting and appends the item.
    list->InsertItem(list->CountItems(), 9);
    // The list is {0, 1, 2, 3, 9} here, so 5 goes in front of the 2 at index 2.
    list->InsertItem(2, 5);
    EXPECT_EQ(Items(*list), (std::vector<int>{0, 1, 5, 2, 3, 9}));
    // Positions outside the list change nothing.
    list->InsertItem(-1, 7);
    // With six items, 6 is the last valid insert position, so 7 is the first one refused.
    list->InsertItem(7, 7);
    // Index 6 would be valid for an insert, but no item stands there to remove.
    list->RemoveItemAt(6);
    list->RemoveItemAt(-1);
    EXPECT_EQ(Items(*list), (std::vector<int>{0, 1, 5, 2, 3, 9}));
    list->RemoveItemAt(2);
    EXPECT_EQ(Items(*list), (std::vector<int>{0, 1, 2, 3, 9}));
}

// Equal by key alone, so a test can tell which of two equal items went where.
struct Keyed
{
    int key;
    char tag;
    bool operator==(const Keyed& o) const { return key == o.key; }
    // Ordering ignores the tag just as equality does, so the two agree on which items count as
    // equal.
    bool operator<(const Keyed& o) const { return key < o.key; }
};

TEST(ZList, InsertInOrderKeepsTheListAscending)
{
    struct Case
    {
        const char* what;
        std::vector<int> before;
        int key;
        bool unique;
        bool answer;
        std::string after; // tags in order
    };
    // Items already in the list are tagged a, b, c in order and the new one x. In the last case 5
    // goes into {1, 5, 5} and gives axbc, so a new item stands before the items equal to it.
    const Case kCases[] = {
        {"empty list", {}, 5, true, true, "x"},
        {"between two", {1, 9}, 5, true, true, "axb"},
        {"before the first", {3, 4}, 1, false, true, "xab"},
        {"after the last", {3, 4}, 8, false, true, "abx"},
        {"equal, unique", {1, 5, 9}, 5, true, false, "abc"},
        {"equal, not unique", {1, 5, 5}, 5, false, true, "axbc"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ZList<Keyed> list("ordered");
        char tag = 'a';
        for (int key : c.before)
            list.AddItem(Keyed{key, tag++});
        // The answer is false only in the case where unique is asked for and an equal key is
        // present; the list then stays as it was.
        EXPECT_EQ(list.InsertInOrder(Keyed{c.key, 'x'}, c.unique), c.answer);
        std::string tags;
        for (long i = 0; i < list.CountItems(); ++i)
            tags += list.ItemAt(i).tag;
        EXPECT_EQ(tags, c.after);
    }
}

TEST(ZList, InsertInOrderOfPointersFollowsTheAddresses)
{
    // Cells of one array have addresses that rise with the index, which fixes the expected order.
    int cells[3];
    ZList<int*> list("pointers");
    list.InsertInOrder(&cells[2], true);
    list.InsertInOrder(&cells[0], true);
    list.InsertInOrder(&cells[1], true);
    EXPECT_FALSE(list.InsertInOrder(&cells[1], true));
    EXPECT_EQ(Items(list), (std::vector<int*>{&cells[0], &cells[1], &cells[2]}));
}

TEST(ZList, RemoveItemTakesOutEveryEqualItem)
{
    // The two 7s stand at both ends, so the removal has to go on past the first match and reach
    // the last item.
    std::unique_ptr<ZList<int>> list(MakeList({7, 3, 7}));
    list->RemoveItem(7);
    EXPECT_EQ(Items(*list), std::vector<int>{3});
    list->RemoveItem(8);
    EXPECT_EQ(Items(*list), std::vector<int>{3});
}

TEST(ZList, ClearingDestroysFrontToBackOrLastFirst)
{
    struct Case
    {
        bool reverse;
        std::vector<std::string> log;
    };
    for (const Case& c : {Case{false, {"a", "b", "c"}}, Case{true, {"c", "b", "a"}}})
    {
        SCOPED_TRACE(c.reverse);
        std::vector<std::string> log;
        ZList<boost::shared_ptr<Logged>> list("MemoList");
        // The temporary shared pointer is gone after each add, so the list holds the only
        // reference and removing an item destroys it, and logs it, at once.
        for (const char* name : {"a", "b", "c"})
            list.AddItem(boost::shared_ptr<Logged>(new Logged(name, &log)));
        if (c.reverse)
            list.ReverseRemoveAll();
        else
            list.RemoveAll();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(list.CountItems(), 0);
    }
}

TEST(ZList, ACopySharesTheItemsInTheSameOrder)
{
    auto a = boost::shared_ptr<int>(new int(1));
    auto b = boost::shared_ptr<int>(new int(2));
    ZList<boost::shared_ptr<int>> list("parsed children");
    list.AddItem(a);
    list.AddItem(b);
    ZList<boost::shared_ptr<int>> copy(list);
    EXPECT_EQ(Items(copy), Items(list));
    // Three owners: the local variable, the source list and the copy.
    EXPECT_EQ(a.use_count(), 3);
    EXPECT_EQ(b.use_count(), 3);
    // Each list has a lock of its own: changing the copy leaves the source alone.
    copy.RemoveAll();
    EXPECT_EQ(list.CountItems(), 2);
    EXPECT_EQ(a.use_count(), 2);
}

TEST(ZList, ItemAtIntoASharedPointerMovesItsReference)
{
    auto held = boost::shared_ptr<int>(new int(1));
    auto stored = boost::shared_ptr<int>(new int(2));
    ZList<boost::shared_ptr<int>> list("items");
    list.AddItem(stored);
    boost::shared_ptr<int> out = held;
    EXPECT_TRUE(list.ItemAt(out, 0));
    EXPECT_EQ(out, stored);
    // Overwriting out gave up its reference to the old object, taking held from 2 back to 1. The
    // stored object now has three owners: stored, the list and out.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(stored.use_count(), 3);
    // Out of range: answers true and leaves the out-parameter alone.
    EXPECT_TRUE(list.ItemAt(out, 1));
    EXPECT_EQ(out, stored);
}

// Copying this throws on demand, as an allocation failure would.
struct Fragile
{
    // The flag is static and outlives a test, so whoever raises it must lower it again.
    static inline bool sFail = false;
    Fragile() = default;
    Fragile(const Fragile&)
    {
        if (sFail)
            throw std::bad_alloc();
    }
    Fragile& operator=(const Fragile&) = default;
    bool operator==(const Fragile&) const { return true; }
};

TEST(ZList, AFailedAddKeepsTheItemsAndFreesTheLock)
{
    ZList<Fragile> list("fragile");
    list.AddItem(Fragile());
    // Raised only after the first item is stored. The temporary passed next is default
    // constructed, so the throw comes from copying it during the add.
    Fragile::sFail = true;
    EXPECT_THROW(list.AddItem(Fragile()), std::bad_alloc);
    Fragile::sFail = false;
    EXPECT_EQ(list.CountItems(), 1);
    list.AddItem(Fragile()); // would block for ever if the lock were still held
    EXPECT_EQ(list.CountItems(), 2);
}

TEST(ZList, WritersOnTwoThreadsAreSerialisedAndCountingIsSafeMeanwhile)
{
    constexpr int kEach = 500;
    ZList<int> list("shared");
    // The bases 0 and 500 give the threads separate ranges, 0 to 499 and 500 to 999, so each value
    // is added once.
    auto write = [&](int base)
    {
        for (int i = 0; i < kEach; ++i)
            list.AddItem(base + i);
    };
    std::thread first(write, 0);
    std::thread second(write, kEach);
    long last = 0;
    // Ends only when all 1000 items have been counted, so a lost add would keep this loop running.
    // Nothing is removed meanwhile, hence the count may never fall.
    while (last < 2 * kEach)
    {
        long now = list.CountItems();
        EXPECT_GE(now, last);
        last = now;
    }
    first.join();
    second.join();
    EXPECT_EQ(list.CountItems(), 2 * kEach);
    // The value 3 comes from the first thread alone, so exactly one item goes.
    list.RemoveItem(3);
    EXPECT_EQ(list.CountItems(), 2 * kEach - 1);
}

} // namespace
