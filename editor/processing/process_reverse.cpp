#include "editor/processing/process_reverse.h"

#include "editor/processing/apm_run.h"

#include <cstring>

namespace
{

void Kernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t, int32_t, int16_t bits, void*)
{
    DoReverseProcessing(frames, stereo, source, work, bits);
}

} // namespace

void DoReverseProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int16_t bits)
{
    const size_t frameBytes = size_t(stereo ? 2 : 1) * (bits <= 16 ? 2 : 4);
    for (int32_t i = 0; i < frames; ++i)
        std::memcpy(destination + size_t(frames - 1 - i) * frameBytes, source + size_t(i) * frameBytes, frameBytes);
}

int16_t ReverseDoWork(ProcessDescriptor*)
{
    APMWorkLoop loop{"Reverse", &Kernel, nullptr};
    // Each block is reversed and written where it belongs in the reversed selection.
    loop.backwards = true;
    loop.progressTitle = "Reverse...";
    loop.noWorkspaceMessage =
        "Unable to perform Reverse.  All scratch disks may be full, , or the process may have been canceled.";
    loop.spliceFailedMessage = "Reverse could not complete due to a lack of memory.";
    return APM_RunWorkLoop(loop);
}

int16_t ReverseExecute(ProcessDescriptor* descriptor)
{
    return ReverseDoWork(descriptor);
}
