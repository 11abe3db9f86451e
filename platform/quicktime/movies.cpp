// The Movie Toolbox calls over FFmpeg: opening files as movies, their tracks, the picture at a time,
// and export of a sound track to AIFF. Writing a movie is in movie_writer.cpp.

#include "platform/quicktime/Movies.h"

#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/graphics/Quartz.h"
#include "platform/memory/memory.h"
#include "platform/quicktime/movie_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

// Turns a file into a record of tracks and media, and answers the Toolbox calls from that record.
// OpenMovieFile ties a reference number to a path. NewMovieFromFile looks the path up, opens its
// own FFmpeg input through OpenInput, builds the tracks and reads the text samples at once, so the
// movie outlives CloseMovieFile. Movie and media times are in 1/600 s, and stream times are
// converted on the way in and out. Setting the time, box or port only changes the record:
// MoviesTask later decodes and draws when the movie's time differs from the time last drawn.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace
{

OSErr sLastError = noErr;
// Maps a reference number to the path opened under it. Several numbers may hold the same path,
// which is why CloseMovieFile looks for other users of a path before it drops the path's sound.
std::map<int16_t, std::string> sOpenFiles;
int16_t sNextRef = 1;

// Success goes through here too: Fail(noErr) clears the error of an earlier call, so
// GetMoviesError tells the outcome of the last call that recorded one. Calls that return without
// it leave the old value standing.
OSErr Fail(OSErr err)
{
    sLastError = err;
    return err;
}

// A stream that is not sound, video or subtitles still gets a type, 'data', so it can be kept as a
// track and counted without being taken for one that plays.
OSType MediaTypeOf(const AVStream* st)
{
    switch (st->codecpar->codec_type)
    {
    case AVMEDIA_TYPE_AUDIO:
        return SoundMediaType;
    case AVMEDIA_TYPE_VIDEO:
        return VideoMediaType;
    case AVMEDIA_TYPE_SUBTITLE:
        return TextMediaType;
    default:
        return platform::FourCC("data");
    }
}

// The four-character code a sound track's description names, as the movie would carry it.
OSType FormatCodeOf(const AVCodecParameters* par)
{
    // Codings with a fixed code come first, whatever tag the container gave them. Both byte orders
    // of the 24-, 32- and 64-bit codings share one code, while 16-bit sound has one for each
    // order.
    switch (par->codec_id)
    {
    case AV_CODEC_ID_PCM_S16BE:
        return platform::FourCC("twos");
    case AV_CODEC_ID_PCM_S16LE:
        return platform::FourCC("sowt");
    case AV_CODEC_ID_PCM_U8:
        return platform::FourCC("raw ");
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S24LE:
        return platform::FourCC("in24");
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_S32LE:
        return platform::FourCC("in32");
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F32LE:
        return platform::FourCC("fl32");
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_F64LE:
        return platform::FourCC("fl64");
    case AV_CODEC_ID_PCM_MULAW:
        return platform::FourCC("ulaw");
    case AV_CODEC_ID_PCM_ALAW:
        return platform::FourCC("alaw");
    case AV_CODEC_ID_ADPCM_IMA_QT:
        return platform::FourCC("ima4");
    case AV_CODEC_ID_MACE3:
        return platform::FourCC("MAC3");
    case AV_CODEC_ID_MACE6:
        return platform::FourCC("MAC6");
    case AV_CODEC_ID_AAC:
        return platform::FourCC("mp4a");
    case AV_CODEC_ID_MP3:
        return platform::FourCC(".mp3");
    default:
        break;
    }
    if (par->codec_tag != 0)
    {
        // The container's own tag, read as the four characters it stores.
        const uint32_t t = par->codec_tag;
        // FFmpeg keeps the first character of a tag in the lowest byte and an OSType keeps it in
        // the highest, so the bytes are reversed: 0x64636261, which is 'abcd' in a tag, becomes
        // 0x61626364.
        return (t & 0xFF) << 24 | ((t >> 8) & 0xFF) << 16 | ((t >> 16) & 0xFF) << 8 | (t >> 24);
    }
    // Last resort: the first four characters of FFmpeg's codec name, padded with spaces. "dts"
    // gives 'dts '.
    const char* name = avcodec_get_name(par->codec_id);
    OSType code = 0;
    for (int i = 0, done = 0; i < 4; ++i)
    {
        // Once the terminating zero is met, done stays set and stops name[i] from being read
        // again, so a name shorter than four characters is not read past its end.
        done = done || !name[i];
        code = code << 8 | (done ? uint8_t(' ') : uint8_t(name[i]));
    }
    return code;
}

// The stream's own statement of its raw sample bits wins. Next comes the exact size of the coding,
// raised to at least 8 bits, and last the size of the decoded sample.
int16_t SampleSizeOf(const AVCodecParameters* par)
{
    if (par->bits_per_raw_sample > 0)
        return int16_t(par->bits_per_raw_sample);
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(par->format));
    // The two IMA codings have an exact size of 4 bits, which is the packed size and not that of a
    // decoded sample. They are left to the last line, where their 16-bit decoded format gives 16.
    if (av_get_exact_bits_per_sample(par->codec_id) > 0 && par->codec_id != AV_CODEC_ID_ADPCM_IMA_QT &&
        par->codec_id != AV_CODEC_ID_ADPCM_IMA_WAV)
        return int16_t(std::clamp(av_get_exact_bits_per_sample(par->codec_id), 8, 64));
    // Compressed sound decodes to 16-bit samples, as the Sound Manager's decompressors do.
    return int16_t(bytes > 0 && bytes <= 2 ? bytes * 8 : 16);
}

// The signature may be in either of two metadata entries, and the whole value must match, case
// included. NewMovieFromFile asks this only of text tracks, to set cueTrack.
bool IsCueSignature(const AVStream* st)
{
    for (const char* key : {"handler_name", "title"})
        if (const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0))
            if (std::strcmp(e->value, platform::quicktime::kCueSignature) == 0)
                return true;
    return false;
}

