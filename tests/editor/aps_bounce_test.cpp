// Bouncing the playlist to a document: the bounced samples against a mix computed here from the
// source documents' samples (the gain and clipping rules of the renderer: (s × gain) >> 15 limited to
// ±32767, sums limited to ±32767), the bit-depth conversions, the regions, the file and the refusals.

#include "editor/documents/rur_io.h"
#include "editor/formats/rur_dither.h"
#include "editor/formats/rur_save.h"
#include "editor/playlist/aps_display.h"
#include "editor/processing/aps_bounce.h"
#include "editor/windows/rur_win_open.h"
#include "playlist_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

FSSpec gChosen{};
Boolean Choose(const char*, OSType, OSType, FSSpec* file)
{
    *file = gChosen;
    return true;
}

std::string gProposed;
Boolean NoteTheNameAndCancel(const char* defaultName, OSType, OSType, FSSpec*)
{
    gProposed = defaultName;
    return false;
}

} // namespace

class BounceTest : public PlaylistTest
{
protected:
    void TearDown() override
    {
        APS_SetBounceFileChooser(nullptr);
        // The bounced documents close as the editor closes them (their windows, tool bars and
        // drawers are the window layer's); the source documents' windows are the fixture's.
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        for (int16_t i = int16_t(numRURWin - 1); i >= 0; --i)
            if (std::find(mWindows.begin(), mWindows.end(), gafmWin[i].window) == mWindows.end())
                RUR_WinKill(i, 1, 1, 1);
        PlaylistTest::TearDown();
    }

    // A stereo 16-bit 44.1 kHz document holding the given interleaved samples, with its window; null
    // (and a failure) when its file cannot be made or written.
    RURWin* DocOf(const std::vector<int16_t>& samples)
    {
        const int32_t frames = int32_t(samples.size() / 2);
        const int16_t slot = RUR_CreateTempFile(int64_t(frames) * 4);
        EXPECT_GE(slot, 0);
        if (slot < 0)
            return nullptr;
        RURFile* f = &availRUR[slot];
        f->frames = frames;
        f->channels = 2;
        f->bits = 16;
        f->rate = 44100.0;
        const bool written = RUR_WriteRURSamps(f, 0, frames, Ptr(const_cast<int16_t*>(samples.data())));
        EXPECT_TRUE(written);
        if (!written)
            return nullptr;
        RURWin* w = MakeDocument(f);
        const Rect content{60, 40, 460, 640};
        EXPECT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
            noErr);
        mWindows.push_back(w->window);
        return w;
    }

    // Every door's fades flat at 1: crossfades then sum the two sides unshaped.
    static void FlatFades(PlaylistRecord* p)
    {
        for (int16_t i = 0; i < p->eventCount; ++i)
            for (Envelope* e : {APS_GetEvent(p, i)->fadeIn, APS_GetEvent(p, i)->fadeOut})
            {
                NewEnvelope(e);
                NewSegment(e, 0.0f, 1.0f);
                NewSegment(e, 1.0f, 1.0f);
            }
    }
};

