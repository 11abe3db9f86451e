// The DDP 2.00 file set of a playlist, read back by a reader written here from the set's layout (fixed
// ASCII fields at fixed offsets: the identifier record of 128 bytes, two map records of 128 bytes, PQ
// entries of 64 bytes, and the audio as 16-bit little-endian stereo), never through the writer's own
// routines. The expected positions and times are worked out by hand beside each case; the audio is
// checked against the source documents' samples.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_dither.h"
#include "editor/playlist/aps_display.h"
#include "editor/processing/aps_bounce.h"
#include "editor/processing/rur_ddp.h"
#include "editor/windows/rur_win_open.h"
#include "platform/toolbox/headless/test_input.h"
#include "playlist_fixture.h"

#include <array>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/resource.h>
#include <tuple>

namespace
{

// ---- the reader ------------------------------------------------------------------------------------

std::string Field(const std::string& record, size_t offset, size_t width)
{
    return record.substr(offset, width);
}

std::string Spaces(size_t n)
{
    return std::string(n, ' ');
}

// Every byte of the record outside the given fields is a space.
bool BlankOutside(const std::string& record, const std::vector<std::pair<size_t, size_t>>& fields)
{
    for (size_t i = 0; i < record.size(); ++i)
    {
        bool inField = false;
        for (const auto& [offset, width] : fields)
            inField = inField || (i >= offset && i < offset + width);
        if (!inField && record[i] != ' ')
            return false;
    }
    return true;
}

struct IdRecord
{
    std::string version, mcn, type, textLength, text;
    bool blank = false; // the reserved fields are spaces
};

IdRecord ReadId(const std::string& r)
{
    return {Field(r, 0, 8),   Field(r, 8, 13),
            Field(r, 87, 2),  Field(r, 93, 2),
            Field(r, 95, 33), BlankOutside(r, {{0, 8}, {8, 13}, {87, 2}, {93, 2}, {95, 33}})};
}

struct MapRecord
{
    std::string tag, stream, length, description, dataType, ecc, mode, start, offset, nameLength, name, zeros;
    bool blank = false;
};

MapRecord ReadMap(const std::string& r)
{
    return {Field(r, 0, 4),
            Field(r, 4, 2),
            Field(r, 14, 8),
            Field(r, 30, 8),
            Field(r, 38, 2),
            Field(r, 40, 1),
            Field(r, 41, 1),
            Field(r, 46, 4),
            Field(r, 50, 4),
            Field(r, 71, 3),
            Field(r, 74, 17),
            Field(r, 104, 9),
            BlankOutside(r, {{0, 4},
                             {4, 2},
                             {14, 8},
                             {30, 8},
                             {38, 2},
                             {40, 1},
                             {41, 1},
                             {46, 4},
                             {50, 4},
                             {71, 3},
                             {74, 17},
                             {104, 9}})};
}

struct PQEntry
{
    std::string tag, track, index, hours;
    int minutes = -1, seconds = -1, frames = -1;
    std::string flags, isrc, mcn;
    bool blank = false;
};

int Number(const std::string& digits)
{
    for (char c : digits)
        if (c < '0' || c > '9')
            return -1;
    return std::stoi(digits);
}

std::vector<PQEntry> ReadEntries(const std::string& bytes)
{
    std::vector<PQEntry> out;
    for (size_t at = 0; at + 64 <= bytes.size(); at += 64)
    {
        const std::string e = bytes.substr(at, 64);
        out.push_back(
            {Field(e, 0, 4), Field(e, 4, 2), Field(e, 6, 2), Field(e, 8, 2), Number(Field(e, 10, 2)),
             Number(Field(e, 12, 2)), Number(Field(e, 14, 2)), Field(e, 16, 2), Field(e, 20, 12),
             Field(e, 32, 13),
             BlankOutside(
                 e,
                 {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {16, 2}, {20, 12}, {32, 13}})});
    }
    return out;
}

// The CD-Text packs of 18 bytes: each one's CRC (CRC-16/CCITT over its first 16 bytes, stored inverted,
// high byte first) is checked, and the text packs of each kind are joined into their NUL-ended strings,
// the disc's first, then track 1's and on: texts[kind][track].
struct CDText
{
    bool wellFormed = false;
    std::map<int, std::vector<std::string>> texts;
    std::vector<uint8_t> sizeInfo; // the three size packs' 36 bytes
};

CDText ReadCDText(const std::string& bytes)
{
    CDText out;
    if (bytes.empty() || bytes.size() % 18 != 0)
        return out;
    std::map<int, std::string> joined;
    for (size_t at = 0; at < bytes.size(); at += 18)
    {
        const auto* q = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        uint16_t crc = 0;
        for (int i = 0; i < 16; ++i)
        {
            crc ^= uint16_t(q[i] << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        if (uint16_t(~crc) != uint16_t(q[16] << 8 | q[17]) || q[2] != at / 18)
            return out;
        if (q[0] == 0x8F)
            out.sizeInfo.insert(out.sizeInfo.end(), q + 4, q + 16);
        else
            joined[q[0]].append(reinterpret_cast<const char*>(q + 4), 12);
    }
    for (auto& [kind, text] : joined)
    {
        std::vector<std::string>& strings = out.texts[kind];
        size_t from = 0;
        for (size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', from))
        {
            strings.push_back(text.substr(from, nul - from));
            from = nul + 1;
            if (from < text.size() && text.find_first_not_of('\0', from) == std::string::npos)
                break; // the last pack's padding
        }
    }
    out.wellFormed = out.sizeInfo.size() == 36;
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The audio stream as interleaved left, right samples.
std::vector<int16_t> ReadAudio(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return out;
}

FSSpec gFolder{};
Boolean ChooseFolder(FSSpec* folder)
{
    *folder = gFolder;
    return true;
}
Boolean CancelFolder(FSSpec*)
{
    return false;
}

WindowRef sTransport = nullptr;
bool sStoppedWriting = false; // the progress stopped the set's audio

} // namespace

class DDPExport : public PlaylistTest
{
protected:
    void SetUp() override
    {
        PlaylistTest::SetUp();
        std::filesystem::create_directory(PathOf("set"));
        gFolder = Spec("set");
        RUR_SetDDPFolderChooser(&ChooseFolder);
    }

    void TearDown() override
    {
        RUR_SetDDPFolderChooser(nullptr);
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        for (int16_t i = int16_t(numRURWin - 1); i >= 0; --i)
            if (std::find(mWindows.begin(), mWindows.end(), gafmWin[i].window) == mWindows.end())
                RUR_WinKill(i, 1, 1, 1);
        PlaylistTest::TearDown();
    }

    std::string SetPath(const char* name) const { return PathOf(std::string("set/") + name); }

    // The files of the set's folder, all of them: each file's type and creator are kept without a
    // "._" sidecar beside it.
    std::vector<std::string> SetFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(PathOf("set")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A code in a CD-Text block: its length byte, then the characters.
    static void SetCode(CDTextBlock* block, const std::string& code)
    {
        std::memset(block->code, 0, sizeof block->code);
        block->code[0] = uint8_t(code.size());
        std::memcpy(block->code + 1, code.data(), code.size());
    }
    static void SetMessage(CDTextBlock* block, const std::string& text)
    {
        block->message[0] = uint8_t(text.size());
        std::memcpy(block->message + 1, text.data(), text.size());
    }

    // Three events of 30000 frames from one document's regions at 0, 30000 and 60000, each selected.
    // Door 0 starts at 44100 with no pause; doors 1 and 2 each start 2 s (88200 frames) after the
    // previous door's end, with a 2 s pause (the whole space between). The bounce begins at door 0's
    // start, so in the bounced document: track 1 at 0..30000, track 2's pregap at 30000, its start at
    // 118200, its end at 148200; track 3's pregap at 148200, its start at 236400 and its end, the
    // bounce's end, at 266400.
    PlaylistRecord* ThreeTracks(RURWin* doc)
    {
        PlaylistRecord* p = NewPlaylist(false);
        for (int16_t i = 0; i < 3; ++i)
            EXPECT_EQ(Add(p, doc, Region(doc, 30000 * i, 30000 * (i + 1), ("t" + std::to_string(i)).c_str())),
                      1);
        const double starts[3] = {44100, 44100 + 30000 + 88200, 44100 + 2 * (30000 + 88200)};
        for (int16_t i = 0; i < 3; ++i)
        {
            SDDoor* d = SD_GetDoor(p->timeline, i);
            d->start = starts[i];
            d->end = starts[i] + 30000;
            d->pauseOffset = i == 0 ? 0 : -88200;
            SD_SelectDoor(p->timeline, i, true);
        }
        APS_SyncPlaylistToSD(p, p->timeline);
        return p;
    }

    // Command-period held from the start of the export: the progress lets the bounce go on and stops
    // at the first report of the set's audio.
    void CancelWhileWritingAudio()
    {
        const Rect bounds{40, 40, 91, 640};
        ASSERT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &sTransport),
            noErr);
        ShowWindow(sTransport);
        mHooks = APM_ProgressHooks();
        APMProgressHooks hooks = mHooks;
        hooks.transport = [] { return sTransport; };
        hooks.batchCancel = []
        {
            const std::string shown(reinterpret_cast<const char*>(theBARString + 1), theBARString[0]);
            sStoppedWriting = sStoppedWriting || shown == "Write DDP file set...";
            return int16_t(shown == "Write DDP file set..." ? 2 : 1);
        };
        EXPECT_TRUE(InstallProgressHooks(hooks));
        sStoppedWriting = false;
        platform::toolbox::test::KeyDown(47, '.', cmdKey);
        EventRecord e{};
        GetNextEvent(keyDownMask, &e);
    }
    void ReleaseCancel()
    {
        platform::toolbox::test::KeyUp(47, '.', 0);
        EXPECT_TRUE(InstallProgressHooks(mHooks));
        DisposeWindow(sTransport);
        sTransport = nullptr;
    }

    APMProgressHooks mHooks{};
};

// The three-track disc with its catalogue number, a special message, ISRCs (one too short to be one),
// a copy-protect flag, CD-Text and, in the second case, a marker of the source that becomes an index
// point. Every field tells the same layout: PQ times are disc times, track 1 starting no earlier than
// 00:02:00; the audio stream holds the disc from 00:02:00 (the map's pregap of 150 blocks not in it) in
// whole blocks; the one lead-out is at the stream's end.
TEST_F(DDPExport, TheSetHoldsTheDiscAsLaidOut)
{
    struct Case
    {
        bool marker;
        const char* subcodeLength; // 64 bytes × entries
        size_t entries;
    } const kCases[] = {
        // 3 track starts + 3 pregaps (track 1's the disc's first 2 seconds) + 1 lead-out entry.
        {false, "00000448", 7},
        // ... and one index point.
        {true, "00000512", 8},
    };
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.marker ? "with an index point" : "without markers");
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        std::filesystem::remove_all(PathOf("set"));
        std::filesystem::create_directory(PathOf("set"));
        RURWin* doc = Doc(100000);
        // Source frame 45000 lies in the second event's source range (30000 .. 60000): in the bounce at
        // 45000 - 30000 + (door start 162300 - bounce start 44100) = 133200.
        if (k.marker)
            RUR_NewMarker(doc, 45000, "verse", false, true);
        PlaylistRecord* p = ThreeTracks(doc);
        SetCode(p->discCDText, "0123456789012");
        SetMessage(p->discCDText, "Mastered for a plant"); // 20 characters
        const char* isrcs[3] = {"USABC0712345", "GBXYZ0800001", "USABC07"};
        for (int16_t i = 0; i < 3; ++i)
        {
            PlaylistEvent* e = APS_GetEvent(p, i);
            SetCode(e->trackCDText, isrcs[i]);
            e->copyProtect = i == 1 ? 1 : 0;
        }
        // CD-Text: the disc's title and the first and third tracks' titles; the second track's is off.
        const char* titles[3] = {"One", "Two", "Three"};
        for (int16_t i = 0; i < 3; ++i)
        {
            PlaylistEvent* e = APS_GetEvent(p, i);
            e->trackCDText->title[0] = uint8_t(std::strlen(titles[i]));
            std::memcpy(e->trackCDText->title + 1, titles[i], std::strlen(titles[i]));
            e->cdTextEnabled = i != 1;
        }
        p->discCDText->title[0] = 5;
        std::memcpy(p->discCDText->title + 1, "Album", 5);
        const int16_t documents = numRURWin;

        RUR_ExportDDP(p, 16, false);

        EXPECT_EQ(numRURWin, documents) << "the hidden bounce is closed";
        // Nothing else in the folder.
        EXPECT_EQ(SetFiles(),
                  (std::vector<std::string>{"AUDIO.DAT", "CDTEXT.BIN", "DDPID", "DDPMS", "SUBCODES.DAT"}));

        const std::string idBytes = ReadAll(SetPath("DDPID"));
        ASSERT_EQ(idBytes.size(), 128u);
        const IdRecord id = ReadId(idBytes);
        EXPECT_EQ(id.version, "DDP 2.00");
        EXPECT_EQ(id.mcn, "0123456789012");
        EXPECT_EQ(id.type, "CD");
        EXPECT_EQ(id.textLength, "20");
        EXPECT_EQ(id.text, "Mastered for a plant" + Spaces(13));
        EXPECT_TRUE(id.blank);

        const std::string mapBytes = ReadAll(SetPath("DDPMS"));
        ASSERT_EQ(mapBytes.size(), 384u);
        const MapRecord pq = ReadMap(mapBytes.substr(0, 128)), audio = ReadMap(mapBytes.substr(128, 128)),
                        text = ReadMap(mapBytes.substr(256));
        EXPECT_EQ(pq.tag, "VVVM");
        EXPECT_EQ(pq.stream, "S0");
        EXPECT_EQ(pq.length, k.subcodeLength);
        EXPECT_EQ(pq.description, "PQ DESCR");
        EXPECT_EQ(pq.dataType + pq.ecc + pq.mode + pq.start + pq.offset, Spaces(2 + 1 + 1 + 4 + 4));
        EXPECT_EQ(pq.nameLength, "017");
        EXPECT_EQ(pq.name, "SUBCODES.DAT     ");
        EXPECT_EQ(pq.zeros, "000000000");
        EXPECT_TRUE(pq.blank);
        EXPECT_EQ(audio.tag, "VVVM");
        EXPECT_EQ(audio.stream, "D0");
        // The stream starts with track 1 (its gap is 0, so the map's 150 blocks are all of its pregap):
        // 266400 frames / 588 = 453.06, 454 blocks with the last padded.
        EXPECT_EQ(audio.length, "00000454");
        EXPECT_EQ(audio.description, Spaces(8));
        EXPECT_EQ(audio.dataType, "DA");
        EXPECT_EQ(audio.ecc + audio.mode, "00");
        EXPECT_EQ(audio.start, "0150");
        EXPECT_EQ(audio.offset, "0000");
        EXPECT_EQ(audio.nameLength, "017");
        EXPECT_EQ(audio.name, "AUDIO.DAT        ");
        EXPECT_EQ(audio.zeros, "000000000");
        EXPECT_TRUE(audio.blank);
        EXPECT_EQ(text.tag + text.stream, "VVVMS0");
        EXPECT_EQ(text.description, "CDTEXT  ");
        EXPECT_EQ(text.name, "CDTEXT.BIN       ");
        EXPECT_TRUE(text.blank);

        // Sizes agree with the map: the audio is its blocks of 2352 bytes, the PQ and CD-Text files their
        // byte lengths.
        EXPECT_EQ(std::filesystem::file_size(SetPath("AUDIO.DAT")), 454u * 2352);
        const std::string textBytes = ReadAll(SetPath("CDTEXT.BIN"));
        EXPECT_EQ(text.length, std::string(8 - std::to_string(textBytes.size()).size(), '0') +
                                   std::to_string(textBytes.size()));
        // The CD-Text: titles for the disc and tracks 1 and 3 (track 2's is off: empty), the disc's
        // message and catalogue number; the size packs give tracks 1 to 3, English, ISO 8859-1.
        const CDText cdText = ReadCDText(textBytes);
        ASSERT_TRUE(cdText.wellFormed);
        EXPECT_EQ(cdText.texts.at(0x80), (std::vector<std::string>{"Album", "One", "", "Three"}));
        EXPECT_EQ(cdText.texts.at(0x85).at(0), "Mastered for a plant");
        EXPECT_EQ(cdText.texts.at(0x8E).at(0), "0123456789012");
        EXPECT_EQ(cdText.sizeInfo[0], 0x00);
        EXPECT_EQ(cdText.sizeInfo[1], 1);
        EXPECT_EQ(cdText.sizeInfo[2], 3);
        EXPECT_EQ(cdText.sizeInfo[20], textBytes.size() / 18 - 1) << "the last sequence number of block 0";
        EXPECT_EQ(cdText.sizeInfo[28], 0x09);

        const std::string subcodes = ReadAll(SetPath("SUBCODES.DAT"));
        EXPECT_EQ(subcodes.size(), 64 * k.entries);
        // Times by hand, 588 frames to a CD frame, 44100 to a second (no position lies within the
        // 44 frames before a CD frame's start, where the rounding up of milliseconds would count it as
        // the next), each bounced position 2 s (88200 frames) later on the disc, as track 1 has no
        // pause of its own: 0 → 00:02:00; 118200 = 2 s + 30000 (51 × 588 + 12) → 00:04:51; 133200 =
        // 3 s + 900 → 00:05:01; 236400 = 5 s + 15900 (27 × 588 + 24) → 00:07:27; the lead-out after
        // 150 + 454 blocks, 604 = 8 × 75 + 4 → 00:08:04. A pause begins after the block that holds
        // the last frame of the region before it, so that frame stays in its own track: track 2's
        // pause at 30000 (block 51 + 12 frames) begins with block 52 → 00:02:52, track 3's at 148200
        // (block 252 + 24 frames, 3 s + 27 blocks + 24) with 3 s + 28 blocks → 00:05:28.
        struct Expected
        {
            const char* track;
            const char* index;
            int m, s, f;
            const char* flags;
            std::string isrc, mcn;
        };
        const std::string mcn = "0123456789012", none13 = Spaces(13), none12 = Spaces(12);
        std::vector<Expected> expected = {
            {"01", "00", 0, 0, 0, "01", "USABC0712345", mcn},
            {"01", "01", 0, 2, 0, "01", "USABC0712345", mcn},
            {"02", "00", 0, 2, 52, "0S", "GBXYZ0800001", none13},
            {"02", "01", 0, 4, 51, "0S", "GBXYZ0800001", none13},
            {"03", "00", 0, 5, 28, "01", none12, none13},
            {"03", "01", 0, 7, 27, "01", none12, none13},
            {"AA", "00", 0, 8, 4, "01", none12, none13},
        };
        if (k.marker)
            expected.insert(expected.begin() + 4, Expected{"02", "02", 0, 5, 1, "0S", none12, none13});
        const std::vector<PQEntry> entries = ReadEntries(subcodes);
        ASSERT_EQ(entries.size(), expected.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE(i);
            const PQEntry& e = entries[i];
            const Expected& x = expected[i];
            EXPECT_EQ(e.tag, "VVVS");
            EXPECT_EQ(e.track, x.track);
            EXPECT_EQ(e.index, x.index);
            EXPECT_EQ(e.hours, "00");
            EXPECT_EQ(e.minutes, x.m);
            EXPECT_EQ(e.seconds, x.s);
            EXPECT_EQ(e.frames, x.f);
            EXPECT_EQ(e.flags, x.flags);
            EXPECT_EQ(e.isrc, x.isrc);
            EXPECT_EQ(e.mcn, x.mcn);
            EXPECT_TRUE(e.blank);
        }

        // The audio: each track's 30000 frames are its region's source samples (unity gain), the
        // pauses and the last block's padding silent.
        const std::vector<int16_t> got = ReadAudio(SetPath("AUDIO.DAT"));
        ASSERT_EQ(got.size(), 454u * 588 * 2);
        std::vector<int16_t> want(got.size(), 0);
        const int32_t trackStarts[3] = {0, 118200, 236400};
        for (int t = 0; t < 3; ++t)
            for (int32_t f = 0; f < 30000; ++f)
                for (int c = 0; c < 2; ++c)
                    want[size_t(trackStarts[t] + f) * 2 + size_t(c)] = int16_t(Value(30000 * t + f, c, 16));
        size_t mismatches = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i] && mismatches++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << got[i] << " instead of " << want[i];
        EXPECT_EQ(mismatches, 0u);
    }
}

