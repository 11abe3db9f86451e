#include "editor/formats/rur_mp3.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save_temporary.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/files/files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

const char* const kLAMEEntryPointNames[kLAMEEntryPointCount] = {
    "lame_init",
    "lame_set_num_samples",
    "lame_set_in_samplerate",
    "lame_set_num_channels",
    "lame_set_quality",
    "lame_set_mode",
    "lame_set_brate",
    "lame_init_params",
    "lame_encode_buffer",
    "lame_encode_buffer_interleaved",
    "id3tag_init",
    "id3tag_v1_only",
    "id3tag_set_title",
    "id3tag_set_artist",
    "id3tag_set_album",
    "id3tag_set_year",
    "id3tag_set_comment",
    "id3tag_set_genre",
    "lame_encode_flush",
    "lame_close",
    "lame_get_lametag_frame",
    "lame_set_out_samplerate",
};

namespace
{

using LAMEHandle = LAMEEntryPoints::LAMEHandle;

constexpr int kModeStereo = 0, kModeMono = 3;
constexpr OSErr kMP3Cancelled = -128; // the user cancelled
constexpr OSType kCreatorMP3 = platform::FourCC("hook");
constexpr OSType kTypeMP3 = platform::FourCC("MPG3");

// The ID3 version 1 genre list by number (0 to 144), names as the list spells them.
constexpr const char* kGenresByNumber[kGenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhytmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror",
    "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Trash Metal",
};

struct GenreTable
{
    std::array<std::string, kGenreCount> names;
    std::array<RURGenre, kGenreCount> entries;
    GenreTable()
    {
        std::array<int16_t, kGenreCount> order;
        for (int i = 0; i < kGenreCount; ++i)
            order[size_t(i)] = int16_t(i);
        std::sort(order.begin(), order.end(), [](int16_t a, int16_t b)
                  { return std::strcmp(kGenresByNumber[a], kGenresByNumber[b]) < 0; });
        for (size_t i = 0; i < order.size(); ++i)
        {
            names[i] = std::string(kGenresByNumber[order[i]]) + " ";
            entries[i] = RURGenre{names[i].c_str(), int16_t(order[i] + 1)};
        }
    }
};

const GenreTable& Genres()
{
    static const GenreTable table;
    return table;
}

// A zero-filled tag field's text, at most its width.
std::string TagField(const uint8_t* tag, size_t offset, size_t width)
{
    const char* field = reinterpret_cast<const char*>(tag + offset);
    return std::string(field, strnlen(field, width));
}

// The document's frames [start, start + frames) as interleaved 16-bit samples: 8-bit samples are
// widened and deeper ones keep their top 16 bits.
void LoadPass(RURWin* document, int16_t* pcm, int32_t start, int32_t frames, int16_t channels)
{
    AAMEditList* list = document->editList;
    RUR_LoadBuffer(document, reinterpret_cast<Ptr>(pcm), start, start + frames, channels == 2 ? 2 : 0,
                   list->length, 0, -1, false);
    const int32_t samples = frames * channels;
    if (document->bits <= 8)
    {
        const int8_t* bytes = reinterpret_cast<const int8_t*>(pcm);
        for (int32_t i = samples - 1; i >= 0; --i)
            pcm[i] = int16_t(bytes[i] * 256);
    }
    else if (document->bits > 16)
    {
        const int32_t* words = reinterpret_cast<const int32_t*>(pcm);
        const int shift = document->bits == 24 ? 8 : 16;
        for (int32_t i = 0; i < samples; ++i)
            pcm[i] = int16_t(words[i] >> shift);
    }
}

OSErr WriteAll(int16_t ref, const unsigned char* bytes, int count)
{
    if (count <= 0)
        return noErr;
    int32_t n = count;
    const OSErr err = FSWrite(ref, &n, bytes);
    return err != noErr ? err : n == count ? noErr : OSErr(ioErr);
}

// The encoder and its buffers, released however the export ends.
struct Encoder
{
    LAMEHandle lame = nullptr;
    Ptr pcm = nullptr;
    Ptr mp3 = nullptr;
    ~Encoder()
    {
        if (lame)
            TheFileFormats().mp3.sLAME.lame_close_ptr(lame);
        ZephDisposePtr(pcm);
        ZephDisposePtr(mp3);
    }
};

// The encoder starts the stream with a frame of zeros held for its information frame (the Xing/LAME
// tag: frame count, byte count, seek table, and the encoder's delay and padding, by which a decoder
// drops the samples the encoder added at both ends). Once the flush has written the last frame, that
// frame is complete and goes over the held one at the start of the file (no ID3 version 2 tag is
// written, so the first frame begins at byte 0). An encoder that keeps no such frame answers 0.
OSErr WriteInfoFrame(Encoder& e, int16_t ref)
{
    auto* frame = reinterpret_cast<unsigned char*>(e.mp3);
    const size_t bytes =
        TheFileFormats().mp3.sLAME.lame_get_lametag_frame_ptr(e.lame, frame, size_t(kLAMEMP3BufferBytes));
    if (bytes == 0)
        return noErr;
    if (bytes > size_t(kLAMEMP3BufferBytes))
        return OSErr(ioErr); // not written: the frame would not fit the buffer
    int64_t end = 0;
    OSErr err = GetFPos(ref, &end);
    if (err == noErr)
        err = SetFPos(ref, fsFromStart, 0);
    if (err == noErr)
        err = WriteAll(ref, frame, int(bytes));
    if (err == noErr)
        err = SetFPos(ref, fsFromStart, end);
    return err;
}

// Encodes the whole document into the open file: 0 written, 2 cancelled, 1 failed (told).
int EncodeInto(RURWin* document, Encoder& e, int16_t ref)
{
    AAMEditList* list = document->editList;
    const int16_t channels = int16_t(std::clamp<int32_t>(list->channels, 1, 2));
    auto* pcm = reinterpret_cast<int16_t*>(e.pcm);
    auto* mp3 = reinterpret_cast<unsigned char*>(e.mp3);
    int result = 0;
    OSErr err = noErr;
    for (int32_t LAMEi = 0; LAMEi < list->length && result == 0; LAMEi += LAME_FRAMES_PER_PASS)
    {
        const int32_t LAMEamtRead = std::min(LAME_FRAMES_PER_PASS, list->length - LAMEi);
        LoadPass(document, pcm, LAMEi, LAMEamtRead, channels);
        const int bytes = channels == 1 ? TheFileFormats().mp3.sLAME.lame_encode_buffer_ptr(
                                              e.lame, pcm, pcm, LAMEamtRead, mp3, kLAMEMP3BufferBytes)
                                        : TheFileFormats().mp3.sLAME.lame_encode_buffer_interleaved_ptr(
                                              e.lame, pcm, LAMEamtRead, mp3, kLAMEMP3BufferBytes);
        if (bytes < 0)
            err = OSErr(ioErr);
        else
            err = WriteAll(ref, mp3, bytes);
        if (err != noErr)
            result = 1;
        else if (APM_ProgressUpdate(LAMEi) == 2)
            result = 2;
    }
    if (result == 0)
    {
        // The tag typed for this document; another document's tag is not written into its file.
        uint8_t tag[sizeof ThePreferences().gMPEGTag] = {};
        if (TheFileFormats().mp3.gMPEGTagDocument != 0 &&
            TheFileFormats().mp3.gMPEGTagDocument == document->serial)
            std::memcpy(tag, ThePreferences().gMPEGTag, sizeof tag);
        TheFileFormats().mp3.sLAME.id3tag_init_ptr(e.lame);
        TheFileFormats().mp3.sLAME.id3tag_v1_only_ptr(e.lame);
        TheFileFormats().mp3.sLAME.id3tag_set_title_ptr(e.lame, TagField(tag, kTagTitle, 30).c_str());
        TheFileFormats().mp3.sLAME.id3tag_set_artist_ptr(e.lame, TagField(tag, kTagArtist, 30).c_str());
        TheFileFormats().mp3.sLAME.id3tag_set_album_ptr(e.lame, TagField(tag, kTagAlbum, 30).c_str());
        TheFileFormats().mp3.sLAME.id3tag_set_year_ptr(e.lame, TagField(tag, kTagYear, 4).c_str());
        TheFileFormats().mp3.sLAME.id3tag_set_comment_ptr(e.lame, TagField(tag, kTagComment, 30).c_str());
        const std::string genre = std::to_string(int(tag[kTagGenre]) - 1);
        TheFileFormats().mp3.sLAME.id3tag_set_genre_ptr(e.lame, genre.c_str());
        const int bytes = TheFileFormats().mp3.sLAME.lame_encode_flush_ptr(e.lame, mp3, kLAMEMP3BufferBytes);
        err = bytes < 0 ? OSErr(ioErr) : WriteAll(ref, mp3, bytes);
        if (err == noErr)
            err = WriteInfoFrame(e, ref);
        if (err == noErr)
            err = FSFlushFork(ref);
        if (err != noErr)
            result = 1;
    }
    if (result == 1)
        FileErrorText(err, "Writing MP3 file.");
    return result;
}

} // namespace

