/*
 * Each driver sets the output range, divides a frame by 256 and hands it to Run, which picks a
 * kernel by gWhichPOWR and returns whole numbers for the driver to scale up again. The kernels
 * draw noise from one shared sequence, left channel before right, so the draw order is part of the
 * result. The shaping kernels also carry filter memory from frame to frame, so frames must come in
 * order.
 */
#include "editor/formats/rur_dither.h"

#include "editor/formats/file_formats.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// In DoPowr1, items 0 and 1 weight the new and previous filter values, 2 and 3 feed back the
// previous two, and 4 scales the squared term.
const double P1_44_48[5] = {1.564645, 0.7301, -0.411287, -0.25, 0.0233};
const double P1_88_96[5] = {2.234, 0.553, 0.528, -0.273, 0.0233};
const POWrTable P2_44_48 = {4, {1.45, -1.25, 0.67, -0.2, 0.06}};
const POWrTable P2_88_96 = {2, {2.065, -1.597, 0.445}};
const POWrTable P3_44_48 = {
    8, {2.202739, -3.209792, 3.970114, -4.403745, 3.667517, -2.65633, 1.644083, -0.767123, 0.117737}};
const POWrTable P3_88_96 = {4, {2.84847, -3.81317, 2.86369, -1.17808, 0.20538}};

namespace
{

int BuiltInRandom()
{
    TheFileFormats().dither.sNext = TheFileFormats().dither.sNext * 1103515245u + 12345u;
    // Bits 16 to 30 are taken because the low bits of such a generator repeat quickly; seed 1
    // steps to 1103527590, which gives 16838.
    return int((TheFileFormats().dither.sNext / 65536u) % 32768u);
}

double Clamp(double v)
{
    return std::clamp(v, TheFileFormats().dither.gPOWRMIN, TheFileFormats().dither.gPOWRMAX);
}

double RandomUnit()
{
    return RandGain * RUR_DitherRandom();
}

// Runs the chosen kind on one frame already scaled to output units.
void Run(double* left, double* right, int32_t rate)
{
    const bool high = rate > 48000;
    double l = 0.0, r = 0.0;
    switch (TheFileFormats().dither.gWhichPOWR)
    {
    case 0:
        DoTrunc(*left, &l, *right, &r);
        break;
    case 1:
        DoTri(*left, &l, *right, &r);
        break;
    case 2:
        DoRect(*left, &l, *right, &r);
        break;
    case 3:
        DoPowr1(high ? P1_88_96 : P1_44_48, TheFileFormats().dither.POWr1_StateL, *left, &l);
        DoPowr1(high ? P1_88_96 : P1_44_48, TheFileFormats().dither.POWr1_StateR, *right, &r);
        break;
    case 4:
        DoPowr2_3(high ? &P2_88_96 : &P2_44_48, TheFileFormats().dither.POWr2_3_StateL, *left, &l);
        DoPowr2_3(high ? &P2_88_96 : &P2_44_48, TheFileFormats().dither.POWr2_3_StateR, *right, &r);
        break;
    case 5:
        DoPowr2_3(high ? &P3_88_96 : &P3_44_48, TheFileFormats().dither.POWr2_3_StateL, *left, &l);
        DoPowr2_3(high ? &P3_88_96 : &P3_44_48, TheFileFormats().dither.POWr2_3_StateR, *right, &r);
        break;
    default:
        break; // an unknown kind reduces to silence
    }
    *left = l;
    *right = r;
}

} // namespace

void RUR_SetDitherRandom(RURDitherRandom source)
{
    TheFileFormats().dither.sSource = source;
}

void RUR_SeedDither(uint32_t seed)
{
    TheFileFormats().dither.sNext = seed;
}

int RUR_DitherRandom()
{
    return TheFileFormats().dither.sSource ? TheFileFormats().dither.sSource() : BuiltInRandom();
}

// The random sequence is left alone, so a repeatable result also needs RUR_SeedDither.
void RUR_ResetDitherState()
{
    std::fill(std::begin(TheFileFormats().dither.POWr1_StateL),
              std::end(TheFileFormats().dither.POWr1_StateL), 0.0);
    std::fill(std::begin(TheFileFormats().dither.POWr1_StateR),
              std::end(TheFileFormats().dither.POWr1_StateR), 0.0);
    std::fill(std::begin(TheFileFormats().dither.POWr2_3_StateL),
              std::end(TheFileFormats().dither.POWr2_3_StateL), 0.0);
    std::fill(std::begin(TheFileFormats().dither.POWr2_3_StateR),
              std::end(TheFileFormats().dither.POWr2_3_StateR), 0.0);
}

