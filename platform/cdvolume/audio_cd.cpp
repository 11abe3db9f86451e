// Audio CD volumes over libcdio: opening a drive or an image, checking it, and serving the track
// files' bytes through cdio-paranoia.

#include "platform/cdvolume/audio_cd.h"

#include "platform/base/byte_order.h"
#include "platform/base/sanitizers.h"
#include "platform/base/utf8_cut.h"
#include "platform/files/files.h"
#include "platform/files/provided_volumes.h"

// clang-format off
#include <cdio/cdio.h> // first: the other libcdio headers use its types
#include <cdio/cd_types.h>
#include <cdio/cdtext.h>
#include <cdio/disc.h>
// clang-format on
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#if defined(ZEPH_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::cdvolume
{

namespace
{

constexpr int kSamplesPerSector = kBytesPerSector / 2;
// How often one sector's raw read is tried before it counts as unreadable.
constexpr int kReadAttempts = 3;
// How often paranoia may go back over a sector that does not verify before it takes its best reading.
constexpr int kParanoiaRetries = 20;

// libcdio's diagnostics while a disc opens, kept for the error the user sees instead of printed.
struct LogCapture
{
    std::mutex lock;
    std::vector<std::string> messages;
    bool capturing = false;
};

LogCapture& TheLog()
{
    static LogCapture log;
    return log;
}

void CaptureLog(cdio_log_level_t level, const char message[])
{
    LogCapture& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    if (log.capturing && level >= CDIO_LOG_WARN && message)
        log.messages.emplace_back(message);
}

// Collects libcdio's diagnostics for the life of the object (one open at a time: main thread).
class LogScope
{
public:
    LogScope()
    {
        cdio_log_set_handler(&CaptureLog);
        std::lock_guard<std::mutex> hold(TheLog().lock);
        TheLog().messages.clear();
        TheLog().capturing = true;
    }
    ~LogScope()
    {
        std::lock_guard<std::mutex> hold(TheLog().lock);
        TheLog().capturing = false;
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> hold(TheLog().lock);
        return TheLog().messages;
    }
};

struct Track
{
    int number = 0;
    lsn_t first = 0;
    int32_t sectors = 0;
    std::string title; // from the disc's CD-Text, made fit for a file name; empty when it has none
};

constexpr const char* kTrackFileExtension = ".aiff";
// The longest name a track file has, in bytes: a volume's names are at most 63.
constexpr size_t kLongestTrackFileName = 63;

// "N Audio Track.aiff", or "N <title>.aiff" for a track whose CD-Text gives it a title.
std::string TrackFileName(const Track& t)
{
    return std::to_string(t.number) + " " + (t.title.empty() ? std::string("Audio Track") : t.title) +
           kTrackFileExtension;
}

// Whether the bytes are UTF-8.
bool IsUTF8(const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const uint8_t c = uint8_t(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// A sheet's string with its octal escapes (a backslash and three octal digits, as a TOC file gives a
// double quote, a backslash or any other byte) turned into the bytes they stand for; a backslash
// followed by anything else stays as it is.
std::string DecodeOctalEscapes(const std::string& text)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) &&
            octal(text[i + 3]) && text[i + 1] <= '3')
        {
            out += char((text[i + 1] - '0') << 6 | (text[i + 2] - '0') << 3 | (text[i + 3] - '0'));
            i += 3;
        }
        else
            out += text[i];
    }
    return out;
}

// A TOC line whose quoted strings carry their double quotes and backslashes only as octal escapes:
// the disc reader's TOC parser ends a string at any double quote, an escaped one too, and keeps every
// escape as it stands, so \" and \\ (which a TOC file may hold, as cdrdao reads them) become \042 and
// \134, which the title's reading decodes with the other octal escapes.
std::string OctalEscapesOnly(const std::string& line)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
        {
            out += line[i + 1] == '"' ? "\\042" : "\\134";
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        out += c;
    }
    return out;
}

