/*
 * Builds ZBuffers from literal lists, constants or seeded random numbers and reads them back for
 * comparison. The builders hand ownership to the caller; Data points into the live buffer, so
 * writes through it change the samples, while Values takes a copy that later kernel calls cannot
 * alter.
 */
#pragma once
// Helpers shared by the DSP library's tests: buffers from lists of values, and checks of the
// library's exceptions.

#include "tessel/core/ZException.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace dsptest
{

using BufferPtr = std::unique_ptr<orvel::ZBuffer>;

inline BufferPtr MakeBuffer(std::initializer_list<float> values, const char* name = "test")
{
    BufferPtr b = std::make_unique<orvel::ZBuffer>(values.size(), name);
    float* data = b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (float v : values)
        *data++ = v;
    return b;
}

inline BufferPtr Filled(unsigned long n, float value)
{
    BufferPtr b = std::make_unique<orvel::ZBuffer>(n, "test");
    float* data = b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < n; ++i)
        data[i] = value;
    return b;
}

inline BufferPtr Random(unsigned long n, unsigned seed, float low = -1.0f, float high = 1.0f)
{
    // The generator is local and seeded by the caller, so equal arguments give equal samples on
    // every call. Tests use this to make identical inputs for two kernels.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(low, high);
    BufferPtr b = std::make_unique<orvel::ZBuffer>(n, "test");
    float* data = b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < n; ++i)
        data[i] = dist(gen);
    return b;
}

inline void Fill(const BufferPtr& b, float value)
{
    float* data = b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < b->Count(); ++i)
        data[i] = value;
}

inline float* Data(const BufferPtr& b)
{
    // A const BufferPtr protects only the pointer, not the samples, so the result is writable. It
    // must not outlive the buffer.
    return b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}

inline std::vector<float> Values(const orvel::ZBuffer* b)
{
    const float* data = b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    return std::vector<float>(data, data + b->Count());
}
inline std::vector<float> Values(const BufferPtr& b)
{
    return Values(b.get());
}

// Runs statement and expects a ZException with this code and text.
template <class F> void ExpectZException(F statement, long code, const char* text)
{
    try
    {
        statement();
        // ADD_FAILURE records the failure without throwing a ZException, so the handler below does
        // not catch it. Exceptions of unrelated types pass through to the caller.
        ADD_FAILURE() << "no exception; expected \"" << text << "\"";
    }
    catch (const orvel::ZException& e)
    {
        EXPECT_EQ(e.Code(), code);
        EXPECT_TRUE(e.Message().IsEqual(text)) << "expected \"" << text << "\"";
    }
}

} // namespace dsptest
