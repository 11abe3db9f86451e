/*
 * Keeps an object's name as an owned C string and works out which vector unit the processor has.
 * ProcessorType caches the answer of one of two rules, chosen by the build; both put their
 * questions through a query function, so they do not depend on where the answers come from.
 */
#include "zdsp/common/ZDSPObject.h"

#include "zdsp/common/processor_features.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orvel
{

namespace dsp_detail
{

// The last setting that exists decides: SSE and SSE2 both at 1 give kProcessorSSE2, while a
// setting that exists with another value clears the earlier result. No answer gives scalar.
long ProcessorTypeFromFeatures(FeatureQuery query)
{
    long type = 0;
    const struct
    {
        const char* name;
        long type;
    } kFeatures[] = {{"hw.optional.altivec", ZDSPObject::kProcessorAltiVec},
                     {"hw.optional.sse", ZDSPObject::kProcessorSSE},
                     {"hw.optional.sse2", ZDSPObject::kProcessorSSE2}};
    for (const auto& feature : kFeatures)
    {
        int32_t value = 0;
        if (query(feature.name, value))
            type = value == 1 ? feature.type : 0;
    }
    return type == 0 ? ZDSPObject::kProcessorScalar : type;
}

// One unit found is enough, and whichever it is, the result is kProcessorAltiVec.
long EditorProcessorTypeFromFeatures(FeatureQuery query)
{
    for (const char* name : {"hw.optional.altivec", "hw.optional.sse2", "hw.optional.sse"})
    {
        int32_t value = 0;
        if (query(name, value) && value == 1)
            return ZDSPObject::kProcessorAltiVec;
    }
    return ZDSPObject::kProcessorScalar;
}

// The feature settings answered from the processor itself. A setting for another architecture's unit
// does not exist here, as on a system that has no such setting.
bool QuerySystemFeature(const char* name, int32_t& value)
{
#if defined(__x86_64__) || defined(__i386__)
    if (std::strcmp(name, "hw.optional.sse") == 0)
    {
        value = __builtin_cpu_supports("sse") ? 1 : 0;
        return true;
    }
    if (std::strcmp(name, "hw.optional.sse2") == 0)
    {
        value = __builtin_cpu_supports("sse2") ? 1 : 0;
        return true;
    }
#endif
    return false;
}

} // namespace dsp_detail

std::atomic<long> ZDSPObject::mProcessorType{0};

ZDSPObject::~ZDSPObject()
{
    std::free(mName);
}

void ZDSPObject::SetName(const char* name)
{
    std::free(mName);
    // strdup allocates with malloc, hence std::free. The name is also null when the copy fails.
    mName = name ? strdup(name) : nullptr;
}

const char* ZDSPObject::Name() const
{
    return mName;
}

#ifndef ZEPH_EDITOR_BUILD
bool ZDSPObject::ApproxEqual(float a, float b, float tolerance)
{
    float difference = std::fabs(a - b);
    return !(difference > tolerance);
}
#endif

long ZDSPObject::ProcessorType()
{
    // 0 means not asked yet, as the real types start at 1. Threads that race here compute the same
    // value, so relaxed ordering is enough.
    long type = mProcessorType.load(std::memory_order_relaxed);
    if (type != 0)
        return type;
#ifdef ZEPH_EDITOR_BUILD
    type = dsp_detail::EditorProcessorTypeFromFeatures(dsp_detail::QuerySystemFeature);
#else
    type = dsp_detail::ProcessorTypeFromFeatures(dsp_detail::QuerySystemFeature);
#endif
    mProcessorType.store(type, std::memory_order_relaxed);
    return type;
}

} // namespace orvel
