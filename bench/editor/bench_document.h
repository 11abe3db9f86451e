#pragma once

// The set-up the editor's document benchmarks share: the document layers started headless with a
// fresh folder as the only scratch drive, a source file written block by block, a document over it
// (current, wholly selected), and closing everything but the source between runs.

#include "bench_scratch_drive.h"
#include "editor/common/rur_open_docs.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench
{

// Frames a source file is written with at a time.
constexpr int32_t kSourceBlockFrames = 65536;

// Starts the document layers on the headless backends, with a new folder made from `pattern` (a
// mkdtemp pattern) as the only scratch drive; returns the folder.
inline std::string StartDocuments(const char* pattern)
{
    setenv("ZEPH_BACKEND", "headless", 0);
    std::string folder(pattern);
    if (!mkdtemp(folder.data()))
        std::abort();
    RUR_AQInit();
    RUR_SMInit();
    RUR_WinInit();
    UseFolderAsScratchDrive(folder);
    return folder;
}

// A scratch file of frames frames, channels and bits, its samples filled kSourceBlockFrames at a time:
// fill(firstFrame, frames, block) writes a block's interleaved samples as the editor holds them (16-bit
// words up to 16 bits a sample, else 32-bit words) before it is written.
template <typename Fill> RURFile* MakeSource(int32_t frames, int16_t channels, int16_t bits, Fill fill)
{
    const int width = bits <= 16 ? 2 : 4;
    const int16_t slot = RUR_CreateTempFile(int64_t(frames) * channels * (bits + 7) / 8);
    if (slot < 0)
        std::abort();
    RURFile* f = &availRUR[slot];
    f->frames = frames;
    f->channels = channels;
    f->bits = bits;
    f->rate = 44100.0;
    std::vector<char> block(size_t(kSourceBlockFrames) * size_t(channels) * size_t(width));
    for (int32_t at = 0; at < frames; at += kSourceBlockFrames)
    {
        const int32_t n = std::min(kSourceBlockFrames, frames - at);
        fill(at, n, block.data());
        RUR_WriteRURSamps(f, at, n, block.data());
    }
    return f;
}

// Makes a freshly written source a settled file, as a document's file is when it is opened: written
// through to the disk and read once, so that the first run measured does not pay for its new blocks.
inline void Settle(RURFile* source)
{
    FSFlushFork(source->dataRef);
    const int width = source->bits <= 16 ? 2 : 4;
    std::vector<char> scratch(size_t(kSourceBlockFrames) * size_t(source->channels) * size_t(width));
    for (int32_t done = 0; done < source->frames; done += kSourceBlockFrames)
    {
        int32_t n = std::min(kSourceBlockFrames, source->frames - done);
        RUR_RetrieveRUR(source, done, &n, source->channels == 2 ? 2 : 0, scratch.data(), false);
    }
}

// The same for a file written outside the editor (a reference tool's input).
inline void SettleFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    fsync(fd);
    std::vector<char> scratch(1 << 20);
    while (read(fd, scratch.data(), scratch.size()) > 0)
    {
    }
    close(fd);
}

// A new document window over the whole of source, current and wholly selected, with its first undo
// step recorded when undoable.
inline RURWin* NewDocument(RURFile* source, bool undoable = true)
{
    const int16_t index = RUR_WinNewRecord(true);
    RURWin* w = &gafmWin[index];
    w->editList->length = source->frames;
    w->editList->channels = source->channels;
    w->editList->rate = source->rate;
    w->bits = source->bits;
    w->rate = source->rate;
    w->selStart = 0;
    w->selEnd = source->frames;
    w->selChannel = 2;
    const AAMEdit edit{source, 0, source->frames, 0, source->frames};
    AAM_AddEdit(w->editList, &edit, 0);
    if (undoable)
        RUR_WinMakeUndoable(w, "Original", 0, 0, false);
    currRURWin = index;
    return w;
}

// Closes every document and every scratch file but keep, which a closing document would otherwise
// close with it (its edit list may keep keep's edit under a processed one).
inline void CloseAllBut(const RURFile* keep)
{
    while (numRURWin > 0)
    {
        gafmWin[0].editList->editCount = 0;
        RUR_WinKillRecord(0);
    }
    for (int i = 0; i < kRURFileCount; ++i)
        if (availRUR[i].dataRef != 0 && &availRUR[i] != keep)
            RUR_Kill(&availRUR[i], true);
}

// The 44-byte header of a canonical 44.1 kHz PCM WAVE file of frames frames.
inline void WriteWaveHeader(std::ostream& out, int16_t channels, int16_t bits, int64_t frames)
{
    auto le = [&](uint32_t v, int bytes)
    {
        for (int k = 0; k < bytes; ++k)
            out.put(char(v >> (8 * k)));
    };
    const uint32_t frameBytes = uint32_t(channels) * uint32_t(bits / 8);
    const uint32_t dataBytes = uint32_t(frames * frameBytes);
    out.write("RIFF", 4);
    le(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    le(16, 4);
    le(1, 2);
    le(uint32_t(channels), 2);
    le(44100, 4);
    le(44100 * frameBytes, 4);
    le(frameBytes, 2);
    le(uint32_t(bits), 2);
    out.write("data", 4);
    le(dataBytes, 4);
}

} // namespace bench
