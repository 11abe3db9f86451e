// Rendering through units against lilv's own lv2apply on the same plug-ins, controls and input.

#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

using namespace unit_rig;

namespace
{

struct Case
{
    const char* what;
    const char* uri;
    std::map<std::string, float> controls;
    size_t channels;
    uint32_t block;
};

const Case kCases[] = {
    {"LSP equaliser, IIR bell and high shelf", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
     {{"ft_0", 1}, {"f_0", 1000}, {"g_0", 3.98f}, {"q_0", 2}, {"ft_1", 3}, {"f_1", 6000}, {"g_1", 0.5f}}, 2, 512},
    {"x42 compressor", "http://gareus.org/oss/lv2/darc#stereo",
     {{"inputgain", 10}, {"threshold", -30}, {"Ratio", 0.6f}, {"attack", 0.005f}}, 2, 333},
};

} // namespace

TEST(UnitRender, EqualsLv2ApplyOnTheSameInput)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("unit-render");
        const double rate = 48000;
        const Signal input = TestSignal(c.channels, 24000, rate);
        ASSERT_TRUE(WriteWave(folder.PathOf("in.wav"), input, int(rate)));
        ASSERT_TRUE(RunLv2Apply(c.uri, folder.PathOf("in.wav"), folder.PathOf("out.wav"), c.controls));
        const Signal expected = ReadWave(folder.PathOf("out.wav"));
        ASSERT_EQ(expected.size(), c.channels);

        OpenUnit unit(c.uri, rate, 1024, c.controls);
        ASSERT_NE(unit.unit, nullptr);
        const Signal rendered = unit.Render(input, getenv("BLOCK") ? uint32_t(atoi(getenv("BLOCK"))) : c.block);
        double worst = 0, energy = 0, change = 0;
        for (size_t ch = 0; ch < c.channels; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
            {
                worst = std::max(worst, double(std::fabs(rendered[ch][i] - expected[ch][i])));
                energy = std::max(energy, double(std::fabs(expected[ch][i])));
                change = std::max(change, double(std::fabs(expected[ch][i] - input[ch][i])));
            }
        EXPECT_EQ(worst, 0.0);
    }
}