// Text samples of every text track, read in one pass over the file.
void ReadTextSamples(MovieRecord* movie)
{
    // Without a text track the pass is skipped, since it would read every packet of the file for
    // nothing.
    bool any = false;
    for (auto& t : movie->tracks)
        any = any || t->mediaType == TextMediaType;
    if (!any)
        return;
    AVPacket* pkt = av_packet_alloc();
    size_t total = 0;
    while (pkt && av_read_frame(movie->fmt, pkt) >= 0)
    {
        const AVStream* st = movie->fmt->streams[pkt->stream_index];
        // This is null for a stream that NewMovieFromFile left out of the track list, so its
        // packets are passed over.
        TrackRecord* track = movie->TrackForStream(pkt->stream_index);
        // Packets without a time cannot be placed and are skipped. The size limit keeps the length
        // within the 16 bits written below. The other two limits bound memory: 100000 samples a
        // track, and no further sample once 16 MB are held over all tracks.
        if (track && track->mediaType == TextMediaType && pkt->pts != AV_NOPTS_VALUE && pkt->size <= 65535 &&
            track->media.samples.size() < 100000 && total < (16u << 20))
        {
            TextSample s;
            // Stream units become 1/600 s: a time of 1500 in a 1/1000 s time base is 2.5 times 600
            // minus 600, that is 1.5 s or 900.
            s.time = TimeValue(av_rescale_q(pkt->pts, st->time_base, AVRational{1, 600}));
            s.duration = TimeValue(av_rescale_q(pkt->duration, st->time_base, AVRational{1, 600}));
            if (st->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT)
            {
                // A sample of no text fills a gap between cues (before the first one, the track
                // starts at 0): it is no cue.
                if (pkt->size < 2 || platform::ReadBE16(pkt->data) == 0)
                {
                    av_packet_unref(pkt);
                    continue;
                }
                s.data.assign(pkt->data, pkt->data + pkt->size);
            }
            else
            {
                // Other text codings carry the text alone: it gets the 16-bit length a text sample starts
                // with.
                s.data.resize(2);
                platform::WriteBE16(s.data.data(), uint16_t(pkt->size));
                s.data.insert(s.data.end(), pkt->data, pkt->data + pkt->size);
            }
            total += s.data.size();
            track->media.samples.push_back(std::move(s));
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // Packets come in file order, which need not be time order. GetMediaNextInterestingTime
    // returns the first match it meets and so depends on this sort. It is stable, so samples of
    // equal time keep their file order.
    for (auto& t : movie->tracks)
        std::stable_sort(t->media.samples.begin(), t->media.samples.end(),
                         [](const TextSample& a, const TextSample& b) { return a.time < b.time; });
    // The pass has read the input to its end, and DecodeFrameAt reads from the same one, so it is
    // put back to the start.
    av_seek_frame(movie->fmt, -1, 0, AVSEEK_FLAG_BACKWARD);
}

// Serves both the destructor and a failed OpenVideo, so each part may be missing. FFmpeg's free
// calls for the codec and the frames null the pointers they are given, but sws_freeContext does
// not, so the scaler is nulled by hand.
void CloseVideo(MovieRecord* movie)
{
    if (movie->videoCodec)
        avcodec_free_context(&movie->videoCodec);
    if (movie->videoFrame)
        av_frame_free(&movie->videoFrame);
    if (movie->pending)
        av_frame_free(&movie->pending);
    if (movie->scaler)
        sws_freeContext(movie->scaler);
    movie->scaler = nullptr;
}

} // namespace

namespace platform::quicktime
{

const char kCueSignature[] = "SoundEdit Cue Point Data";

// Leaves *path as it was when the file cannot be resolved or its path does not fit the buffer.
bool PathOfSpec(const FSSpec& spec, std::string* path)
{
    FSRef ref;
    if (FSpMakeFSRef(&spec, &ref) != noErr)
        return false;
    uint8_t buffer[4096];
    if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
        return false;
    *path = reinterpret_cast<const char*>(buffer);
    return true;
}

// Demuxers that read other files named inside the file (playlists, lists of files, image patterns):
// a movie is one file, so these are never used.
bool IsRefusedDemuxer(const char* name)
{
    static const char* const kRefused[] = {"concat", "hls", "dash", "image2", "ffmetadata", "tee", "lavfi"};
    // The whole name is compared, so a demuxer whose name only contains one of these words is not
    // refused.
    for (const char* r : kRefused)
        if (std::strcmp(name, r) == 0)
            return true;
    return false;
}

// Every further file a demuxer asks for (a playlist's segments, a concat list's entries) is refused:
// only the file opened here is read.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

namespace
{

// Sounds kept in a file's 'snd ' resource (a System 7 sound file, whose data fork is empty), as the
// AIFF bytes FFmpeg reads in their place, by the file's path while a movie file of it is open.
std::mutex sSoundResourcesLock;
std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> sSoundResources;

// An AIFF file in memory that FFmpeg reads through its own I/O context.
struct MemoryInput
{
    // Each open input holds its own share of the bytes, so a movie can go on reading after
    // CloseMovieFile has dropped the entry in sSoundResources.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int64_t at = 0;
};
// Tells CloseIO which contexts were made over memory, since these must be taken apart differently
// from those that avio_open2 made.
std::set<const AVIOContext*> sMemoryContexts; // under sSoundResourcesLock

// FFmpeg's read callback: it may give fewer bytes than asked for, but the end has to be reported
// as AVERROR_EOF and not as 0.
int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    MemoryInput* in = static_cast<MemoryInput*>(opaque);
    const int64_t left = int64_t(in->bytes->size()) - in->at;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(std::min<int64_t>(left, size));
    std::memcpy(buffer, in->bytes->data() + in->at, size_t(n));
    in->at += n;
    return n;
}

// FFmpeg's seek callback. A refused seek leaves the position unchanged. Seeking exactly to the end
// is allowed, and the next read then reports the end of the file.
int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    MemoryInput* in = static_cast<MemoryInput*>(opaque);
    const int64_t size = int64_t(in->bytes->size());
    // A question about the length and not a move, so it is answered before the position is
    // touched.
    if (whence & AVSEEK_SIZE)
        return size;
    int64_t to = offset;
    // AVSEEK_FORCE may be added to whence as a flag, so it is masked off before the comparison.
    // With 100 bytes, SEEK_END and an offset of -10 lead to position 90.
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
        to = in->at + offset;
    else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
        to = size + offset;
    if (to < 0 || to > size)
        return AVERROR(EINVAL);
    in->at = to;
    return to;
}

// Closes a file opened for FFmpeg: a file of the file system, or a sound resource in memory.
void CloseIO(AVIOContext** pb)
{
    if (!*pb)
        return;
    bool memory = false;
    {
        std::lock_guard<std::mutex> hold(sSoundResourcesLock);
        // Erasing both tests for a memory context and forgets it before it is freed. A later
        // context that gets the same address is then not mistaken for this one.
        memory = sMemoryContexts.erase(*pb) != 0;
    }
    if (!memory)
    {
        avio_closep(pb);
        return;
    }
    delete static_cast<MemoryInput*>((*pb)->opaque);
    // avio_context_free does not free the buffer. It is taken from the context because FFmpeg may
    // have replaced the one given to avio_alloc_context.
    av_freep(&(*pb)->buffer);
    avio_context_free(pb);
}

} // namespace
} // namespace platform::quicktime

