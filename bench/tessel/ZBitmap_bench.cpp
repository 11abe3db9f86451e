// The shadow mask of a bitmap (the drop shadow's blur, once per adornment) at view sizes, and an
// axial gradient painted over a view-sized area (a shaded background, once per pass).

#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZShading.h"

#include <benchmark/benchmark.h>

using namespace orvel;

// A view-sized silhouette with the drop shadow's margins, blurred with radius 2 as the adornment does.
static void BM_ShadowMask(benchmark::State& state)
{
    const long side = state.range(0);
    ZBitmap source(side + 8, side + 8, nullptr, true, true);
    source.SetBrushColor(ZColor{0, 0, 0, 255});
    source.FillRect(ZRect(0, 0, int32_t(side), int32_t(side)));
    for (auto _ : state)
    {
        boost::shared_ptr<ZBitmap> mask = source.CreateShadowMask(2, 2, 2, ZColor{0, 0, 0, 128});
        benchmark::DoNotOptimize(mask->Pixels());
    }
    state.SetItemsProcessed(state.iterations() * (side + 8) * (side + 8));
}
BENCHMARK(BM_ShadowMask)->Arg(100)->Arg(400);

// A two-colour gradient over a square bitmap, top to bottom.
static void BM_GradientFill(benchmark::State& state)
{
    const long side = state.range(0);
    ZBitmap target(side, side, nullptr, true, true);
    boost::shared_ptr<ZShadingFunction> ramp =
        ZLinearGradientShader::Create(ZColor{40, 40, 40, 255}, ZColor{200, 200, 200, 255}, 0.3f, 0.5f);
    ZShader shader(ZPoint{0, 0}, ZPoint{0, int32_t(side)}, ramp);
    for (auto _ : state)
    {
        target.DrawShading(shader, target.Bounds());
        benchmark::DoNotOptimize(target.Pixels());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_GradientFill)->Arg(100)->Arg(400);
