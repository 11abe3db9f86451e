#pragma once
// While it lives, denormal results and inputs are flushed to zero on this thread (flush-to-zero and
// denormals-are-zero), and the caller's floating-point mode comes back when it goes. Processing passes
// hold one so that recursions decaying after silence never fall into slow denormal arithmetic.
// Thread: the thread that made it; allocation-free.

#include <cstdint>

namespace orvel
{

class ZFlushDenormals
{
public:
    ZFlushDenormals();
    ~ZFlushDenormals();
    ZFlushDenormals(const ZFlushDenormals&) = delete;
    ZFlushDenormals& operator=(const ZFlushDenormals&) = delete;

private:
    uint64_t mSaved = 0;
};

} // namespace orvel