void DoTrunc(double left, double* leftOut, double right, double* rightOut)
{
    *leftOut = Clamp(std::floor(left + 0.5));
    *rightOut = Clamp(std::floor(right + 0.5));
}

// No 0.5 is added, since the noise averages one half: 3.25 becomes 4 for about a quarter of the
// draws, otherwise 3.
void DoRect(double left, double* leftOut, double right, double* rightOut)
{
    *leftOut = Clamp(std::floor(left + RandomUnit()));
    *rightOut = Clamp(std::floor(right + RandomUnit()));
}

void DoTri(double left, double* leftOut, double right, double* rightOut)
{
    // Left first, each channel with its own two values.
    const double l1 = RandomUnit();
    // Separate statements fix the draw order; within one expression the two calls could swap and
    // flip the noise's sign.
    const double l2 = RandomUnit();
    *leftOut = Clamp(std::floor(left + l1 - l2 + 0.5));
    const double r1 = RandomUnit();
    const double r2 = RandomUnit();
    *rightOut = Clamp(std::floor(right + r1 - r2 + 0.5));
}

void DoPowr1(const double* c, double* s, double value, double* out)
{
    const double noise = RandomUnit() - 0.5;
    const double e = noise - s[2];
    const double v = e + c[2] * s[0] + c[3] * s[1];
    // Needs the old s[0], so it must come before the shift below.
    const double w = c[0] * v + c[1] * s[0];
    s[1] = s[0];
    s[0] = v;
    s[2] = w - c[4] * w * std::fabs(w);
    *out = Clamp(std::floor(value + e + 0.5));
}

void DoPowr2_3(const POWrTable* t, double* e, double value, double* out)
{
    // Limiting the target first keeps err within 1.5 units, so clipped peaks do not build up in
    // the feedback.
    const double u = Clamp(value - e[8]);
    const double r1 = RandomUnit();
    const double r2 = RandomUnit();
    const double result = Clamp(std::floor(u + (r2 - 0.5) + (r1 - 0.5) + 0.5));
    const double err = result - u;
    const int32_t n = std::clamp<int32_t>(t->n, 0, 8);
    double sum = t->h[0] * err;
    // Counting down reads each old error before it is overwritten. With P2_88_96 and cleared
    // state, errors 0.5 then -0.25 leave feedback 1.0325, then -1.31475.
    for (int32_t k = n; k >= 1; --k)
    {
        sum += t->h[k] * e[k - 1];
        e[k] = e[k - 1];
    }
    e[0] = err;
    // Stored last, because with n = 8 the shift has just written an old error into this slot.
    e[8] = sum;
    *out = result;
}

void DoPOWRDither16To8(int16_t* left, int16_t* right, int32_t rate)
{
    // For kind 0, 1000 becomes 3.90625, rounds to 4 and returns as 1024; 32767 would round to 128,
    // whose 32768 overflows int16, so the range stops at 127.
    TheFileFormats().dither.gPOWRMIN = -128.0;
    TheFileFormats().dither.gPOWRMAX = 127.0;
    double l = *left / 256.0, r = *right / 256.0;
    Run(&l, &r, rate);
    *left = int16_t(int32_t(l) * 256);
    *right = int16_t(int32_t(r) * 256);
}

// The results are shifted as unsigned because shifting a negative signed value left was undefined
// before C++20.
void DoPOWRDither24To16(int32_t* left, int32_t* right, int32_t rate)
{
    TheFileFormats().dither.gPOWRMIN = -32768.0;
    TheFileFormats().dither.gPOWRMAX = 32767.0;
    double l = *left / 256.0, r = *right / 256.0;
    Run(&l, &r, rate);
    *left = int32_t(uint32_t(int32_t(l)) << 8);
    *right = int32_t(uint32_t(int32_t(r)) << 8);
}

void DoPOWRDither32To24(int32_t* left, int32_t* right, int32_t rate)
{
    TheFileFormats().dither.gPOWRMIN = -8388608.0;
    TheFileFormats().dither.gPOWRMAX = 8388607.0;
    double l = *left / 256.0, r = *right / 256.0;
    Run(&l, &r, rate);
    *left = int32_t(uint32_t(int32_t(l)) << 8);
    *right = int32_t(uint32_t(int32_t(r)) << 8);
}