bool RUR_BindLAME(CFBundleRef bundle)
{
    RUR_UnbindLAME();
    if (!bundle || !CFBundleLoadExecutable(bundle))
        return false;
    LAMEEntryPoints found{};
    void** slots = reinterpret_cast<void**>(&found);
    for (int i = 0; i < kLAMEEntryPointCount; ++i)
    {
        CFStringRef name = CFStringCreateWithCString(nullptr, kLAMEEntryPointNames[i], kCFStringEncodingASCII);
        slots[i] = CFBundleGetFunctionPointerForName(bundle, name);
        CFRelease(name);
        if (!slots[i])
            return false; // a bundle without every entry point is not used at all
    }
    TheFileFormats().mp3.sLAME = found;
    TheFileFormats().mp3.gLoadedMachoLAME = 1;
    return true;
}

void RUR_UnbindLAME()
{
    TheFileFormats().mp3.sLAME = LAMEEntryPoints{};
    TheFileFormats().mp3.gLoadedMachoLAME = 0;
}

Boolean LAMEExists()
{
    if (TheFileFormats().mp3.gLoadedMachoLAME)
        return true;
    if (TheFileFormats().mp3.sTriedMainBundle)
        return false;
    TheFileFormats().mp3.sTriedMainBundle = true;
    CFURLRef app = CFBundleCopyBundleURL(CFBundleGetMainBundle());
    CFURLRef contents = app ? CFURLCreateCopyAppendingPathComponent(nullptr, app, CFSTR("Contents"), true) : nullptr;
    CFURLRef plugIns =
        contents ? CFURLCreateCopyAppendingPathComponent(nullptr, contents, CFSTR("Plug-ins"), true) : nullptr;
    CFURLRef url =
        plugIns ? CFURLCreateCopyAppendingPathComponent(nullptr, plugIns, CFSTR("Pardel.bundle"), true) : nullptr;
    CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
    const bool bound = RUR_BindLAME(bundle);
    if (bundle)
        CFRelease(bundle);
    for (CFURLRef u : {url, plugIns, contents, app})
        if (u)
            CFRelease(u);
    return bound;
}

