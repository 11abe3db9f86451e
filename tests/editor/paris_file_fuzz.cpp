// libFuzzer target for the PARIS reader: any bytes in a file named as a PARIS file must open into a
// document or be refused with a message, never crash, and an opened file's samples must read in every
// channel mode. Built with ZEPH_FUZZ (tools/fuzz editor/paris).

#include "fuzz_input.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The extension makes every input that is not an AIFF or WAVE file a PARIS file.
    static const fuzz::Input input("/tmp/zeph-paris-fuzz-XXXXXX", "input.paf");
    if (!input.ok)
        __builtin_trap();
    input.Write(data, size);
    const fuzz::Document d = fuzz::Open(input.spec);
    if (RURFile* file = d.file)
    {
        if (file->channels < 1 || file->channels > 2 || file->frames < 0)
            __builtin_trap();
        static std::vector<char> buffer(4096 * 2 * 4);
        const int32_t frames = std::min<int32_t>(file->frames, 4096);
        // An odd start and length: only whole blocks of 24-bit files may be read from the disk.
        for (int16_t mode : {int16_t(2), int16_t(0), int16_t(1)})
            if (frames > 1)
                RUR_Retrieve(file, 1, frames - 1, mode, buffer.data(), false);
        RUR_Kill(file, true);
    }
    fuzz::Close(d);
    return 0;
}