// The identifier's text field holds 33 characters from offset 95 to the record's end: a longer disc
// message is cut to them, and its length field says what the field holds. Without a catalogue number
// of 13 characters the number's field is spaces.
TEST_F(DDPExport, TheIdentifierKeepsItsTextInsideTheRecord)
{
    const std::string forty = "A special message of forty characters!!!";
    ASSERT_EQ(forty.size(), 40u);
    const std::string long255(255, 'x');
    struct Case
    {
        std::string mcn, text, length, field, mcnField;
    } const kCases[] = {
        {"0123456789012", "", "  ", Spaces(33), "0123456789012"},
        {"0123456789012", "Mastered for a plant", "20", "Mastered for a plant" + Spaces(13), "0123456789012"},
        {"0123456789012", forty, "33", forty.substr(0, 33), "0123456789012"},
        {Spaces(13), long255, "33", std::string(33, 'x'), Spaces(13)},
    };
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.text);
        const auto r = ddp_CreateDDPID(k.mcn, k.text);
        const std::string bytes(r.begin(), r.end());
        ASSERT_EQ(bytes.size(), 128u);
        const IdRecord id = ReadId(bytes);
        EXPECT_EQ(id.version, "DDP 2.00");
        EXPECT_EQ(id.mcn, k.mcnField);
        EXPECT_EQ(id.type, "CD");
        EXPECT_EQ(id.textLength, k.length);
        EXPECT_EQ(id.text, k.field);
        EXPECT_TRUE(id.blank);
    }

    // The whole way: a 40-character disc message and a 12-character code (no catalogue number).
    RURWin* doc = Doc(20000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, 10000, "one")), 1);
    SD_SelectDoor(p->timeline, 0, true);
    SetMessage(p->discCDText, forty);
    SetCode(p->discCDText, "012345678901");
    RUR_ExportDDP(p, 16, false);
    const std::string bytes = ReadAll(SetPath("DDPID"));
    ASSERT_EQ(bytes.size(), 128u);
    const IdRecord id = ReadId(bytes);
    EXPECT_EQ(id.textLength, "33");
    EXPECT_EQ(id.text, forty.substr(0, 33));
    EXPECT_EQ(id.mcn, Spaces(13));
    const std::vector<PQEntry> entries = ReadEntries(ReadAll(SetPath("SUBCODES.DAT")));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].mcn, Spaces(13));
}