int16_t RUR_GetSWABitRate(int16_t item)
{
    static const int16_t kRates[] = {320, 256, 192, 160, 128, 112, 80, 64, 56, 48, 32, 24, 16, 8};
    return item >= 1 && item <= int16_t(std::size(kRates)) ? kRates[item - 1] : int16_t(80);
}

OSErr LAMEEncode(int16_t index, FSSpec target, CFStringRef, Boolean replace)
{
    if (!TheFileFormats().mp3.gLoadedMachoLAME || index < 0 || index >= numRURWin || !gafmWin[index].editList)
        return paramErr;
    RURWin* document = &gafmWin[index];
    AAMEditList* list = document->editList;
    Encoder e;
    e.mp3 = ZephNewPtrClear(kLAMEMP3BufferBytes);
    e.pcm = ZephNewPtrClear(kLAMEPCMBufferBytes);
    if (!e.mp3 || !e.pcm)
    {
        ErrMessText("Out of memory.", 0);
        return memFullErr;
    }
    e.lame = TheFileFormats().mp3.sLAME.lame_init_ptr();
    if (!e.lame)
    {
        ErrMessText("lame_init returned NULL", 0);
        return memFullErr;
    }
    const int16_t channels = int16_t(std::clamp<int32_t>(list->channels, 1, 2));
    FileErrorText(OSErr(TheFileFormats().mp3.sLAME.lame_set_num_samples_ptr(e.lame, LAME_FRAMES_PER_PASS)),
                  "Setting the MP3 encoder's number of samples.");
    FileErrorText(OSErr(TheFileFormats().mp3.sLAME.lame_set_in_samplerate_ptr(e.lame, int(list->rate))),
                  "Setting the MP3 encoder's sample rate.");
    FileErrorText(OSErr(TheFileFormats().mp3.sLAME.lame_set_num_channels_ptr(e.lame, channels)),
                  "Setting the MP3 encoder's number of channels.");
    FileErrorText(
        OSErr(TheFileFormats().mp3.sLAME.lame_set_quality_ptr(e.lame, ThePreferences().gLAMEQuality)),
        "Setting the MP3 encoder's quality.");
    FileErrorText(
        OSErr(TheFileFormats().mp3.sLAME.lame_set_mode_ptr(
            e.lame, channels == 1 || TheFileFormats().mp3.gSWAAlwaysMono ? kModeMono : kModeStereo)),
        "Setting the MP3 encoder's channel mode.");
    // The bit rate MP3 Settings shows for this document: a stored rate the encoder cannot write at the
    // document's rate would otherwise be changed by the encoder without a word. The stored choice stays.
    const int16_t kbps =
        RUR_GetSWABitRate(RUR_MP3FittingBitRateItem(ThePreferences().gSWAQuality, list->rate));
    FileErrorText(OSErr(TheFileFormats().mp3.sLAME.lame_set_brate_ptr(e.lame, kbps)),
                  "Setting the MP3 encoder's bit rate.");
    // Left to itself the encoder lowers the output rate at low bit rates (48 kHz at 64 kbit/s comes
    // out at 24 kHz) without a word: a rate an MP3 file can hold is written as the document has it.
    // Any other rate is still converted by the encoder to one it can write.
    if (RUR_MP3HoldsRate(list->rate))
        FileErrorText(OSErr(TheFileFormats().mp3.sLAME.lame_set_out_samplerate_ptr(
                          e.lame, int(std::lround(list->rate)))),
                      "Setting the MP3 encoder's output sample rate.");

    if (TheFileFormats().mp3.sLAME.lame_init_params_ptr(e.lame) != 0)
    {
        ErrMessText(
            "LAME cannot encode an MP3 file at the set bit rate because the sample rate is unsupported.  "
            "You may need to change the sample rate of this audio document prior to encoding using "
            "Convert Sample Rate.",
            0);
        return paramErr;
    }
    // An existing target is kept until the new file is complete; without leave to replace it, it
    // stays as it is.
    FInfo existing;
    if (!replace && FSpGetFInfo(&target, &existing) == noErr)
    {
        FileErrorText(dupFNErr, "Creating new file.");
        return dupFNErr;
    }
    FSSpec temp;
    if (!RUR_CreateSaveTemporary(target, kCreatorMP3, kTypeMP3, &temp))
        return ioErr;
    int16_t ref = 0;
    if (FileErrorText(FSpOpenDF(&temp, fsRdWrPerm, &ref), "Opening the temporary file."))
    {
        RUR_DiscardSaveTemporary(temp);
        return ioErr;
    }

    Str255 title;
    PStrFromUTF8("Encode MP3...", title);
    APM_ProgressInitiate(0, list->length, 10, title, true);
    const int result = EncodeInto(document, e, ref);
    APM_ProgressFinish();
    const OSErr closed = FSClose(ref);
    if (result != 0 || FileErrorText(closed, "Closing temporary file."))
    {
        RUR_DiscardSaveTemporary(temp);
        return result == 2 ? kMP3Cancelled : OSErr(ioErr);
    }
    FSClearLastPosixError(); // the reason a replace fails is its own, not an earlier call's
    const OSErr replaced = RUR_ReplaceWithTemporary(temp, target);
    if (replaced != noErr)
    {
        // The existing file is as it was; the new file stays under the temporary name, which the
        // user is told, as for every other format.
        RUR_ReportKeptTemporary(target, temp, replaced, FSLastPosixError());
        RUR_ForgetSaveTemporary(temp);
        return replaced;
    }
    return noErr;
}

