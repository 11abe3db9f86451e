/*
 * Turns the selection back to front in two layers: DoReverseProcessing, called through
 * ReverseKernel, mirrors the frames inside each block, and the work loop's backwards mode puts the
 * blocks themselves in mirrored order.
 */
#include "editor/processing/process_reverse.h"

#include "editor/processing/apm_run.h"

#include <cstdint>
#include <cstring>

namespace
{

void ReverseKernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t, int32_t, int16_t bits,
                   void*)
{
    DoReverseProcessing(frames, stereo, source, work, bits);
}

// Frames moved whole, as one word each (a frame's samples keep their order), last to first.
template <typename Frame> void ReverseFrames(int32_t frames, const char* source, char* destination)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        Frame f;
        std::memcpy(&f, source + size_t(i) * sizeof(Frame), sizeof(Frame));
        // Source and destination must not overlap: with 4 frames, frame 0 is written to place 3
        // before frame 3 has been read.
        std::memcpy(destination + size_t(frames - 1 - i) * sizeof(Frame), &f, sizeof(Frame));
    }
}

} // namespace

void DoReverseProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int16_t bits)
{
    const size_t frameBytes = size_t(stereo ? 2 : 1) * (bits <= 16 ? 2 : 4);
    switch (frameBytes)
    {
    case 2:
        ReverseFrames<uint16_t>(frames, source, destination);
        break;
    // Four bytes are a 16-bit stereo frame or one 32-bit mono sample; either way nothing inside
    // the word needs reordering.
    case 4:
        ReverseFrames<uint32_t>(frames, source, destination);
        break;
    // Eight bytes, stereo in 32-bit words, is the one size left.
    default:
        ReverseFrames<uint64_t>(frames, source, destination);
        break;
    }
}

int16_t ReverseDoWork(ProcessDescriptor*)
{
    APMWorkLoop loop{"Reverse", &ReverseKernel, nullptr};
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