// A disc is 16-bit stereo whatever the playlist is: a mono playlist's samples go to both channels, and
// a 24-bit playlist is dithered to 16 bits. With triangular dither (two uniform values in [0, 1]
// subtracted, then rounding) a sample x in 16-bit units becomes floor(x + u1 - u2 + 0.5), within
// 1.5 of x; x is the rendered 24-bit sample over 256, the renderer's 24-bit unity gain 8388607 giving
// (s × 8388607) >> 23 for the source sample s.
TEST_F(DDPExport, TheAudioIsAlwaysSixteenBitStereo)
{
    struct Case
    {
        int16_t bits, channels;
    } const kCases[] = {{16, 1}, {24, 1}, {24, 2}};
    const int16_t savedKind = TheFileFormats().dither.gWhichPOWR;
    TheFileFormats().dither.gWhichPOWR = 1;
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(testing::Message() << k.bits << " bits, " << k.channels << " channels");
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        std::filesystem::remove_all(PathOf("set"));
        std::filesystem::create_directory(PathOf("set"));
        RURWin* doc = Doc(20000, k.bits, 44100.0, k.channels);
        PlaylistRecord* p = NewPlaylist(false);
        ASSERT_EQ(p->bits, k.bits);
        ASSERT_EQ(Add(p, doc, Region(doc, 1000, 11000, "one")), 1);
        SD_SelectDoor(p->timeline, 0, true);
        RUR_ExportDDP(p, k.bits, false);
        const std::vector<int16_t> got = ReadAudio(SetPath("AUDIO.DAT"));
        // 4 bytes a frame, in whole blocks: 10000 frames are 17.01 blocks, 18 with the padding.
        ASSERT_EQ(got.size(), 18u * 588 * 2) << "4 bytes a frame";
        EXPECT_TRUE(std::all_of(got.begin() + 10000 * 2, got.end(), [](int16_t v) { return v == 0; }));
        bool changed = false;
        for (int32_t f = 0; f < 10000; ++f)
            for (int c = 0; c < 2; ++c)
            {
                const int source = k.channels == 1 ? 0 : c;
                const int16_t out = got[size_t(f) * 2 + size_t(c)];
                if (k.channels == 1 && c == 1)
                {
                    ASSERT_EQ(out, got[size_t(f) * 2])
                        << "frame " << f << ": the mono sample in both channels";
                }
                if (k.bits == 16)
                {
                    ASSERT_EQ(out, Value(1000 + f, source, 16)) << "frame " << f;
                    continue;
                }
                const double x = double((int64_t(Value(1000 + f, source, 24)) * 8388607) >> 23) / 256.0;
                ASSERT_LE(std::fabs(out - x), 1.5) << "frame " << f << " channel " << c;
                changed = changed || out != int16_t(std::floor(x));
            }
        if (k.bits == 24)
        {
            EXPECT_TRUE(changed) << "dithered, not only cut to 16 bits";
        }
    }
    TheFileFormats().dither.gWhichPOWR = savedKind;
}

