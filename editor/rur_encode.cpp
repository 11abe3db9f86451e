// The sample encoding of a save: the document read block by block through its edit list, rescaled or
// dithered to the output depth and written in the output's byte order and sample format, and the
// compressed path of AIFC files. rur_save.cpp runs the save sequence around these.

#include "editor/rur_encode.h"

#include "editor/aam.h"
#include "editor/apm_progress.h"
#include "editor/rur.h"
#include "editor/rur_aiff.h"
#include "editor/rur_aq.h"
#include "editor/rur_compression.h"
#include "editor/rur_dither.h"
#include "editor/rur_errors.h"
#include "editor/rur_io.h"
#include "editor/rur_save.h"
#include "editor/rur_utils.h"
#include "platform/base/byte_order.h"
#include "platform/base/sample_kernels.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

int32_t ReadSample(const uint8_t* p, int width)
{
    if (width == 1)
        return int8_t(*p);
    if (width == 2)
    {
        int16_t s;
        std::memcpy(&s, p, 2);
        return s;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One sample of sourceBits as a value of outBits: shorter words keep the top bits, longer ones get
// zero low bits.
int32_t Rescale(int32_t v, int16_t sourceBits, int16_t outBits)
{
    if (outBits < sourceBits)
        return v >> (sourceBits - outBits);
    return int32_t(uint32_t(v) << (outBits - sourceBits));
}

// 32-bit AIFF, Sonic AIFF and WAVE files hold floats; the other formats hold integers.
bool WritesFloat(int16_t format)
{
    return format == kRURFileAIFF || format == kRURFileSonicAIFF || format == kRURFileWAVE;
}

float ToFloat(int32_t v, int16_t sourceBits)
{
    const double full = sourceBits <= 8    ? 127.0
                        : sourceBits <= 16 ? 32767.0
                        : sourceBits <= 24 ? 8388607.0
                                           : 2147483647.0;
    return float(double(v) / full);
}

// Appends one sample in the output's layout: big-endian for AIFF and Sound Designer files, the
// raw output's swapped byte pairs, or little-endian WAVE with unsigned 8-bit samples.
void PutSample(std::vector<uint8_t>& out, int32_t v, int16_t format, int width, bool asFloat,
               int16_t sourceBits)
{
    uint8_t b[4];
    uint32_t word = uint32_t(v);
    if (asFloat)
    {
        const float f = ToFloat(v, sourceBits);
        std::memcpy(&word, &f, 4);
    }
    // Most significant byte first.
    for (int i = 0; i < width; ++i)
        b[i] = uint8_t(word >> (8 * (width - 1 - i)));
    if (format == kRURFileWAVE)
    {
        if (width == 1)
            b[0] = uint8_t(b[0] + 128);
        else
            std::reverse(b, b + width);
    }
    else if (format == kRURFileRedbook)
        for (int i = 0; i + 1 < width; i += 2)
            std::swap(b[i], b[i + 1]);
    out.insert(out.end(), b, b + width);
}

// Runs the dither driver of the reduction on one frame (the right sample of a mono frame is a
// scratch word); the results stand where taking the high bytes yields the reduced sample.
void Dither(int32_t frame[2], int16_t sourceBits, int32_t rate)
{
    if (sourceBits == 16)
    {
        int16_t l = int16_t(frame[0]), r = int16_t(frame[1]);
        DoPOWRDither16To8(&l, &r, rate);
        frame[0] = l;
        frame[1] = r;
    }
    else if (sourceBits == 24)
        DoPOWRDither24To16(&frame[0], &frame[1], rate);
    else
        DoPOWRDither32To24(&frame[0], &frame[1], rate);
}

// How a block of samples as they are held becomes the output's bytes when the output keeps the
// document's depth: as it stands, by one in-place kernel, or (None) sample by sample.
enum class Direct
{
    None,
    AsHeld,
    Swap16,
    Swap32,
    Pack24BE,
    Pack24LE,
};

Direct DirectForm(int16_t format, int16_t sourceBits, int outWidth, bool asFloat, bool dither)
{
    if (dither || asFloat || sourceBits != outWidth * 8 || outWidth < 2)
        return Direct::None;
    // Raw output swaps the byte pairs of big-endian samples: little-endian at 16 bits, a mixed order
    // at 24 and 32, which goes sample by sample.
    if (format == kRURFileRedbook && outWidth != 2)
        return Direct::None;
    const bool littleOut = format == kRURFileWAVE || format == kRURFileRedbook;
    const bool sameOrder = littleOut != platform::kHostIsBigEndian;
    if (outWidth == 3)
        return littleOut ? Direct::Pack24LE : Direct::Pack24BE;
    if (sameOrder)
        return Direct::AsHeld;
    return outWidth == 2 ? Direct::Swap16 : Direct::Swap32;
}

// Whether every edit reads a file whose samples are held as the document's: the same depth and the
// same channels, 24-bit samples widened to words.
bool FilesMatchDocument(RURWin* document)
{
    AAMEditList* list = document->editList;
    if (list->channels != 1 && list->channels != 2)
        return false;
    if (document->bits == 24 && gSpecialVSTRead24Bit)
        return false;
    for (int16_t i = 0; i < list->editCount; ++i)
    {
        const RURFile* file = AAM_Edits(list)[i].file;
        if (file && (file->bits != document->bits || file->channels != list->channels))
            return false;
    }
    return true;
}

// Bytes written at a time: large enough that the disk sees long writes and the calls cost nothing
// beside the data. Each block is read and converted a slice at a time, while the slice is in cache.
constexpr int64_t kDirectBlockBytes = 8 << 20;
constexpr int64_t kDirectSliceBytes = 256 << 10;

// The block loop for outputs of the document's depth: each block of frames is read through the edit
// list straight into the one buffer, put into the output's byte order there and written with one
// positioned write, so every sample is copied once on its way from the edit list to the file.
int WriteDirect(RURWin* document, Direct form, int16_t ref, int64_t dataOffset, bool progress)
{
    AAMEditList* list = document->editList;
    const int channels = list->channels;
    const int16_t channelMode = channels == 2 ? 2 : 0;
    const int heldWidth = document->bits == 24 ? 4 : document->bits / 8;
    const int outWidth = document->bits / 8;
    const int64_t frameHeld = int64_t(heldWidth) * channels;
    const int32_t blockFrames = int32_t(kDirectBlockBytes / frameHeld);
    const int32_t sliceFrames = int32_t(kDirectSliceBytes / frameHeld);
    const int32_t length = list->length;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(std::min<int64_t>(
        int64_t(blockFrames), std::max<int64_t>(length, 1)) * frameHeld)]);
    if (!buffer)
        return 1;
    for (int32_t position = 0; position < length;)
    {
        const int32_t frames = std::min(blockFrames, length - position);
        for (int32_t done = 0; done < frames;)
        {
            const int32_t slice = std::min(sliceFrames, frames - done);
            uint8_t* held = buffer.get() + int64_t(done) * frameHeld;
            for (int32_t got = 0; got < slice;)
            {
                uint8_t* at = held + int64_t(got) * frameHeld;
                RURFile* file = nullptr;
                int32_t source = 0;
                int32_t run = AAM_FindRun(list, position + done + got, slice - got, &file, &source);
                if (run < 1)
                {
                    // A frame no edit covers is silence.
                    std::memset(at, 0, size_t(frameHeld));
                    run = 1;
                }
                else
                {
                    run = RUR_Retrieve(file, source, run, channelMode, reinterpret_cast<Ptr>(at), false);
                    if (run <= 0)
                        return 1;
                }
                got += run;
            }
            const int64_t samples = int64_t(slice) * channels;
            switch (form)
            {
            case Direct::Swap16:
                platform::Swap16InPlace(held, samples);
                break;
            case Direct::Swap32:
                platform::Swap32InPlace(held, samples);
                break;
            case Direct::Pack24BE:
            case Direct::Pack24LE:
                // Packed behind the slices before it: the packed block is contiguous.
                platform::Narrow32To24(held, buffer.get() + int64_t(done) * channels * 3, samples,
                                       form == Direct::Pack24LE);
                break;
            default:
                break;
            }
            done += slice;
        }
        const int32_t bytes = int32_t(int64_t(frames) * channels * outWidth);
        ParamBlockRec pb;
        pb.ioParam.ioRefNum = ref;
        pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(buffer.get());
        pb.ioParam.ioReqCount = bytes;
        pb.ioParam.ioPosMode = fsFromStart;
        pb.ioParam.ioPosOffset = dataOffset + int64_t(position) * channels * outWidth;
        if (PBWriteSync(&pb) != noErr || pb.ioParam.ioActCount != bytes)
            return 1;
        // The disk starts on the block while the next one is read, so the sync before the file
        // replaces the target waits only for the last of them.
        FSStartWriteBack(ref, pb.ioParam.ioPosOffset, bytes);
        position += frames;
        if (progress && APM_ProgressUpdate(position) == 2)
            return 2;
    }
    return 0;
}

} // namespace

