/*
 * Checks the map's own look-up, which reports whether a key exists and copies its value out,
 * together with the standard map interface it also offers. Shared pointer values make the copies
 * countable, and pointer keys show the ordering.
 */
#include "tessel/core/ZMap.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

namespace
{

using orvel::ZMap;

TEST(ZMap, MappingAnswersWhetherTheKeyIsThere)
{
    ZMap<unsigned long, boost::shared_ptr<int>> buttons;
    auto button = boost::shared_ptr<int>(new int(7));
    buttons[1001] = button;

    auto kept = boost::shared_ptr<int>(new int(1));
    boost::shared_ptr<int> out = kept;
    EXPECT_FALSE(buttons.Mapping(out, 1002));
    // A miss leaves the out-parameter as it was.
    EXPECT_EQ(out, kept);

    EXPECT_TRUE(buttons.Mapping(out, 1001));
    EXPECT_EQ(out, button);
    // Owners are button, the map's entry and out.
    EXPECT_EQ(button.use_count(), 3);
}

TEST(ZMap, StepsThroughTheKeysInAscendingOrder)
{
    int bays[3];
    ZMap<const int*, int*> clones;
    clones[&bays[2]] = &bays[0];
    clones[&bays[0]] = &bays[1];
    clones[&bays[1]] = &bays[2];
    // Assigning to an existing key replaces its value, so the size stays 3.
    clones[&bays[1]] = &bays[1]; // one value per key
    ASSERT_EQ(clones.size(), 3u);
    auto it = clones.begin();
    EXPECT_EQ(it->first, &bays[0]);
    ++it;
    EXPECT_EQ(it->second, &bays[1]);
    EXPECT_EQ(clones.find(&bays[2])->second, &bays[0]);
}

} // namespace