// An audio-CD playlist of two regions that end inside a block (588 frames), the second at its
// document's end: 0 to 4.5 s of one document and 15.5 to 20 s of another, 198450 frames (337.5 blocks)
// each. The stream (from the disc's 00:02:00, the first event's start) holds every frame of both, each
// followed by silence only to its block's end: 338 blocks a track, 676 in all.
TEST_F(DDPExport, RegionsEndingInsideABlockAreWholeWithSilenceToTheBlocksEnd)
{
    constexpr int32_t kRegion = 198450, kTrack = 338 * 588;
    std::filesystem::remove_all(PathOf("set"));
    std::filesystem::create_directory(PathOf("set"));
    RURWin* a = Doc(441000);
    RURWin* b = Doc(882000);
    PlaylistRecord* p = NewPlaylist(true);
    ASSERT_EQ(Add(p, a, Region(a, 0, kRegion, "a")), 1);
    ASSERT_EQ(Add(p, b, Region(b, 882000 - kRegion, 882000, "b")), 1);
    for (int16_t i = 0; i < 2; ++i)
        SD_SelectDoor(p->timeline, i, true);
    RUR_ExportDDP(p, 16, false);
    const std::vector<int16_t> got = ReadAudio(SetPath("AUDIO.DAT"));
    ASSERT_EQ(got.size(), size_t(2 * kTrack) * 2) << testing::PrintToString(AlertTitles());
    const auto check = [&got](int32_t at, int32_t frames, int32_t from)
    {
        for (int32_t f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c)
            {
                const int32_t want = from < 0 ? 0 : Value(from + f, c, 16);
                if (got[size_t(at + f) * 2 + size_t(c)] != want)
                    return testing::AssertionFailure() << "stream frame " << at + f << " channel " << c;
            }
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(check(0, kRegion, 0));
    EXPECT_TRUE(check(kRegion, kTrack - kRegion, -1));
    EXPECT_TRUE(check(kTrack, kRegion, 882000 - kRegion));
    EXPECT_TRUE(check(kTrack + kRegion, kTrack - kRegion, -1));
}

// A track whose pause begins before the end of the region before it (door 1 moved 300 frames earlier
// than in ThreeTracks, its 2 s pause kept): the pause gives way, so the first region's frames stay in
// track 1. In the bounce region 1 ends at 30000, inside block 51 (29988 .. 30575); track 2 starts at
// 118200 - 300 = 117900. Track 2's index 0 is at the end of that block, 30576, the disc's 150 + 52 =
// 202nd block (00:02:52), not at 117900 - 88200 = 29700 (block 150 + 50, 00:02:50, 300 frames of
// region 1 in track 2's pause); its index 1 at 117900, block 150 + 200 (00:04:50).
TEST_F(DDPExport, ANextTracksPauseNeverTakesTheEndOfTheRegionBeforeIt)
{
    if (currPL)
        APS_DisposePlaylistRecord(currPL);
    std::filesystem::remove_all(PathOf("set"));
    std::filesystem::create_directory(PathOf("set"));
    RURWin* doc = Doc(100000);
    PlaylistRecord* p = ThreeTracks(doc);
    for (int16_t i = 1; i < 3; ++i)
    {
        SDDoor* d = SD_GetDoor(p->timeline, i);
        d->start -= 300;
        d->end -= 300;
    }
    APS_SyncPlaylistToSD(p, p->timeline);
    RUR_ExportDDP(p, 16, false);
    const std::vector<PQEntry> entries = ReadEntries(ReadAll(SetPath("SUBCODES.DAT")));
    ASSERT_GE(entries.size(), 4u) << testing::PrintToString(AlertTitles());
    EXPECT_EQ(entries[2].track, "02");
    EXPECT_EQ(entries[2].index, "00");
    EXPECT_EQ(std::make_tuple(entries[2].minutes, entries[2].seconds, entries[2].frames), std::make_tuple(0, 2, 52));
    EXPECT_EQ(entries[3].track, "02");
    EXPECT_EQ(entries[3].index, "01");
    EXPECT_EQ(std::make_tuple(entries[3].minutes, entries[3].seconds, entries[3].frames), std::make_tuple(0, 4, 50));
}

// A cancelled export, one whose disk fills up, one whose folder was not chosen and one whose bounce
// is refused leave no set in the folder, nor temporary files; an earlier set there stays as it was.
// The playlist is mono, so the bounce's workspace (2 bytes a frame) is half the size of the audio
// stream (4 bytes a frame), and a file-size limit between the two stops the stream alone.
TEST_F(DDPExport, AnExportThatDoesNotFinishLeavesNoSet)
{
    RURWin* doc = Doc(200000, 16, 44100.0, 1);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, 150000, "one")), 1);
    SD_SelectDoor(p->timeline, 0, true);

    // Cancelled while the audio is written.
    CancelWhileWritingAudio();
    RUR_ExportDDP(p, 16, false);
    ReleaseCancel();
    EXPECT_TRUE(sStoppedWriting) << "the bounce went on and the writing of the set was cancelled";
    EXPECT_TRUE(SetFiles().empty());

    // The disk full: the 600000 bytes of the audio do not fit under a 450 KB file-size limit, which the
    // bounce's 300000 bytes do.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 450 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    mAlerts.clear();
    RUR_ExportDDP(p, 16, false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(SetFiles().empty());
    EXPECT_TRUE(std::any_of(mAlerts.begin(), mAlerts.end(),
                            [](const auto& a) {
                                return (a.title + a.text).find("Writing output DDP data file.") !=
                                       std::string::npos;
                            }));

    // A whole set, then a cancelled and a refused export over it: it stays byte for byte.
    RUR_ExportDDP(p, 16, false);
    ASSERT_EQ(SetFiles(), (std::vector<std::string>{"AUDIO.DAT", "DDPID", "DDPMS", "SUBCODES.DAT"}));
    const std::string mapBefore = ReadAll(SetPath("DDPMS")), audioBefore = ReadAll(SetPath("AUDIO.DAT"));
    SD_GetDoor(p->timeline, 0)->end -= 50000; // a shorter set would have another map
    APS_SyncPlaylistToSD(p, p->timeline);
    CancelWhileWritingAudio();
    RUR_ExportDDP(p, 16, false);
    ReleaseCancel();
    EXPECT_TRUE(sStoppedWriting);
    RUR_SetDDPFolderChooser(&CancelFolder);
    RUR_ExportDDP(p, 16, false);
    RUR_SetDDPFolderChooser(&ChooseFolder);
    SD_SelectDoor(p->timeline, -1, false); // nothing selected: the bounce refuses
    mAlerts.clear();
    RUR_ExportDDP(p, 16, false);
    EXPECT_TRUE(std::any_of(
        mAlerts.begin(), mAlerts.end(),
        [](const auto& a) { return a.title.find("You must first select the events") != std::string::npos; }));
    EXPECT_EQ(SetFiles(), (std::vector<std::string>{"AUDIO.DAT", "DDPID", "DDPMS", "SUBCODES.DAT"}));
    EXPECT_TRUE(ReadAll(SetPath("DDPMS")) == mapBefore);
    EXPECT_TRUE(ReadAll(SetPath("AUDIO.DAT")) == audioBefore);
}

