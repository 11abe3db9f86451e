// libFuzzer target for the PARIS reader: any bytes in a file named as a PARIS file must open into a
// document or be refused with a message, never crash, and an opened file's samples must read in every
// channel mode. Built with ZEPH_FUZZ (tools/fuzz editor/paris).

#include "editor/rur.h"
#include "editor/rur_aq.h"
#include "editor/rur_io.h"
#include "editor/rur_markers.h"
#include "editor/rur_save.h"
#include "editor/rur_sm.h"
#include "editor/rur_win.h"
#include "platform/alert/alert.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct Setup
{
    std::string path;
    FSSpec spec{};
    bool ok = false;

    Setup()
    {
        char folder[] = "/tmp/zeph-paris-fuzz-XXXXXX";
        if (!mkdtemp(folder) || !RUR_AQInit() || !RUR_SMInit())
            return;
        RUR_WinInit();
        RUR_InstallFileFormats();
        // The extension makes every input that is not an AIFF or WAVE file a PARIS file.
        path = std::string(folder) + "/input.paf";
        std::ofstream(path).put('x');
        FSRef ref;
        ok = FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr &&
             FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) == noErr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (!setup.ok)
        __builtin_trap();
    std::ofstream(setup.path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const int16_t index = RUR_WinNewRecord(true);
    if (index < 0)
        __builtin_trap();
    RURWin* doc = &gafmWin[index];
    StandardFileReply reply{};
    reply.sfGood = true;
    reply.sfFile = setup.spec;
    const int16_t slot = RUR_New(&reply, doc);
    if (slot >= 0)
    {
        RURFile* file = &availRUR[slot];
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
    RUR_ClearMarkerTables(doc);
    RUR_WinKillRecord(index);
    platform::alert::ClearRecordedAlerts();
    return 0;
}