void RUR_DoMPEG3Settings(const RURWin* document)
{
    if (TheFileFormats().mp3.sSettingsDialog)
        TheFileFormats().mp3.sSettingsDialog(document);
}

bool RUR_MP3HoldsRate(double rate)
{
    static constexpr long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(std::begin(kRates), std::end(kRates), std::lround(rate)) != std::end(kRates);
}

bool RUR_MP3BitRateFits(int16_t kbps, double rate)
{
    static constexpr int16_t kMPEG1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int16_t kMPEG2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const long hz = std::lround(rate);
    const auto in = [kbps](const auto& table) { return std::find(std::begin(table), std::end(table), kbps) != std::end(table); };
    if (hz == 32000 || hz == 44100 || hz == 48000)
        return in(kMPEG1);
    if (hz == 8000 || hz == 11025 || hz == 12000 || hz == 16000 || hz == 22050 || hz == 24000)
        return in(kMPEG2);
    return true;
}

int16_t RUR_MP3FittingBitRateItem(int16_t stored, double rate)
{
    stored = std::clamp<int16_t>(stored, 1, 14);
    for (int16_t item = stored; item <= 14; ++item)
        if (RUR_MP3BitRateFits(RUR_GetSWABitRate(item), rate))
            return item;
    for (int16_t item = int16_t(stored - 1); item >= 1; --item)
        if (RUR_MP3BitRateFits(RUR_GetSWABitRate(item), rate))
            return item;
    return stored;
}

const RURGenre* RUR_GenreTable()
{
    return Genres().entries.data();
}

int16_t FindGenreID(int16_t number)
{
    const RURGenre* table = RUR_GenreTable();
    for (int16_t i = 0; i < kGenreCount; ++i)
        if (table[i].number == number)
            return i;
    return number;
}

MenuRef BuildGenreMenu()
{
    MenuRef menu = NewMenu(kGenreMenuID, reinterpret_cast<const unsigned char*>("\x05Genre"));
    if (!menu)
        return nullptr;
    const RURGenre* table = RUR_GenreTable();
    for (int i = 0; i < kGenreCount; ++i)
    {
        CFStringRef name = CFStringCreateWithCString(nullptr, table[i].name, kCFStringEncodingUTF8);
        AppendMenuItemTextWithCFString(menu, name, 0, 0, nullptr);
        CFRelease(name);
    }
    InsertMenu(menu, hierMenu);
    return menu;
}
