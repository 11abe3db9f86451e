// Conversions on open: 8-bit, packed 24-bit PARIS and compressed files become a workspace of linear
// samples that replaces the document's audio; the opened file is left untouched.
#include "editor/windows/rur_win_convert.h"

#include "editor/common/apm_progress.h"
#include "editor/documents/apm_workspace.h"
#include "editor/formats/rur_compression.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/formats/rur_paris.h"
#include "editor/documents/rur_redux.h"
#include "editor/common/rur_utils.h"
#include "platform/files/files.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr const char* kOutOfMemory =
    "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing application "
    "memory from Finder or closing some audio document windows.";

void Title(const char* text, Str255 out)
{
    PStrFromUTF8(text, out);
}

void Beeps()
{
    SysBeep(200);
    SysBeep(200);
}

// A workspace record by slot, or null.
RURFile* Workspace(int16_t slot)
{
    return slot >= 0 ? &availRUR[slot] : nullptr;
}

int16_t Fail(RURFile* workspace)
{
    if (workspace)
        APM_DeleteWorkspace(workspace);
    return -1;
}

} // namespace

int16_t RUR_EightToSixteen(RURWin* win, RURFile* file)
{
    const int16_t channels = std::max<int16_t>(1, file->channels);
    std::vector<uint8_t> read, write;
    try
    {
        read.assign(size_t(32768) * channels, 0);
        write.assign(size_t(65536) * channels, 0);
    }
    catch (const std::bad_alloc&)
    {
        Beeps();
        ErrMessText(kOutOfMemory, 0);
        return -1;
    }
    RURFile* workspace = Workspace(APM_MakeWorkspace(win, 2, 0, file->frames, 16));
    if (!workspace)
    {
        ErrMessText("There is not enough scratch disk space for Zeph™ to import this 8-bit audio document.", 0);
        return -1;
    }
    Str255 title;
    Title("Import 8-bit audio document...", title);
    APM_ProgressInitiate(1, file->frames, 10, title, 1);
    // The sample reader gives every format's 8-bit samples as signed bytes (a WAVE file's unsigned
    // bytes already less 128), so each widens as the signed byte x 256.
    for (int32_t at = 0; at < file->frames;)
    {
        const int32_t want = std::min<int32_t>(32768, file->frames - at);
        const int32_t got = RUR_Retrieve(file, at, want, 2, reinterpret_cast<Ptr>(read.data()), false);
        if (got <= 0)
            break;
        auto* out = reinterpret_cast<int16_t*>(write.data());
        for (int32_t i = 0; i < got * channels; ++i)
            out[i] = int16_t(int32_t(int8_t(read[size_t(i)])) * 256);
        if (!RUR_WriteRURSamps(workspace, at, got, reinterpret_cast<Ptr>(write.data())))
        {
            APM_ProgressFinish();
            ErrMessText(kDiskError, 0);
            return Fail(workspace);
        }
        at += got;
        if (APM_ProgressUpdate(at) == 2)
        {
            APM_ProgressFinish();
            return Fail(workspace);
        }
    }
    APM_ProgressFinish();
    win->bits = 16;
    win->fromEightBit = 1;
    if (APM_AcceptWorkspace(win, workspace, 1, 1, -1, -1, win->selStart, win->selEnd) != 0)
    {
        ErrMessText("Import 8-bit audio document could not complete because Zeph™ ran out of memory.", 0);
        return Fail(workspace);
    }
    return 0;
}

