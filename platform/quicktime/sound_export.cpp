// Export of one sound track to a 16- or 24-bit AIFF file: the track is decoded and converted with
// FFmpeg's own converter (libswresample), so the samples are those FFmpeg's tools give for the same
// file. 24-bit samples are rounded from the converter's double-precision output (a 24-bit source's
// samples come through unchanged).

#include "platform/quicktime/Movies.h"
#include "platform/quicktime/movie_internal.h"

#include "platform/base/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Writes a movie's sound track as an AIFF file through an exporter record that carries the wanted
// channel count and sample size. The conversion pulls packets from the input, decodes them to
// frames, passes each frame through the converter and hands the result to an output object that
// stores big-endian samples and counts frames. The header goes out first with zero frames and is
// written over once the real count is known. The exporter must be opened before a conversion;
// setting a sample description is optional, since the record has defaults.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

struct MovieExportRecord
{
    OSType fileType;
    int16_t channels = 0;    // 0: the track's, at most 2
    int16_t sampleSize = 16; // 16 or 24
};

namespace
{

constexpr OSErr kExportWriteErr = -36; // ioErr
// Answers a short write of sample data, whatever its cause; trouble opening or closing the file or
// writing its header gives kExportWriteErr instead.
constexpr OSErr kDiskFull = -34;
constexpr OSErr kExportCancelled = -128;

// The 80-bit extended value of a whole sample rate, as the AIFF common chunk stores it.
void WriteExtended(uint8_t* p, uint32_t value)
{
    std::memset(p, 0, 10);
    if (value == 0)
        return;
    // The format keeps its leading 1 bit explicitly, so the value is shifted until bit 31 is set
    // and the exponent drops by one per shift. For 44100 (0xAC44) that takes 16 shifts: the
    // exponent is 15, stored as 16398 (0x400E), and the mantissa starts 0xAC440000. Zero has no 1
    // bit and would loop forever, hence the early return above.
    int exponent = 31;
    uint64_t mantissa = value;
    while (!(mantissa & 0x80000000u))
    {
        mantissa <<= 1;
        --exponent;
    }
    platform::WriteBE16(p, uint16_t(16383 + exponent));
    platform::WriteBE64(p + 2, mantissa << 32);
}

// A sample of the converter's double-precision output (full scale +-1.0) as a 24-bit sample: rounded
// to the nearest step (halves away from zero), beyond full scale clipped, a NaN silent.
int32_t To24Bits(double sample)
{
    // Tested first because clamp passes a NaN through and lround has no defined result for it.
    if (std::isnan(sample))
        return 0;
    // Clipping before rounding keeps the result inside 24 bits: 1.0 scales to 8388608 and becomes
    // 8388607, while -1.0 gives exactly -8388608.
    return int32_t(std::lround(std::clamp(sample * 8388608.0, -8388608.0, 8388607.0)));
}

// The file being written and what has gone into it. The channels field must be above zero before
// Write, which divides by it.
struct Output
{
    std::FILE* file = nullptr;
    int64_t frames = 0;
    int channels = 0;
    int sampleSize = 16;
    // Stays set after the first short write; it lets the caller tell a write error from a
    // conversion error.
    bool failed = false;
    // Scratch space for the encoded samples, kept between calls so that its memory can be reused.
    std::vector<uint8_t> bytes;

    // count samples of the converter's output: int16_t for 16-bit output, double for 24-bit.
    void Write(const uint8_t* samples, int count)
    {
        // Bytes per stored sample, 2 or 3. Input steps differ from output steps: at 24 bits, 8
        // bytes are read for every 3 written.
        const size_t width = size_t(sampleSize / 8);
        bytes.resize(size_t(count) * width);
        for (size_t i = 0; i < size_t(count); ++i)
        {
            uint8_t* p = bytes.data() + i * width;
            if (sampleSize == 24)
            {
                double sample;
                std::memcpy(&sample, samples + i * sizeof sample, sizeof sample);
                // The unsigned cast keeps the two's complement bits, so -1 is stored as FF FF FF.
                const uint32_t v = uint32_t(To24Bits(sample));
                p[0] = uint8_t(v >> 16);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v);
            }
            else
            {
                int16_t sample;
                std::memcpy(&sample, samples + i * sizeof sample, sizeof sample);
                platform::WriteBE16(p, uint16_t(sample));
            }
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            failed = true;
        // The count covers all channels: 2048 samples of a stereo track add 1024 frames.
        frames += count / channels;
    }
};

std::vector<uint8_t> AIFFHeader(int channels, int64_t frames, int rate, int sampleSize)
{
    // 54 bytes: 12 for the FORM header and type, 26 for the COMM chunk and 16 for the SSND header
    // with its offset and block size. The length is the same for any frame count, so a later
    // header fits exactly over the first.
    std::vector<uint8_t> h(54);
    const uint64_t data = uint64_t(frames) * uint64_t(channels) * uint64_t(sampleSize / 8);
    std::memcpy(h.data(), "FORM", 4);
    // Chunk sizes leave out their own 8-byte id and size, hence 54 - 8 = 46 plus the samples. With
    // 1000 stereo 16-bit frames the data is 4000 bytes, FORM says 4046 and SSND 4008.
    platform::WriteBE32(h.data() + 4, uint32_t(46 + data));
    std::memcpy(h.data() + 8, "AIFFCOMM", 8);
    platform::WriteBE32(h.data() + 16, 18);
    platform::WriteBE16(h.data() + 20, uint16_t(channels));
    platform::WriteBE32(h.data() + 22, uint32_t(frames));
    platform::WriteBE16(h.data() + 26, uint16_t(sampleSize));
    WriteExtended(h.data() + 28, uint32_t(rate));
    std::memcpy(h.data() + 38, "SSND", 4);
    platform::WriteBE32(h.data() + 42, uint32_t(8 + data));
    return h; // offset and block size 0
}

} // namespace