// A CD-Text title as the part of a track file's name after "N ", at most `room` bytes: its octal
// escapes decoded, UTF-8 (a title that is not is read as Latin-1, CD-Text's own character set, in
// which the image recorder writes it), without control characters, '/' and ':' (which no file name
// holds) written as '-', spaces at either end taken away, cut whole characters short when too long.
// Empty when nothing is left.
std::string TitleForFileName(const char* text, size_t room)
{
    std::string title = DecodeOctalEscapes(text ? text : "");
    if (!IsUTF8(title))
    {
        std::string utf8;
        for (const char ch : title)
        {
            const uint8_t c = uint8_t(ch);
            if (c < 0x80)
                utf8 += ch;
            else
            {
                utf8 += char(0xC0 | (c >> 6));
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        title = utf8;
    }
    std::string clean;
    for (const char ch : title)
    {
        if (uint8_t(ch) < 0x20 || ch == 0x7F)
            continue;
        clean += ch == '/' || ch == ':' ? '-' : ch;
    }
    const size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
    if (clean.size() > room)
    {
        clean.resize(platform::UTF8PrefixLength(clean, room));
        clean = clean.substr(0, clean.find_last_not_of(' ') + 1);
    }
    return clean;
}

constexpr const char* kDiscFolderPrefix = "zeph-disc-";

// Where the private folders of disc images are made.
std::string DiscFolderParent()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A private copy of an image's sheet that libcdio reads the same from any working folder: libcdio
// takes a cue sheet's data file to be the sheet's name ending in ".bin" whatever its FILE line says,
// and a TOC file's data files relative to the process's working folder. The copy lives in a private
// temporary folder beside a link to the data file (cue) or names the data files by their full paths
// (TOC); it is removed when the volume goes.
// A TOC's LANGUAGE_MAP block written over several lines (as earlier images were) put on one: the disc
// reader's TOC parser takes the block only on one line, which cdrdao reads the same.
void JoinLanguageMaps(std::string* text)
{
    size_t at = 0;
    while ((at = text->find("LANGUAGE_MAP", at)) != std::string::npos)
    {
        const size_t open = text->find('{', at), close = text->find('}', at);
        if (open == std::string::npos || close == std::string::npos || close < open)
            return;
        for (size_t k = open; k < close; ++k)
            if ((*text)[k] == '\n' || (*text)[k] == '\r')
                (*text)[k] = ' ';
        at = close;
    }
}

class PreparedSheet
{
public:
    ~PreparedSheet()
    {
        if (!mFolder.empty())
        {
            for (const std::string& f : mFiles)
                unlink(f.c_str());
            rmdir(mFolder.c_str());
        }
    }

    // False with *error set when the sheet cannot be read or names a data file that is not there.
    bool Prepare(const std::string& path, bool cue, std::string* error)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            *error = "its cue sheet or TOC file cannot be read.";
            return false;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.size() > (1 << 20))
        {
            *error = "its cue sheet or TOC file is not valid (it is too large).";
            return false;
        }
        if (!cue)
            JoinLanguageMaps(&text);
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        const std::string sheetName = "\"" + path.substr(slash == std::string::npos ? 0 : slash + 1) + "\"";
        // The process ID in the name: a later start removes the folder when this run did not.
        std::string pattern =
            DiscFolderParent() + "/" + kDiscFolderPrefix + std::to_string(long(getpid())) + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            *error = "no private folder could be made for it.";
            return false;
        }
        mFolder = pattern;
        // Every quoted name after FILE, AUDIOFILE or DATAFILE (and a cue sheet's unquoted FILE name).
        std::string out;
        std::string dataFile;
        size_t at = 0;
        while (at < text.size())
        {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            const size_t first = line.find_first_not_of(" \t");
            const std::string body = first == std::string::npos ? std::string() : line.substr(first);
            const bool named = body.rfind("FILE ", 0) == 0 || body.rfind("AUDIOFILE ", 0) == 0 ||
                               body.rfind("DATAFILE ", 0) == 0;
            if (named)
            {
                const size_t open = line.find('"');
                const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
                size_t nameStart, nameEnd;
                if (open != std::string::npos && close != std::string::npos)
                    nameStart = open + 1, nameEnd = close;
                else
                {
                    nameStart = line.find(' ', first) + 1;
                    nameEnd = line.find_first_of(" \t\r", nameStart);
                    if (nameEnd == std::string::npos)
                        nameEnd = line.size();
                }
                const std::string name = line.substr(nameStart, nameEnd - nameStart);
                const std::string full = !name.empty() && name[0] == '/' ? name : folder + "/" + name;
                // What the person can do names the line by its keyword and the sheet by its name.
                const std::string keyword = body.substr(0, body.find(' '));
                const std::string correct =
                    "correct the " + keyword + " line of " + sheetName + " so that it names the data file";
                struct stat st;
                if (name.empty())
                {
                    *error = "its " + keyword + " line names no data file.  To open it, " + correct + ".";
                    return false;
                }
                if (stat(full.c_str(), &st) != 0)
                {
                    const std::string put = name.find('/') == std::string::npos
                                                ? "put \"" + name + "\" in the folder that holds " + sheetName
                                                : "put the data file at \"" + full + "\"";
                    *error = "its data file \"" + name + "\" is missing.  To open it, " + put + ", or " +
                             correct + " where it is.";
                    return false;
                }
                // What is there under the name is said as it is: a folder or a pipe is no data file.
                if (!S_ISREG(st.st_mode))
                {
                    *error = "its data file \"" + name + "\" is " +
                             (S_ISDIR(st.st_mode)    ? "a folder"
                              : S_ISFIFO(st.st_mode) ? "a pipe"
                                                     : "a device or socket") +
                             ", not a file of audio data.  To open it, " + correct + ".";
                    return false;
                }
                if (cue && !dataFile.empty() && dataFile != full)
                {
                    *error = "it uses more than one data file.";
                    return false;
                }
                dataFile = full;
                std::string rest = line.substr(nameEnd);
                // "SWAP" marks a TOC's audio file as little-endian, which is what a disc image's
                // samples are read as here; the disc reader's TOC parser does not take the word.
                if (!cue)
                    if (const size_t swap = rest.find(" SWAP");
                        swap != std::string::npos && (swap + 5 == rest.size() || rest[swap + 5] == ' ' ||
                                                      rest[swap + 5] == '\t' || rest[swap + 5] == '\r'))
                        rest.erase(swap, 5);
                line = line.substr(0, nameStart) + (cue ? std::string("image.bin") : full) + rest;
            }
            else if (!cue)
                line = OctalEscapesOnly(line);
            out += line + "\n";
        }
        if (cue && dataFile.empty())
        {
            *error = "its cue sheet or TOC file is not valid (it names no data file).";
            return false;
        }
        mSheet = mFolder + (cue ? "/image.cue" : "/image.toc");
        mFiles.push_back(mSheet);
        std::ofstream(mSheet, std::ios::binary) << out;
        if (cue)
        {
            const std::string link = mFolder + "/image.bin";
            if (symlink(dataFile.c_str(), link.c_str()) != 0)
            {
                *error = "no private folder could be made for it.";
                return false;
            }
            mFiles.push_back(link);
        }
        return true;
    }

    const std::string& Sheet() const { return mSheet; }

