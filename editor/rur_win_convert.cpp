// Conversions on open: 8-bit, packed 24-bit PARIS and compressed files become a workspace of linear
// samples that replaces the document's audio; the opened file is left untouched.
#include "editor/rur_win.h"

#include "editor/apm_progress.h"
#include "editor/apm_workspace.h"
#include "editor/rur_compression.h"
#include "editor/rur_errors.h"
#include "editor/rur_aq.h"
#include "editor/rur_io.h"
#include "editor/rur_paris.h"
#include "editor/rur_redux.h"
#include "editor/rur_utils.h"
#include "platform/files/files.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// The 8-bit and PARIS imports share this text; the compressed import words its own memory message.
constexpr const char* kOutOfMemory =
    "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing application "
    "memory from Finder or closing some audio document windows.";
constexpr const char* kDiskError = "Zeph™ could not complete this operation because a disk error occurred.  This "
                                   "problem may have occurred because there was not enough free disk space.";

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

// Drops a half-written workspace and yields the -1 that the importers return, so an error path
// after its creation needs one return. Paths before that return -1 directly.
int16_t Fail(RURFile* workspace)
{
    if (workspace)
        APM_DeleteWorkspace(workspace);
    return -1;
}

} // namespace

// Widens 8-bit audio block by block: read up to 32768 frames, multiply each sample by 256 and
// write the result at the same frame position. The document's audio is replaced only by the
// APM_AcceptWorkspace call at the end, so an error or a cancel on the way just deletes the
// workspace. Returns 0, or -1 on failure or cancel.
int16_t RUR_EightToSixteen(RURWin* win, RURFile* file)
{
    // A file that states no channels counts as mono, so the buffers below are not empty.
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
    // In a WAVE file the byte 128 is silence, so bytes are centred first: 0 becomes -32768, 128
    // becomes 0 and 255 becomes 32512. Other files hold signed bytes, where 0xFF is -1 and becomes
    // -256.
    const bool unsignedBytes = file->format == kRURFileWAVE;
    for (int32_t at = 0; at < file->frames;)
    {
        const int32_t want = std::min<int32_t>(32768, file->frames - at);
        const int32_t got = RUR_Retrieve(file, at, want, 2, reinterpret_cast<Ptr>(read.data()), false);
        if (got <= 0)
            break;
        auto* out = reinterpret_cast<int16_t*>(write.data());
        for (int32_t i = 0; i < got * channels; ++i)
            out[i] = unsignedBytes ? int16_t((int32_t(read[size_t(i)]) - 128) * 256)
                                   : int16_t(int32_t(int8_t(read[size_t(i)])) * 256);
        if (!RUR_WriteRURSamps(workspace, at, got, reinterpret_cast<Ptr>(write.data())))
        {
            APM_ProgressFinish();
            ErrMessText(kDiskError, 0);
            return Fail(workspace);
        }
        // Advances by what arrived, not by what was asked for, so a short read leaves no gap in
        // the workspace.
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

// Unpacks 24-bit samples into one 32-bit integer each. The loop has two limits, the audio bytes in
// the fork and the frames the file claims, and stops at the first one reached.
int16_t RUR_ImportParis24(RURWin* win, RURFile* file)
{
    const int16_t channels = std::max<int16_t>(1, file->channels);
    std::vector<uint8_t> read;
    std::vector<int32_t> unpacked;
    try
    {
        read.assign(size_t(65536) * channels, 0);
        unpacked.assign(size_t(131072) * channels / sizeof(int32_t), 0);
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
    // 2048 bytes of the fork are not counted as audio. A fork shorter than that gives 0, and the
    // loop does not run.
    const int64_t total = std::max<int64_t>(0, forkLength - 2048);
    SetFPos(file->dataRef, fsFromStart, file->dataOffset);
    int64_t done = 0;
    int32_t frame = 0;
    while (done < total && frame < file->frames)
    {
        // 32736 is 1023 blocks of 32 bytes, so a full read ends on a block boundary and the next
        // read starts with a fresh block. It unpacks to 10230 samples.
        int32_t count = int32_t(std::min<int64_t>(32736, total - done));
        const OSErr err = RUR_FSReadNoCache(file->dataRef, &count, reinterpret_cast<Ptr>(read.data()));
        // Only the bytes this read delivered are unpacked: a short block's tail is cleared, so no
        // bytes of the previous block are unpacked a second time, and a read that delivers nothing
        // ends the import.
        if (count <= 0 || (err != noErr && err != eofErr))
            break;
        // The unpacker gets whole blocks: 100 bytes are rounded up to 128, and the 28 bytes after
        // the data are cleared.
        const int32_t blockBytes = std::max<int32_t>(32, (count + 31) / 32 * 32);
        std::fill(read.begin() + count, read.begin() + blockBytes, uint8_t(0));
        int samples = 0;
        if (_pafUnpackNative24(read.data(), blockBytes, file->littleEndian, unpacked.data(), 1, &samples) != 0)
            break;
        // The shift brings each value down to 24-bit range and keeps its sign: 0x7FFFFF00 becomes
        // 0x007FFFFF.
        for (int i = 0; i < samples; ++i)
            unpacked[size_t(i)] >>= 8;
        // Every 32-byte block packs ten 24-bit samples; of a short read only the samples it delivered
        // whole count.
        const int32_t delivered = count / 32 * 10 + std::min(10, count % 32 / 3);
        int32_t frames = std::min(samples, delivered) / channels;
        frames = std::min(frames, file->frames - frame);
        if (frames > 0 && !RUR_WriteRURSamps(workspace, frame, frames, reinterpret_cast<Ptr>(unpacked.data())))
        {
            APM_ProgressFinish();
            ErrMessText(kDiskError, 0);
            return Fail(workspace);
        }
        done += count;
        frame += std::max(frames, 0);
        if (APM_ProgressUpdate(frame) == 2)
        {
            APM_ProgressFinish();
            return Fail(workspace);
        }
        if (err == eofErr)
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

// Decodes whole packets at a time, turns the samples to native byte order and writes them to a
// workspace. That workspace has the codec's decoded depth, or 16 bits when the file states 8.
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
    // The largest multiple of a packet within 8192 frames: 1152 frames per packet give 7 packets,
    // or 8064 frames. A packet longer than 8192 makes the quotient 0, and the block is then one
    // packet.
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
    // No length is given here; the -1 is made good after the loop, when the number of decoded
    // frames is known.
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
            FileErrorText(-1, "Error while calling SoundConverterConvertBuffer.");
            return Fail(workspace);
        }
        if (got == 0)
            break;
        RUR_ToNativeOrder(buffer.data(), got * channels, bits);
        // The flag is global, so it is cleared just for this write when the samples have 16 bits
        // or fewer, and put back before the result is tested. That way the error return leaves it
        // as it was too.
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
    // Must come before the workspace is accepted, so that its length is what was really decoded,
    // even if the file claimed more.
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
    // A Pascal string is copied with its length byte: a name of 5 characters takes 6 bytes.
    std::memcpy(win->title, file->spec.name, size_t(file->spec.name[0]) + 1);
    return 0;
}