TEST_F(BounceTest, TheBounceIsTheMixOfTheEventsSampleForSample)
{
    RURWin* docs[3] = {Doc(100000), Doc(100000), Doc(100000)};
    PlaylistRecord* p = NewPlaylist(false);
    const int32_t at[3] = {5000, 20000, 300};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add(p, docs[i], Region(docs[i], at[i], at[i] + 30000, ("t" + std::to_string(i)).c_str())),
                  1);
    // Door 0 at 44100 with a 4410-frame pause before its track; door 1 crosses 3000 frames into door 0;
    // 5000 frames of silence before door 2.
    const double starts[3] = {44100, 44100 + 27000, 44100 + 57000 + 5000};
    const double gains[3] = {32768, 16384, 49152};
    for (int16_t i = 0; i < 3; ++i)
    {
        SDDoor* d = SD_GetDoor(p->timeline, i);
        d->start = starts[i];
        d->end = starts[i] + 30000;
        APS_GetEvent(p, i)->gain = gains[i];
        SD_SelectDoor(p->timeline, i, true);
    }
    SD_GetDoor(p->timeline, 0)->pauseOffset = -4410;
    FlatFades(p);
    APS_SyncPlaylistToSD(p, p->timeline);

    const float openMax = ThePreferences().OpenDocumentMaxSeconds;
    ThePreferences().OpenDocumentMaxSeconds = 30;
    const int16_t made =
        APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, 44100.0, false, false);
    ThePreferences().OpenDocumentMaxSeconds = openMax;
    ASSERT_EQ(made, 0);
    RURWin* w = &gafmWin[currRURWin];
    const int32_t first = 44100 - 4410, last = int32_t(starts[2]) + 30000;
    ASSERT_EQ(w->editList->length, last - first);
    ASSERT_EQ(w->editList->channels, 2);
    // It shows whole: its 2.2 seconds are less than the longest view a document opens with (30 s).
    EXPECT_EQ(w->viewStart, 0);
    EXPECT_EQ(w->viewEnd, last - first);
    std::vector<int32_t> expected(size_t(last - first) * 2, 0);
    for (int i = 0; i < 3; ++i)
        for (int32_t f = 0; f < 30000; ++f)
            for (int c = 0; c < 2; ++c)
            {
                const int64_t s = Value(at[i] + f, c, 16);
                const int32_t g = int32_t(std::clamp<int64_t>((s * int64_t(gains[i])) >> 15, -32767, 32767));
                int32_t& out = expected[size_t(int32_t(starts[i]) - first + f) * 2 + c];
                out = std::clamp(out + g, -32767, 32767);
            }
    const std::vector<int32_t> got = Samples(w, 0, last - first);
    size_t mismatches = 0;
    for (size_t k = 0; k < got.size(); ++k)
        if (got[k] != expected[k] && mismatches++ < 5)
            ADD_FAILURE() << "sample " << k << ": " << got[k] << " instead of " << expected[k];
    EXPECT_EQ(mismatches, 0u);
    // A region per event: the first begins after the 4410-frame pause; event 0 overlaps event 1, so its
    // region ends at event 1's track start (71100 - 39690); the last region's end, at the bounce's
    // length 96410, moves to its last frame.
    ASSERT_EQ(w->regionCount, 3);
    const int32_t regionEdges[3][2] = {{4410, 31410}, {31410, 61410}, {66410, 96409}};
    for (int16_t r = 0; r < 3; ++r)
    {
        const RURRegion& region = w->regions[r];
        EXPECT_STREQ(region.name, ("t" + std::to_string(r)).c_str());
        EXPECT_EQ(w->markers[FindMarker(w, region.startMarkerID)].position, regionEdges[r][0]);
        EXPECT_EQ(w->markers[FindMarker(w, region.endMarkerID)].position, regionEdges[r][1]);
    }
}

TEST_F(BounceTest, BitDepthsConvertAsTheDocumentAsks)
{
    struct Case
    {
        int16_t playlistBits, documentBits;
        int32_t (*expected)(int32_t source);
    };
    const Case kCases[] = {
        // 24 to 16 without dither: the upper 16 bits of the rendered sample; the 24-bit unity gain
        // 8388607 lowers a positive sample by one step: (s × 8388607) >> 23.
        {24, 16, [](int32_t s) { return int32_t(((int64_t(s) * 8388607) >> 23) >> 8); }},
        // 16 to 24: the 16-bit sample with a zero low byte.
        {16, 24, [](int32_t s) { return s * 256; }},
    };
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.playlistBits);
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        RURWin* d = Doc(20000, k.playlistBits);
        PlaylistRecord* p = NewPlaylist(false);
        ASSERT_EQ(Add(p, d, Region(d, 1000, 11000, "one")), 1);
        SD_SelectDoor(p->timeline, 0, true);
        ASSERT_EQ(APS_CreateDocumentFromPlaylist(p, true, false, 11, 3, k.documentBits, false, 44100.0, false,
                                                 false),
                  0);
        RURWin* w = &gafmWin[currRURWin];
        EXPECT_EQ(w->bits, k.documentBits);
        EXPECT_EQ(w->regionCount, 0); // marking 3: none
        const std::vector<int32_t> got = Samples(w, 0, 10000);
        ASSERT_EQ(got.size(), 20000u);
        for (int32_t f : {0, 1, 4999, 9999})
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(got[size_t(f) * 2 + c], k.expected(Value(1000 + f, c, k.playlistBits))) << f;
    }
}

