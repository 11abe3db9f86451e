#pragma once
// Base of every signal-processing class of the library: the object's name, and which vector unit the
// processor has, asked once per process. Also the library's way of throwing its errors.
//
// DSP classes are made only by their static Create(...) and owned by the caller. Failures are
// ZExceptions thrown by value with code -1 (an argument or state the object cannot accept) or 2 (no
// memory). Preconditions are ZASSERT debug assertions.

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZString.h"

#include <atomic>
#include <cstdint>

// Throws the library's error, with the source file and line of the throw.
#define ZDSP_THROW(code, text)                                                                               \
    throw orvel::ZException((code), orvel::ZString(text), orvel::ZString(__FILE__), __LINE__)

namespace orvel
{

class ZDSPObject
{
public:
    // Values of ProcessorType(). They describe the processor only: every type gets working kernels.
    enum : long
    {
        kProcessorScalar = 1,
        kProcessorAltiVec = 2,
        kProcessorSSE = 3,
        kProcessorSSE2 = 4
    };

    ZDSPObject() = default;
    virtual ~ZDSPObject();
    ZDSPObject(const ZDSPObject&) = delete;
    ZDSPObject& operator=(const ZDSPObject&) = delete;

    // Stores a copy of name (null clears it).
    virtual void SetName(const char* name);
    virtual const char* Name() const;

#ifndef ZEPH_EDITOR_BUILD
    // True when |a - b| <= tolerance in single precision; a NaN difference counts as equal.
    static bool ApproxEqual(float a, float b, float tolerance);
#endif

    // The processor's vector unit, computed on the first call and kept for the process.
    // Thread: any.
    static long ProcessorType();

private:
    char* mName = nullptr;
    static std::atomic<long> mProcessorType;
};

} // namespace orvel
