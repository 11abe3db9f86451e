// libFuzzer target for the sound-file readers (AIFF, AIFC with its compressed kinds, and WAVE): any
// bytes must open into a document or be refused with a message, never crash, and an opened file's
// samples must read.
// Built with ZEPH_FUZZ (tools/fuzz editor).

#include "fuzz_input.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::Input input("/tmp/zeph-audio-fuzz-XXXXXX", "input");
    if (!input.ok)
        __builtin_trap();
    input.Write(data, size);
    const fuzz::Document d = fuzz::Open(input.spec);
    if (RURFile* file = d.file)
    {
        if (file->channels < 1 || file->channels > 2 || d.doc->markerCount >= kMaxMarkers ||
            d.doc->regionCount >= kMaxRegions)
            __builtin_trap();
        static std::vector<char> buffer(4096 * 2 * 4);
        const int32_t frames = std::min<int32_t>(file->frames, 4096);
        if (frames > 0)
            RUR_Retrieve(file, 0, frames, 2, buffer.data(), false);
        RUR_Kill(file, true);
    }
    fuzz::Close(d);
    return 0;
}