MovieExportComponent OpenMovieExportComponent(OSType fileType)
{
    if (fileType != platform::FourCC("AIFF"))
        return nullptr;
    // The caller owns the record and gives it back through CloseMovieExportComponent.
    auto* c = new MovieExportRecord;
    c->fileType = fileType;
    return c;
}

void CloseMovieExportComponent(MovieExportComponent exporter)
{
    delete exporter;
}

OSErr MovieExportSetSampleDescription(MovieExportComponent exporter, SoundDescriptionHandle desc, OSType mediaType)
{
    if (!exporter || !desc || !*desc || mediaType != SoundMediaType)
        return paramErr;
    const int16_t n = (*desc)->numChannels;
    // A count outside 1 to 2 is not an error: it becomes 0, which leaves the choice to the track.
    // Likewise, a sample size other than 24 falls back to 16.
    exporter->channels = n >= 1 && n <= 2 ? n : 0;
    exporter->sampleSize = (*desc)->sampleSize == 24 ? 24 : 16;
    return noErr;
}

OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, FSSpec* outputFile, OSType fileType, OSType creator,
                         ScriptCode, int16_t* resID, long, MovieExportComponent exporter)
{
    if (resID)
        *resID = 0;
    if (!theMovie || !onlyTrack || onlyTrack->movie != theMovie || onlyTrack->mediaType != SoundMediaType ||
        !outputFile || fileType != platform::FourCC("AIFF") || !exporter)
        return paramErr;
    std::string path;
    if (!platform::quicktime::PathOfSpec(*outputFile, &path))
        return fnfErr;

    AVFormatContext* fmt = nullptr;
    // Nothing else is held yet, so returning here is fine; from here on every path must reach the
    // release calls at the end.
    if (const OSErr err = platform::quicktime::OpenInput(theMovie->path, &fmt); err != noErr)
        return err;
    const AVStream* st = fmt->streams[onlyTrack->stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    Output out;
    OSErr result = noErr;
    std::vector<uint8_t> converted;
    const int sampleSize = exporter->sampleSize;
    // Doubles hold every 24-bit value exactly, leaving the rounding to To24Bits; for 16 bits the
    // converter delivers finished samples and only the byte order changes.
    const AVSampleFormat outFormat = sampleSize == 24 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_S16;
    const size_t outBytes = size_t(av_get_bytes_per_sample(outFormat));
    AVChannelLayout inLayout{};
    int inRate = 0, inFormat = -1;
    int outRate = st->codecpar->sample_rate;
    // A 6-channel track gives 2 channels, a mono track stays mono.
    int outChannels = exporter->channels ? exporter->channels : std::min(st->codecpar->ch_layout.nb_channels, 2);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outChannels);
    const int64_t fileSize = fmt->pb ? avio_size(fmt->pb) : 0;
    // Starts below 0 so that 0 percent is reported too.
    int lastPercent = -1;

    // Converts one decoded frame and writes it; a null frame flushes what the converter still
    // holds. False means a failure, and out.failed tells whether writing was the cause.
    auto drain = [&](AVFrame* in) -> bool
    {
        // A change of the decoded format mid-stream sets the converter up again.
        if (in && (!swr || in->sample_rate != inRate || in->format != inFormat ||
                   av_channel_layout_compare(&in->ch_layout, &inLayout) != 0))
        {
            if (swr)
                swr_free(&swr);
            av_channel_layout_uninit(&inLayout);
            if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&inLayout, in->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&inLayout, &in->ch_layout);
            inRate = in->sample_rate;
            inFormat = in->format;
            // The output side stays fixed, as the header describes one rate and layout: if a 44100
            // Hz track turns to 22050 Hz midway, the rest is resampled to 44100.
            if (swr_alloc_set_opts2(&swr, &outLayout, outFormat, outRate, &inLayout, AVSampleFormat(inFormat),
                                    inRate, 0, nullptr) < 0 ||
                swr_init(swr) < 0)
                return false;
        }
        if (!swr)
            return true;
        // An upper bound that includes samples held from earlier calls; the actual number is what
        // swr_convert returns.
        const int capacity = int(swr_get_out_samples(swr, in ? in->nb_samples : 0));
        if (capacity <= 0)
            return true;
        converted.resize(size_t(capacity) * size_t(outChannels) * outBytes);
        // One pointer is enough because both output formats are interleaved.
        uint8_t* dst[1] = {converted.data()};
        const int got = swr_convert(swr, dst, capacity, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                    in ? in->nb_samples : 0);
        if (got < 0)
            return false;
        // Keeps the total within the header's 32-bit frame count.
        if (out.frames + got > INT32_MAX)
            return false;
        out.Write(converted.data(), got * outChannels);
        return !out.failed;
    };

    out.file = std::fopen(path.c_str(), "wb");
    out.channels = outChannels;
    out.sampleSize = sampleSize;
    if (!dec || !pkt || !frame || !out.file || outRate <= 0 || outChannels <= 0 ||
        avcodec_parameters_to_context(dec, st->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
        result = out.file ? OSErr(invalidMovie) : OSErr(kExportWriteErr);
    else
    {
        // Reserves the header's place, since the frame count is not known until decoding ends.
        const std::vector<uint8_t> header = AIFFHeader(outChannels, 0, outRate, sampleSize);
        if (std::fwrite(header.data(), 1, header.size(), out.file) != header.size())
            result = kExportWriteErr;
        if (theMovie->progress)
            theMovie->progress(theMovie, movieProgressOpen, 0, 0, theMovie->progressRef);
        bool eof = false;
        while (result == noErr)
        {
            // Frames are taken until the decoder asks for input, and only then is one more packet
            // read, because a packet can yield several frames or none.
            const int got = avcodec_receive_frame(dec, frame);
            if (got == 0)
            {
                if (!drain(frame))
                    result = out.failed ? kDiskFull : OSErr(invalidMovie);
                av_frame_unref(frame);
                continue;
            }
            if (got == AVERROR_EOF)
                break;
            if (got != AVERROR(EAGAIN) && got < 0 && eof)
                break;
            if (eof)
                break;
            int r;
            // Packets of other streams are released at once; the loop leaves pkt holding one of
            // this track's, or the read has failed.
            while ((r = av_read_frame(fmt, pkt)) >= 0 && pkt->stream_index != onlyTrack->stream)
                av_packet_unref(pkt);
            if (r < 0)
            {
                // A null packet tells the decoder that input has ended; the loop then collects the
                // frames it was holding back until it reports the end.
                avcodec_send_packet(dec, nullptr);
                eof = true;
                continue;
            }
            // A damaged packet is passed over, as FFmpeg's tools do; decoding goes on with the next.
            avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            if (theMovie->progress && fileSize > 0 && fmt->pb)
            {
                // Progress follows the position in the file, not playing time. The callback gets a
                // 16.16 fraction, so 50 percent is passed as 0x8000, and it is called only when
                // the whole percentage changes. A non-zero answer cancels the export.
                const int percent = int(std::clamp<int64_t>(avio_tell(fmt->pb) * 100 / fileSize, 0, 100));
                if (percent != lastPercent)
                {
                    lastPercent = percent;
                    if (theMovie->progress(theMovie, movieProgressUpdatePercent, 0, Fixed((int64_t(percent) << 16) / 100),
                                           theMovie->progressRef) != noErr)
                        result = kExportCancelled;
                }
            }
        }
        // Resampling holds back a tail of samples, which would be missing from the end without
        // this flush.
        if (result == noErr && swr && !drain(nullptr))
            result = out.failed ? kDiskFull : OSErr(invalidMovie);
        if (result == noErr && out.frames == 0)
            result = invalidMovie; // nothing in the track could be decoded
        // Sent after errors and cancellation as well, so each open message is paired with a close.
        if (theMovie->progress)
            theMovie->progress(theMovie, movieProgressClose, 0, 0x10000, theMovie->progressRef);
    }
    if (out.file)
    {
        if (result == noErr)
        {
            const std::vector<uint8_t> header = AIFFHeader(outChannels, out.frames, outRate, sampleSize);
            if (std::fseek(out.file, 0, SEEK_SET) != 0 ||
                std::fwrite(header.data(), 1, header.size(), out.file) != header.size() || std::fflush(out.file) != 0)
                result = kExportWriteErr;
        }
        // Closing can still flush buffered data, so its failure counts, but it does not replace an
        // earlier error.
        if (std::fclose(out.file) != 0 && result == noErr)
            result = kExportWriteErr;
    }
    if (result == noErr)
    {
        FInfo info{};
        // Reading the info first keeps its other fields as they are. Failing to set type and
        // creator does not fail the export.
        if (FSpGetFInfo(outputFile, &info) == noErr)
        {
            info.fdType = fileType;
            info.fdCreator = creator;
            FSpSetFInfo(outputFile, &info);
        }
    }
    swr_free(&swr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    platform::quicktime::CloseInput(&fmt);
    return result;
}
