// Marlo's output pinned bit for bit. A regression pin, not a correctness oracle: the expected digests
// below were produced by the plug-in as it stood before its processing path was reworked for speed, and
// say only that a change to that path left every sample as it was. They were taken again, once, when
// the band filter's state update began adding b1 x to s2 before subtracting a1 y (the same sum rounded
// in another order, which the filter's own tests check against a model of the new order bit for bit), and
// again when the first pass of a fresh or resumed effect began filtering at its settings from its first
// frame instead of ramping to them from a flat response (only the first pass and the filters' decay
// after it changed, some 1,500 frames). Whether those samples are right is for the filter tests
// (MarloHost_test's analytic responses, the filter's own tests).
//
// Each case plays the same stereo signal (two different mixtures of sines, a loud burst, then
// silence that leaves the filter states decaying through the smallest numbers) in host blocks of
// the case's lengths, cycled, from separate or in-place buffers, while a script changes parameters,
// programs and band types and bypasses between blocks. Its digest is FNV-1a (64 bits) over the bit
// patterns of both output channels, frame after frame; a digest that differs is printed as the
// table spells it.

#include "tests/marlo/vst/vst_test_host.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using vst_test::Effect;
using vst_test::Host;

namespace
{

constexpr int kBands = 4;
constexpr int32_t kOutputParam = 3 * kBands;
constexpr size_t kFrames = 40000;

Host& TheHost()
{
    static Host host(MARLO_SO);
    return host;
}

std::string Chunk(const std::vector<std::pair<std::string, std::string>>& elements)
{
    std::string text = "<preset name=\"pin\" class=\"ZPluginAudioDocumentClass\" version=\"1.0\">\n"
                       "<document name=\"Marlo\" class=\"ZAudioDocumentClass\">\n<elements>\n";
    for (auto& [name, attributes] : elements)
        text += "<element name=\"" + name + "\" " + attributes + "></element>\n";
    return text + "</elements>\n</document>\n</preset>\n";
}

// The two channels: different mixtures, a burst at full scale from 20,000, silence from 30,000 on.
void Signal(std::vector<float>& left, std::vector<float>& right)
{
    left.assign(kFrames, 0.0f);
    right.assign(kFrames, 0.0f);
    uint32_t noise = 12345;
    for (size_t i = 0; i < 30000; i++)
    {
        noise = noise * 1664525u + 1013904223u;
        const double n = double(noise >> 8) / double(1u << 24) - 0.5;
        const double burst = i >= 20000 && i < 22000 ? 2.0 : 1.0;
        left[i] =
            float(burst * (0.3 * std::sin(0.013 * double(i)) + 0.2 * std::sin(0.41 * double(i)) + 0.05 * n));
        right[i] = float(
            burst * (0.25 * std::sin(0.0021 * double(i) + 1.0) + 0.3 * std::sin(1.9 * double(i)) - 0.04 * n));
    }
}

// What the host does before the block that starts at or after `frame`.
struct Event
{
    size_t frame;
    enum Kind
    {
        kParameter,
        kProgram,
        kChunk
    } kind;
    int32_t index;
    float value;
    const char* chunk;
};

const std::vector<Event>& Script()
{
    static const std::string typesAndBypass = Chunk({{"filter type 0", "int32value=\"2\""},
                                                     {"filter type 3", "int32value=\"5\""},
                                                     {"filter bypass 1", "int32value=\"1\""},
                                                     {"Gain0", "floatvalue=\"7.5\""},
                                                     {"Q0", "min=\"0.05\" max=\"2\" floatvalue=\"0.9\""},
                                                     {"Freq3", "floatvalue=\"180\""}});
    static const std::string bypassAll = Chunk({{"filter bypass 0", "int32value=\"1\""},
                                                {"filter bypass 1", "int32value=\"1\""},
                                                {"filter bypass 2", "int32value=\"1\""},
                                                {"filter bypass 3", "int32value=\"1\""}});
    static const std::vector<Event> script = {
        {0, Event::kProgram, 3, 0.0f, nullptr},
        {3000, Event::kParameter, 1, 0.85f, nullptr},
        {3000, Event::kParameter, 3, 0.31f, nullptr},
        {7000, Event::kParameter, 8, 0.02f, nullptr},
        {7000, Event::kParameter, kOutputParam, 0.8f, nullptr},
        {11000, Event::kProgram, 2, 0.0f, nullptr},
        {15000, Event::kChunk, 0, 0.0f, typesAndBypass.c_str()},
        {19000, Event::kParameter, 10, 0.05f, nullptr},
        {19000, Event::kParameter, kOutputParam, 0.5f, nullptr},
        {24000, Event::kChunk, 0, 0.0f, bypassAll.c_str()},
        {27000, Event::kProgram, 1, 0.0f, nullptr},
        {27000, Event::kParameter, 4, 1.0f, nullptr},
        {27000, Event::kParameter, 7, 0.97f, nullptr},
        {29000, Event::kParameter, kOutputParam, 1.0f, nullptr},
        {33000, Event::kParameter, 6, 0.6f, nullptr},
    };
    return script;
}

uint64_t Digest(const std::vector<float>& left, const std::vector<float>& right)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < left.size(); i++)
        for (float sample : {left[i], right[i]})
        {
            uint32_t bits;
            std::memcpy(&bits, &sample, sizeof bits);
            for (int b = 0; b < 4; b++)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

struct Case
{
    const char* name;
    float rate;
    // The host's block lengths, cycled; the largest is the block size it announces.
    std::vector<int32_t> blocks;
    bool inPlace;
    uint64_t digest;
};

// Plays the signal through a fresh effect as the case describes, with the script's events before
// frame `until`; both output channels.
void Play(const Case& c, std::vector<float>& outLeft, std::vector<float>& outRight, size_t until = kFrames)
{
    std::vector<float> left, right;
    Signal(left, right);
    int32_t largest = 0;
    for (int32_t block : c.blocks)
        largest = std::max(largest, block);
    Effect effect(TheHost(), c.rate, largest);
    outLeft.assign(kFrames, 0.0f);
    outRight.assign(kFrames, 0.0f);
    size_t next = 0;
    size_t start = 0;
    for (size_t b = 0; start < kFrames; b++)
    {
        for (; next < Script().size() && Script()[next].frame <= start && Script()[next].frame < until;
             next++)
        {
            const Event& event = Script()[next];
            switch (event.kind)
            {
            case Event::kParameter:
                effect.Set(event.index, event.value);
                break;
            case Event::kProgram:
                effect.Dispatch(effSetProgram, 0, event.index);
                break;
            case Event::kChunk:
                ASSERT_EQ(effect.Dispatch(effSetChunk, 0, intptr_t(std::strlen(event.chunk)),
                                          const_cast<char*>(event.chunk)),
                          1);
                break;
            }
        }
        const size_t n = std::min(size_t(c.blocks[b % c.blocks.size()]), kFrames - start);
        // The host's buffers for this block only, as a host hands them over.
        std::vector<float> l(left.begin() + long(start), left.begin() + long(start + n));
        std::vector<float> r(right.begin() + long(start), right.begin() + long(start + n));
        float* in[2] = {l.data(), r.data()};
        if (c.inPlace)
            effect.Record()->processReplacing(effect.Record(), in, in, int32_t(n));
        else
        {
            std::vector<float> ol(n, 9.0f), orr(n, 9.0f);
            float* out[2] = {ol.data(), orr.data()};
            effect.Record()->processReplacing(effect.Record(), in, out, int32_t(n));
            l.swap(ol);
            r.swap(orr);
        }
        std::copy(l.begin(), l.end(), outLeft.begin() + long(start));
        std::copy(r.begin(), r.end(), outRight.begin() + long(start));
        start += n;
    }
}

} // namespace