private:
    std::string mFolder, mSheet;
    std::vector<std::string> mFiles;
};

class AudioCD;
// The disc whose paranoia read runs on this thread, for the guarded raw read below.
thread_local AudioCD* tReadingDisc = nullptr;

class AudioCD final : public platform::files::VolumeProvider
{
public:
    ~AudioCD() override
    {
        if (mParanoia)
            cdio_paranoia_free(mParanoia);
        if (mDrive)
            cdio_cddap_close_no_free_cdio(mDrive);
        if (mCdio)
            cdio_destroy(mCdio);
    }

    // Opens and checks the disc; false with *error set.
    bool Open(CdIo_t* cdio, const std::string& source, bool image, std::string* error)
    {
        mCdio = cdio;
        mSource = source;
        mImage = image;
        const track_t first = cdio_get_first_track_num(cdio);
        const track_t count = cdio_get_num_tracks(cdio);
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        {
            *error = "it lists no tracks.";
            return false;
        }
        for (track_t t = first; t < first + count; ++t)
        {
            if (cdio_get_track_format(cdio, t) != TRACK_FORMAT_AUDIO)
                continue;
            const lsn_t start = cdio_get_track_lsn(cdio, t);
            lsn_t last = cdio_get_track_last_lsn(cdio, t);
            // The next track's pregap (its index 0) belongs to that track, not to the end of this one.
            if (t + 1 < first + count && start != CDIO_INVALID_LSN && last != CDIO_INVALID_LSN)
            {
                const lsn_t gap = cdio_get_track_pregap_lsn(cdio, track_t(t + 1));
                if (gap != CDIO_INVALID_LSN && gap > start && gap <= last)
                    last = gap - 1;
            }
            if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start)
            {
                *error = "track " + std::to_string(int(t)) + " lies beyond the end of its data.";
                return false;
            }
            mTracks.push_back({int(t), start, int32_t(last - start + 1), std::string()});
        }
        if (mTracks.empty())
        {
            *error = "it holds no audio tracks.";
            return false;
        }
        if (mTracks.size() > 99)
        {
            *error = "it lists more than 99 tracks.";
            return false;
        }
        // The tracks' titles, when the disc's CD-Text gives them, name their files.
        if (const cdtext_t* text = cdio_get_cdtext(cdio))
            for (Track& t : mTracks)
            {
                const std::string number = std::to_string(t.number) + " ";
                const size_t room = kLongestTrackFileName - number.size() - std::strlen(kTrackFileExtension);
                t.title =
                    TitleForFileName(cdtext_get_const(text, CDTEXT_FIELD_TITLE, track_t(t.number)), room);
            }
        // Every track must be readable where it starts and where it ends: an image whose data file
        // was cut short fails here rather than half way through an import.
        std::vector<uint8_t> sector(kBytesPerSector);
        for (const Track& t : mTracks)
            for (lsn_t at : {t.first, lsn_t(t.first + t.sectors - 1)})
                if (cdio_read_audio_sectors(mCdio, sector.data(), at, 1) != DRIVER_OP_SUCCESS)
                {
                    *error = "track " + std::to_string(t.number) + " cannot be read to its end.";
                    return false;
                }
        char* message = nullptr;
        mDrive = cdio_cddap_identify_cdio(mCdio, CDDA_MESSAGE_FORGETIT, &message);
        if (message)
            cdio_cddap_free_messages(message);
        if (!mDrive || cdio_cddap_open(mDrive) != 0)
        {
            *error = "its tracks cannot be read as audio.";
            return false;
        }
        // Every raw read paranoia makes passes through GuardedRead, which turns a sector that keeps
        // failing into silence plus a note, so that paranoia never retries it for ever.
        mRawRead = mDrive->read_audio;
        mDrive->read_audio = &GuardedRead;
        mParanoia = cdio_paranoia_init(mDrive);
        if (!mParanoia)
        {
            *error = "its tracks cannot be read as audio.";
            return false;
        }
        // A drive gets paranoia's full verification and repair of jitter and scratches. An image file
        // reads back the same bytes every time, so verifying a sector against a second reading of it
        // can find nothing: paranoia only passes its reads through, and a sector that cannot be read
        // is still caught below.
        cdio_paranoia_modeset(mParanoia, mImage ? PARANOIA_MODE_DISABLE
                                                : (PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP));
        BuildContents();
        return true;
    }

    void KeepSheet(std::unique_ptr<PreparedSheet> sheet) { mSheet = std::move(sheet); }

    // Whether the drive's disc was changed or taken out since the last look (never for an image).
    bool MediaChanged()
    {
        if (mImage)
            return false;
        std::lock_guard<std::mutex> hold(mLock);
        return cdio_get_media_changed(mCdio) != 0;
    }
    const std::string& Source() const { return mSource; }
    bool IsImage() const { return mImage; }

    std::string Name() const override { return "Audio CD"; }
    int16_t FileSystemID() const override { return kAudioCDFileSystemID; }
    size_t Count() const override { return mTracks.size() + 1; }

    std::string EntryName(size_t index) const override
    {
        return index == 0 ? std::string("Disc Contents.txt") : TrackFileName(mTracks[index - 1]);
    }

    int64_t EntryLength(size_t index) const override
    {
        if (index == 0)
            return int64_t(mContents.size());
        return kTrackHeaderBytes + int64_t(mTracks[index - 1].sectors) * kBytesPerSector;
    }

    FInfo EntryInfo(size_t index) const override
    {
        FInfo info{};
        if (index == 0)
        {
            info.fdType = platform::FourCC("TEXT");
            info.fdFlags = kIsInvisible;
        }
        else
            info.fdType = kTrackFileType;
        return info;
    }

    OSErr Read(size_t index, int64_t offset, int32_t count, void* buffer, int32_t* actual) override
    {
        *actual = 0;
        if (index >= Count() || offset < 0 || count < 0)
            return paramErr;
        const int64_t length = EntryLength(index);
        const int64_t want = std::min<int64_t>(count, std::max<int64_t>(length - offset, 0));
        auto* out = static_cast<uint8_t*>(buffer);
        if (index == 0)
        {
            if (want > 0)
                std::memcpy(out, mContents.data() + offset, size_t(want));
            *actual = int32_t(want);
            return want < count ? eofErr : noErr;
        }
        const Track& track = mTracks[index - 1];
        int64_t done = 0;
        if (offset < kTrackHeaderBytes && want > 0)
        {
            uint8_t header[kTrackHeaderBytes];
            TrackHeader(track, header);
            const int64_t n = std::min<int64_t>(want, kTrackHeaderBytes - offset);
            std::memcpy(out, header + offset, size_t(n));
            done = n;
        }
        std::lock_guard<std::mutex> hold(mLock);
        while (done < want)
        {
            const int64_t at = offset + done - kTrackHeaderBytes;
            const int32_t sector = int32_t(at / kBytesPerSector);
            const int32_t within = int32_t(at % kBytesPerSector);
            if (OSErr err = LoadSector(track.first + sector); err != noErr)
            {
                *actual = int32_t(done);
                return err;
            }
            const int64_t n = std::min<int64_t>(want - done, kBytesPerSector - within);
            std::memcpy(out + done, mSectorBytes + within, size_t(n));
            done += n;
        }
        *actual = int32_t(done);
        return done < count ? eofErr : noErr;
    }