namespace
{

// The AIFF file of a sampled-sound resource: format 1 or 2, its sound header found through the first
// sound or buffer command with the data-offset flag, 8- or 16-bit samples in place behind a standard
// or extended header (compressed sound is not read). False for anything else or a damaged resource.
bool SoundResourceToAIFF(const uint8_t* p, size_t n, std::vector<uint8_t>* out)
{
    using platform::ReadBE16;
    using platform::ReadBE32;
    if (n < 6)
        return false;
    size_t at = 0;
    const uint16_t format = ReadBE16(p, 0);
    // Both formats lead to the command count. Format 1 has a count of data types at 2 and then six
    // bytes for each, so one type puts the command count at 4 + 6 = 10. Format 2 has it at 4.
    if (format == 1)
        at = 4 + size_t(ReadBE16(p, 2)) * 6;
    else if (format == 2)
        at = 4;
    else
        return false;
    if (at + 2 > n)
        return false;
    const uint16_t commands = ReadBE16(p, at);
    at += 2;
    size_t header = 0;
    bool found = false;
    // Commands are eight bytes each. The second test stops at the end of the resource even when
    // the count claims more commands than it holds.
    for (uint16_t i = 0; i < commands && at + 8 <= n && !found; ++i, at += 8)
    {
        const uint16_t command = ReadBE16(p, at);
        // The top bit marks the parameter as an offset from the start of the resource, so the
        // wanted commands read 0x8050 and 0x8051. Without the bit the parameter does not lead to
        // data in the file.
        if ((command & 0x8000) && ((command & 0x7FFF) == 80 || (command & 0x7FFF) == 81))
        {
            header = ReadBE32(p, at + 4);
            found = true;
        }
    }
    // The offset is compared with n before the subtraction, which would otherwise wrap round. 22
    // bytes are the length of a standard header and reach past the byte at 20 that tells the kinds
    // of header apart.
    if (!found || header > n || n - header < 22)
        return false;
    const uint8_t* h = p + header;
    if (ReadBE32(h, 0) != 0) // samples elsewhere in memory: nothing a file holds
        return false;
    // The rate is unsigned 16.16 fixed point: 0xAC440000 / 65536 gives 44100.
    const double rate = double(ReadBE32(h, 8)) / 65536.0;
    int channels = 1, bits = 8;
    uint32_t frames = 0;
    size_t data = 0;
    if (h[20] == 0x00) // standard header: 8-bit mono, the length in bytes
    {
        frames = ReadBE32(h, 4);
        data = header + 22;
    }
    else if (h[20] == 0xFF) // extended header
    {
        if (n - header < 64)
            return false;
        channels = int(ReadBE32(h, 4));
        // Zeph's own writer stores one frame less than the resource holds: one frame more is read
        // when it is there.
        frames = ReadBE32(h, 22) + 1u;
        bits = ReadBE16(h, 48);
        data = header + 64;
    }
    else
        return false;
    if (channels < 1 || channels > 8 || (bits != 8 && bits != 16) || !(rate > 0))
        return false;
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    // The header's count is cut to the whole frames that are really there. With 16-bit stereo a
    // frame has 4 bytes, so 4002 bytes left hold at most 1000 frames.
    frames = uint32_t(std::min<uint64_t>(frames, (n - data) / frameBytes));
    if (frames == 0)
        return false;
    const size_t bytes = size_t(frames) * frameBytes;
    // 54 bytes of chunk headers come before the samples, and a zero byte is added after an odd
    // number of them because AIFF chunks have even lengths. Five 8-bit mono frames make 54 + 5 + 1
    // = 60 bytes.
    out->assign(54 + bytes + (bytes & 1), 0);
    uint8_t* a = out->data();
    std::memcpy(a, "FORM", 4);
    // The FORM size leaves out its own eight-byte header but counts the pad byte: 52 for a file of
    // 60 bytes.
    platform::WriteBE32(a + 4, uint32_t(out->size() - 8));
    std::memcpy(a + 8, "AIFFCOMM", 8);
    platform::WriteBE32(a + 16, 18);
    platform::WriteBE16(a + 20, uint16_t(channels));
    platform::WriteBE32(a + 22, frames);
    platform::WriteBE16(a + 26, uint16_t(bits));
    platform::WriteExtended80BE(a + 28, rate);
    std::memcpy(a + 38, "SSND", 4);
    // The chunk size counts the eight bytes of offset and block size, left at zero, and the
    // samples, but not the pad byte: 13 for five bytes of sound.
    platform::WriteBE32(a + 42, uint32_t(8 + bytes));
    std::memcpy(a + 54, p + data, bytes);
    if (bits == 8) // the resource's 8-bit samples are unsigned, AIFF's signed
        for (size_t i = 0; i < bytes; ++i)
            a[54 + i] ^= 0x80;
    return true;
}

// The sound of a file whose data fork is empty and whose resource fork holds a 'snd ' resource, as
// AIFF bytes; null for any other file.
std::shared_ptr<const std::vector<uint8_t>> ReadSoundResource(const FSSpec& spec, const std::string& path)
{
    std::error_code ec;
    // A file with anything in its data fork is left to FFmpeg, and so is one whose size cannot be
    // read.
    if (std::filesystem::file_size(path, ec) != 0 || ec)
        return nullptr;
    // Opening a resource file makes it the current one, so the caller's current file is noted
    // first and put back at the end.
    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    if (ref == -1)
        return nullptr;
    UseResFile(ref);
    std::shared_ptr<std::vector<uint8_t>> aiff;
    if (Handle h = Get1IndResource(platform::FourCC("snd "), 1); h && *h)
    {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        // The conversion copies the samples while the file is still open. Closing a resource file
        // releases its resources, and the handle with them.
        if (SoundResourceToAIFF(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), bytes.get()))
            aiff = std::move(bytes);
    }
    CloseResFile(ref);
    if (previous != ref)
        UseResFile(previous);
    return aiff;
}

} // namespace

