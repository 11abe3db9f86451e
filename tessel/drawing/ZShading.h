#pragma once
// Gradients: a shading function maps a position t in [0, 1] to a colour (red, green, blue, alpha),
// and a shader lays a function along a line segment in view coordinates as a Quartz axial shading.
// The drawing context paints a shader with DrawShading, over its current clip.
// Thread: the user-interface thread.

#include "platform/graphics/Quartz.h"
#include "tessel/core/ZColor.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZShadingFunction
{
public:
    // A Quartz function of one input in [0, 1] to red, green, blue and alpha, each in [0, 1], that
    // evaluates through ShadingFunctionCallback with this object as its context.
    ZShadingFunction();
    // Shares the other's Quartz function, whose evaluations still go to the other object.
    ZShadingFunction(const ZShadingFunction& other);
    ZShadingFunction& operator=(const ZShadingFunction&) = delete;
    virtual ~ZShadingFunction();

    // Writes the outputs for in[0]; the base writes nothing.
    virtual void ShadingFunction(const float* in, float* out);

    // Calls info's ShadingFunction; nothing when info is null.
    static void ShadingFunctionCallback(void* info, const CGFloat* in, CGFloat* out);

    // "ZZidararBkgdShader" or "ZZidararTitleShader" (exact match); any other name throws ZException
    // code -1 "Unimplemented Shader Function".
    static boost::shared_ptr<ZShadingFunction> Create(const ZString& name);

    CGFunctionRef GetFunctionRef() const { return mFunction; }
    long NumOutputs() const { return mNumOutputs; }

private:
    CGFunctionRef mFunction = nullptr;
    long mNumOutputs = 0;
};

// Grey 40 at both ends and 73 in the middle, linear in between, opaque.
class ZZidararBkgdShader : public ZShadingFunction
{
public:
    void ShadingFunction(const float* in, float* out) override;
};

// Grey 88 at the start, 162 in the middle and 73 at the end, linear in between, opaque.
class ZZidararTitleShader : public ZShadingFunction
{
public:
    void ShadingFunction(const float* in, float* out) override;
};

// From one colour to another along a quadratic per channel that passes the halfway colour at t =
// colourMid (red, green, blue) and at t = alphaMid (alpha). Both mid positions lie strictly between 0
// and 1; a mid position of 0 or 1 or beyond gives the straight ramp of 0.5.
class ZLinearGradientShader : public ZShadingFunction
{
public:
    ZLinearGradientShader(const ZColor& from, const ZColor& to, float colourMid, float alphaMid);
    static boost::shared_ptr<ZShadingFunction> Create(const ZColor& from, const ZColor& to, float colourMid,
                                                      float alphaMid);
    void ShadingFunction(const float* in, float* out) override;

private:
    ZColor mStart;
    ZColor mEnd;
    float mQuadratic[4] = {};
    float mLinear[4] = {};
};

// An axial shading in device RGB from start (t = 0) to end (t = 1), not extended past either end.
// The shader keeps the function object alive while its shading can still be drawn, since the shading
// evaluates through that object.
class ZShader
{
public:
    ZShader(const ZPoint& start, const ZPoint& end, boost::shared_ptr<ZShadingFunction> function);
    // A copy shares the Quartz shading.
    ZShader(const ZShader& other);
    ZShader& operator=(const ZShader& other);
    virtual ~ZShader();

    CGShadingRef GetShadingRef() const { return mShading; }

private:
    CGShadingRef mShading = nullptr;
    boost::shared_ptr<ZShadingFunction> mFunction;
};

} // namespace orvel