// Times are minutes, seconds and CD frames (75 a second) with milliseconds rounded up: the worked
// values (587 and 588 frames both give frame 1, 44100 one second, 88200 two), and every CD frame's
// first sample over 80 minutes (n × 588) reads as frame n.
TEST_F(DDPExport, PositionsBecomeMinutesSecondsAndFrames)
{
    struct Case
    {
        int32_t frames;
        int16_t m, s, f;
    } const kCases[] = {{0, 0, 0, 0},
                        {587, 0, 0, 1},
                        {588, 0, 0, 1},
                        {44100, 0, 1, 0},
                        {88200, 0, 2, 0},
                        // 61 minutes: 3660 s.
                        {3660 * 44100, 61, 0, 0}};
    for (const Case& k : kCases)
    {
        int16_t m = -1, s = -1, f = -1;
        ddp_GetMinSecFrames(k.frames, 44100.0, &m, &s, &f);
        EXPECT_EQ((std::array<int16_t, 3>{m, s, f}), (std::array<int16_t, 3>{k.m, k.s, k.f})) << k.frames;
    }
    int wrong = 0;
    for (int32_t n = 0; n < 80 * 60 * 75; ++n)
    {
        int16_t m = -1, s = -1, f = -1;
        ddp_GetMinSecFrames(n * 588, 44100.0, &m, &s, &f);
        if ((m != n / 4500 || s != n / 75 % 60 || f != n % 75) && wrong++ < 5)
            ADD_FAILURE() << "CD frame " << n << " reads " << m << ":" << s << ":" << f;
    }
    EXPECT_EQ(wrong, 0);
}