namespace platform::quicktime
{

// Gives a context ready for reading, or null in *out and an error. The caller must close it with
// CloseInput, since FFmpeg's own close call leaves the I/O context open.
OSErr OpenInput(const std::string& path, AVFormatContext** out)
{
    *out = nullptr;
    AVIOContext* pb = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> sound;
    {
        // The lock is held only to copy the shared pointer. The copy keeps the bytes alive if the
        // path's entry is erased meanwhile.
        std::lock_guard<std::mutex> hold(sSoundResourcesLock);
        const auto found = sSoundResources.find(path);
        if (found != sSoundResources.end())
            sound = found->second;
    }
    if (sound)
    {
        constexpr int kBufferSize = 65536;
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
        MemoryInput* in = buffer ? new MemoryInput{sound, 0} : nullptr;
        pb = in ? avio_alloc_context(buffer, kBufferSize, 0, in, ReadMemory, nullptr, SeekMemory) : nullptr;
        if (!pb)
        {
            // The context was not made, so nothing else owns the reader or the buffer yet. Either
            // may be null here, which both calls accept.
            delete in;
            av_free(buffer);
            return memFullErr;
        }
        std::lock_guard<std::mutex> hold(sSoundResourcesLock);
        sMemoryContexts.insert(pb);
    }
    else
    {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "protocol_whitelist", "file", 0);
        // The "file:" prefix keeps a path with a colon in it from being read as the name of
        // another protocol.
        const int opened = avio_open2(&pb, ("file:" + path).c_str(), AVIO_FLAG_READ, nullptr, &opts);
        av_dict_free(&opts);
        if (opened < 0)
            return fnfErr;
    }
    // The kind of file is found before any demuxer reads it, so that one that would read other files
    // never starts.
    const AVInputFormat* format = nullptr;
    // The path serves only as a hint for the probe. The bytes read for it stay buffered, so the
    // demuxer still sees the file from its start.
    if (av_probe_input_buffer2(pb, &format, path.c_str(), nullptr, 0, 0) < 0 || !format ||
        IsRefusedDemuxer(format->name))
    {
        CloseIO(&pb);
        return invalidMovie;
    }
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt)
    {
        CloseIO(&pb);
        return memFullErr;
    }
    fmt->pb = pb;
    // Tells FFmpeg that the I/O context belongs to the caller. Closing the input then leaves pb
    // alone, and CloseIO can release it in the way its kind needs.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->io_open = RefuseOtherFiles;
    av_opt_set(fmt, "protocol_whitelist", "file", 0);
    if (avformat_open_input(&fmt, path.c_str(), format, nullptr) < 0)
    {
        CloseIO(&pb); // avformat_open_input freed the context, not the file it was given
        return invalidMovie;
    }
    if (IsRefusedDemuxer(fmt->iformat->name) || avformat_find_stream_info(fmt, nullptr) < 0)
    {
        // From here on the context is open, so context and file are closed together.
        CloseInput(&fmt);
        return invalidMovie;
    }
    *out = fmt;
    return noErr;
}

void CloseInput(AVFormatContext** fmt)
{
    if (!fmt || !*fmt)
        return;
    // The I/O pointer is taken out first because avformat_close_input frees the context that holds
    // it and nulls *fmt. The file itself is closed last, when the demuxer no longer uses it.
    AVIOContext* pb = (*fmt)->pb;
    avformat_close_input(fmt);
    CloseIO(&pb);
}

} // namespace platform::quicktime

// The decoder goes first, then the input, then the image ahead of the data provider it draws from.
// Tracks and media are part of the record, so Track, Media and UserData values taken from this
// movie end here too.
MovieRecord::~MovieRecord()
{
    CloseVideo(this);
    platform::quicktime::CloseInput(&fmt);
    if (image)
        CGImageRelease(image);
    if (provider)
        CGDataProviderRelease(provider);
}

// A track's place in the list can differ from its stream's number, because NewMovieFromFile leaves
// some streams out. Null means that the stream has no track.
TrackRecord* MovieRecord::TrackForStream(int index)
{
    for (auto& t : tracks)
        if (t->stream == index)
            return t.get();
    return nullptr;
}

OSErr EnterMovies()
{
    // FFmpeg's log level is one setting for the whole process, so this silences its messages for
    // other users of the library as well.
    av_log_set_level(AV_LOG_QUIET);
    return noErr;
}

