// The sample encoding of a save: the document read block by block through its edit list, rescaled or
// dithered to the output depth and written in the output's byte order and sample format, and the
// compressed path of AIFC files. rur_save.cpp runs the save sequence around these.

#include "editor/formats/rur_encode.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_aiff.h"
#include "editor/formats/rur_compression.h"
#include "editor/formats/rur_dither.h"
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

// Bytes a sample of this many bits takes in memory: 24-bit samples are held in 32-bit words.
int HeldWidth(int16_t bits)
{
    return bits / 8 == 3 ? 4 : std::max(1, bits / 8);
}

// Held samples one at a time into the output's layout: the reference form of the encoder.
void EncodeOneByOne(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format, int outWidth,
                    int64_t samples)
{
    const int heldWidth = HeldWidth(sourceBits);
    const int16_t outBits = int16_t(outWidth * 8);
    const bool asFloat = outBits == 32 && WritesFloat(format);
    std::vector<uint8_t> one;
    for (int64_t i = 0; i < samples; ++i)
    {
        const int32_t v = ReadSample(held + i * heldWidth, heldWidth);
        one.clear();
        PutSample(one, asFloat ? v : Rescale(v, sourceBits, outBits), format, outWidth, asFloat, sourceBits);
        std::memcpy(out + i * outWidth, one.data(), size_t(outWidth));
    }
}

// The steps of the block encoder, each a plain loop over a chunk of words that the compiler turns
// into vector code. They are inlined into two copies of the encoder, one compiled for AVX2 and picked
// at run time where the processor has it. (A test of the processor on first use, not the loader's
// ifunc clones, which run before the sanitizers' runtimes are ready.)
#if defined(__x86_64__) && defined(__GNUC__)
#define RUR_VECTOR_ENCODER 1
#endif
#define RUR_VECTOR_CLONES [[gnu::always_inline]] inline

RUR_VECTOR_CLONES void LoadWords(const uint8_t* held, int heldWidth, int32_t* words, int n)
{
    if (heldWidth == 1)
        for (int j = 0; j < n; ++j)
            words[j] = int8_t(held[j]);
    else if (heldWidth == 2)
    {
        int16_t s[256];
        std::memcpy(s, held, size_t(n) * 2);
        for (int j = 0; j < n; ++j)
            words[j] = s[j];
    }
    else
        std::memcpy(words, held, size_t(n) * 4);
}

RUR_VECTOR_CLONES void ShiftWords(int32_t* words, int n, int down, int up)
{
    if (down > 0)
        for (int j = 0; j < n; ++j)
            words[j] >>= down;
    else if (up > 0)
        for (int j = 0; j < n; ++j)
            words[j] = int32_t(uint32_t(words[j]) << up);
}

// Each word becomes the bits of the float it is divided by full scale, computed in double precision.
RUR_VECTOR_CLONES void FloatWords(int32_t* words, int n, double full)
{
    float f[256];
    for (int j = 0; j < n; ++j)
        f[j] = float(double(words[j]) / full);
    std::memcpy(words, f, size_t(n) * 4);
}

RUR_VECTOR_CLONES void StoreBytes(const int32_t* words, uint8_t* out, int n, uint8_t offset)
{
    for (int j = 0; j < n; ++j)
        out[j] = uint8_t(uint8_t(words[j]) + offset);
}

RUR_VECTOR_CLONES void StoreHalves(const int32_t* words, uint8_t* out, int n)
{
    int16_t s[256];
    for (int j = 0; j < n; ++j)
        s[j] = int16_t(words[j]);
    std::memcpy(out, s, size_t(n) * 2);
}