// A disc holds tracks 01 to 99, the PQ entries' two-digit track field: 99 events make a set whose last
// track is "99" (track 1's pregap, 99 track starts and the lead-out, the events butting with no gaps);
// 100 are refused with a message and write nothing.
TEST_F(DDPExport, NinetyNineTracksAreADiscAndAHundredAreRefused)
{
    struct Case
    {
        int events;
        bool written;
    } const kCases[] = {{99, true}, {100, false}};
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.events);
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        std::filesystem::remove_all(PathOf("set"));
        std::filesystem::create_directory(PathOf("set"));
        RURWin* doc = Doc(100 * 600);
        PlaylistRecord* p = NewPlaylist(false);
        AddEvents(p, doc, std::vector<int32_t>(size_t(k.events), 588));
        ASSERT_EQ(p->eventCount, k.events);
        SD_SelectDoor(p->timeline, -1, true);
        mAlerts.clear();
        RUR_ExportDDP(p, 16, false);
        const bool refused =
            std::any_of(mAlerts.begin(), mAlerts.end(),
                        [](const auto& a) { return a.title.find("at most 99 tracks") != std::string::npos; });
        EXPECT_EQ(refused, !k.written);
        if (!k.written)
        {
            EXPECT_TRUE(SetFiles().empty());
            continue;
        }
        const std::vector<PQEntry> entries = ReadEntries(ReadAll(SetPath("SUBCODES.DAT")));
        ASSERT_EQ(entries.size(), 101u);
        EXPECT_EQ(entries[0].track + entries[0].index, "0100");
        // Track n starts at (n - 1) × 588 frames of the bounce, CD frame n - 1 + 150 on the disc.
        for (int t = 0; t < 99; ++t)
        {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", t + 1);
            const PQEntry& e = entries[size_t(t) + 1];
            EXPECT_EQ(e.track + e.index, std::string(number) + "01");
            EXPECT_EQ(e.minutes * 4500 + e.seconds * 75 + e.frames, t + 150);
        }
        EXPECT_EQ(entries[100].track, "AA");
        // The lead-out after 150 + 99 blocks: CD frame 249, 00:03:24.
        EXPECT_EQ(entries[100].seconds * 75 + entries[100].frames, 249);
    }
}