OSErr GetMoviesError()
{
    return sLastError;
}

OSErr OpenMovieFile(const FSSpec* fileSpec, int16_t* resRefNum, int8_t /*permission*/)
{
    if (!fileSpec || !resRefNum)
        return Fail(paramErr);
    std::string path;
    if (!platform::quicktime::PathOfSpec(*fileSpec, &path))
        return Fail(fnfErr);
    // Opened and closed again only to learn whether the file can be read, so that the error comes
    // from this call and not first from NewMovieFromFile.
    if (FILE* f = std::fopen(path.c_str(), "rb"))
        std::fclose(f);
    else
        return Fail(fnfErr);
    // A System 7 sound's samples are in its resource fork: they are read as the file's sound.
    if (auto sound = ReadSoundResource(*fileSpec, path))
    {
        std::lock_guard<std::mutex> hold(platform::quicktime::sSoundResourcesLock);
        // Opening the path again replaces the bytes. Inputs already open on the older ones keep
        // them through their own share.
        platform::quicktime::sSoundResources[path] = std::move(sound);
    }
    // Numbers run from 1 up to 32767 and then start again at 1, passing over those still open.
    // Zero and negative numbers are not handed out.
    while (sOpenFiles.count(sNextRef) || sNextRef <= 0)
        sNextRef = int16_t(sNextRef <= 0 ? 1 : sNextRef + 1);
    *resRefNum = sNextRef++;
    sOpenFiles[*resRefNum] = path;
    return Fail(noErr);
}

OSErr CloseMovieFile(int16_t resRefNum)
{
    const auto it = sOpenFiles.find(resRefNum);
    if (it == sOpenFiles.end())
        return Fail(fnOpnErr);
    const std::string path = it->second;
    sOpenFiles.erase(it);
    // The sound read from a resource goes when the last movie file of its path closes.
    if (std::none_of(sOpenFiles.begin(), sOpenFiles.end(), [&](const auto& f) { return f.second == path; }))
    {
        std::lock_guard<std::mutex> hold(platform::quicktime::sSoundResourcesLock);
        platform::quicktime::sSoundResources.erase(path);
    }
    return Fail(noErr);
}

// Builds the whole movie before handing it over. Until release() the unique_ptr owns it, so an
// error on the way closes the input and frees the tracks. The caller ends a finished movie with
// DisposeMovie.
OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* resId, StringPtr resName,
                       int16_t /*flags*/, Boolean* dataRefWasChanged)
{
    if (!theMovie)
        return Fail(paramErr);
    *theMovie = nullptr;
    if (resId)
        *resId = 0;
    if (resName)
        resName[0] = 0;
    if (dataRefWasChanged)
        *dataRefWasChanged = false;
    const auto it = sOpenFiles.find(resRefNum);
    if (it == sOpenFiles.end())
        return Fail(fnOpnErr);
    auto movie = std::make_unique<MovieRecord>();
    movie->path = it->second;
    if (const OSErr err = platform::quicktime::OpenInput(movie->path, &movie->fmt); err != noErr)
        return Fail(err);
    bool readable = false;
    for (unsigned i = 0; i < movie->fmt->nb_streams; ++i)
    {
        AVStream* st = movie->fmt->streams[i];
        auto track = std::make_unique<TrackRecord>();
        // Tracks and media point back to their owners. The pointers stay good because each track
        // is held by a unique_ptr, so growth of the list moves the pointers and not the records.
        track->movie = movie.get();
        track->stream = int(i);
        // Streams without a number of their own get their place counted from 1, so stream 0
        // becomes track 1.
        track->id = st->id > 0 ? long(st->id) : long(i + 1);
        // Two streams may carry the same number in some containers: IDs stay unique.
        for (const auto& other : movie->tracks)
            if (other->id == track->id)
                track->id = long(1000 + i);
        track->mediaType = MediaTypeOf(st);
        track->media.track = track.get();
        track->enabled = !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
        track->cueTrack = track->mediaType == TextMediaType && IsCueSignature(st);
        // Cue tracks hold data for the program and not text to show, so they start disabled. They
        // remain in the list, and GetUserDataItem identifies them.
        if (track->cueTrack)
            track->enabled = false;
        const AVCodecParameters* par = st->codecpar;
        if (track->mediaType == SoundMediaType)
        {
            // A sound stream that cannot be decoded gets no track at all, so callers do not meet
            // it in counts or searches.
            if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0 ||
                !avcodec_find_decoder(par->codec_id))
                continue;
            readable = true;
        }
        if (track->mediaType == VideoMediaType)
        {
            // A cover picture is stored as a video stream but is no moving picture, so it gets no
            // track and cannot make an otherwise unreadable file count as a movie.
            if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) || par->width <= 0 || par->height <= 0 ||
                !avcodec_find_decoder(par->codec_id))
                continue;
            readable = true;
            // The first usable video stream is the one drawn, and it sets the movie's box. Rect
            // takes top, left, bottom, right, so height comes before width. The limit of 4096
            // keeps both within 16 bits.
            if (movie->videoStream < 0)
            {
                movie->videoStream = int(i);
                movie->box =
                    Rect{0, 0, int16_t(std::min(par->height, 4096)), int16_t(std::min(par->width, 4096))};
            }
        }
        movie->tracks.push_back(std::move(track));
    }
    // Text and data tracks alone do not make a movie: at least one sound or video track has to be
    // decodable.
    if (!readable)
        return Fail(invalidMovie);
    const int64_t duration = movie->fmt->duration;
    // FFmpeg counts in microseconds: 2500000 becomes 1500. An unknown length is negative and gives
    // 0, and a very long one is held at the largest 32-bit value.
    movie->duration =
        duration > 0 ? TimeValue(std::min<int64_t>(av_rescale(duration, 600, AV_TIME_BASE), INT32_MAX)) : 0;
    // Needs the finished track list, since it puts the samples into the tracks' media.
    ReadTextSamples(movie.get());
    *theMovie = movie.release();
    return Fail(noErr);
}

