// libFuzzer target for the sound-file readers (AIFF, AIFC with its compressed kinds, and WAVE): any
// bytes must open into a document or be refused with a message, never crash, and an opened file's
// samples must read.
// Built with ZEPH_FUZZ (tools/fuzz editor).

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
        char folder[] = "/tmp/zeph-audio-fuzz-XXXXXX";
        if (!mkdtemp(folder) || !RUR_AQInit() || !RUR_SMInit())
            return;
        RUR_WinInit();
        RUR_InstallFileFormats();
        path = std::string(folder) + "/input";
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
        if (file->channels < 1 || file->channels > 2 || doc->markerCount >= kMaxMarkers ||
            doc->regionCount >= kMaxRegions)
            __builtin_trap();
        static std::vector<char> buffer(4096 * 2 * 4);
        const int32_t frames = std::min<int32_t>(file->frames, 4096);
        if (frames > 0)
            RUR_Retrieve(file, 0, frames, 2, buffer.data(), false);
        RUR_Kill(file, true);
    }
    RUR_ClearMarkerTables(doc);
    RUR_WinKillRecord(index);
    platform::alert::ClearRecordedAlerts();
    return 0;
}