private:
    // The track file's header: FORM AIFC, FVER, COMM (2 channels, the frames, 16 bits, 44100 Hz,
    // 'sowt' with an empty name) and the SSND chunk's header with offset and block size 0.
    static void TrackHeader(const Track& track, uint8_t* h)
    {
        const uint32_t dataBytes = uint32_t(track.sectors) * uint32_t(kBytesPerSector);
        std::memset(h, 0, kTrackHeaderBytes);
        WriteBE32(h + 0, platform::FourCC("FORM"));
        WriteBE32(h + 4, uint32_t(kTrackHeaderBytes - 8) + dataBytes);
        WriteBE32(h + 8, platform::FourCC("AIFC"));
        WriteBE32(h + 12, platform::FourCC("FVER"));
        WriteBE32(h + 16, 4);
        WriteBE32(h + 20, 0xA2805140); // the AIFF-C version stamp
        WriteBE32(h + 24, platform::FourCC("COMM"));
        WriteBE32(h + 28, 24);
        WriteBE16(h + 32, 2);
        WriteBE32(h + 34, dataBytes / 4);
        WriteBE16(h + 38, 16);
        // 44100 as an 80-bit extended number: exponent 16383 + 15, mantissa 0xAC44 at the top.
        const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
        std::memcpy(h + 40, rate, sizeof rate);
        WriteBE32(h + 50, platform::FourCC("sowt"));
        // h[54], h[55]: the empty compression name and its pad byte.
        WriteBE32(h + 56, platform::FourCC("SSND"));
        WriteBE32(h + 60, 8 + dataBytes);
        // h[64..71]: offset and block size, both 0.
    }

    void BuildContents()
    {
        mContents = "Audio CD\n";
        mContents += mImage ? "Image: " + mSource + "\n" : "Drive: " + mSource + "\n";
        for (const Track& t : mTracks)
        {
            char line[96];
            const long frames = long(t.sectors) * (kBytesPerSector / 4);
            std::snprintf(line, sizeof line, "%2d  start sector %ld  %ld sectors  %ld:%02ld.%02ld\n",
                          t.number, long(t.first), long(t.sectors), frames / 44100 / 60, frames / 44100 % 60,
                          frames % 44100 * 100 / 44100);
            mContents += line;
        }
    }

    // Brings the sector at lsn into mSector, little-endian, through paranoia; reads in order need no
    // seek. Caller holds mLock.
    OSErr LoadSector(lsn_t lsn)
    {
        if (lsn == mLoaded)
            return noErr;
        if (lsn != mNext)
            cdio_paranoia_seek(mParanoia, lsn, SEEK_SET);
        tReadingDisc = this;
        int16_t* samples = cdio_paranoia_read_limited(mParanoia, nullptr, kParanoiaRetries);
        tReadingDisc = nullptr;
        mNext = lsn + 1;
        mLoaded = -1;
        if (!samples || std::find(mFailed.begin(), mFailed.end(), lsn) != mFailed.end())
        {
            mNext = -1; // paranoia's cache holds silence for the sector: seek again next time
            return ioErr;
        }
        // Paranoia's buffer holds the sector until its next read, which only this routine makes: on a
        // processor that keeps the least significant byte first it is served from there.
        if constexpr (platform::kHostIsBigEndian)
        {
            for (int i = 0; i < kSamplesPerSector; ++i)
                WriteLE16(mSector + 2 * i, uint16_t(samples[i]));
            mSectorBytes = mSector;
        }
        else
            mSectorBytes = reinterpret_cast<const uint8_t*>(samples);
        mLoaded = lsn;
        return noErr;
    }

    static long GuardedRead(cdrom_drive_t* drive, void* buffer, lsn_t begin, long sectors)
    {
        AudioCD* disc = tReadingDisc;
        // Several sectors at once; one at a time only after a failure. An image's driver answers a
        // read of several sectors that runs past the end of a data file that shrank with success and
        // stale bytes, but a read of the last sector alone with the failure: that one is read again
        // by itself first.
        {
            const long got = disc->mRawRead(drive, buffer, begin, sectors);
            bool whole = got == sectors;
            if (whole && buffer && disc->mImage && sectors > 1)
            {
                uint8_t last[kBytesPerSector];
                whole = disc->mRawRead(drive, last, begin + lsn_t(sectors - 1), 1) == 1;
            }
            if (whole && buffer && !disc->mFailed.empty())
                std::erase_if(disc->mFailed,
                              [&](lsn_t l) { return l >= begin && l < begin + lsn_t(sectors); });
            if (whole || !buffer)
                return got;
        }
        // Sector by sector: those that still fail become silence and are noted.
        auto* out = static_cast<uint8_t*>(buffer);
        for (long i = 0; i < sectors; ++i)
        {
            long one = -1;
            for (int attempt = 0; attempt < kReadAttempts && one != 1; ++attempt)
                one = disc->mRawRead(drive, out + i * kBytesPerSector, begin + lsn_t(i), 1);
            const lsn_t lsn = begin + lsn_t(i);
            std::erase(disc->mFailed, lsn);
            if (one != 1)
            {
                std::memset(out + i * kBytesPerSector, 0, kBytesPerSector);
                disc->mFailed.push_back(lsn);
            }
        }
        return sectors;
    }

    static void WriteLE16(uint8_t* p, uint16_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }

    std::unique_ptr<PreparedSheet> mSheet; // destroyed after libcdio lets go of its files
    CdIo_t* mCdio = nullptr;
    cdrom_drive_t* mDrive = nullptr;
    cdrom_paranoia_t* mParanoia = nullptr;
    long (*mRawRead)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;
    std::string mSource;
    bool mImage = false;
    std::vector<Track> mTracks;
    std::string mContents;

    std::mutex mLock;
    lsn_t mNext = -1;
    lsn_t mLoaded = -1;
    uint8_t mSector[kBytesPerSector] = {};
    const uint8_t* mSectorBytes = mSector; // the loaded sector's bytes, least significant first
    // Sectors whose last raw read failed: paranoia may hand them out later from its cache, as silence.
    std::vector<lsn_t> mFailed;
};