void DisposeMovie(Movie theMovie)
{
    delete theMovie;
}

void SetMovieProgressProc(Movie theMovie, MovieProgressProcPtr proc, long refcon)
{
    if (!theMovie)
        return;
    theMovie->progress = proc;
    theMovie->progressRef = refcon;
}

long GetMovieTrackCount(Movie theMovie)
{
    return theMovie ? long(theMovie->tracks.size()) : 0;
}

// Counts from 1, as the Toolbox does. A bad index gives null and is also recorded for
// GetMoviesError.
Track GetMovieIndTrack(Movie theMovie, long index)
{
    if (!theMovie || index < 1 || index > long(theMovie->tracks.size()))
    {
        sLastError = invalidTrack;
        return nullptr;
    }
    return theMovie->tracks[size_t(index - 1)].get();
}

Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long /*flags*/)
{
    if (!theMovie)
        return nullptr;
    long n = 0;
    // The index counts only tracks of the wanted type, since ++n is reached only when the type
    // matches. With sound, text, sound, index 2 for sound gives the third track.
    for (auto& t : theMovie->tracks)
        if (t->mediaType == trackType && ++n == index)
            return t.get();
    return nullptr;
}

Track GetMovieTrack(Movie theMovie, long trackID)
{
    if (!theMovie)
        return nullptr;
    for (auto& t : theMovie->tracks)
        if (t->id == trackID)
            return t.get();
    return nullptr;
}

long GetTrackID(Track theTrack)
{
    return theTrack ? theTrack->id : 0;
}

Media GetTrackMedia(Track theTrack)
{
    return theTrack ? &theTrack->media : nullptr;
}

Boolean GetTrackEnabled(Track theTrack)
{
    return theTrack && theTrack->enabled;
}

void SetTrackEnabled(Track theTrack, Boolean isEnabled)
{
    if (theTrack)
        theTrack->enabled = isEnabled != 0;
}

UserData GetTrackUserData(Track theTrack)
{
    // The track itself stands in for its user data, and GetUserDataItem casts it back. Nothing is
    // allocated, so there is nothing for the caller to free.
    return theTrack ? reinterpret_cast<UserData>(theTrack) : nullptr;
}

OSErr GetUserDataItem(UserData theUserData, Handle data, OSType udType, long index)
{
    auto* track = reinterpret_cast<TrackRecord*>(theUserData);
    if (!track || !data)
        return Fail(paramErr);
    // The only item there is to find is the first cue point entry of a cue track. Every other
    // request gets userDataItemNotFound.
    if (udType != kCuePointUserDataType || index != 1 || !track->cueTrack)
        return Fail(userDataItemNotFound);
    const size_t n = std::strlen(platform::quicktime::kCueSignature);
    // The item is a Pascal string, a length byte and then the characters with no ending zero. The
    // signature's 24 characters make it 25 bytes.
    SetHandleSize(data, Size(n + 1));
    if (MemError() != noErr)
        return Fail(memFullErr);
    (*data)[0] = char(n);
    std::memcpy(*data + 1, platform::quicktime::kCueSignature, n);
    return Fail(noErr);
}

void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName,
                                OSType* creatorManufacturer)
{
    if (mediaType)
        *mediaType = theMedia ? theMedia->track->mediaType : 0;
    if (creatorName)
        creatorName[0] = 0;
    if (creatorManufacturer)
        *creatorManufacturer = 0;
}

void GetMediaSampleDescription(Media theMedia, long /*index*/, SoundDescriptionHandle descH)
{
    // On a missing handle or a track that is not sound, the description is left as the caller had
    // it. The handle must already have room for a SoundDescription, because the record is written
    // in place.
    if (!theMedia || !descH || !*descH || theMedia->track->mediaType != SoundMediaType)
        return;
    const AVCodecParameters* par = theMedia->track->movie->fmt->streams[theMedia->track->stream]->codecpar;
    SoundDescription& d = **descH;
    d = SoundDescription{};
    d.descSize = 36;
    d.dataFormat = FormatCodeOf(par);
    d.dataRefIndex = 1;
    d.numChannels = int16_t(par->ch_layout.nb_channels);
    d.sampleSize = SampleSizeOf(par);
    // Only big-endian 16-bit and unsigned 8-bit samples are reported as uncompressed with 0. Other
    // codings, little-endian PCM among them, get -1.
    d.compressionID =
        (par->codec_id == AV_CODEC_ID_PCM_S16BE || par->codec_id == AV_CODEC_ID_PCM_U8) ? 0 : -1;
    // This field is 16.16 fixed point and cannot hold more than 65535 Hz in its upper half. A
    // 96000 Hz track shows 65535 here and its true rate in audioSampleRate.
    d.sampleRate = uint32_t(std::min(par->sample_rate, 65535)) << 16;
    d.audioSampleRate = double(par->sample_rate);
}

int64_t GetSoundTrackHeaderFrames(Track theTrack)
{
    if (!theTrack || theTrack->mediaType != SoundMediaType || !theTrack->movie || !theTrack->movie->fmt)
        return 0;
    const AVFormatContext* fmt = theTrack->movie->fmt;
    const AVStream* st = fmt->streams[theTrack->stream];
    const AVCodecParameters* par = st->codecpar;
    // Only a length the stream's header states (not one guessed from the bit rate or the packets' times),
    // and only for the lossless codings whose own header counts the samples exactly (FLAC's STREAMINFO,
    // WavPack's and TTA's headers). A lossy decoder drops its encoder's delay and padding, and a
    // container's count may be whole packets (ALAC in a Core Audio file: 4096 frames a packet, the last
    // one partly filled), so neither is ever decoded to the count exactly.
    const AVCodecID id = par->codec_id;
    if ((id != AV_CODEC_ID_FLAC && id != AV_CODEC_ID_WAVPACK && id != AV_CODEC_ID_TTA) ||
        fmt->duration_estimation_method != AVFMT_DURATION_FROM_STREAM || st->duration == AV_NOPTS_VALUE ||
        st->duration <= 0 || par->sample_rate <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0)
        return 0;
    // Converts the stream's units to sample frames: a duration of 2000 in 1/1000 s at 44100 Hz
    // gives 88200. The result 0 stands for a count that is not known exactly.
    return av_rescale_q(st->duration, st->time_base, AVRational{1, par->sample_rate});
}

