// The band filter's fast forms against a plain model of its recursion: the fused-multiply-add loop of
// Filter and both channels' band cascades in the vector unit, in place or from an input into another
// buffer, must give the same bits as the model, over random settings, coefficient ramps (changed,
// unchanged and doubled settings) and block sizes.

#include "zdsp/common/ZBuffer.h"
#include "zdsp/eq/ZParametricFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace orvel;

namespace
{

// The recursion as written out for one filter: transposed direct form II in single precision, each
// step one fused multiply-add, coefficients b0 b1 b2 a0 a1 a2 advanced before each sample of a ramp.
struct Model
{
    float target[6] = {1, 0, 0, 1, 0, 0};
    float ramp[6] = {1, 0, 0, 1, 0, 0};
    bool pending = false;
    float s1 = 0.0f, s2 = 0.0f;

    void Set(const ZParametricFilter& filter, bool immediate)
    {
        std::memcpy(ramp, target, sizeof ramp);
        filter.Coefficients(target);
        pending = !immediate;
    }

    void Run(float* data, unsigned long n)
    {
        float c[6], step[6];
        std::memcpy(c, pending ? ramp : target, sizeof c);
        for (int k = 0; k < 6; k++)
            step[k] = (target[k] - ramp[k]) / float(n);
        for (unsigned long i = 0; i < n; i++)
        {
            if (pending)
                for (int k = 0; k < 6; k++)
                    c[k] += step[k];
            const float x = data[i];
            const float y = std::fma(c[0], x, s1);
            const float t = std::fma(c[1], x, s2);
            s1 = std::fma(-c[4], y, t);
            const float a2y = c[5] * y;
            s2 = std::fma(c[2], x, -a2y);
            data[i] = y;
        }
        pending = false;
    }
};

enum class Form
{
    Filter,          // Filter band after band
    Cascade,         // FilterCascade, the processor's fastest form
    PortableCascade, // FilterCascade kept to the portable loop
    CascadeApart,    // FilterCascade from input buffers into others, fastest form
    PortableApart    // the same kept to the portable loop
};

struct Case
{
    const char* name;
    long bands;
    int channels;
    std::vector<unsigned long> blocks;
    double changeChance; // chance that a filter gets new settings before a block
};

// Random settings of any type, at once or ramped; sometimes the same settings again or two changes.
struct Settings
{
    std::mt19937 random;
    explicit Settings(unsigned seed) : random(seed) {}
    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }

    void Change(ZParametricFilter& filter, Model& model, double chance)
    {
        if (Uniform(0, 1) >= chance)
            return;
        const int times = Uniform(0, 1) < 0.2 ? 2 : 1;
        for (int i = 0; i < times; i++)
        {
            const bool immediate = Uniform(0, 1) < 0.25;
            if (Uniform(0, 1) < 0.3)
                filter.SetParameters(filter.Type(), filter.Frequency(), filter.Q(), filter.Gain(), immediate);
            else
                filter.SetParameters(ZParametricFilter::zparametrictype(int(Uniform(0, 9))),
                                     float(20.0 * std::pow(1000.0, Uniform(0, 1))), float(Uniform(0.1, 10.0)),
                                     float(Uniform(-24, 24)), immediate);
            model.Set(filter, immediate);
        }
    }
};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b, std::string& where)
{
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
        {
            where =
                "sample " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
            return false;
        }
    return true;
}

void RunCase(const Case& c, Form form)
{
    Settings settings(unsigned(c.bands * 1000 + c.blocks.size() + c.channels));
    std::vector<std::unique_ptr<ZParametricFilter>> filters[2];
    std::vector<ZParametricFilter*> pointers[2];
    std::vector<Model> models[2];
    for (int ch = 0; ch < c.channels; ch++)
        for (long k = 0; k < c.bands; k++)
        {
            filters[ch].emplace_back(ZParametricFilter::Create(48000.0f));
            pointers[ch].push_back(filters[ch].back().get());
            models[ch].emplace_back();
            models[ch].back().Set(*filters[ch].back(), true);
        }
    std::mt19937 noise(7);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    for (size_t b = 0; b < c.blocks.size(); b++)
    {
        const unsigned long n = c.blocks[b];
        for (int ch = 0; ch < c.channels; ch++)
            for (long k = 0; k < c.bands; k++)
                settings.Change(*filters[ch][size_t(k)], models[ch][size_t(k)],
                                b == 0 ? 1.0 : c.changeChance);
        std::vector<float> data[2], expected[2];
        for (int ch = 0; ch < c.channels; ch++)
        {
            data[ch].resize(n);
            for (float& x : data[ch])
                x = gauss(noise);
            if (n > 0)
                data[ch][0] = b % 2 ? -0.0f : 1.0f;
            expected[ch] = data[ch];
            for (long k = 0; k < c.bands; k++)
                models[ch][size_t(k)].Run(expected[ch].data(), n);
        }
        if (form == Form::Filter)
        {
            for (int ch = 0; ch < c.channels; ch++)
            {
                // Filter takes the whole buffer: the block is a buffer of its own.
                if (n == 0)
                    continue;
                ZBuffer buffer(n, "block");
                buffer.CopyFromFloat(data[ch].data(), 1, 0, n);
                for (long k = 0; k < c.bands; k++)
                    filters[ch][size_t(k)]->Filter(&buffer, &buffer);
                buffer.CopyToFloat(data[ch].data(), 1, 0, n);
            }
            if (n == 0)
                for (int ch = 0; ch < c.channels; ch++)
                    for (auto& model : models[ch])
                        model.pending = true; // Filter was not called: the ramp waits
        }
        else if (form == Form::Cascade || form == Form::PortableCascade)
            ZParametricFilter::FilterCascade(
                pointers[0].data(), c.channels == 2 ? pointers[1].data() : nullptr, c.bands, data[0].data(),
                c.channels == 2 ? data[1].data() : nullptr, n, form == Form::PortableCascade);
        else
        {
            // The output buffers start as NaN: every sample must be written, and the input left alone.
            const std::vector<float> before[2] = {data[0], data[1]};
            std::vector<float> input[2] = {data[0], data[1]};
            for (int ch = 0; ch < c.channels; ch++)
                std::fill(data[ch].begin(), data[ch].end(), std::nanf(""));
            ZParametricFilter::FilterCascade(
                pointers[0].data(), c.channels == 2 ? pointers[1].data() : nullptr, c.bands, input[0].data(),
                c.channels == 2 ? input[1].data() : nullptr, data[0].data(),
                c.channels == 2 ? data[1].data() : nullptr, n, form == Form::PortableApart);
            for (int ch = 0; ch < c.channels; ch++)
            {
                std::string where;
                ASSERT_TRUE(SameBits(input[ch], before[ch], where))
                    << c.name << ": the input changed, " << where;
            }
        }
        for (int ch = 0; ch < c.channels; ch++)
        {
            std::string where;
            ASSERT_TRUE(SameBits(data[ch], expected[ch], where))
                << c.name << ", block " << b << " (" << n << " frames), channel " << ch << ", " << where;
        }
    }
}