TEST_F(BounceTest, ABounceToAFileWritesItOnlyWhenItSucceeds)
{
    RURWin* d = Doc(20000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, d, Region(d, 0, 10000, "one")), 1);
    SD_SelectDoor(p->timeline, 0, true);
    RUR_InstallFileFormats(); // the header readers, as the program installs them at start-up
    APS_SetBounceFileChooser(&Choose);
    gChosen = Spec("bounce.aif");

    // Every file record in use: refused before anything is made, and no file is left behind.
    std::vector<int> taken;
    for (int i = 0; i < kRURFileCount; ++i)
        if (availRUR[i].dataRef == 0)
        {
            availRUR[i].dataRef = -1;
            taken.push_back(i);
        }
    const int16_t documents = numRURWin;
    EXPECT_EQ(
        APS_CreateDocumentFromPlaylist(p, true, true, 0, kBounceRegions, 16, false, 44100.0, false, false),
        -1);
    for (int i : taken)
        availRUR[i].dataRef = 0;
    EXPECT_EQ(numRURWin, documents);
    EXPECT_FALSE(std::filesystem::exists(PathOf("bounce.aif")));
    EXPECT_TRUE(
        std::any_of(mAlerts.begin(), mAlerts.end(),
                    [](const auto& a)
                    { return a.title.find("a temporary file could not be created") != std::string::npos; }));

    ASSERT_EQ(
        APS_CreateDocumentFromPlaylist(p, true, true, 0, kBounceRegions, 16, false, 44100.0, false, false),
        0);
    EXPECT_EQ(numRURWin, documents + 1);
    ASSERT_TRUE(std::filesystem::exists(PathOf("bounce.aif")));
    RURWin* w = &gafmWin[currRURWin];
    EXPECT_EQ(w->modified, 0);
    EXPECT_TRUE(CompareFSSpec(w->fileSpec, gChosen));
    // An AIFF file: 'FORM' .... 'AIFF', holding 10000 stereo 16-bit frames and its header.
    const auto size = std::filesystem::file_size(PathOf("bounce.aif"));
    EXPECT_GE(size, 40000u);
    EXPECT_LT(size, 40000u + 4096u);
}

// The name proposed for a saved playlist's bounce is the playlist's name with the format's extension in
// place of the playlist's own: "Album.zpl" proposes "Album.aif" (AIFF) and "Album.sd2" (Sound Designer
// II), not "Album.zpl.aif"; a cancel makes nothing.
TEST_F(BounceTest, ABouncesProposedNameTakesTheFormatsExtensionInPlaceOfThePlaylists)
{
    RURWin* d = Doc(20000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, d, Region(d, 0, 10000, "one")), 1);
    SD_SelectDoor(p->timeline, 0, true);
    p->file = Spec("Album.zpl");
    APS_SetBounceFileChooser(&NoteTheNameAndCancel);
    const int16_t documents = numRURWin;
    for (const auto& [fileType, proposed] :
         {std::pair{int16_t(0), "Album.aif"}, std::pair{int16_t(1), "Album.sd2"}})
    {
        gProposed.clear();
        EXPECT_EQ(APS_CreateDocumentFromPlaylist(p, true, true, fileType, kBounceRegions, 16, false, 44100.0,
                                                 false, false),
                  -1);
        EXPECT_EQ(gProposed, proposed);
    }
    EXPECT_EQ(numRURWin, documents);
}