TimeScale GetMediaTimeScale(Media theMedia)
{
    return theMedia ? 600 : 0;
}

// Looks forward only, whatever the rate. With nextTimeEdgeOK a sample that starts exactly at the
// given time counts; without it the search goes on to the next one, so a caller can step from cue
// to cue. When none is left the time is -1 and the duration 0.
void GetMediaNextInterestingTime(Media theMedia, int16_t flags, TimeValue time, Fixed /*rate*/,
                                 TimeValue* interestingTime, TimeValue* interestingDuration)
{
    if (interestingTime)
        *interestingTime = -1;
    if (interestingDuration)
        *interestingDuration = 0;
    if (!theMedia)
        return;
    for (const TextSample& s : theMedia->samples)
        if (s.time > time || (s.time == time && (flags & nextTimeEdgeOK)))
        {
            if (interestingTime)
                *interestingTime = s.time;
            if (interestingDuration)
                *interestingDuration = s.duration;
            return;
        }
}

OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample)
{
    if (!theMedia)
        return Fail(invalidMedia);
    const TextSample* found = nullptr;
    // Takes the latest sample that starts at or before the time, and of several with the same
    // start the last one. The duration is not looked at, so a sample is still found after it has
    // ended.
    for (const TextSample& s : theMedia->samples)
        if (s.time <= time && (!found || s.time >= found->time))
            found = &s;
    if (!found)
        return Fail(invalidMedia);
    if (size)
        *size = long(found->data.size());
    if (sampleTime)
        *sampleTime = found->time;
    if (durationPerSample)
        *durationPerSample = found->duration;
    if (dataOut)
    {
        const size_t n = std::min(found->data.size(), size_t(std::max<long>(maxSizeToGrow, 0)));
        SetHandleSize(dataOut, Size(n));
        if (MemError() != noErr)
            return Fail(memFullErr);
        if (n)
            std::memcpy(*dataOut, found->data.data(), n);
    }
    return Fail(noErr);
}

void GetMovieBox(Movie theMovie, Rect* boxRect)
{
    if (theMovie && boxRect)
        *boxRect = theMovie->box;
}

void SetMovieBox(Movie theMovie, const Rect* boxRect)
{
    if (theMovie && boxRect)
    {
        theMovie->box = *boxRect;
        // Drawn times are never negative, because SetMovieTimeValue holds the movie's time at 0 or
        // above. So -1 differs from any of them and makes the next MoviesTask draw again.
        theMovie->drawnTime = -1;
    }
}

TimeScale GetMovieTimeScale(Movie theMovie)
{
    return theMovie ? 600 : 0;
}

TimeValue GetMovieDuration(Movie theMovie)
{
    return theMovie ? theMovie->duration : 0;
}

TimeValue GetMovieTime(Movie theMovie, void*)
{
    return theMovie ? theMovie->time : 0;
}

void SetMovieTimeValue(Movie theMovie, TimeValue newtime)
{
    // Times outside the movie are moved to its nearest end. Nothing is decoded here; MoviesTask
    // sees the changed time and does that.
    if (theMovie)
        theMovie->time = std::clamp<TimeValue>(newtime, 0, std::max<TimeValue>(theMovie->duration, 0));
}

void GoToBeginningOfMovie(Movie theMovie)
{
    SetMovieTimeValue(theMovie, 0);
}

void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle)
{
    if (theMovie)
    {
        theMovie->port = port;
        theMovie->drawnTime = -1;
    }
}

