/*
 * Sets the flush bits in the processor's floating-point control register and later writes the
 * saved register back whole, which also undoes other mode changes made in between. On processors
 * other than x86 and 64-bit ARM both bodies are empty.
 */
#include "zdsp/common/ZFlushDenormals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace orvel
{

ZFlushDenormals::ZFlushDenormals()
{
#if defined(__x86_64__) || defined(__i386__)
    mSaved = _mm_getcsr();
    _mm_setcsr(static_cast<unsigned int>(mSaved) | 0x8040u); // FTZ and DAZ
#elif defined(__aarch64__)
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    mSaved = fpcr;
    fpcr |= (uint64_t(1) << 24); // FZ
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
}

ZFlushDenormals::~ZFlushDenormals()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(static_cast<unsigned int>(mSaved));
#elif defined(__aarch64__)
    __asm__ __volatile__("msr fpcr, %0" : : "r"(mSaved));
#endif
}

} // namespace orvel
