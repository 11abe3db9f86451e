// libFuzzer target for the movie import: any bytes, read as a movie or sound file by the movie layer,
// must open into a document whose workspace reads, or be refused with a message, never crash.
// Built with ZEPH_FUZZ (tools/fuzz editor/movie).

#include "editor/documents/rur_scratch.h"
#include "fuzz_input.h"
#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is named without an extension, so it goes to the movie import; the workspaces go to a
    // scratch folder of their own.
    static const fuzz::Input input("/tmp/zeph-movie-fuzz-XXXXXX", "input");
    static ScratchFolder scratch("zeph-movie-fuzz-scratch");
    static const bool ready = [&]
    {
        int16_t vRefNum = 0;
        int32_t dirID = 0;
        if (!scratch.CatalogIDs(&vRefNum, &dirID))
            return false;
        numDrives = 1;
        drives[0] = ScratchDisk{{}, vRefNum, dirID, 0, 1, 1, 0};
        return true;
    }();
    if (!input.ok || !ready)
        __builtin_trap();
    input.Write(data, size);
    const fuzz::Document d = fuzz::Open(input.spec);
    if (RURFile* file = d.file)
    {
        if (file->channels < 1 || file->channels > 2 || file->bits != 16 || d.doc->markerCount >= kMaxMarkers)
            __builtin_trap();
        static std::vector<char> buffer(4096 * 2 * 2);
        const int32_t frames = std::min<int32_t>(file->frames, 4096);
        if (frames > 0)
            RUR_Retrieve(file, 0, frames, 2, buffer.data(), false);
        RUR_Kill(file, true); // the workspace goes with it
    }
    fuzz::Close(d);
    return 0;
}
