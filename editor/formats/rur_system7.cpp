/*
 * Puts a document's audio into a 'snd ' resource, and takes a loop back out of one. The writer
 * builds the resource in memory, header first and then the samples fetched in runs through
 * AAM_GetSample, and adds it to the open fork only when the audio is complete. The reader looks at
 * the two loop fields alone, at the same offsets the writer uses.
 */
#include "editor/formats/rur_system7.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/formats/file_formats.h"
#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cstring>

using platform::FourCC;
using platform::ReadBE32;
using platform::WriteBE16;
using platform::WriteBE32;

namespace
{

constexpr ResType kSoundType = FourCC("snd ");
constexpr int16_t kSystem7SoundID = 10000;
constexpr int32_t kSamplesAt = 84;
// The samples begin at 84, so a total of 86 leaves two zero bytes after the last one.
constexpr int32_t kHeaderBytes = 86;
constexpr int32_t kLoopStartAt = 32;
constexpr int32_t kLoopEndAt = 36;

} // namespace

Boolean RUR_WriteSystemSevenSound(RURWin* document, int16_t ref)
{
    AAMEditList* list = document->editList;
    const int16_t channels = list->channels;
    // The sampled-sound header describes 8- and 16-bit samples only: deeper output becomes 16 bits.
    const int width = TheFileFormats().save.gBitDepthSetting == 1 ? 1 : 2;
    // Worked out in 64 bits, because a long document can pass what a handle's size can hold; that
    // case ends like a lack of memory. 44100 stereo frames at 16 bits need 176400 + 86 = 176486
    // bytes.
    const int64_t bytes = int64_t(list->length) * channels * width + kHeaderBytes;
    Handle sound = bytes <= INT32_MAX ? ZephNewHandleClear(Size(bytes)) : nullptr;
    if (!sound)
    {
        RUR_ReportFormatError(kFormatSystem7NoMemory);
        return false;
    }
    uint8_t* h = reinterpret_cast<uint8_t*>(*sound);
    WriteBE16(h + 0, 1);
    WriteBE16(h + 2, 1);
    WriteBE16(h + 4, 5);
    WriteBE32(h + 6, channels == 2 ? 192 : 128);
    WriteBE16(h + 10, 1);
    // The Sound Manager's bufferCmd with its high bit set, which makes the parameter an offset
    // from the start of the resource: the sound header begins at byte 20.
    WriteBE16(h + 12, 0x8051);
    WriteBE16(h + 14, 0);
    WriteBE32(h + 16, 20);
    WriteBE32(h + 20, 0);
    WriteBE32(h + 24, uint32_t(channels));
    const double rate = document->rate > 0 ? document->rate : list->rate;
    // A 16.16 fixed-point rate without its fraction. A rate of 65536 or more does not fit and is
    // stored as 0; the extended value at 46 carries the full rate.
    WriteBE32(h + 28, rate > 0 && rate < 65536.0 ? uint32_t(rate) << 16 : 0);
    int32_t loopStart = 0, loopEnd = 0;
    GetLoopStartEnd(document, 0, &loopStart, &loopEnd);
    WriteBE32(h + kLoopStartAt, uint32_t(loopStart));
    WriteBE32(h + kLoopEndAt, uint32_t(loopEnd));
    h[40] = 255;
    h[41] = 60;
    WriteBE32(h + 42, uint32_t(list->length - 1));
    platform::WriteExtended80BE(h + 46, rate);
    WriteBE16(h + 68, uint16_t(width * 8));

    const int16_t bits = document->bits;
    // Bytes per sample in the fetched buffer, which follow the document's depth and not the
    // output's: 24-bit samples take 4.
    const int held = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    const int16_t channelMode = channels == 2 ? 2 : 0;
    bool failed = false;
    for (int32_t position = 0; position < list->length;)
    {
        Ptr p = nullptr;
        const int32_t got = AAM_GetSample(document, position, channelMode, list, 0, -1, -1,
                                          list->length - position, &p, nullptr, false);
        // An empty result has to stop the loop, since position would no longer advance.
        if (got <= 0 || !p)
        {
            failed = true;
            break;
        }
        // A run may be shorter than asked for, and one that is longer is cut so that it cannot
        // write past the handle.
        const int32_t run = std::min(got, list->length - position);
        const uint8_t* in = reinterpret_cast<const uint8_t*>(p);
        uint8_t* out = h + kSamplesAt + int64_t(position) * channels * width;
        for (int32_t i = 0; i < run * channels; ++i)
        {
            const int16_t v = RUR_HeldSampleTo16(in + size_t(i) * size_t(held), bits);
            // The high byte moves from -128..127 to 0..255: -32768 becomes 0 and 32767 becomes
            // 255.
            if (width == 1)
                out[i] = uint8_t((v >> 8) + 128); // unsigned: 128 is silence
            else
                WriteBE16(out + 2 * i, uint16_t(v));
        }
        position += run;
    }
    if (failed)
    {
        DisposeHandle(sound);
        return false;
    }
    const int16_t previous = CurResFile();
    UseResFile(ref);
    Str255 name;
    PStrFromUTF8("Sound", name);
    AddResource(sound, kSoundType, kSystem7SoundID, name);
    if (FileErrorText(ResError(), "Unable to create System 7 sound file.  Zeph has run out of RAM."))
    {
        DisposeHandle(sound);
        UseResFile(previous);
        return false;
    }
    UpdateResFile(ref);
    // Kept before UseResFile, which sets a result of its own.
    const OSErr err = ResError();
    UseResFile(previous);
    return !FileErrorText(err, "Unable to create System 7 sound file.  Zeph has run out of RAM.");
}

// Takes the first 'snd ' of the current resource file, whatever its ID. The record's frame count
// must already be set, because the loop is checked against it.
void RUR_ReadSystemSevenHeader(RURFile* file, RURWin* window)
{
    Handle sound = Get1IndResource(kSoundType, 1);
    if (!sound || !*sound || GetHandleSize(sound) < kLoopEndAt + 4)
        return;
    const uint8_t* h = reinterpret_cast<const uint8_t*>(*sound);
    const uint32_t start = ReadBE32(h, kLoopStartAt);
    const uint32_t end = ReadBE32(h, kLoopEndAt);
    // Read as unsigned, so a negative position looks huge and is refused. A zero at either end
    // makes no loop.
    if (start != 0 && end != 0 && start <= uint32_t(file->frames) && end <= uint32_t(file->frames))
        RUR_MakeLoop(window, int32_t(start), int32_t(end));
}