// The audio CD volumes this layer mounted, with what they came from (main thread only).
struct Mounted
{
    int16_t vRefNum;
    std::string source;
    bool image;
    std::shared_ptr<AudioCD> disc;
};
std::vector<Mounted>& TheMounted()
{
    static std::vector<Mounted> mounted;
    return mounted;
}

bool EndsWithNoCase(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

int16_t MountOpened(CdIo_t* cdio, const std::string& source, bool image, LogScope& log, std::string* error,
                    std::unique_ptr<PreparedSheet> sheet = nullptr)
{
    auto disc = std::make_shared<AudioCD>();
    disc->KeepSheet(std::move(sheet));
    std::string why;
    if (!disc->Open(cdio, source, image, &why))
    {
        *error = why;
        return 0;
    }
    // libcdio takes a data file whose size is not a whole number of sectors and drops the rest: the
    // image was cut short, and its last track would silently lose its end.
    for (const std::string& m : log.Messages())
        if (m.find("not multiple of blocksize") != std::string::npos)
        {
            *error = "its data file is cut short (its size is not a whole number of CD sectors).";
            return 0;
        }
    const int16_t vRefNum = platform::files::MountProvidedVolume(disc);
    if (vRefNum == 0)
    {
        *error = "too many volumes are mounted.";
        return 0;
    }
    TheMounted().push_back({vRefNum, source, image, disc});
    return vRefNum;
}

} // namespace