// Refusals: no event selected, and a rate of 0 Hz (nothing can be converted to it).
TEST_F(BounceTest, TheBounceRefusesWithoutASelectionOrAtNoRate)
{
    RURWin* d = Doc(20000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, d, Region(d, 0, 10000, "one")), 1);
    const int16_t documents = numRURWin;
    EXPECT_EQ(APS_CreateDocumentFromPlaylist(p, true, false, 11, 1, 16, false, 44100.0, false, false), -1);
    SD_SelectDoor(p->timeline, 0, true);
    EXPECT_EQ(APS_CreateDocumentFromPlaylist(p, true, false, 11, 1, 16, false, 0.0, false, false), -1);
    EXPECT_EQ(numRURWin, documents);
    EXPECT_EQ(
        AlertTitles(),
        (std::vector<std::string>{
            "You must first select the events in the playlist window that you wish to use.",
            "An error occurred and Zeph was unable to convert the sample rate of the bounced playlist."}));
}

// A 44100 Hz playlist bounced at 48000 Hz: one event playing half a second of a 100 Hz sine of
// amplitude 16000 (its negation on the right) after a pause of 4411 frames. The bounce's L = 4411 +
// 22050 = 26461 frames become trunc(26461 x 48000 / 44100) = 28801; the region's start 4411 moves to
// trunc(4801.09) = 4801 and its end, the bounce's last frame 26460, to 26460 x 48000 / 44100 = 28800.
// The audio is the sine at the new rate: output frame k stands for k / 48000 s, the tone beginning
// 4411 / 44100 s in. The conversion runs at the converter's top quality, whatever the DSP quality
// preference: unity gain, output k at input instant k x 44100 / 48000, so the formula holds to the
// input's rounding to 16 bits and the output's truncation, within 2.
// Before the tone the output is silent. The document stays modified, its last undo step "Convert
// Sample Rate"; with a file asked for, the file holds the converted audio.
TEST_F(BounceTest, ABounceAtAnotherRateIsConvertedWithItsRegions)
{
    constexpr int32_t kFrames = 22050;
    constexpr double kAmplitude = 16000, kTone = 100;
    std::vector<int16_t> sine(size_t(kFrames) * 2);
    for (int32_t n = 0; n < kFrames; ++n)
    {
        sine[size_t(n) * 2] = int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * kTone * n / 44100.0)));
        sine[size_t(n) * 2 + 1] = int16_t(-sine[size_t(n) * 2]);
    }
    RURWin* d = DocOf(sine);
    ASSERT_NE(d, nullptr);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, d, Region(d, 0, kFrames, "tone")), 1);
    SDDoor* door = SD_GetDoor(p->timeline, 0);
    door->end = 44100 + kFrames;
    door->start = 44100;
    door->pauseOffset = -4411;
    SD_SelectDoor(p->timeline, 0, true);
    APS_SyncPlaylistToSD(p, p->timeline);
    RUR_InstallFileFormats();
    APS_SetBounceFileChooser(&Choose);
    gChosen = Spec("fast.aif");

    // The expected audio at output frame k.
    auto check = [&](const std::vector<int32_t>& got)
    {
        ASSERT_EQ(got.size(), size_t(28801) * 2);
        for (int32_t k = 0; k < 4500; ++k)
            ASSERT_EQ(got[size_t(k) * 2], 0) << k;
        for (int32_t k = 6000; k < 27000; k += 37)
        {
            const double t = k / 48000.0 - 4411 / 44100.0;
            const double want = kAmplitude * std::sin(2 * M_PI * kTone * t);
            EXPECT_NEAR(got[size_t(k) * 2], want, 2) << k;
            EXPECT_NEAR(got[size_t(k) * 2 + 1], -want, 2) << k;
        }
    };

    ASSERT_EQ(
        APS_CreateDocumentFromPlaylist(p, true, false, 11, kBounceRegions, 16, false, 48000.0, false, false),
        0);
    RURWin* w = &gafmWin[currRURWin];
    EXPECT_EQ(w->modified, 1);
    ASSERT_NE(w->undoNewest, nullptr);
    EXPECT_STREQ(w->undoNewest->undoName, "Convert Sample Rate");
    EXPECT_EQ(w->rate, 48000.0);
    EXPECT_EQ(w->editList->rate, 48000.0);
    ASSERT_EQ(w->editList->length, 28801);
    ASSERT_EQ(w->regionCount, 1);
    EXPECT_EQ(w->markers[FindMarker(w, w->regions[0].startMarkerID)].position, 4801);
    EXPECT_EQ(w->markers[FindMarker(w, w->regions[0].endMarkerID)].position, 28800);
    check(Samples(w, 0, 28801));

    // To a file: the AIFF file holds the converted audio, its header says 48000 Hz and 28801 frames,
    // and the document, saved, is unmodified.
    ASSERT_EQ(
        APS_CreateDocumentFromPlaylist(p, true, true, 0, kBounceRegions, 16, false, 48000.0, false, false),
        0);
    EXPECT_EQ(gafmWin[currRURWin].modified, 0);
    std::ifstream in(PathOf("fast.aif"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto be = [&](size_t at, int n)
    {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | bytes[at + size_t(i)];
        return v;
    };
    ASSERT_GE(bytes.size(), 12u);
    ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AIFF");
    size_t comm = 0, ssnd = 0;
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((be(at + 4, 4) + 1) & ~1ull))
    {
        const std::string tag(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        if (tag == "COMM")
            comm = at + 8;
        if (tag == "SSND")
            ssnd = at + 8;
    }
    ASSERT_NE(comm, 0u);
    ASSERT_NE(ssnd, 0u);
    EXPECT_EQ(be(comm, 2), 2u);
    EXPECT_EQ(be(comm + 2, 4), 28801u);
    EXPECT_EQ(be(comm + 6, 2), 16u);
    // The rate as an 80-bit extended number: exponent 16383 + 15, mantissa 48000 << 48.
    EXPECT_EQ(be(comm + 8, 2), 16383u + 15u);
    EXPECT_EQ(be(comm + 10, 8), uint64_t(48000) << 48);
    const size_t data = ssnd + 8 + size_t(be(ssnd, 4));
    ASSERT_GE(bytes.size(), data + size_t(28801) * 4);
    std::vector<int32_t> fromFile(size_t(28801) * 2);
    for (size_t i = 0; i < fromFile.size(); ++i)
        fromFile[i] = int16_t(be(data + i * 2, 2));
    check(fromFile);
}

// The playlist toolbar's Crossfades > "Linear Blend" (shape 2, with the envelope file the program ships)
// on two butt-joined events over constant documents: the later event's door moves back over the earlier
// one by the crossfade, 689 frames (1/64 s at 44100 Hz), and across it the earlier event's level falls
// as 1 - t while the later one's rises as t, t = j / 689 at the crossfade's frame j. Each side is cut
// toward zero after its gain, so a frame of the bounce is trunc(A (1 - t)) + trunc(B t), worked out here
// in double precision; the renderer's float envelope may land one step off on either side.
TEST_F(BounceTest, ALinearBlendCrossfadeSumsItsTwoGainsToOne)
{
    InstallShippedCrossfades();

    // Two documents of 4410 frames each holding one value on both sides.
    constexpr int32_t kFrames = 4410, kOverlap = 689;
    constexpr int16_t kA = 20000, kB = -12000;
    RURWin* docs[2] = {};
    for (int d = 0; d < 2; ++d)
    {
        docs[d] = DocOf(std::vector<int16_t>(size_t(kFrames) * 2, d == 0 ? kA : kB));
        ASSERT_NE(docs[d], nullptr);
    }
    PlaylistRecord* p = NewPlaylist(false);
    for (int d = 0; d < 2; ++d)
        ASSERT_EQ(Add(p, docs[d], Region(docs[d], 0, kFrames, d == 0 ? "out" : "in")), 1);
    ThePreferences().gDefaultInXFadeTime = ThePreferences().gDefaultOutXFadeTime =
        0.015625f; // trunc(689.06) = 689 frames
    SD_SelectDoor(p->timeline, 0, true);
    SD_SelectDoor(p->timeline, 1, true);
    APS_GetEvent(p, 0)->selected = APS_GetEvent(p, 1)->selected = 1;
    APS_AssignXFade(p, 2);
    ASSERT_EQ(SD_GetDoor(p->timeline, 1)->start, kFrames - kOverlap);

    ASSERT_EQ(
        APS_CreateDocumentFromPlaylist(p, true, false, 0, kBounceRegions, 16, false, 44100.0, false, true),
        0);
    RURWin* w = &gafmWin[currRURWin];
    ASSERT_EQ(w->editList->length, 2 * kFrames - kOverlap);
    const std::vector<int32_t> got = Samples(w, 0, 2 * kFrames - kOverlap);
    size_t mismatches = 0;
    for (int32_t f = 0; f < 2 * kFrames - kOverlap; ++f)
    {
        int32_t expected = f < kFrames - kOverlap ? kA : kB;
        if (f >= kFrames - kOverlap && f < kFrames)
        {
            const double t = double(f - (kFrames - kOverlap)) / kOverlap;
            expected = int32_t(std::trunc(kA * (1 - t))) + int32_t(std::trunc(kB * t));
        }
        for (int c = 0; c < 2; ++c)
            if (std::abs(got[size_t(f) * 2 + c] - expected) > 2 && mismatches++ < 5)
                ADD_FAILURE() << "frame " << f << " channel " << c << ": " << got[size_t(f) * 2 + c]
                              << " instead of " << expected;
    }
    EXPECT_EQ(mismatches, 0u);
}

// A playlist whose last door ends at frame 30007 or 30015 bounces to that many frames, its last frame
// the source's: those ends in seconds (30007 / 44100) turn back into 30006.99... frames.
TEST_F(BounceTest, TheBounceKeepsThePlaylistsLastFrame)
{
    for (const int32_t end : {30007, 30015})
    {
        SCOPED_TRACE(end);
        RURWin* doc = Doc(31000);
        PlaylistRecord* p = NewPlaylist(false);
        ASSERT_EQ(Add(p, doc, Region(doc, 0, end, "all")), 1);
        FlatFades(p);
        SD_SelectDoor(p->timeline, 0, true);
        ASSERT_EQ(Door(p, 0).start, 0);
        ASSERT_EQ(Door(p, 0).end, end);
        ASSERT_EQ(APS_CreateDocumentFromPlaylist(p, true, false, 0, kBounceRegions, 16, false, 44100.0, false,
                                                 true),
                  0);
        RURWin* w = &gafmWin[currRURWin];
        ASSERT_EQ(w->editList->length, end);
        EXPECT_EQ(Samples(w, end - 1, end),
                  (std::vector<int32_t>{Value(end - 1, 0, 16), Value(end - 1, 1, 16)}));
        APS_DisposePlaylistRecord(p);
    }
}

// A 24-bit playlist bounced to 16 bits with dither twice gives the same samples both times (as a burn
// or a DDP export bounces it again after the bounce command did), though the dither's random source
// moved on between them; and the dither does act (the samples are not the undithered cut to the upper
// 16 bits).
TEST_F(BounceTest, ADitheredBounceRepeatsSampleForSample)
{
    RURWin* doc = Doc(6000, 24);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, doc, Region(doc, 0, 6000, "all")), 1);
    FlatFades(p);
    SD_SelectDoor(p->timeline, 0, true);
    auto bounce = [&](Boolean dither)
    {
        EXPECT_EQ(APS_CreateDocumentFromPlaylist(p, true, false, 0, kBounceRegions, 16, dither, 44100.0,
                                                 false, true),
                  0);
        return Samples(&gafmWin[currRURWin], 0, 6000);
    };
    const std::vector<int32_t> first = bounce(true);
    for (int i = 0; i < 1000; ++i)
        RUR_DitherRandom();
    EXPECT_EQ(bounce(true), first);
    EXPECT_NE(bounce(false), first);
}