int32_t RUR_UnpackParis24(const uint8_t* data, int32_t bytes, Boolean reverse, int32_t* out)
{
    if (bytes <= 0)
        return 0;
    // Whole blocks unpack in place; a partial last block is unpacked from a zero-padded copy, so no
    // byte beyond those given is read.
    const int32_t whole = bytes / 32 * 32, rest = bytes - whole;
    int samples = 0;
    if (whole > 0 && _pafUnpackNative24(data, whole, reverse, out, 1, &samples) != 0)
        return -1;
    int32_t total = samples;
    if (rest > 0)
    {
        uint8_t block[32] = {};
        std::memcpy(block, data + whole, size_t(rest));
        int32_t words[10] = {};
        int tail = 0;
        if (_pafUnpackNative24(block, 32, reverse, words, 1, &tail) != 0)
            return -1;
        // Sample k is the stream bytes 3k to 3k + 2; in big-endian words each group of four stream
        // bytes lies reversed in the file. It counts when all three of its bytes were given.
        auto at = [reverse](int32_t j) { return reverse ? j : (j & ~3) + 3 - (j & 3); };
        int32_t delivered = 0;
        while (delivered < 10 && std::max({at(3 * delivered), at(3 * delivered + 1), at(3 * delivered + 2)}) < rest)
            ++delivered;
        std::memcpy(out + total, words, sizeof(int32_t) * size_t(delivered));
        total += delivered;
    }
    for (int32_t i = 0; i < total; ++i)
        out[i] >>= 8;
    return total;
}