bool IsDiscImageName(const std::string& name)
{
    return EndsWithNoCase(name, ".cue") || EndsWithNoCase(name, ".toc");
}

int RemoveStaleDiscFolders()
{
    const std::string parent = DiscFolderParent();
    DIR* dir = opendir(parent.c_str());
    if (!dir)
        return 0;
    const size_t prefix = std::strlen(kDiscFolderPrefix);
    std::vector<std::string> stale;
    while (const dirent* e = readdir(dir))
    {
        const std::string name = e->d_name;
        // "zeph-disc-<pid>-XXXXXX": only names of that form are this program's.
        if (name.compare(0, prefix, kDiscFolderPrefix) != 0)
            continue;
        const size_t dash = name.find('-', prefix);
        if (dash == std::string::npos || dash == prefix || dash - prefix > 9 || name.size() != dash + 7)
            continue;
        bool digits = true;
        for (size_t i = prefix; i < dash; ++i)
            digits = digits && name[i] >= '0' && name[i] <= '9';
        if (!digits)
            continue;
        const pid_t owner = pid_t(std::strtol(name.c_str() + prefix, nullptr, 10));
        // A process that runs, or one of another user (which the system will not let us signal), keeps
        // its folder.
        if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno == EPERM)
            continue;
        const std::string folder = parent + "/" + name;
        struct stat st;
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            continue;
        stale.push_back(folder);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& folder : stale)
    {
        // The folder holds the rewritten sheet and a link to the data file, never folders: each entry
        // is unlinked (a link, not what it points to), then the folder.
        if (DIR* d = opendir(folder.c_str()))
        {
            while (const dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((folder + "/" + e->d_name).c_str());
            closedir(d);
        }
        removed += rmdir(folder.c_str()) == 0 ? 1 : 0;
    }
    return removed;
}