// Held samples into the output's layout a chunk at a time: loaded into words, rescaled or made
// floats, then stored at the output's width in its byte order. The output may be the held samples'
// own place or lie below it when it is not wider; a whole chunk is loaded before any of it is stored.
RUR_VECTOR_CLONES void EncodeChunks(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format,
                                     int outWidth, int64_t samples)
{
    const int heldWidth = HeldWidth(sourceBits);
    const int16_t outBits = int16_t(outWidth * 8);
    const bool asFloat = outBits == 32 && WritesFloat(format);
    // Raw output swaps the byte pairs of big-endian samples: little-endian at 16 bits, a mixed
    // order at 24 and 32, which goes one by one.
    if (format == kRURFileRedbook && outWidth > 2)
    {
        EncodeOneByOne(held, sourceBits, out, format, outWidth, samples);
        return;
    }
    const bool little = format == kRURFileWAVE || format == kRURFileRedbook;
    const bool swap = little == platform::kHostIsBigEndian;
    const double full = sourceBits <= 8    ? 127.0
                        : sourceBits <= 16 ? 32767.0
                        : sourceBits <= 24 ? 8388607.0
                                           : 2147483647.0;
    const int down = outBits < sourceBits ? sourceBits - outBits : 0;
    const int up = outBits > sourceBits ? outBits - sourceBits : 0;
    constexpr int kChunk = 256;
    alignas(32) int32_t words[kChunk];
    for (int64_t at = 0; at < samples; at += kChunk)
    {
        const int n = int(std::min<int64_t>(kChunk, samples - at));
        uint8_t* o = out + at * outWidth;
        LoadWords(held + at * heldWidth, heldWidth, words, n);
        if (asFloat)
            FloatWords(words, n, full);
        else
            ShiftWords(words, n, down, up);
        if (outWidth == 1)
            StoreBytes(words, o, n, format == kRURFileWAVE ? 128 : 0);
        else if (outWidth == 2)
        {
            StoreHalves(words, o, n);
            if (swap)
                platform::Swap16InPlace(o, n);
        }
        else if (outWidth == 3)
            platform::Narrow32To24(reinterpret_cast<const uint8_t*>(words), o, n, little);
        else
        {
            std::memcpy(o, words, size_t(n) * 4);
            if (swap)
                platform::Swap32InPlace(o, n);
        }
    }
}

void EncodeByChunksPortable(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format, int outWidth,
                            int64_t samples)
{
    EncodeChunks(held, sourceBits, out, format, outWidth, samples);
}

#ifdef RUR_VECTOR_ENCODER
__attribute__((target("avx2"))) void EncodeByChunksAVX2(const uint8_t* held, int16_t sourceBits, uint8_t* out,
                                                        int16_t format, int outWidth, int64_t samples)
{
    EncodeChunks(held, sourceBits, out, format, outWidth, samples);
}
#endif

void EncodeByChunks(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format, int outWidth,
                    int64_t samples)
{
#ifdef RUR_VECTOR_ENCODER
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
    {
        EncodeByChunksAVX2(held, sourceBits, out, format, outWidth, samples);
        return;
    }
#endif
    EncodeByChunksPortable(held, sourceBits, out, format, outWidth, samples);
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

// Bytes read and written at a time: large enough that the disk sees long writes and the calls cost
// nothing beside the data. Each block is read and converted a slice at a time, while it is in cache.
constexpr int64_t kDirectBlockBytes = 8 << 20;
constexpr int64_t kDirectSliceBytes = 256 << 10;

// Records a failed write with the system's reason behind it; 1, the writers' failure result.
int WriteFailed(OSErr err)
{
    TheFileFormats().encode.sFailure.writeError = err != noErr ? err : OSErr(ioErr);
    TheFileFormats().encode.sFailure.posixError = FSLastPosixError();
    return 1;
}

// The block loop without dither: each block of frames is read through the edit list straight into
// one buffer, a slice at a time, each slice encoded into the output's layout while it is in cache
// (in place, or into a second buffer when the output is wider than the held samples), and the block
// is written with one positioned write.
int WriteDirect(RURWin* document, int16_t format, int16_t ref, int64_t dataOffset, bool progress)
{
    AAMEditList* list = document->editList;
    const int channels = list->channels;
    const int16_t channelMode = channels == 2 ? 2 : 0;
    const int16_t sourceBits = document->bits;
    const int heldWidth = HeldWidth(sourceBits);
    const int outWidth = TheFileFormats().save.gBitDepthSetting;
    const int64_t frameHeld = int64_t(heldWidth) * channels;
    const int32_t blockFrames = int32_t(kDirectBlockBytes / frameHeld);
    const int32_t sliceFrames = int32_t(kDirectSliceBytes / frameHeld);
    const int32_t length = list->length;
    const int64_t bufferFrames = std::min<int64_t>(blockFrames, std::max<int32_t>(length, 1));
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(bufferFrames * frameHeld)]);
    std::unique_ptr<uint8_t[]> wider;
    if (outWidth > heldWidth)
        wider.reset(new (std::nothrow) uint8_t[size_t(bufferFrames * channels * outWidth)]);
    if (!buffer || (outWidth > heldWidth && !wider))
        return 1;
    uint8_t* const output = wider ? wider.get() : buffer.get();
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
                    {
                        TheFileFormats().encode.sFailure.sourceUnreadable = true;
                        return 1;
                    }
                }
                got += run;
            }
            RUR_EncodeSamples(held, sourceBits, output + int64_t(done) * channels * outWidth, format,
                              outWidth, int64_t(slice) * channels);
            done += slice;
        }
        const int32_t bytes = int32_t(int64_t(frames) * channels * outWidth);
        ParamBlockRec pb;
        pb.ioParam.ioRefNum = ref;
        pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(output);
        pb.ioParam.ioReqCount = bytes;
        pb.ioParam.ioPosMode = fsFromStart;
        pb.ioParam.ioPosOffset = dataOffset + int64_t(position) * channels * outWidth;
        FSClearLastPosixError();
        if (PBWriteSync(&pb) != noErr || pb.ioParam.ioActCount != bytes)
            return WriteFailed(pb.ioParam.ioResult);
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

