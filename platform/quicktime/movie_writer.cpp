// Writing a movie whose sound track holds a document: the source's other streams are copied packet
// for packet (never decoded), the sound is encoded from the caller's 16-bit frames (or, where the
// document's sound is still the replaced track's, that track's packets are copied too), and the cue
// points become a disabled text track carrying the cue signature.

#include "platform/base/byte_order.h"
#include "platform/quicktime/Movies.h"
#include "platform/quicktime/movie_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

// Checks a request, builds an output container and fills it in one forward pass. Writer::Run
// settles the container, stream map, sound coding and cue stream before it opens the target. It
// then writes the header, the cue samples and the source packets, calling PumpSound ahead of them
// so that encoded sound keeps pace. The trailer must be written and the file closed before
// DisableCueTrack patches the result on disk. The stamp function and the two capability queries at
// the end let a caller find out beforehand what Run would copy or refuse.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace
{

// Returned for failures of the muxer, the encoder, the file and the caller's pull function alike.
constexpr OSErr kWriteErr = -36;
// Returned when the caller's progress procedure answers with anything but noErr.
constexpr OSErr kCancelled = -128;

// The encoder for a compression type in a container; AV_CODEC_ID_NONE when there is none.
AVCodecID EncoderFor(OSType compression, int16_t sampleSize, bool matroska, bool mp4)
{
    using platform::FourCC;
    // This test has to come first: further down the same plain types map to PCM codecs. Of the
    // rest only mp4a passes here, so ulaw, alaw and ima4 give no encoder for MPEG-4.
    if (mp4)
    {
        // The MPEG-4 file format takes no plain samples: every uncompressed kind is kept whole as ALAC.
        for (OSType plain : {FourCC("twos"), FourCC("raw "), FourCC("NONE"), FourCC("sowt"), FourCC("fl32"),
                             FourCC("fl64"), FourCC("in24"), FourCC("in32")})
            if (compression == plain)
                return AV_CODEC_ID_ALAC;
        return compression == FourCC("mp4a") ? AV_CODEC_ID_AAC : AV_CODEC_ID_NONE;
    }
    if (compression == FourCC("twos") || compression == FourCC("raw ") || compression == FourCC("NONE"))
    {
        // The sample size matters for these three types alone: 8 gives unsigned bytes, any other
        // value 16-bit samples. Matroska gets the little-endian form and QuickTime the big-endian
        // one, here and for the wider types below.
        if (sampleSize == 8)
            return AV_CODEC_ID_PCM_U8;
        return matroska ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S16BE;
    }
    // Little-endian in either container, so unlike twos it needs no choice.
    if (compression == FourCC("sowt"))
        return AV_CODEC_ID_PCM_S16LE;
    if (compression == FourCC("ulaw"))
        return AV_CODEC_ID_PCM_MULAW;
    if (compression == FourCC("alaw"))
        return AV_CODEC_ID_PCM_ALAW;
    if (compression == FourCC("ima4"))
        return matroska ? AV_CODEC_ID_NONE : AV_CODEC_ID_ADPCM_IMA_QT;
    if (compression == FourCC("fl32"))
        return matroska ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_PCM_F32BE;
    if (compression == FourCC("fl64"))
        return matroska ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F64BE;
    if (compression == FourCC("in24"))
        return matroska ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S24BE;
    if (compression == FourCC("in32"))
        return matroska ? AV_CODEC_ID_PCM_S32LE : AV_CODEC_ID_PCM_S32BE;
    if (compression == FourCC("mp4a"))
        return AV_CODEC_ID_AAC;
    return AV_CODEC_ID_NONE;
}

// Whether a sound track encoded with this coding into the container decodes to the samples it was
// given, at their place. Matroska keeps no record of an AAC encoder's priming (FFmpeg's muxer writes
// a codec delay for Opus alone), so AAC encoded into it would decode 1024 frames late and 1024 longer
// than its source; copied AAC packets keep the delay their file had and are not refused.
bool EncodesInPlace(AVCodecID codec, bool matroska)
{
    return !(matroska && codec == AV_CODEC_ID_AAC);
}

bool IsMatroska(const AVFormatContext* fmt)
{
    // FFmpeg's demuxer lists several names in one string, "matroska,webm", so a substring is
    // looked for. A null context, meaning there is no source movie, counts as not Matroska and
    // leads to a QuickTime or MPEG-4 target.
    return fmt && std::strstr(fmt->iformat->name, "matroska") != nullptr;
}

// The text sample description of the cue track: display flags 0, centred, transparent, the text box
// (top 0, left 0, bottom 16, right width), style Monaco (font 1 of the table) plain at 9 points.
std::vector<uint8_t> CueTextDescription(int16_t width)
{
    // Fields are appended big-endian in the order the format lays them out. The fixed part takes
    // 30 bytes and the font table 19, so the result is 49 bytes long.
    std::vector<uint8_t> d;
    auto u8 = [&d](unsigned v) { d.push_back(uint8_t(v)); };
    auto u16 = [&](unsigned v)
    {
        u8(v >> 8);
        u8(v);
    };
    auto u32 = [&](uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    u32(0);                                        // display flags
    u8(1);                                         // horizontal justification: centred
    u8(0);                                         // vertical justification: top
    u32(0);                                        // background colour
    u16(0), u16(0), u16(16), u16(uint16_t(width)); // text box
    u16(0), u16(0), u16(1), u8(0), u8(9);          // style: characters, font ID, face, size
    u32(0x000000FF);                               // text colour
    const char font[] = "Monaco";
    // The box size counts its own header: 8 for size and type, 2 for the font count, 2 for the
    // font ID, 1 for the name length and 6 for "Monaco", 19 in all.
    u32(uint32_t(8 + 2 + 2 + 1 + std::strlen(font)));
    d.insert(d.end(), {'f', 't', 'a', 'b'});
    // One font with ID 1, which the style record above refers to. The name follows its length byte
    // without a terminator.
    u16(1), u16(1), u8(unsigned(std::strlen(font)));
    d.insert(d.end(), font, font + std::strlen(font));
    return d;
}

// The QuickTime muxer enables the first track of every kind; the cue track must be disabled, so its
// track header's enabled flag is cleared in the written file: the 'trak' whose handler name is the
// cue signature, inside the top-level 'moov'. False when the file cannot be read or written.
bool DisableCueTrack(const std::string& path)
{
    // Opened for update, so the file is patched in place and keeps its length; chunk offsets
    // stored in it stay valid.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    auto readAt = [f](int64_t at, void* to, size_t n)
    { return fseeko(f, at, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n; };
    bool done = false;
    int64_t at = 0;
    uint8_t head[16];
    // Hops over the top-level boxes by their sizes, reading just the headers, so media data in
    // front of moov is never loaded. The loop ends when a header can't be read, normally at the
    // end of the file.
    while (!done && readAt(at, head, 8))
    {
        int64_t size = platform::ReadBE32(head);
        int64_t headSize = 8;
        // A 32-bit size of 1 means the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1 && readAt(at + 8, head + 8, 8))
        {
            size = int64_t(platform::ReadBE64(head + 8));
            headSize = 16;
        }
        // Also catches size 0, a box running to the end of the file. Without this stop, a zero
        // size would keep the loop at the same offset for ever.
        if (size < headSize)
            break;
        // The whole box is read into memory, hence the limit of 64 MiB. A larger one is stepped
        // over like any other box, and the function then returns false.
        if (std::memcmp(head + 4, "moov", 4) == 0 && size < (64 << 20))
        {
            std::vector<uint8_t> moov(size_t(size - headSize));
            if (!readAt(at + headSize, moov.data(), moov.size()))
                break;
            // Walks the boxes of [from, to) of moov, calling visit with each box's type, body start and end.
            auto walk = [&moov](size_t from, size_t to, auto&& visit)
            {
                for (size_t p = from; p + 8 <= to;)
                {
                    const size_t n = platform::ReadBE32(moov.data() + p);
                    // A child too short for its own header, or reaching past its parent, ends the
                    // walk. This keeps every range passed to visit inside the buffer.
                    if (n < 8 || p + n > to)
                        return;
                    visit(moov.data() + p + 4, p + 8, p + n);
                    p += n;
                }
            };
            walk(0, moov.size(),
                 [&](const uint8_t* type, size_t b, size_t e)
                 {
                     if (std::memcmp(type, "trak", 4) != 0)
                         return;
                     // Zero can stand for "not found", because a track header's body lies behind
                     // at least two 8-byte box headers.
                     size_t tkhd = 0;
                     bool cue = false;
                     walk(b, e,
                          [&](const uint8_t* t2, size_t b2, size_t e2)
                          {
                              // The body starts with a version byte and three flag bytes, so four
                              // bytes must be there before the flags may be touched.
                              if (std::memcmp(t2, "tkhd", 4) == 0 && e2 - b2 >= 4)
                                  tkhd = b2;
                              if (std::memcmp(t2, "mdia", 4) == 0)
                                  walk(b2, e2,
                                       [&](const uint8_t* t3, size_t b3, size_t e3)
                                       {
                                           if (std::memcmp(t3, "hdlr", 4) != 0)
                                               return;
                                           const std::string body(
                                               reinterpret_cast<const char*>(moov.data() + b3), e3 - b3);
                                           // Searching the whole body avoids having to know where
                                           // the name begins and whether it is stored with a
                                           // length byte or a terminator.
                                           cue = cue || body.find(platform::quicktime::kCueSignature) !=
                                                            std::string::npos;
                                       });
                          });
                     if (cue && tkhd)
                     {
                         // The enabled flag is the lowest bit of the third flag byte, at offset 3
                         // of the body. Flags 00 00 03 become 00 00 02, leaving the other bits as
                         // they were.
                         moov[tkhd + 3] &= uint8_t(~1u); // flags: track enabled
                         // Offsets in the buffer count from the end of moov's header, so the
                         // header size is added back for the file position. The seek is also what
                         // C requires between reading and writing the same stream.
                         done = fseeko(f, at + headSize + int64_t(tkhd) + 3, SEEK_SET) == 0 &&
                                std::fwrite(&moov[tkhd + 3], 1, 1, f) == 1;
                     }
                 });
            break;
        }
        at += size;
    }
    // Buffered data may reach the disk only on closing, so a failed close counts as a failed
    // patch. The result is also false when no track carries the signature.
    return std::fclose(f) == 0 && done;
}

// Identifies a file's state by device, inode, size and modification time, without reading its
// contents. The result is 0 when the file can't be examined.
uint64_t StampOfPath(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    uint64_t h = 1469598103934665603ull; // FNV-1a over the fields
    for (const uint64_t v : {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                             uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec)})
        for (int b = 0; b < 64; b += 8)
            h = (h ^ ((v >> b) & 0xFF)) * 1099511628211ull;
    // 0 is kept for failure, so a real hash of 0 is moved to 1.
    return h == 0 ? 1 : h;
}

// The stream's bit rate: as the file declares it, else its packets' bytes over their duration (a
// Matroska file declares none); 0 when it has no packets.
int64_t BitRateOf(const std::string& path, const AVStream* st)
{
    if (st->codecpar->bit_rate > 0)
        return st->codecpar->bit_rate;
    // A second context is opened because scanning through the caller's own would move its read
    // position and lose packets for the later copy. Stream indexes agree, since both contexts read
    // the same file.
    AVFormatContext* scan = nullptr;
    if (platform::quicktime::OpenInput(path, &scan) != noErr)
        return 0;
    int64_t bytes = 0, first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
    AVPacket* p = av_packet_alloc();
    while (p && av_read_frame(scan, p) >= 0)
    {
        if (p->stream_index == st->index && p->pts != AV_NOPTS_VALUE)
        {
            bytes += p->size;
            // Packets can arrive out of presentation order, so the span runs from the smallest
            // start to the largest end instead of from first to last packet.
            first = first == AV_NOPTS_VALUE ? p->pts : std::min(first, p->pts);
            end = end == AV_NOPTS_VALUE ? p->pts + p->duration : std::max(end, p->pts + p->duration);
        }
        av_packet_unref(p);
    }
    av_packet_free(&p);
    // The time base belongs to the scanned context and must be taken before that is closed.
    const AVRational base = scan->streams[st->index]->time_base;
    platform::quicktime::CloseInput(&scan);
    if (bytes == 0 || first == AV_NOPTS_VALUE || end <= first)
        return 0;
    // Bits times ticks per second over ticks: 48000 bytes across 144000 ticks of 1/48000 s give
    // 384000 * 48000 / 144000 = 128000 bits per second.
    return av_rescale(bytes * 8, base.den, (end - first) * base.num);
}

// Holds the state of one write and owns all FFmpeg objects in it, so Run can return at any step
// and leave the releasing to the destructor. The request is held by reference and must outlive the
// Writer.
struct Writer
{
    const MovieSoundTrackWrite& req;
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    std::vector<int> streamMap; // input stream -> output stream, -1 dropped
    int replaced = -1;          // the input stream of the replaced sound track
    bool copying = false;       // its packets are copied into `sound`
    // Belongs to the output context, as the cue stream does, and is not freed separately.
    AVStream* sound = nullptr;
    AVStream* cue = nullptr;
    // Null while sound is being copied and again once the encoder has been flushed; PumpSound
    // takes null to mean there is nothing left to encode.
    AVCodecContext* enc = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    // Interleaved 16-bit samples from the latest pull, kept as a member so its storage is reused.
    std::vector<int16_t> pulled;
    // Position behind the progress report: frames taken from the caller when encoding, or the time
    // of the latest copied packet in frames when copying.
    int64_t pulledFrames = 0;
    // Frames handed to the encoder so far, and so also the next frame's timestamp, the encoder's
    // time base being 1/rate.
    int64_t encodedPts = 0;
    bool soundDone = false;
    // Starts outside 0 to 100 so that the first report, at 0 percent, goes out too.
    int lastPercent = -1;

    explicit Writer(const MovieSoundTrackWrite& r) : req(r) {}

    ~Writer()
    {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&swr);
        avcodec_free_context(&enc);
        if (out)
        {
            // Freeing the format context doesn't close its file, so that comes first. After a
            // successful Run the pointer is already null.
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        if (in)
            platform::quicktime::CloseInput(&in);
    }

    OSErr Progress()
    {
        if (!req.progress || req.frames <= 0)
            return noErr;
        // Clamped because a copied track's packet times may run past the stated number of frames.
        const int percent = int(std::clamp<int64_t>(pulledFrames * 100 / req.frames, 0, 100));
        if (percent == lastPercent)
            return noErr;
        lastPercent = percent;
        // The fraction done is passed as 16.16 fixed point: 50 percent becomes (50 << 16) / 100 =
        // 32768, or 0.5.
        return req.progress(nullptr, movieProgressUpdatePercent, 0, Fixed((int64_t(percent) << 16) / 100),
                            req.progressRef) != noErr
                   ? kCancelled
                   : noErr;
    }

    OSErr WritePacket(AVPacket* p, AVStream* st, AVRational from)
    {
        // Writing the header may replace a stream's time base with one the container prefers, so
        // times are converted here from the base they were made in to the stream's current one.
        av_packet_rescale_ts(p, from, st->time_base);
        p->stream_index = st->index;
        // The muxer takes over the packet's data and leaves the packet blank, so callers can reuse
        // it for the next one.
        return av_interleaved_write_frame(out, p) < 0 ? kWriteErr : noErr;
    }

    // Sends one frame, or null to start the final flush, and writes every packet the encoder has
    // ready. Draining it fully each time means the next send won't be turned away for pending
    // output.
    OSErr Encode(AVFrame* f)
    {
        if (avcodec_send_frame(enc, f) < 0)
            return kWriteErr;
        for (;;)
        {
            const int r = avcodec_receive_packet(enc, pkt);
            // The first code means more input is needed, the second that a flush is complete; both
            // end the call normally.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return noErr;
            if (r < 0)
                return kWriteErr;
            if (const OSErr err = WritePacket(pkt, sound, enc->time_base); err != noErr)
                return err;
        }
    }

    // Encodes the document's sound up to `until` frames (or to its end).
    OSErr PumpSound(int64_t until)
    {
        if (!enc)
            return noErr; // all of the sound is written
        // Encoders with a fixed frame size, such as AAC with 1024, must get exactly that many
        // samples in every frame but the last. PCM encoders report 0 and get 4096.
        const int chunk = enc->frame_size > 0 ? enc->frame_size : 4096;
        while (!soundDone && encodedPts < until)
        {
            // Pulls until a full chunk is queued or the sound ends. With AAC, one pull of 8192
            // frames feeds eight rounds of the outer loop.
            while (av_audio_fifo_size(fifo) < chunk && !soundDone)
            {
                // Limited to what is left of the stated length, so the caller is never asked for
                // more than the request's frame count.
                const int32_t want = int32_t(std::min<int64_t>(8192, req.frames - pulledFrames));
                int32_t got = 0;
                if (want > 0)
                {
                    pulled.resize(size_t(want) * size_t(req.channels));
                    got = req.pull(pulled.data(), want, req.ref);
                    // A count above the request would mean the buffer was overrun, so it is
                    // refused along with negative error results.
                    if (got < 0 || got > want)
                        return kWriteErr;
                }
                // Reached when all stated frames are taken or when the caller has no more to give,
                // so a sound shorter than announced ends normally.
                if (got == 0)
                {
                    soundDone = true;
                    break;
                }
                pulledFrames += got;
                if (const OSErr err = Progress(); err != noErr)
                    return err;
                // Converted into the encoder's sample format; the rate and channels stay.
                std::vector<uint8_t*> planes(size_t(std::max(enc->ch_layout.nb_channels, 1)));
                AVFrame* conv = av_frame_alloc();
                if (!conv)
                    return memFullErr;
                conv->format = enc->sample_fmt;
                av_channel_layout_copy(&conv->ch_layout, &enc->ch_layout);
                conv->sample_rate = enc->sample_rate;
                conv->nb_samples = got;
                // One source pointer is enough because the input is interleaved. The output may be
                // planar, with one buffer per channel.
                const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(pulled.data())};
                const bool ok =
                    av_frame_get_buffer(conv, 0) >= 0 &&
                    swr_convert(swr, conv->extended_data, got, src, got) == got &&
                    av_audio_fifo_write(fifo, reinterpret_cast<void**>(conv->extended_data), got) == got;
                av_frame_free(&conv);
                if (!ok)
                    return kWriteErr;
            }
            // A short chunk arises only at the end of the sound. The queue then holds less than
            // one chunk, so this single read empties it.
            const int n = std::min(av_audio_fifo_size(fifo), chunk);
            if (n <= 0)
                break;
            av_frame_unref(frame);
            frame->format = enc->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
            frame->sample_rate = enc->sample_rate;
            frame->nb_samples = n;
            if (av_frame_get_buffer(frame, 0) < 0 ||
                av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), n) != n)
                return kWriteErr;
            frame->pts = encodedPts;
            encodedPts += n;
            if (const OSErr err = Encode(frame); err != noErr)
                return err;
        }
        // Flushing brings out packets the encoder still holds. Freeing it afterwards makes later
        // calls return at once, so it can't be flushed twice.
        if (soundDone && av_audio_fifo_size(fifo) == 0 && enc)
        {
            const OSErr err = Encode(nullptr);
            avcodec_free_context(&enc);
            return err;
        }
        return noErr;
    }

    OSErr Run()
    {
        std::string target;
        if (!req.target || !platform::quicktime::PathOfSpec(*req.target, &target))
            return fnfErr;
        if (req.channels < 1 || req.channels > 2 || req.rate <= 0 || !req.pull || req.frames < 0)
            return paramErr;
        std::string source;
        if (req.source)
        {
            if (!platform::quicktime::PathOfSpec(*req.source, &source))
                return fnfErr;
            if (const OSErr err = platform::quicktime::OpenInput(source, &in); err != noErr)
                return err;
        }
        // The source decides first: a Matroska source stays Matroska even when MPEG-4 is asked
        // for.
        const bool matroska = IsMatroska(in);
        const bool mp4 = !matroska && req.mp4;
        if (avformat_alloc_output_context2(&out, nullptr,
                                           matroska ? "matroska"
                                           : mp4    ? "mp4"
                                                    : "mov",
                                           nullptr) < 0 ||
            !out)
            return memFullErr;

        // The source's streams, less the replaced sound track and old cue tracks.
        int16_t width = 0;
        if (in)
        {
            streamMap.assign(in->nb_streams, -1);
            for (unsigned i = 0; i < in->nb_streams; ++i)
            {
                AVStream* ist = in->streams[i];
                const AVMediaType type = ist->codecpar->codec_type;
                // Where the container gives no track ID, streams count from 1, so stream 0 is
                // track 1. No stream gets ID 0, and a replaceTrackID of 0 therefore replaces
                // nothing.
                const long id = ist->id > 0 ? long(ist->id) : long(i + 1);
                if (type == AVMEDIA_TYPE_AUDIO && id == req.replaceTrackID)
                {
                    replaced = int(i);
                    continue;
                }
                if (type == AVMEDIA_TYPE_SUBTITLE)
                {
                    bool signed_ = false;
                    // The signature is looked for under both keys that the cue track below is
                    // given. Dropping old cue tracks keeps them from piling up with each rewrite.
                    for (const char* key : {"handler_name", "title"})
                        if (const AVDictionaryEntry* e = av_dict_get(ist->metadata, key, nullptr, 0))
                            signed_ =
                                signed_ || std::strcmp(e->value, platform::quicktime::kCueSignature) == 0;
                    if (signed_)
                        continue;
                }
                // Streams the container cannot take again (data and attachments) are not carried.
                if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_SUBTITLE)
                    continue;
                // Anything but 1 drops the stream, including the negative answer FFmpeg gives when
                // it can't tell.
                if (avformat_query_codec(out->oformat, ist->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
                    continue;
                AVStream* ost = avformat_new_stream(out, nullptr);
                if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0)
                    return memFullErr;
                // The tag comes from the source's container and may be invalid in this one; 0 lets
                // the muxer choose.
                ost->codecpar->codec_tag = 0;
                ost->time_base = ist->time_base;
                ost->disposition = ist->disposition;
                av_dict_copy(&ost->metadata, ist->metadata, 0);
                // The first video stream carried over sets the width of the cue text box, limited
                // to what 16 bits can hold.
                if (type == AVMEDIA_TYPE_VIDEO && width == 0)
                    width = int16_t(std::min(ist->codecpar->width, 32767));
                streamMap[i] = ost->index;
            }
            av_dict_copy(&out->metadata, in->metadata, 0);
        }

        // The sound track.
        const AVCodecID codecId = EncoderFor(req.compression, req.sampleSize, matroska, mp4);
        const AVCodec* codec = codecId != AV_CODEC_ID_NONE ? avcodec_find_encoder(codecId) : nullptr;
        if (!codec || avformat_query_codec(out->oformat, codecId, FF_COMPLIANCE_NORMAL) != 1)
            return cantFindHandler;
        const AVStream* old = replaced >= 0 ? in->streams[replaced] : nullptr;
        const bool sameCoding = old && old->codecpar->codec_id == codecId;
        // The old track's packets are the document's sound when the caller says so, the file was not
        // written since it was read, and the track is what would be written.
        copying =
            sameCoding && req.copySound && req.sourceStamp != 0 && StampOfPath(source) == req.sourceStamp &&
            old->codecpar->ch_layout.nb_channels == req.channels && old->codecpar->sample_rate == req.rate;
        // Has to follow the copy decision, as AAC in Matroska is acceptable when copied but not
        // when encoded.
        if (!copying && !EncodesInPlace(codecId, matroska))
            return cantFindHandler;
        sound = avformat_new_stream(out, nullptr);
        frame = av_frame_alloc();
        pkt = av_packet_alloc();
        if (!sound || !frame || !pkt)
            return memFullErr;
        sound->disposition = AV_DISPOSITION_DEFAULT;
        if (copying)
        {
            // Its edit list (the encoder's priming and padding) comes along with the packets' times.
            if (avcodec_parameters_copy(sound->codecpar, old->codecpar) < 0)
                return memFullErr;
            sound->codecpar->codec_tag = 0;
            sound->time_base = old->time_base;
            // Routes the old track's packets to the new stream in the read loop. When encoding,
            // the entry stays -1 and they are dropped.
            streamMap[size_t(replaced)] = sound->index;
        }
        else
        {
            enc = avcodec_alloc_context3(codec);
            if (!enc)
                return memFullErr;
            av_channel_layout_default(&enc->ch_layout, req.channels);
            enc->sample_rate = req.rate;
            // The first format the encoder lists, planar float for FFmpeg's own AAC encoder for
            // instance.
            enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            enc->time_base = AVRational{1, req.rate};
            if (codecId == AV_CODEC_ID_AAC)
            {
                // The bit rate the source track was coded at, per channel: encoding again at a lower
                // one loses more of the sound.
                const int64_t given = sameCoding ? BitRateOf(source, old) : 0;
                const int oldChannels = std::max(old ? old->codecpar->ch_layout.nb_channels : 0, 1);
                // Scaled by channel count: a stereo source at 256000 rewritten as mono gets
                // 128000. Without a known rate, mono and stereo both come to 128000, as 64000 +
                // 64000 and 128000 + 0.
                enc->bit_rate = given > 0 ? given * req.channels / oldChannels
                                          : 128000 * req.channels / 2 + 64000 * (req.channels == 1);
            }
            // These containers keep the codec's setup data in the track description, so the
            // encoder must supply it up front and not inside the packets.
            if (out->oformat->flags & AVFMT_GLOBALHEADER)
                enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            // Parameters are copied after opening, because opening is what fills in the setup data
            // and the frame size.
            if (avcodec_open2(enc, codec, nullptr) < 0 ||
                avcodec_parameters_from_context(sound->codecpar, enc) < 0)
                return cantFindHandler;
            sound->time_base = enc->time_base;
            if (swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, req.rate, &enc->ch_layout,
                                    AV_SAMPLE_FMT_S16, req.rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0)
                return memFullErr;
            fifo = av_audio_fifo_alloc(enc->sample_fmt, req.channels, 8192);
            if (!fifo)
                return memFullErr;
        }

        // The cue track: disabled, signed, one text sample per cue.
        if (!req.cues.empty())
        {
            const AVCodecID textId = matroska ? AV_CODEC_ID_SUBRIP : AV_CODEC_ID_MOV_TEXT;
            cue = avformat_new_stream(out, nullptr);
            if (!cue)
                return memFullErr;
            cue->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
            cue->codecpar->codec_id = textId;
            cue->time_base = AVRational{1, 600};
            cue->disposition = 0;
            av_dict_set(&cue->metadata, "handler_name", platform::quicktime::kCueSignature, 0);
            av_dict_set(&cue->metadata, "title", platform::quicktime::kCueSignature, 0);
            if (textId == AV_CODEC_ID_MOV_TEXT)
            {
                const std::vector<uint8_t> desc = CueTextDescription(width > 0 ? width : 200);
                // Allocated with FFmpeg's allocator because the codec parameters free it
                // themselves, and with the zeroed padding its readers expect behind the data.
                cue->codecpar->extradata =
                    static_cast<uint8_t*>(av_mallocz(desc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!cue->codecpar->extradata)
                    return memFullErr;
                std::memcpy(cue->codecpar->extradata, desc.data(), desc.size());
                cue->codecpar->extradata_size = int(desc.size());
                cue->codecpar->width = width > 0 ? width : 200;
                cue->codecpar->height = 16;
            }
        }

        // Opening empties an existing target. All refusals for bad arguments or an unavailable
        // coding come earlier and leave it untouched.
        if (avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE) < 0)
            return kWriteErr;
        if (avformat_write_header(out, nullptr) < 0)
            return kWriteErr;

        if (cue)
        {
            // Cues are written in the order given, so the request must list them by start time:
            // the muxer refuses decode times that run backwards.
            for (const MovieCue& c : req.cues)
            {
                const size_t n = std::min<size_t>(c.name.size(), 255);
                std::vector<uint8_t> data;
                if (cue->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT)
                {
                    data.resize(2);
                    // QuickTime text carries a big-endian length in front, SubRip just the text. A
                    // cue named "Cue" becomes 00 03 43 75 65.
                    platform::WriteBE16(data.data(), uint16_t(n));
                }
                data.insert(data.end(), c.name.begin(), c.name.begin() + long(n));
                if (av_new_packet(pkt, int(data.size())) < 0)
                    return memFullErr;
                std::memcpy(pkt->data, data.data(), data.size());
                pkt->pts = pkt->dts = c.start;
                // A cue without length still lasts one tick of 1/600 s.
                pkt->duration = std::max<TimeValue>(c.duration, 1);
                pkt->flags |= AV_PKT_FLAG_KEY;
                if (const OSErr err = WritePacket(pkt, cue, AVRational{1, 600}); err != noErr)
                    return err;
            }
        }

        // The source's packets in their order, the sound encoded alongside up to each packet's time.
        if (in)
        {
            AVPacket* ipkt = av_packet_alloc();
            if (!ipkt)
                return memFullErr;
            OSErr err = noErr;
            while (err == noErr && av_read_frame(in, ipkt) >= 0)
            {
                const int mapped =
                    ipkt->stream_index < int(streamMap.size()) ? streamMap[size_t(ipkt->stream_index)] : -1;
                if (mapped >= 0)
                {
                    const AVStream* ist = in->streams[ipkt->stream_index];
                    const int64_t ts = ipkt->dts != AV_NOPTS_VALUE ? ipkt->dts : ipkt->pts;
                    if (ts != AV_NOPTS_VALUE && ipkt->stream_index == replaced)
                    {
                        // Times can be negative where an encoder's priming comes before the start,
                        // so they are held at 0.
                        pulledFrames =
                            std::max<int64_t>(av_rescale_q(ts, ist->time_base, AVRational{1, req.rate}), 0);
                        err = Progress();
                    }
                    else if (ts != AV_NOPTS_VALUE)
                        err = PumpSound(av_rescale_q(ts, ist->time_base, AVRational{1, req.rate}) +
                                        req.rate / 2);
                    if (err == noErr)
                    {
                        // The byte position refers to the source file and means nothing in the
                        // target.
                        ipkt->pos = -1;
                        err = WritePacket(ipkt, out->streams[mapped], ist->time_base);
                    }
                }
                av_packet_unref(ipkt);
            }
            av_packet_free(&ipkt);
            if (err != noErr)
                return err;
        }
        // Encodes whatever sound lies beyond the last source packet and flushes the encoder.
        // Without a source movie, the whole sound is encoded here.
        if (const OSErr err = PumpSound(INT64_MAX); err != noErr)
            return err;
        if (av_write_trailer(out) < 0)
            return kWriteErr;
        // Must come before the patch below, which opens the file again and needs all of it on
        // disk.
        if (avio_closep(&out->pb) < 0)
            return kWriteErr;
        // Matroska has no QuickTime track header to patch.
        if (cue && !matroska && !DisableCueTrack(target))
            return kWriteErr;
        // Set on success alone; after an error the caller's variable keeps its old value.
        if (req.soundCopied)
            *req.soundCopied = copying;
        return noErr;
    }
};

} // namespace