int TrackNumberOfName(const std::string& name)
{
    // "N <title>.aiff": the number, a space, a title of at least one character, the extension.
    const std::string tail = kTrackFileExtension;
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const size_t space = name.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 >= name.size() - tail.size())
        return 0;
    const std::string digits = name.substr(0, space);
    if (digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int n = std::stoi(digits);
    return n >= 1 && n <= 99 ? n : 0;
}

int16_t MountDiscImage(const std::string& path, std::string* error)
{
    error->clear();
    for (size_t i = 0; i < TheMounted().size(); ++i)
        if (TheMounted()[i].image && TheMounted()[i].source == path)
        {
            if (UnmountAudioCD(TheMounted()[i].vRefNum) != noErr)
                return TheMounted()[i].vRefNum; // in use: the mounted one stays
            break;
        }
    if (!IsDiscImageName(path))
    {
        *error = "The file is not a CUE sheet or a TOC file.";
        return 0;
    }
    const bool cue = EndsWithNoCase(path, ".cue");
    // Every refusal names the sheet: several may be opened at once.
    const std::string refused =
        "The disc image \"" + path.substr(path.rfind('/') + 1) + "\" could not be opened: ";
    std::string why;
    auto sheet = std::make_unique<PreparedSheet>();
    if (!sheet->Prepare(path, cue, &why))
    {
        *error = refused + why;
        return 0;
    }
    LogScope log;
    CdIo_t* cdio = nullptr;
    {
#if defined(ZEPH_ADDRESS_SANITIZER)
        // libcdio does not free the data source it made for a sheet it then refuses: what it allocates
        // while it opens one is not the leak checker's business.
        __lsan::ScopedDisabler libcdioOpens;
#endif
        cdio = cue ? cdio_open_cue(sheet->Sheet().c_str()) : cdio_open_cdrdao(sheet->Sheet().c_str());
    }
    if (!cdio)
    {
        std::vector<std::string> messages = log.Messages();
        if (!messages.empty())
        {
            // libcdio names the private copy: the user knows the sheet by its own name.
            std::string& m = messages.back();
            const std::string leaf = path.substr(path.rfind('/') + 1);
            for (size_t at; (at = m.find(sheet->Sheet())) != std::string::npos;)
                m.replace(at, sheet->Sheet().size(), leaf);
        }
        why = messages.empty() ? std::string("its cue sheet or TOC file is not valid.")
                               : "its cue sheet or TOC file is not valid (" + messages.back() + ").";
        *error = refused + why;
        return 0;
    }
    const int16_t vRefNum = MountOpened(cdio, path, true, log, &why, std::move(sheet));
    if (vRefNum == 0)
        *error = refused + why;
    return vRefNum;
}

