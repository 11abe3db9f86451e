// libFuzzer target for the document window's info line: the line is built from whatever fields a file
// header gave the document (rate, depth, channels, length, compression, type), and no value of them
// may write past the line or leave it unterminated. A rate of 1e235 Hz once overflowed it.
// Built with ZEPH_FUZZ (tools/fuzz editor/placard).

#include "editor/documents/aam.h"
#include "editor/documents/rur_win.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/rur_win_view.h"
#include "placard_input.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The editor's layers wired together once, as the program's start-up does.
    static bool wired = false;
    if (!wired)
    {
        InstallZephServices();
        wired = true;
    }
    static AAMEditList* list = AAM_New();
    if (!list)
        __builtin_trap();
    const fixtures::PlacardFields f = fixtures::ReadPlacardInput(data, size);
    static RURWin w;
    std::memset(&w, 0, sizeof w);
    w.editList = list;
    list->rate = f.rate;
    list->channels = f.channels;
    list->length = f.frames;
    w.rate = f.rate;
    w.bits = f.bits;
    w.fromEightBit = (f.flags & 1) ? 1 : 0;
    w.compressionType = f.compression;
    w.compressionRatio = f.ratio;
    w.fileType = f.fileType;
    static char bext[4];
    w.broadcastChunk = (f.flags & 2) ? bext : nullptr;
    std::memset(w.lastInfoText, 'x', sizeof w.lastInfoText);
    AWM_UpdatePlacardText(&w);
    if (std::memchr(w.lastInfoText, 0, sizeof w.lastInfoText) == nullptr)
        __builtin_trap();
    return 0;
}
