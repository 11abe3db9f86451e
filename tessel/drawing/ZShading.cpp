// Shading functions evaluated through a Quartz function, and axial shaders over them.

#include "tessel/drawing/ZShading.h"

#include "tessel/core/ZThrow.h"

#include <cmath>

namespace orvel
{

namespace
{

// Linear from c0 at t = 0 to c1 at t = 0.5 and on to c2 at t = 1 (grey levels out of 255).
float ThreeStops(float t, float c0, float c1, float c2)
{
    // At t = 0.25 both weights are one half, so stops 40 and 73 give 56.5 / 255, about 0.22.
    if (t < 0.5f)
        return ((1.0f - 2.0f * t) * c0 + 2.0f * t * c1) / 255.0f;
    // At t = 0.5 the weight of c2 is 0 and that of c1 is 1, so the two halves meet without a step.
    return ((2.0f * t - 1.0f) * c2 + (2.0f - 2.0f * t) * c1) / 255.0f;
}

void Grey(const float* in, float* out, long outputs, float c0, float c1, float c2)
{
    const float level = ThreeStops(in[0], c0, c1, c2);
    // The last output is alpha, so the loop stops short of it and it is set to opaque below.
    for (long i = 0; i + 1 < outputs; ++i)
        out[i] = level;
    if (outputs > 0)
        out[outputs - 1] = 1.0f;
}

} // namespace

ZShadingFunction::ZShadingFunction()
{
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // One output more than the colour components, for alpha: 3 + 1 = 4 for RGB, matching the four
    // pairs in range.
    mNumOutputs = long(CGColorSpaceGetNumberOfComponents(space)) + 1;
    CGColorSpaceRelease(space);
    const CGFloat domain[2] = {0, 1};
    const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    const CGFunctionCallbacks callbacks{0, &ZShadingFunction::ShadingFunctionCallback, nullptr};
    // Quartz hands this pointer back to the callback as info without owning it, so the object must
    // outlive the use of the function.
    mFunction = CGFunctionCreate(this, 1, domain, size_t(mNumOutputs), range, &callbacks);
}

ZShadingFunction::ZShadingFunction(const ZShadingFunction& other)
    : mFunction(CGFunctionRetain(other.mFunction)), mNumOutputs(other.mNumOutputs)
{
}

ZShadingFunction::~ZShadingFunction()
{
    CGFunctionRelease(mFunction);
}

void ZShadingFunction::ShadingFunction(const float*, float*) {}

// Bridges Quartz to the virtual ShadingFunction through local float arrays, since CGFloat may be a
// double.
void ZShadingFunction::ShadingFunctionCallback(void* info, const CGFloat* in, CGFloat* out)
{
    if (!info)
        return;
    auto* function = static_cast<ZShadingFunction*>(info);
    const float input = float(in[0]);
    float outputs[4] = {0, 0, 0, 0};
    const long n = std::min<long>(function->mNumOutputs, 4);
    for (long i = 0; i < n; ++i)
        outputs[i] = float(out[i]);
    function->ShadingFunction(&input, outputs);
    // The clamp cuts off curves that overshoot, and fmax turns a NaN into 0.
    for (long i = 0; i < n; ++i)
        out[i] = std::fmin(1.0, std::fmax(0.0, double(outputs[i])));
}

boost::shared_ptr<ZShadingFunction> ZShadingFunction::Create(const ZString& name)
{
    if (name.IsEqual("ZZidararBkgdShader"))
        return boost::shared_ptr<ZShadingFunction>(new ZZidararBkgdShader);
    if (name.IsEqual("ZZidararTitleShader"))
        return boost::shared_ptr<ZShadingFunction>(new ZZidararTitleShader);
    ZTHROW(-1, "Unimplemented Shader Function");
}

void ZZidararBkgdShader::ShadingFunction(const float* in, float* out)
{
    Grey(in, out, NumOutputs(), 40, 73, 40);
}

void ZZidararTitleShader::ShadingFunction(const float* in, float* out)
{
    Grey(in, out, NumOutputs(), 88, 162, 73);
}

ZLinearGradientShader::ZLinearGradientShader(const ZColor& from, const ZColor& to, float colourMid, float alphaMid)
    : mStart(from), mEnd(to)
{
    const float starts[4] = {from.red / 255.0f, from.green / 255.0f, from.blue / 255.0f, from.alpha / 255.0f};
    const float ends[4] = {to.red / 255.0f, to.green / 255.0f, to.blue / 255.0f, to.alpha / 255.0f};
    for (int i = 0; i < 4; ++i)
    {
        float p = i < 3 ? colourMid : alphaMid;
        // A mid position must lie strictly inside (0, 1); anything else would divide by zero, so it
        // takes the straight ramp.
        if (!(p > 0.0f && p < 1.0f))
            p = 0.5f;
        const float s = starts[i], e = ends[i];
        // The curve q t t + b t + s must give s at 0, e at 1 and the halfway value m at p; solving
        // yields b here and q below. With s = 0, e = 1 and p = 0.25, b = 0.4375 / 0.1875 = 2.33
        // and q = -1.33, so t = 0.25 gives 0.5. At p = 0.5, q is 0 and the ramp is straight.
        const float m = (e - s) * 0.5f + s;
        const float b = (p * p * (s - e) + m - s) / (p - p * p);
        mLinear[i] = b;
        mQuadratic[i] = e - b - s;
    }
}

boost::shared_ptr<ZShadingFunction> ZLinearGradientShader::Create(const ZColor& from, const ZColor& to,
                                                                  float colourMid, float alphaMid)
{
    return boost::shared_ptr<ZShadingFunction>(new ZLinearGradientShader(from, to, colourMid, alphaMid));
}

void ZLinearGradientShader::ShadingFunction(const float* in, float* out)
{
    const float t = in[0];
    const float starts[4] = {mStart.red / 255.0f, mStart.green / 255.0f, mStart.blue / 255.0f,
                             mStart.alpha / 255.0f};
    const long n = std::min<long>(NumOutputs(), 4);
    for (long i = 0; i < n; ++i)
        out[i] = mQuadratic[i] * t * t + mLinear[i] * t + starts[i];
}

ZShader::ZShader(const ZPoint& start, const ZPoint& end, boost::shared_ptr<ZShadingFunction> function)
    : mFunction(function)
{
    if (!function)
        ZTHROW(-1, "ZShader without a shading function");
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // The axis takes the same (x, -y) flip as the drawing context. Both extend flags are false, so
    // nothing is painted before the start or beyond the end.
    mShading = CGShadingCreateAxial(space, CGPointMake(float(start.x), -float(start.y)),
                                    CGPointMake(float(end.x), -float(end.y)), function->GetFunctionRef(), false,
                                    false);
    CGColorSpaceRelease(space);
}

ZShader::ZShader(const ZShader& other) : mShading(CGShadingRetain(other.mShading)), mFunction(other.mFunction) {}

ZShader& ZShader::operator=(const ZShader& other)
{
    // Retained before the old one is released, so that assigning a shader to itself cannot free
    // its shading.
    CGShadingRef shading = CGShadingRetain(other.mShading);
    CGShadingRelease(mShading);
    mShading = shading;
    mFunction = other.mFunction;
    return *this;
}

ZShader::~ZShader()
{
    // mFunction is destroyed after this body, so the shader still holds the function object while
    // it releases the shading.
    CGShadingRelease(mShading);
}

} // namespace orvel
