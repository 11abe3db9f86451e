// Shading functions evaluated directly, and shaders painted into a port.

#include "tessel/drawing/ZShading.h"

#include "drawing_test_support.h"
#include "tessel/core/ZException.h"

#include <gtest/gtest.h>

using namespace orvel;
using orvel::testing::Canvas;
using orvel::testing::Near;

namespace
{

std::array<float, 4> Evaluate(ZShadingFunction& f, float t)
{
    std::array<float, 4> out{-1, -1, -1, -1};
    f.ShadingFunction(&t, out.data());
    return out;
}

// Grey levels out of 255 (red = green = blue), alpha 1: linear between the stops at 0, 0.5 and 1.
TEST(ZShadingFunction, GreyGradientsByName)
{
    struct Case
    {
        const char* name;
        float t;
        float level;
    } cases[] = {{"ZZidararBkgdShader", 0, 40},     {"ZZidararBkgdShader", 0.25f, 56.5f},
                 {"ZZidararBkgdShader", 0.5f, 73},  {"ZZidararBkgdShader", 1, 40},
                 {"ZZidararTitleShader", 0, 88},    {"ZZidararTitleShader", 0.5f, 162},
                 {"ZZidararTitleShader", 0.75f, 117.5f}, {"ZZidararTitleShader", 1, 73}};
    for (const Case& k : cases)
    {
        boost::shared_ptr<ZShadingFunction> f = ZShadingFunction::Create(ZString(k.name));
        ASSERT_TRUE(f);
        auto out = Evaluate(*f, k.t);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], k.level / 255.0f, 1e-5) << k.name << " " << k.t;
        EXPECT_EQ(out[3], 1.0f);
    }
}

TEST(ZShadingFunction, UnknownNamesThrow)
{
    for (const char* name : {"zzidararbkgdshader", "Nothing", ""})
    {
        try
        {
            ZShadingFunction::Create(ZString(name));
            ADD_FAILURE() << name;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.Code(), -1);
            EXPECT_TRUE(e.Message().IsEqual("Unimplemented Shader Function"));
        }
    }
}

// Black to white: with mid positions 0.5 the output is t; with a colour mid position of 0.25,
// A = -4/3, B = 7/3, so t = 0.25 gives 0.5 and t = 0.5 gives 7/6 - 1/3 = 0.8333.
TEST(ZLinearGradientShader, QuadraticThroughTheMidPosition)
{
    const ZColor black{0, 0, 0, 255}, white{255, 255, 255, 255};
    boost::shared_ptr<ZShadingFunction> straight = ZLinearGradientShader::Create(black, white, 0.5f, 0.5f);
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
        EXPECT_NEAR(Evaluate(*straight, t)[0], t, 1e-5);
    boost::shared_ptr<ZShadingFunction> bent = ZLinearGradientShader::Create(black, white, 0.25f, 0.5f);
    EXPECT_NEAR(Evaluate(*bent, 0.25f)[1], 0.5f, 1e-5);
    EXPECT_NEAR(Evaluate(*bent, 0.5f)[2], 5.0f / 6.0f, 1e-5);
    EXPECT_NEAR(Evaluate(*bent, 1.0f)[0], 1.0f, 1e-5);
    EXPECT_NEAR(Evaluate(*bent, 0.5f)[3], 1.0f, 1e-5); // alpha stays 1 from 255 to 255

    // Opaque to transparent with alpha mid 0.5: alpha fades linearly while the colour bends (mid 0.8).
    boost::shared_ptr<ZShadingFunction> fade =
        ZLinearGradientShader::Create(ZColor{0, 0, 0, 255}, ZColor{255, 255, 255, 0}, 0.8f, 0.5f);
    EXPECT_NEAR(Evaluate(*fade, 0.5f)[3], 0.5f, 1e-5);
    EXPECT_NEAR(Evaluate(*fade, 0.8f)[0], 0.5f, 1e-5);
}

// A mid position of 0 or 1 would divide by zero; it takes the straight ramp.
TEST(ZLinearGradientShader, MidPositionAtTheEndsGivesTheStraightRamp)
{
    boost::shared_ptr<ZShadingFunction> f =
        ZLinearGradientShader::Create(ZColor{0, 0, 0, 0}, ZColor{255, 255, 255, 255}, 0.0f, 1.0f);
    EXPECT_NEAR(Evaluate(*f, 0.25f)[0], 0.25f, 1e-5);
    EXPECT_NEAR(Evaluate(*f, 0.25f)[3], 0.25f, 1e-5);
}

// A shader from (0, 0) to (0, 100) over black-to-white, painted with DrawShading and a rectangle
// argument of (0, 0, 10, 10): the rectangle is not used, so the whole port is painted, constant
// along x; row y has about t = (y + 0.5) / 100, i.e. grey 255 * t.
TEST(ZShader, PaintsAlongTheAxisOverTheClip)
{
    Canvas c(200, 100);
    c.Begin();
    boost::shared_ptr<ZShadingFunction> ramp =
        ZLinearGradientShader::Create(ZColor{0, 0, 0, 255}, ZColor{255, 255, 255, 255}, 0.5f, 0.5f);
    ZShader shader(ZPoint{0, 0}, ZPoint{0, 100}, ramp);
    c.dc->DrawShading(shader, ZRect(0, 0, 10, 10));
    c.End();
    for (int y : {10, 50, 90})
    {
        const int expected = int(255 * (y + 0.5) / 100);
        EXPECT_TRUE(Near(c.At(5, y).r, expected, 5)) << y << ": " << int(c.At(5, y).r);
        EXPECT_EQ(c.At(5, y).r, c.At(150, y).r);
        EXPECT_EQ(c.At(5, y).r, c.At(5, y).b);
    }
}

// Not extended: past the end (below y = 50) nothing is painted.
TEST(ZShader, DoesNotPaintPastItsEnds)
{
    Canvas c;
    c.Begin();
    ZShader shader(ZPoint{0, 0}, ZPoint{0, 50}, ZShadingFunction::Create(ZString("ZZidararBkgdShader")));
    ZShader copy(shader);
    c.dc->DrawShading(copy, ZRect(0, 0, 100, 100));
    c.End();
    EXPECT_TRUE(Near(c.At(50, 25).r, 73, 3));
    EXPECT_TRUE(c.IsWhite(50, 75));
}

// The shader keeps its function alive: drawing after the caller dropped it still evaluates it.
TEST(ZShader, KeepsItsFunctionAlive)
{
    Canvas c;
    c.Begin();
    ZShader shader(ZPoint{0, 0}, ZPoint{0, 100}, ZShadingFunction::Create(ZString("ZZidararTitleShader")));
    c.dc->DrawShading(shader, ZRect());
    c.End();
    EXPECT_TRUE(Near(c.At(50, 0).r, 88, 3));
}

} // namespace