int16_t RUR_ImportParis24(RURWin* win, RURFile* file)
{
    const int16_t channels = std::max<int16_t>(1, file->channels);
    std::vector<uint8_t> read;
    std::vector<int32_t> unpacked, interleaved;
    try
    {
        read.assign(size_t(65536) * channels, 0);
        unpacked.assign(size_t(131072) * channels / sizeof(int32_t), 0);
        interleaved.assign(unpacked.size(), 0);
    }
    catch (const std::bad_alloc&)
    {
        Beeps();
        ErrMessText(kOutOfMemory, 0);
        return -1;
    }
    RURFile* workspace = Workspace(APM_MakeWorkspace(win, 0, 0, file->frames, win->bits));
    if (!workspace)
        return -1;
    Str255 title;
    Title("Importing 24-bit PARIS...", title);
    APM_ProgressInitiate(1, file->frames, 10, title, 1);
    int64_t forkLength = 0;
    GetEOF(file->dataRef, &forkLength);
    const int64_t total = std::max<int64_t>(0, forkLength - 2048);
    SetFPos(file->dataRef, fsFromStart, file->dataOffset);
    int64_t done = 0;
    int32_t frame = 0, held = 0;
    while (done < total && frame < file->frames)
    {
        // A short read leaves part of a block: its bytes wait at the buffer's start for the rest,
        // so every block is unpacked once, from bytes read for it.
        int32_t count = int32_t(std::min<int64_t>(32736, total - done));
        const OSErr err = RUR_FSReadNoCache(file->dataRef, &count, reinterpret_cast<Ptr>(read.data() + held));
        if (count <= 0 || (err != noErr && err != eofErr))
            break;
        done += count;
        held += count;
        const bool last = done >= total || err == eofErr;
        // Each group of ten frames is one block per channel. Whole groups are unpacked; the last
        // read's partial group is completed with zeros (silence), never with bytes of an earlier read.
        const int32_t unit = 32 * channels;
        int32_t use = held / unit * unit;
        if (last && held > use)
        {
            use += unit;
            std::fill(read.begin() + held, read.begin() + use, uint8_t(0));
            held = use;
        }
        const int32_t samples = RUR_UnpackParis24(read.data(), use, file->littleEndian, unpacked.data());
        std::memmove(read.data(), read.data() + use, size_t(held - use));
        held -= use;
        if (samples < 0)
            break;
        const int32_t groups = samples / (10 * channels);
        for (int32_t g = 0; g < groups; ++g)
            for (int32_t f = 0; f < 10; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    interleaved[size_t((g * 10 + f) * channels + c)] = unpacked[size_t((g * channels + c) * 10 + f)];
        const int32_t frames = std::min(groups * 10, file->frames - frame);
        if (frames > 0 && !RUR_WriteRURSamps(workspace, frame, frames, reinterpret_cast<Ptr>(interleaved.data())))
        {
            APM_ProgressFinish();
            ErrMessText(kDiskError, 0);
            return Fail(workspace);
        }
        frame += std::max(frames, 0);
        if (APM_ProgressUpdate(frame) == 2)
        {
            APM_ProgressFinish();
            return Fail(workspace);
        }
        if (last)
            break;
    }
    if (APM_AcceptWorkspace(win, workspace, 1, 1, -1, -1, win->selStart, win->selEnd) != 0)
    {
        APM_ProgressFinish();
        ErrMessText("Import 24-bit PARIS audio document could not complete because Zeph™ ran out of memory.", 0);
        return Fail(workspace);
    }
    APM_ProgressFinish();
    return 0;
}

int16_t RUR_ImportCompressedAIFF(RURWin* win, RURFile* file)
{
    int32_t perPacket = 0, packetBytes = 0;
    int16_t decodedBits = 0;
    if (!RUR_CompressedGeometry(file->compressionType, file->bits, file->channels, &perPacket, &packetBytes,
                                &decodedBits))
    {
        ErrMessText("Zeph™ was unable to complete the requested conversion because the Sound Converter returned "
                    "an error.",
                    0);
        return -1;
    }
    const int16_t bits = file->bits == 8 ? int16_t(16) : decodedBits;
    const int16_t channels = std::max<int16_t>(1, file->channels);
    const int32_t block = std::max<int32_t>(perPacket, 8192 / perPacket * perPacket);
    std::vector<uint8_t> buffer;
    try
    {
        buffer.assign(size_t(block) * channels * 4, 0);
    }
    catch (const std::bad_alloc&)
    {
        ErrMessText("Zeph™ was unable to complete the requested conversion because it ran out of RAM.", 0);
        return -1;
    }
    RURFile* workspace = Workspace(APM_MakeWorkspace(win, 0, 0, -1, bits));
    if (!workspace)
    {
        ErrMessText("There is not enough scratch disk space for Zeph™ to import this compressed audio document.", 0);
        return -1;
    }
    Str255 title;
    Title("Importing compressed audio...", title);
    APM_ProgressInitiate(1, file->frames, 10, title, 1);
    int32_t written = 0;
    while (written < file->frames)
    {
        const int32_t want = std::min(block, file->frames - written);
        const int32_t got = RUR_DecodeCompressed(file, written, want, buffer.data());
        if (got < 0)
        {
            APM_ProgressFinish();
            FileErrorText(-1, "Converting audio.");
            return Fail(workspace);
        }
        if (got == 0)
            break;
        RUR_ToNativeOrder(buffer.data(), got * channels, bits);
        const uint8_t saved = gSpecialVSTRead24Bit;
        gSpecialVSTRead24Bit = bits > 16 ? saved : 0;
        const Boolean ok = RUR_WriteRURSamps(workspace, written, got, reinterpret_cast<Ptr>(buffer.data()));
        gSpecialVSTRead24Bit = saved;
        if (!ok)
        {
            APM_ProgressFinish();
            ErrMessText(kDiskError, 0);
            return Fail(workspace);
        }
        written += got;
        if (APM_ProgressUpdate(written) == 2)
        {
            APM_ProgressFinish();
            return Fail(workspace);
        }
    }
    APM_ProgressFinish();
    workspace->frames = written;
    if (file->bits == 8)
    {
        win->bits = 16;
        win->fromEightBit = 1;
    }
    if (APM_AcceptWorkspace(win, workspace, 1, 1, -1, -1, win->selStart, win->selEnd) != 0)
    {
        ErrMessText("Import compressed audio document could not complete because Zeph™ ran out of memory.", 0);
        return Fail(workspace);
    }
    std::memcpy(win->title, file->spec.name, size_t(file->spec.name[0]) + 1);
    return 0;
}