namespace
{

// The decoder is opened when the first picture is needed and kept after that, so a movie that is
// only listened to does not pay for one. A failure frees what was made, and the next call tries
// again.
bool OpenVideo(MovieRecord* movie)
{
    if (movie->videoCodec)
        return true;
    if (movie->videoStream < 0)
        return false;
    const AVStream* st = movie->fmt->streams[movie->videoStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    movie->videoCodec = codec ? avcodec_alloc_context3(codec) : nullptr;
    movie->videoFrame = av_frame_alloc();
    if (!movie->videoCodec || !movie->videoFrame ||
        avcodec_parameters_to_context(movie->videoCodec, st->codecpar) < 0 ||
        avcodec_open2(movie->videoCodec, codec, nullptr) < 0)
    {
        CloseVideo(movie);
        return false;
    }
    return true;
}

// Decodes up to the frame showing at `time` (1/600 s): the last frame whose start is at or before it.
bool DecodeFrameAt(MovieRecord* movie, TimeValue time)
{
    if (!OpenVideo(movie))
        return false;
    AVStream* st = movie->fmt->streams[movie->videoStream];
    // The movie's time 0 is the stream's first timestamp, so that is added. Time 300 in a 1/30000
    // s time base is 15000 plus the start.
    const int64_t target = av_rescale_q(time, AVRational{1, 600}, st->time_base) +
                           (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
    const bool backwards = movie->framePts != AV_NOPTS_VALUE && target < movie->framePts;
    // Up to two seconds ahead, decoding onward from the present frame is preferred to a seek,
    // which goes back to a key frame and decodes again from there.
    const bool farAhead = movie->framePts == AV_NOPTS_VALUE ||
                          target - movie->framePts > av_rescale_q(2, AVRational{1, 1}, st->time_base);
    if (backwards || farAhead)
    {
        if (av_seek_frame(movie->fmt, movie->videoStream, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(movie->fmt, movie->videoStream, 0, AVSEEK_FLAG_BACKWARD);
        // After a seek the decoder still holds frames from the old place. They are flushed, and
        // the kept frames are marked invalid, or they would be compared with the new target.
        avcodec_flush_buffers(movie->videoCodec);
        movie->framePts = AV_NOPTS_VALUE;
        movie->haveFrame = false;
        movie->pendingFrame = false;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* next = av_frame_alloc();
    bool eof = false;
    while (pkt && next)
    {
        // A frame decoded earlier but not yet due.
        if (movie->pendingFrame)
        {
            const int64_t pts = movie->pendingPts;
            // A frame past the target ends the search only if there is one to show. Right after a
            // seek the first frame is accepted even when it is late, so that there is some
            // picture.
            if (pts > target && movie->haveFrame)
                break;
            movie->pendingFrame = false;
            av_frame_unref(movie->videoFrame);
            // Moves the reference and leaves pending empty for the next frame, without copying the
            // picture.
            av_frame_move_ref(movie->videoFrame, movie->pending);
            movie->framePts = pts;
            movie->haveFrame = true;
            continue;
        }
        const int got = avcodec_receive_frame(movie->videoCodec, next);
        if (got == 0)
        {
            if (!movie->pending)
                movie->pending = av_frame_alloc();
            if (!movie->pending)
                break;
            av_frame_unref(movie->pending);
            av_frame_move_ref(movie->pending, next);
            const int64_t pts = movie->pending->best_effort_timestamp;
            // A frame without a timestamp is put one unit after the present one, so the times
            // still rise and the loop moves towards the target.
            movie->pendingPts =
                pts == AV_NOPTS_VALUE ? (movie->framePts == AV_NOPTS_VALUE ? 0 : movie->framePts + 1) : pts;
            movie->pendingFrame = true;
            continue;
        }
        if (got == AVERROR_EOF || eof)
            break;
        // The decoder wants input.
        int r;
        // Packets of other streams are read and dropped here, since sound and text come from the
        // same input.
        while ((r = av_read_frame(movie->fmt, pkt)) >= 0 && pkt->stream_index != movie->videoStream)
            av_packet_unref(pkt);
        if (r < 0)
        {
            // A null packet tells the decoder that the input has ended, so that it gives out the
            // frames it still holds back. The loop goes on to collect them until it reports its
            // own end.
            avcodec_send_packet(movie->videoCodec, nullptr);
            eof = true;
            continue;
        }
        avcodec_send_packet(movie->videoCodec, pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    av_frame_free(&next);
    // At the end of the stream the last frame stays, so a time past it still shows a picture.
    return movie->haveFrame;
}

} // namespace

// Does the drawing that the setters only ask for, and returns at once while the time has not moved
// since the last drawing. A return before the last line leaves drawnTime alone, so the next call
// tries again.
void MoviesTask(Movie theMovie, long)
{
    if (!theMovie || !theMovie->port || theMovie->videoStream < 0 || theMovie->drawnTime == theMovie->time)
        return;
    const Rect box = theMovie->box;
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0 || !DecodeFrameAt(theMovie, theMovie->time))
        return;
    AVFrame* f = theMovie->videoFrame;
    if (f->width <= 0 || f->height <= 0)
        return;
    // Gives back the same scaler while the sizes and the pixel format are unchanged, and otherwise
    // frees it and makes a new one. The result has to be stored each time.
    theMovie->scaler = sws_getCachedContext(theMovie->scaler, f->width, f->height, AVPixelFormat(f->format),
                                            w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!theMovie->scaler)
        return;
    const size_t stride = size_t(w) * 4;
    if (theMovie->pixels.size() != stride * size_t(h))
    {
        if (theMovie->image)
            CGImageRelease(theMovie->image);
        if (theMovie->provider)
            CGDataProviderRelease(theMovie->provider);
        theMovie->image = nullptr;
        theMovie->provider = nullptr;
        theMovie->pixels.assign(stride * size_t(h), 0);
    }
    uint8_t* dst[4] = {theMovie->pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(stride), 0, 0, 0};
    sws_scale(theMovie->scaler, f->data, f->linesize, 0, f->height, dst, dstStride);
    // The fourth byte of each BGRA pixel is set to full, so the picture is opaque whatever the
    // scaler left there.
    for (size_t i = 3; i < theMovie->pixels.size(); i += 4)
        theMovie->pixels[i] = 0xFF;
    if (!theMovie->image)
    {
        theMovie->provider =
            CGDataProviderCreateWithData(nullptr, theMovie->pixels.data(), theMovie->pixels.size(), nullptr);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        // Little-endian 32-bit pixels with the skipped byte first lie in memory as blue, green,
        // red, unused, which is the order the scaler writes.
        theMovie->image = CGImageCreate(size_t(w), size_t(h), 8, 32, stride, space,
                                        kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little,
                                        theMovie->provider, nullptr, false, kCGRenderingIntentDefault);
        CGColorSpaceRelease(space);
    }
    CGContextRef ctx = nullptr;
    if (theMovie->image && QDBeginCGContext(theMovie->port, &ctx) == noErr && ctx)
    {
        Rect bounds;
        GetPortBounds(theMovie->port, &bounds);
        const CGFloat portHeight = bounds.bottom - bounds.top;
        // QuickDraw counts down from the top and Quartz up from the bottom, so the box's bottom
        // edge becomes the origin: in a port 480 high, a box with its bottom at 300 is drawn from
        // 180.
        CGContextDrawImage(ctx, CGRectMake(box.left, portHeight - box.bottom, w, h), theMovie->image);
        QDEndCGContext(theMovie->port, &ctx);
    }
    theMovie->drawnTime = theMovie->time;
}

OSErr UpdateMovie(Movie theMovie)
{
    if (!theMovie)
        return Fail(invalidMovie);
    // Only marks the picture as out of date. The drawing itself waits for the next MoviesTask.
    theMovie->drawnTime = -1;
    return Fail(noErr);
}