// The value to keep when a movie is read and to pass back as sourceStamp, letting Run detect that
// the file has changed since. It is 0 when the path can't be resolved or the file can't be
// examined.
uint64_t MovieFileStamp(const FSSpec& file)
{
    std::string path;
    return platform::quicktime::PathOfSpec(file, &path) ? StampOfPath(path) : 0;
}

bool MovieCanWriteCompression(OSType compression)
{
    // Answers for a QuickTime target. The sample size of 16 doesn't affect the answer, since it
    // merely picks between two PCM codecs. Whether FFmpeg has the encoder available is checked in
    // Run.
    return EncoderFor(compression, 16, false, false) != AV_CODEC_ID_NONE;
}

// Opens the movie just to learn its container, then applies the same mapping and placement rules
// as Run. For Matroska, ima4 and mp4a give false, though Run can still copy an existing AAC track.
// A movie that can't be opened gives false.
bool MovieCanEncodeInto(const FSSpec& movie, OSType compression)
{
    std::string path;
    AVFormatContext* fmt = nullptr;
    if (!platform::quicktime::PathOfSpec(movie, &path) || platform::quicktime::OpenInput(path, &fmt) != noErr)
        return false;
    const bool matroska = IsMatroska(fmt);
    platform::quicktime::CloseInput(&fmt);
    const AVCodecID codec = EncoderFor(compression, 16, matroska, false);
    return codec != AV_CODEC_ID_NONE && EncodesInPlace(codec, matroska);
}

OSErr WriteMovieWithSoundTrack(const MovieSoundTrackWrite& request)
{
    Writer w(request);
    return w.Run();
}