void RUR_EncodeSamples(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format, int outWidth,
                       int64_t samples)
{
    EncodeByChunks(held, sourceBits, out, format, outWidth, samples);
}

void RUR_EncodeSamplesOneByOne(const uint8_t* held, int16_t sourceBits, uint8_t* out, int16_t format,
                               int outWidth, int64_t samples)
{
    EncodeOneByOne(held, sourceBits, out, format, outWidth, samples);
}

// The block loop: the document read through its edit list, converted to the output depth and
// written behind the header. 0 on success, 1 on a failure, 2 when cancelled.
const RURWriteFailure& RUR_LastWriteFailure()
{
    return TheFileFormats().encode.sFailure;
}

int RUR_WriteSamples(RURWin* document, int16_t format, int16_t ref, int64_t dataOffset)
{
    TheFileFormats().encode.sFailure = RURWriteFailure{};
    AAMEditList* list = document->editList;
    const int16_t sourceBits = document->bits;
    const int sourceWidth = sourceBits / 8 == 3 ? 4 : std::max(1, sourceBits / 8);
    const int16_t outBits = int16_t(TheFileFormats().save.gBitDepthSetting * 8);
    const int outWidth = TheFileFormats().save.gBitDepthSetting;
    const bool asFloat = outBits == 32 && WritesFloat(format);
    const int16_t channelMode = list->channels == 2 ? 2 : 0;
    // Dither runs where the word shrinks by one byte: 16 to 8, 24 to 16 and 32 to 24 bits.
    const bool dither =
        TheFileFormats().save.gUsePOWR && !asFloat && sourceBits - outBits == 8 && outBits >= 8;
    const bool progress = TheFileFormats().save.gNumExportParms == 0;
    if (progress)
    {
        Str255 title;
        PStrFromUTF8("Saving document...", title);
        APM_ProgressInitiate(0, list->length, 0, title, true);
    }
    if (!dither && FilesMatchDocument(document))
    {
        const int result = WriteDirect(document, format, ref, dataOffset, progress);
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
            TheFileFormats().encode.sFailure.sourceUnreadable = true;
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
        FSClearLastPosixError();
        if (PBWriteSync(&pb) != noErr || pb.ioParam.ioActCount != int32_t(out.size()))
        {
            result = WriteFailed(pb.ioParam.ioResult);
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
    output.sampleSize = int16_t(TheFileFormats().save.gBitDepthSetting * 8);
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

// The macros above are this file's own: the library's other sources may be compiled after it in one unit.
#undef RUR_VECTOR_ENCODER
#undef RUR_VECTOR_CLONES