// The block loop: the document read through its edit list, converted to the output depth and
// written behind the header. 0 on success, 1 on a failure, 2 when cancelled.
int RUR_WriteSamples(RURWin* document, int16_t format, int16_t ref, int64_t dataOffset)
{
    AAMEditList* list = document->editList;
    const int16_t sourceBits = document->bits;
    const int sourceWidth = sourceBits / 8 == 3 ? 4 : std::max(1, sourceBits / 8);
    const int16_t outBits = int16_t(gBitDepthSetting * 8);
    const int outWidth = gBitDepthSetting;
    const bool asFloat = outBits == 32 && WritesFloat(format);
    const int16_t channelMode = list->channels == 2 ? 2 : 0;
    // Dither runs where the word shrinks by one byte: 16 to 8, 24 to 16 and 32 to 24 bits.
    const bool dither = gUsePOWR && !asFloat && sourceBits - outBits == 8 && outBits >= 8;
    const bool progress = gNumExportParms == 0;
    if (progress)
    {
        Str255 title;
        PStrFromUTF8("Saving document...", title);
        APM_ProgressInitiate(0, list->length, 0, title, true);
    }
    const Direct direct = DirectForm(format, sourceBits, outWidth, asFloat, dither);
    if (direct != Direct::None && FilesMatchDocument(document))
    {
        const int result = WriteDirect(document, direct, ref, dataOffset, progress);
        if (progress)
            APM_ProgressFinish();
        return result;
    }
    int result = 0;
    std::vector<uint8_t> out;
    for (int32_t position = 0; position < list->length;)
    {
        Ptr p = nullptr;
        const int32_t frames = AAM_GetSample(document, position, channelMode, list, 0, -1, -1,
                                             list->length - position, &p, nullptr, false);
        // A read that delivers nothing would never reach the end of the document.
        if (frames <= 0 || !p)
        {
            result = 1;
            break;
        }
        const int32_t run = std::min(frames, list->length - position);
        const int32_t samples = run * list->channels;
        out.clear();
        out.reserve(size_t(samples) * size_t(outWidth));
        const uint8_t* in = reinterpret_cast<const uint8_t*>(p);
        for (int32_t f = 0; f < run; ++f)
        {
            int32_t frame[2] = {};
            for (int c = 0; c < list->channels; ++c)
                frame[c] =
                    ReadSample(in + (size_t(f) * list->channels + c) * size_t(sourceWidth), sourceWidth);
            if (dither)
                Dither(frame, sourceBits, int32_t(list->rate));
            for (int c = 0; c < list->channels; ++c)
                PutSample(out, asFloat ? frame[c] : Rescale(frame[c], sourceBits, outBits), format, outWidth,
                          asFloat, sourceBits);
        }
        ParamBlockRec pb;
        pb.ioParam.ioRefNum = ref;
        pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(out.data());
        pb.ioParam.ioReqCount = int32_t(out.size());
        pb.ioParam.ioPosMode = fsFromStart;
        pb.ioParam.ioPosOffset = dataOffset + int64_t(position) * list->channels * outWidth;
        if (PBWriteSync(&pb) != noErr || pb.ioParam.ioActCount != int32_t(out.size()))
        {
            result = 1;
            break;
        }
        position += run;
        if (progress && APM_ProgressUpdate(position) == 2)
        {
            result = 2;
            break;
        }
    }
    if (progress)
        APM_ProgressFinish();
    return result;
}

// The compressed samples of an AIFC file at the mark, then the chunks and sizes that finish it. 0, or 3
// after the compressed writer's own message.
int RUR_WriteCompressed(RURWin* document, int16_t ref, OSType compression)
{
    SoundComponentData output{};
    output.format = compression;
    output.numChannels = document->editList->channels;
    output.sampleSize = int16_t(gBitDepthSetting * 8);
    const double rate = document->rate > 0 ? document->rate : document->editList->rate;
    output.sampleRate = rate > 0 && rate < 65536.0 ? uint32_t(rate) << 16 : 0;
    int32_t frames = 0;
    const int32_t bytes = DoSoundExport(document, &output, ref, &frames);
    if (bytes < 0)
        return 3;
    // The sound chunk is padded to an even length, so the chunks after it start where IFF readers look.
    if (bytes % 2 == 1)
    {
        const uint8_t pad = 0;
        int32_t one = 1;
        if (FileErrorText(FSWrite(ref, &one, &pad), "Writing compressed data."))
            return 1;
    }
    RUR_AddAIFFCompressionChunk(ref, compression);
    RUR_AdjustAIFFHeader(ref, bytes);
    RUR_AdjustAIFFCommonChunk(ref, frames);
    return 0;
}