int16_t MountDriveDisc(std::string* error)
{
    error->clear();
    // A disc mounted before stays while it is in its drive; one that was taken out (or changed) goes,
    // unless a file of it is open.
    for (size_t i = 0; i < TheMounted().size(); ++i)
    {
        const Mounted& m = TheMounted()[i];
        if (m.image)
            continue;
        if (!m.disc->MediaChanged() || UnmountAudioCD(m.vRefNum) != noErr)
            return m.vRefNum;
        break;
    }
    LogScope log;
    char** drives = cdio_get_devices_with_cap(nullptr, CDIO_FS_AUDIO, false);
    int16_t vRefNum = 0;
    std::string why = "No drive holds an audio CD.";
    for (char** d = drives; d && *d && vRefNum == 0; ++d)
    {
        CdIo_t* cdio = cdio_open(*d, DRIVER_DEVICE);
        if (!cdio)
            continue;
        std::string reason;
        vRefNum = MountOpened(cdio, *d, false, log, &reason);
        if (vRefNum == 0)
            why = "The audio CD in " + std::string(*d) + " could not be read: " + reason;
    }
    if (drives)
        cdio_free_device_list(drives);
    if (vRefNum == 0)
        *error = why;
    return vRefNum;
}

OSErr UnmountAudioCD(int16_t vRefNum)
{
    const OSErr err = platform::files::UnmountProvidedVolume(vRefNum);
    if (err == noErr)
        std::erase_if(TheMounted(), [vRefNum](const Mounted& m) { return m.vRefNum == vRefNum; });
    return err;
}

void UnmountDiscImages()
{
    std::vector<int16_t> images;
    for (const Mounted& m : TheMounted())
        if (m.image)
            images.push_back(m.vRefNum);
    for (int16_t v : images)
        UnmountAudioCD(v);
}

} // namespace platform::cdvolume