const Case kCases[] = {
    {"one band, blocks of one to five", 1, 2, {1, 2, 3, 4, 5, 1, 1}, 0.5},
    {"two bands, short blocks", 2, 2, {3, 1, 2, 7, 2}, 0.7},
    {"three bands", 3, 2, {64, 17, 3, 64}, 0.5},
    {"four bands, host blocks", 4, 2, {64, 64, 512, 512, 4096, 63, 1}, 0.5},
    {"four bands, every block ramps", 4, 2, {512, 512, 512, 100}, 1.0},
    {"four bands, settled", 4, 2, {512, 512, 512}, 0.0},
    {"four bands, a block of nothing", 4, 2, {32, 0, 32, 0, 0, 5}, 0.8},
    {"four bands, blocks shorter than the skew", 4, 2, {1, 2, 3, 1, 2, 3, 4, 5}, 0.6},
    {"five bands, a second group of one", 5, 2, {512, 3, 64}, 0.5},
    {"nine bands", 9, 2, {256, 1, 128}, 0.5},
    {"one channel, four bands", 4, 1, {64, 512, 2}, 0.5},
    {"no band: the input passes", 0, 2, {16, 3, 1}, 0.5},
};

} // namespace

TEST(ParametricKernels, EveryFormGivesTheBitsOfTheRecursion)
{
    for (const Case& c : kCases)
        for (Form form :
             {Form::Filter, Form::Cascade, Form::PortableCascade, Form::CascadeApart, Form::PortableApart})
        {
            SCOPED_TRACE(int(form));
            RunCase(c, form);
            if (HasFatalFailure())
                return;
        }
}

TEST(ParametricKernels, CascadeFiltersInPlaceOrNotAlike)
{
    // A cascade over the channels' own data, then Filter with separate input and output buffers.
    std::unique_ptr<ZParametricFilter> a[2][4], b[2][4];
    ZParametricFilter* pa[2][4];
    for (int ch = 0; ch < 2; ch++)
        for (int k = 0; k < 4; k++)
        {
            for (auto* set : {&a, &b})
            {
                (*set)[ch][k].reset(ZParametricFilter::Create(44100.0f));
                (*set)[ch][k]->SetParameters(ZParametricFilter::kPeak, 100.0f * float(k + 1) * float(ch + 1),
                                             1.5f, 6.0f - 4.0f * float(k), false);
            }
            pa[ch][k] = a[ch][k].get();
        }
    const unsigned long n = 300;
    std::vector<float> l(n), r(n);
    for (unsigned long i = 0; i < n; i++)
    {
        l[i] = float(std::sin(0.05 * double(i)));
        r[i] = float(std::cos(0.11 * double(i)));
    }
    std::vector<float> channels[2] = {l, r};
    ZParametricFilter::FilterCascade(pa[0], pa[1], 4, channels[0].data(), channels[1].data(), n);
    for (int ch = 0; ch < 2; ch++)
    {
        ZBuffer in(n, "in"), out(n, "out");
        in.CopyFromFloat(ch == 0 ? l.data() : r.data(), 1, 0, n);
        for (int k = 0; k < 4; k++)
        {
            b[ch][k]->Filter(&in, &out);
            in.Copy(&out);
        }
        std::vector<float> got(n);
        out.CopyToFloat(got.data(), 1, 0, n);
        std::string where;
        EXPECT_TRUE(SameBits(channels[ch], got, where)) << "channel " << ch << ", " << where;
    }
}
