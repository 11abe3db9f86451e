// Time values: SMPTE components and texts, with the values worked out by hand beside each case.

#include "tessel/drawing/ZTimeValue.h"

#include <array>
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace orvel;

namespace
{

std::string Text(const boost::shared_ptr<ZString>& s)
{
    std::string out(size_t(s->Size()) + 1, '\0');
    s->GetANSIString(out.data());
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::array<int, 4> Drop(float t)
{
    std::array<int, 4> v{};
    ZTimeValue(t).GetDropTime(v[0], v[1], v[2], v[3]);
    return v;
}

std::array<int, 4> NonDrop(float t)
{
    std::array<int, 4> v{};
    ZTimeValue(t).GetNonDropTime(v[0], v[1], v[2], v[3]);
    return v;
}

// 60 s is 1798.2 frames at 29.97: frame 1798 lies in the first minute (0..1799) at 59 s 28 frames.
// 60.1 s is 1801 frames: second minute, p = 1, so second 0, frame 3 (frames 0 and 1 are skipped).
// 600 s is 17982 frames: exactly ten drop-frame minutes. 360000 s is 100 hours.
TEST(ZTimeValue, DropAndNonDropComponents)
{
    struct Case
    {
        float t;
        std::array<int, 4> drop, nonDrop;
    } cases[] = {{0, {0, 0, 0, 0}, {0, 0, 0, 0}},
                 {60, {0, 0, 59, 28}, {0, 1, 0, 0}},
                 {60.1f, {0, 1, 0, 3}, {0, 1, 0, 3}},
                 {600, {0, 10, 0, 0}, {0, 10, 0, 0}},
                 {360000, {100, 0, 0, 0}, {100, 0, 0, 0}}};
    for (const Case& k : cases)
    {
        EXPECT_EQ(Drop(k.t), k.drop) << k.t;
        EXPECT_EQ(NonDrop(k.t), k.nonDrop) << k.t;
    }
}

TEST(ZTimeValue, SetTimeFromFrames)
{
    ZTimeValue v(0);
    v.SetTime(int64_t(90), 30.0f);
    EXPECT_EQ(v.Time(), 3.0f);
    v.SetTime(int64_t(90), 0.0f);
    EXPECT_EQ(v.Time(), 0.0f);
}

TEST(ZTimeValue, Texts)
{
    struct Case
    {
        float t;
        long decimals;
        const char* time;
        const char* smpte;
    } cases[] = {
        {0, 1, "0m0.0s", "00:00:0.0"},
        {0, 0, "0m0s", "00:00:00"},
        {65.4f, 1, "1m5.4s", "00:01:5.4"},
        {65.4f, 0, "1m5s", "00:01:05"},
        {3725.4f, 1, "1hr2m5.4s", "01:02:5.4"},
        {3725.4f, 3, "1hr2m5.400sec", "01:02:5.400"},
        {3725.4f, 4, "1hr2m5.399902s", "01:02:05"}, // the float remainder with six decimals
        {3600, 0, "1hr0m0s", "01:00:00"},
        {65.4f, 2, "1m5.40s", "00:01:5.40"},
        {65.4f, 4, "1m5.4000s", "00:01:05"},
    };
    for (const Case& k : cases)
    {
        ZTimeValue v(k.t);
        EXPECT_EQ(Text(v.FractTimeString(k.decimals)), k.time) << k.t << " " << k.decimals;
        EXPECT_EQ(Text(v.FractSMPTEString(k.decimals)), k.smpte) << k.t << " " << k.decimals;
    }
}

// Seconds that round up to 60 at the printed precision carry into the minutes and on into the hours:
// 599.9 s is 9 min 59.9 s, shown with no decimals as 10m0s; 3599.99 s becomes 1hr0m0s; 59.96 s
// with one decimal becomes 1m0.0s, while with two it stays 0m59.96s.
TEST(ZTimeValue, RoundingCarriesIntoMinutesAndHours)
{
    struct Case
    {
        float t;
        long decimals;
        const char* time;
        const char* smpte;
    } cases[] = {
        {599.9f, 0, "10m0s", "00:10:00"},
        {3599.99f, 0, "1hr0m0s", "01:00:00"},
        {59.96f, 1, "1m0.0s", "00:01:0.0"},
        {59.96f, 2, "0m59.96s", "00:00:59.96"},
    };
    for (const Case& k : cases)
    {
        ZTimeValue v(k.t);
        EXPECT_EQ(Text(v.FractTimeString(k.decimals)), k.time) << k.t << " " << k.decimals;
        EXPECT_EQ(Text(v.FractSMPTEString(k.decimals)), k.smpte) << k.t << " " << k.decimals;
    }
}

} // namespace