TEST(MarloOutputPin, EveryCaseGivesTheSameBitsAsBefore)
{
    const Case kCases[] = {
        {"512 at 48 kHz", 48000.0f, {512}, false, 0xcbe516b3cc4eec3full},
        {"512 in place at 48 kHz", 48000.0f, {512}, true, 0xcbe516b3cc4eec3full},
        {"333 at 48 kHz", 48000.0f, {333}, false, 0xb37a493f6e9eddeeull},
        {"64 at 44.1 kHz", 44100.0f, {64}, false, 0xc02b9893236f647full},
        {"4096 in place at 44.1 kHz", 44100.0f, {4096}, true, 0xbf93c943f739957aull},
        {"1 to 2048 mixed at 48 kHz",
         48000.0f,
         {512, 100, 1, 777, 512, 2048, 3},
         false,
         0xef0acde600095a68ull},
        {"1000 and 24 in place at 96 kHz", 96000.0f, {1000, 24}, true, 0x5be2506841dc509cull},
        {"10000 at 48 kHz", 48000.0f, {10000}, false, 0x56a7f65c2acc8e16ull},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> left, right;
        Play(c, left, right);
        ASSERT_FALSE(HasFatalFailure());
        const uint64_t digest = Digest(left, right);
        EXPECT_EQ(digest, c.digest) << std::hex << "got 0x" << digest << "ull";
    }
}

// The digests mean something only if every event of the script is heard: played without the events
// from one on, the output is the same before it and differs within a few passes after it (the event
// waits for the block that starts at or after its frame, the pass under way, and the latency).
TEST(MarloOutputPin, EveryEventOfTheScriptIsHeard)
{
    const Case c = {"333", 48000.0f, {333}, false, 0};
    std::vector<float> left, right;
    Play(c, left, right);
    ASSERT_FALSE(HasFatalFailure());
    for (size_t e = 0; e < Script().size(); e++)
    {
        // Events of the same frame go together.
        const Event& event = Script()[e];
        if (event.frame == 0 || (e > 0 && Script()[e - 1].frame == event.frame))
            continue;
        SCOPED_TRACE(event.frame);
        std::vector<float> withoutL, withoutR;
        Play(c, withoutL, withoutR, event.frame);
        ASSERT_FALSE(HasFatalFailure());
        for (size_t i = 0; i < event.frame; i++)
        {
            ASSERT_EQ(withoutL[i], left[i]) << i;
            ASSERT_EQ(withoutR[i], right[i]) << i;
        }
        size_t differing = 0;
        for (size_t i = event.frame; i < event.frame + 4 * 512; i++)
            differing += withoutL[i] != left[i] || withoutR[i] != right[i];
        EXPECT_GT(differing, 0u);
    }
}
