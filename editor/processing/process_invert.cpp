#include "editor/processing/process_invert.h"

#include "editor/processing/apm_run.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{

template <typename Sample> void Negate(int32_t samples, const char* source, char* destination, Sample lowest)
{
    using Word = std::make_unsigned_t<Sample>;
    for (int32_t i = 0; i < samples; ++i)
    {
        Sample v;
        std::memcpy(&v, source + size_t(i) * sizeof v, sizeof v);
        // The most negative value has no counterpart and stays; the rest are negated in the word's
        // own width, without a branch, so that the loop runs in vector registers (the negation of an
        // unsigned word wraps: the most negative 32-bit word comes back as itself).
        const Sample out = v == lowest ? v : Sample(Word(0) - Word(v));
        std::memcpy(destination + size_t(i) * sizeof out, &out, sizeof out);
    }
}

void InvertKernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t, int32_t, int16_t bits, void*)
{
    DoInvertProcessing(frames, stereo, source, work, bits);
}

} // namespace

void DoInvertProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int16_t bits)
{
    const int32_t samples = frames * (stereo ? 2 : 1);
    if (bits <= 16)
        Negate<int16_t>(samples, source, destination, int16_t(INT16_MIN));
    else
        Negate<int32_t>(samples, source, destination, bits == 24 ? -8388608 : INT32_MIN);
}

int16_t InvertDoWork(ProcessDescriptor*)
{
    APMWorkLoop loop{"Invert", &InvertKernel, nullptr};
    loop.progressTitle = "Invert...";
    loop.spliceFailedMessage = "Invert in could not complete because Zeph™ ran out of memory.";
    return APM_RunWorkLoop(loop);
}

int16_t InvertExecute(ProcessDescriptor* descriptor)
{
    return InvertDoWork(descriptor);
}
