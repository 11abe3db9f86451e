/*
 * Checks ZDSPObject's float comparison and name handling, and how a processor type is chosen from
 * named system settings. The table test puts each case's settings into a global map that the fake
 * lookup reads, so the map has to be filled before the two selection functions run. The last test
 * asks the real machine and expects one exact type only on x86-64 builds.
 */
#include "zdsp/common/ZDSPObject.h"
#include "zdsp/common/processor_features.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>

using orvel::ZDSPObject;

namespace
{

TEST(ZDSPObject, ApproxEqualUsesTheToleranceAndLetsNaNPass)
{
    EXPECT_TRUE(ZDSPObject::ApproxEqual(1.0f, 1.0000005f, 0.000001f));
    EXPECT_FALSE(ZDSPObject::ApproxEqual(1.0f, 1.1f, 0.05f));
    EXPECT_TRUE(ZDSPObject::ApproxEqual(2.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f));
}

TEST(ZDSPObject, KeepsACopyOfItsName)
{
    ZDSPObject object;
    EXPECT_EQ(object.Name(), nullptr);
    // A writable array lets the test change the caller's text after SetName; a stored pointer
    // would then read "y".
    char name[] = "x";
    object.SetName(name);
    name[0] = 'y';
    EXPECT_STREQ(object.Name(), "x");
    object.SetName(nullptr);
    EXPECT_EQ(object.Name(), nullptr);
}

// A made-up machine: the settings it knows and their values.
std::map<std::string, int32_t> gFeatures;

bool FakeQuery(const char* name, int32_t& value)
{
    auto it = gFeatures.find(name);
    // A missing setting leaves value untouched and returns false, which keeps "absent" distinct
    // from "present with value 0".
    if (it == gFeatures.end())
        return false;
    value = it->second;
    return true;
}

TEST(ProcessorType, EachKnownSettingOverwritesTheAnswerBeforeIt)
{
    // With sse at 1 the answer becomes 3, then sse2 at 1 raises it to 4, while sse2 at 0 takes it
    // back to 1.
    const struct
    {
        std::map<std::string, int32_t> features;
        long type;
        long editorType;
    } kCases[] = {
        {{}, 1, 1},
        {{{"hw.optional.altivec", 1}}, 2, 2},
        {{{"hw.optional.altivec", 0}}, 1, 1},
        {{{"hw.optional.sse", 1}, {"hw.optional.sse2", 1}}, 4, 2},
        {{{"hw.optional.sse", 1}}, 3, 2},
        // SSE present but SSE2 known to be absent: the last answer, 0, leaves the scalar type.
        {{{"hw.optional.sse", 1}, {"hw.optional.sse2", 0}}, 1, 2},
        {{{"hw.optional.altivec", 1}, {"hw.optional.sse", 0}}, 1, 2},
    };
    for (const auto& c : kCases)
    {
        gFeatures = c.features;
        EXPECT_EQ(orvel::dsp_detail::ProcessorTypeFromFeatures(FakeQuery), c.type);
        EXPECT_EQ(orvel::dsp_detail::EditorProcessorTypeFromFeatures(FakeQuery), c.editorType);
    }
}

TEST(ProcessorType, ThisMachineIsAskedOnceAndKeepsItsAnswer)
{
    long type = ZDSPObject::ProcessorType();
    EXPECT_GE(type, 1);
    EXPECT_LE(type, 4);
#if defined(__x86_64__)
    EXPECT_EQ(type, ZDSPObject::kProcessorSSE2);
#endif
    EXPECT_EQ(ZDSPObject::ProcessorType(), type);
}

} // namespace
