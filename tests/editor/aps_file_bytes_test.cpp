// The playlist file readers over bytes built from the published layouts: the header refusals, chunks
// whose lengths do not fit their fields or the file, one template per event, the bounds of the oldest
// format's counts, the gain limit and the conversion of the older fade shapes. Expected values come from
// the layouts and from hand computation beside each case.

#include "playlist_file_bytes.h"

#include "editor/playlist/aps_file.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using plbytes::Builder;
using plbytes::Header;

namespace
{

// One event: its chunks up to and including 'xfot'.
Builder& Event(Builder& b, const std::string& name, bool withFades)
{
    b.Header("audE", 0).I16("stat", 8003).F64("begn", 1000.0).F64("end ", 5000.0).I32("gap ", 0);
    b.Chunk("alis", plbytes::Alias("/nowhere/a.aif")).I16("rgID", 3).Name(name);
    b.F64("rgRS", 10.0).F64("rgRE", 4010.0).F64("rgTO", 0.0).F64("rgPG", 0.0).F64("gain", 32768.0);
    if (withFades)
        b.I16("#ixs", 2).Points({{0, 0}, {1000, 1000}}).I16("#oxs", 2).Points({{0, 1000}, {1000, 0}});
    return b.I32("xfit", 0).I32("xfot", 0);
}

struct ReadCase
{
    const char* what;
    std::vector<uint8_t> bytes;
    APSReadError error;
    std::function<void(const APSFileContents&)> check;
};

std::vector<uint8_t> Bytes(const Builder& b)
{
    return b.bytes;
}

} // namespace

TEST(PlaylistFileBytes, Version5FilesAreReadWithinTheirFieldsAndTheFile)
{
    std::vector<ReadCase> cases;
    cases.push_back({"12 header bytes announcing 3 events: an empty playlist at the header's rate",
                     Bytes(Header("PlV5", 0x0500, 3, 48000)), APSReadError::kNone,
                     [](const APSFileContents& c)
                     {
                         EXPECT_EQ(c.rate, 48000);
                         EXPECT_EQ(c.headerCount, 3);
                         EXPECT_TRUE(c.events.empty());
                     }});
    cases.push_back({"version 0x0400 is refused as an early format", Bytes(Header("PlV5", 0x0400, 0, 44100)),
                     APSReadError::kOldVersion, nullptr});
    cases.push_back({"another magic", Bytes(Header("PlV4", 0x0500, 0, 44100)), APSReadError::kNotPlaylist, nullptr});
    cases.push_back({"a header cut short", {'P', 'l', 'V', '5', 5, 0}, APSReadError::kReadError, nullptr});
    cases.push_back({"a sample rate of 0 is a damaged header", Bytes(Header("PlV5", 0x0500, 0, 0)),
                     APSReadError::kNoRate, nullptr});
    cases.push_back({"a negative sample rate is a damaged header", Bytes(Header("PlV5", 0x0500, -1, -1)),
                     APSReadError::kNoRate, nullptr});
    {
        // 'abcd' of length 10 before 'EVTS' and 'wxyz' between two event chunks are skipped.
        Builder b = Header("PlV5", 0x0500, 1, 44100);
        b.Chunk("abcd", std::vector<uint8_t>(10, 0xEE)).F64("prrl", 22050.0).Tag("EVTS").U32(1);
        b.Header("audE", 0).Name("kept").Chunk("wxyz", {1, 2, 3}).I32("xfot", 7);
        cases.push_back({"unknown chunks are skipped by their length", Bytes(b), APSReadError::kNone,
                         [](const APSFileContents& c)
                         {
                             EXPECT_DOUBLE_EQ(c.preRoll, 22050.0);
                             ASSERT_EQ(c.events.size(), 1u);
                             EXPECT_STREQ(c.events[0].name, "kept");
                             EXPECT_EQ(c.events[0].xfadeOut, 7);
                         }});
    }
    {
        // A disc 'cdtx' of 5000 bytes: the block takes its 4098, the genre (bytes 2048-2049) big-endian.
        std::vector<uint8_t> text(5000, 'x');
        text[2048] = 0x01;
        text[2049] = 0x02;
        Builder b = Header("PlV5", 0x0500, 0, 44100);
        b.Chunk("cdtx", text).I16("redB", 0).Tag("EVTS").U32(0);
        cases.push_back({"a disc CD-Text chunk longer than its block", Bytes(b), APSReadError::kNone,
                         [](const APSFileContents& c)
                         {
                             ASSERT_TRUE(c.discCDText);
                             EXPECT_EQ(c.discCDText->title[0], 'x');
                             EXPECT_EQ(c.discCDText->genre, 0x0102);
                             EXPECT_EQ(c.audioCD, 0);
                         }});
    }
    {
        // An event name of 100 bytes keeps 31 characters and its terminator.
        Builder b = Header("PlV5", 0x0500, 1, 44100);
        b.Tag("EVTS").U32(1).Header("audE", 0).Chunk("rgNA", std::vector<uint8_t>(100, 'n')).I32("xfot", 0);
        cases.push_back({"a name chunk longer than the 32-byte name", Bytes(b), APSReadError::kNone,
                         [](const APSFileContents& c)
                         {
                             ASSERT_EQ(c.events.size(), 1u);
                             EXPECT_EQ(std::string(c.events[0].name), std::string(31, 'n'));
                         }});
    }
    for (const char* tag : {"dbup", "cdtx"})
    {
        Builder b = Header("PlV5", 0x0500, 0, 44100);
        b.Header(tag, 0x7FFFFFF0).U32(0);
        cases.push_back({"a playlist chunk longer than the file", Bytes(b), APSReadError::kReadError, nullptr});
    }
    {
        Builder b = Header("PlV5", 0x0500, 1, 44100);
        Event(b.Tag("EVTS").U32(1), "one", true).Header("vstD", 0x7FFFFFF0).U32(1);
        cases.push_back({"plug-in state longer than the file", Bytes(b), APSReadError::kReadError, nullptr});
    }
    {
        Builder b = Header("PlV5", 0x0500, 0, 44100);
        b.Header("prrl", 0xFFFFFFF8).U32(0).U32(0);
        cases.push_back({"a negative chunk length", Bytes(b), APSReadError::kReadError, nullptr});
    }
    {
        Builder b = Header("PlV5", 0x0500, 2, 44100);
        Event(b.Tag("EVTS").U32(2), "with", true);
        Event(b, "without", false);
        cases.push_back({"an event without fade chunks has no fades of its own", Bytes(b), APSReadError::kNone,
                         [](const APSFileContents& c)
                         {
                             ASSERT_EQ(c.events.size(), 2u);
                             EXPECT_TRUE(c.events[0].hasFadeIn);
                             EXPECT_EQ(c.events[0].fadeIn.points.size(), 2u);
                             EXPECT_EQ(c.events[0].fadeOut.points.size(), 2u);
                             EXPECT_FALSE(c.events[1].hasFadeIn);
                             EXPECT_FALSE(c.events[1].hasFadeOut);
                             EXPECT_TRUE(c.events[1].fadeIn.points.empty());
                         }});
    }
    {
        // Gains beyond the renderer's 32-bit multiplier are limited; a NaN gain is silence.
        Builder b = Header("PlV5", 0x0500, 3, 44100);
        b.Tag("EVTS").U32(3);
        b.Header("audE", 0).F64("gain", 1e12).I32("xfot", 0);
        b.Header("audE", 0).F64("gain", std::nan("")).I32("xfot", 0);
        b.Header("audE", 0).F64("gain", -5.0).I32("xfot", 0);
        cases.push_back({"gains are limited to what the renderer represents", Bytes(b), APSReadError::kNone,
                         [](const APSFileContents& c)
                         {
                             ASSERT_EQ(c.events.size(), 3u);
                             EXPECT_DOUBLE_EQ(c.events[0].gain, 2147483647.0);
                             EXPECT_DOUBLE_EQ(c.events[1].gain, 0.0);
                             EXPECT_DOUBLE_EQ(c.events[2].gain, 0.0);
                         }});
    }
    {
        // A fade point at 0.5 and 0.25 is filed as 500 and 250; 'lrvp' takes the last value.
        Builder b = Header("PlV5", 0x0500, 2, 44100);
        b.Tag("EVTS").U32(2);
        b.Header("audE", 0).I16("#ixs", 1).Points({{500, 250}}).I32("xfot", 0).I16("sele", 1).I16("lrvp", 1);
        b.Header("audE", 0).I32("xfot", 0).I16("lrvp", 2);
        cases.push_back({"fade points and the chunks after 'xfot'", Bytes(b), APSReadError::kNone,
                         [](const APSFileContents& c)
                         {
                             ASSERT_EQ(c.events.size(), 2u);
                             ASSERT_EQ(c.events[0].fadeIn.points.size(), 1u);
                             EXPECT_FLOAT_EQ(c.events[0].fadeIn.points[0].position, 0.5f);
                             EXPECT_FLOAT_EQ(c.events[0].fadeIn.points[0].level, 0.25f);
                             EXPECT_EQ(c.events[0].selected, 1);
                             EXPECT_EQ(c.events[1].selected, 0);
                             EXPECT_EQ(c.channelMode, 2);
                         }});
    }
    for (const ReadCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        APSFileContents c;
        EXPECT_EQ(APS_ReadPlaylist5Bytes(k.bytes, &c), k.error);
        if (k.check)
            k.check(c);
    }
}

// A file that goes on past its header but ends before the events it lists, a time that is no number or
// lies beyond any timeline, and a sample rate no document has are damage; the empty playlist the writer
// makes (its playlist chunks, 'EVTS' and the count 0) is not.
TEST(PlaylistFileBytes, CutShortFilesAndNonsenseTimesAndRatesAreDamage)
{
    // The playlist chunks as the writer puts them before 'EVTS'.
    auto chunks = [](Builder b)
    {
        b.Chunk("cdtx", std::vector<uint8_t>(4098, 0)).F64("prrl", 44100).F64("porl", 22050).F64("ndga", 588);
        b.I16("ndgl", 0).I16("audl", 0).I16("lvoo", 1).I16("redB", 1).I16("wvoo", 1).F64("wvst", 0);
        b.F64("wven", 441000).Tag("pbti").U32(4).F32(1.5f).I16("spsh", 0).I16("sprf", 0).I16("prti", 0);
        return b.I16("scrg", 0);
    };
    auto event = [](Builder& b, double begin)
    {
        b.Header("audE", 0).I16("stat", 8003).F64("begn", begin).F64("end ", begin + 44100).I32("gap ", 0);
        b.Chunk("alis", plbytes::Alias("/nowhere/a.aif")).I16("rgID", 1).Name("e").F64("rgRS", 0);
        b.F64("rgRE", 44100).F64("rgTO", 0).F64("rgPG", 0).F64("gain", 32768).I32("xfit", 0).I32("xfot", 0);
        b.F64("rstt", 0).F64("rent", 44100).Chunk("cdtx", std::vector<uint8_t>(4098, 0)).Chunk("cdtv", {0});
        b.I16("emph", 0).I16("scms", 0).I16("sele", 0).I16("lrvp", 0);
        return b;
    };
    const Builder header = Header("PlV5", 0x0500, 2, 44100);
    const Builder empty = chunks(Header("PlV5", 0x0500, 0, 44100)).Tag("EVTS").U32(0);
    Builder two = chunks(header).Tag("EVTS").U32(2);
    event(two, 0);
    event(two, 44100);
    Builder one = chunks(header).Tag("EVTS").U32(2);
    event(one, 0);
    const std::vector<uint8_t> whole = two.bytes;
    auto cut = [&whole](size_t size)
    { return std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)); };
    // Offsets from the layout: the header (12), the disc 'cdtx' (8 + 4098) ends at 4118, 'prrl' (16) at
    // 4134, 'porl''s chunk header runs to 4142; 'EVTS' and its count (8) follow the playlist chunks.
    const size_t evts = chunks(header).bytes.size();
    std::vector<uint8_t> zeros = header.bytes;
    zeros.resize(whole.size(), 0);
    auto withTime = [&header, &chunks](const char* tag, double value, bool inEvent)
    {
        Builder b = chunks(header);
        if (!inEvent)
            b.F64(tag, value);
        b.Tag("EVTS").U32(1).Header("audE", 0).I16("stat", 8003);
        if (inEvent)
            b.F64(tag, value);
        return b.I32("xfot", 0).bytes;
    };
    auto withRate = [&chunks](int32_t rate)
    { return chunks(Header("PlV5", 0x0500, 0, rate)).Tag("EVTS").U32(0).bytes; };

    std::vector<ReadCase> cases = {
        {"the empty playlist the writer makes", empty.bytes, APSReadError::kNone,
         [](const APSFileContents& c)
         {
             EXPECT_TRUE(c.events.empty());
             EXPECT_DOUBLE_EQ(c.preRoll, 44100.0);
         }},
        {"two whole events", whole, APSReadError::kNone,
         [](const APSFileContents& c) { EXPECT_EQ(c.events.size(), 2u); }},
        {"ends after the disc CD-Text", cut(4118), APSReadError::kCutShort, nullptr},
        {"ends inside a chunk header before the events", cut(4140), APSReadError::kCutShort, nullptr},
        {"ends just before 'EVTS'", cut(evts), APSReadError::kCutShort, nullptr},
        {"ends after 'EVTS' and its count", cut(evts + 8), APSReadError::kCutShort, nullptr},
        {"ends inside the last event's chunk header", cut(whole.size() - 3), APSReadError::kCutShort,
         nullptr},
        {"the header followed by zeros", zeros, APSReadError::kCutShort, nullptr},
        {"'EVTS' lists two events and one follows", one.bytes, APSReadError::kCutShort, nullptr},
        {"a negative event count", chunks(header).Tag("EVTS").U32(0xFFFFFFFF).bytes, APSReadError::kBadValue,
         nullptr},
        {"a start that is not a number", withTime("begn", std::nan(""), true), APSReadError::kBadValue,
         nullptr},
        {"a source start that is not a number", withTime("rgRS", std::nan(""), true), APSReadError::kBadValue,
         nullptr},
        {"an infinite end", withTime("end ", INFINITY, true), APSReadError::kBadValue, nullptr},
        {"a door start beyond any timeline", withTime("rstt", -1e300, true), APSReadError::kBadValue,
         nullptr},
        {"a pre-roll that is not a number", withTime("prrl", std::nan(""), false), APSReadError::kBadValue,
         nullptr},
        {"a view end beyond any timeline", withTime("wven", 1e18, false), APSReadError::kBadValue, nullptr},
        {"a time of 2^42 frames is within a timeline", withTime("begn", 4398046511104.0, true),
         APSReadError::kNone, [](const APSFileContents& c) { EXPECT_EQ(c.events.size(), 1u); }},
        {"a sample rate of 2147483647", withRate(2147483647), APSReadError::kRateOutOfRange, nullptr},
        {"a sample rate of 999", withRate(999), APSReadError::kRateOutOfRange, nullptr},
        {"a sample rate of 768001", withRate(768001), APSReadError::kRateOutOfRange, nullptr},
        {"a sample rate of 768000", withRate(768000), APSReadError::kNone, nullptr},
        {"a sample rate of 1000", withRate(1000), APSReadError::kNone, nullptr},
    };
    {
        Builder b = chunks(header);
        b.Tag("pbti").U32(4).F32(INFINITY).Tag("EVTS").U32(0);
        cases.push_back({"an infinite playlist position", b.bytes, APSReadError::kBadValue, nullptr});
    }
    for (const ReadCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        APSFileContents c;
        EXPECT_EQ(APS_ReadPlaylist5Bytes(k.bytes, &c), k.error);
        if (k.check)
            k.check(c);
    }

    // The older files: a rate beyond what a document has is damage there too; one of 0 or less is taken
    // as none, and a 'PlV2' file that ends inside a chunk header was cut short.
    Builder v2 = Header("PlV2", 0x0200, 1, 2147483647);
    v2.Header("audE", 0).I32("begn", 0).I32("end ", 1000).I32("xfot", 0);
    APSFileContents c;
    EXPECT_EQ(APS_ReadPlaylist2Bytes(v2.bytes, &c), APSReadError::kRateOutOfRange);
    std::memcpy(v2.bytes.data() + 8, "\0\0\0\0", 4);
    APSFileContents d;
    EXPECT_EQ(APS_ReadPlaylist2Bytes(v2.bytes, &d), APSReadError::kNone);
    v2.U16(0);
    APSFileContents e;
    EXPECT_EQ(APS_ReadPlaylist2Bytes(v2.bytes, &e), APSReadError::kCutShort);
    Builder play;
    play.U16(0).U32(2000000);
    APSFileContents f;
    EXPECT_EQ(APS_ReadPlaylistPlayBytes(play.bytes, &f), APSReadError::kRateOutOfRange);
}

TEST(PlaylistFileBytes, OlderFilesAreReadWithTheirCountsBoundByTheFile)
{
    // A 'Play' event: unused int32, status, start and end (ms), alias, region ID, float gain, the fade
    // counts with their points, the crossfades × 1000, then int16, int16, int32 unused.
    auto playEvent = [](Builder& b, uint32_t aliasLength, int16_t fadeCount)
    {
        b.U32(0).U16(8003).U32(0).U32(1000).U32(aliasLength);
        b.Raw(std::vector<uint8_t>(aliasLength < 64 ? aliasLength : 0, 'a'));
        b.U16(5).F32(16384.0f).U16(uint16_t(fadeCount));
        if (fadeCount == 2)
            b.U32(0).U32(0).U32(1000).U32(1000);
        b.U16(0).U32(2000000).U32(1500).U16(0).U16(0).U32(0);
    };
    Builder good;
    good.U16(1).U32(44100);
    playEvent(good, 20, 2);
    Builder longAlias;
    longAlias.U16(1).U32(44100);
    playEvent(longAlias, 0x7FFFFFFF, 2);
    Builder manyPoints;
    manyPoints.U16(1).U32(44100);
    playEvent(manyPoints, 20, 0x7FFF);
    Builder cut;
    cut.U16(2).U32(44100);
    playEvent(cut, 20, 2);
    APSFileContents c;
    EXPECT_EQ(APS_ReadPlaylistPlayBytes(good.bytes, &c), APSReadError::kNone);
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.rate, 44100);
    EXPECT_EQ(c.events[0].alias.size(), 20u);
    EXPECT_DOUBLE_EQ(c.events[0].end, 1.0);
    EXPECT_DOUBLE_EQ(c.events[0].gain, 16384.0);
    EXPECT_EQ(c.events[0].regionID, 5);
    EXPECT_EQ(c.events[0].xfadeIn, 2000); // 2000000 / 1000
    EXPECT_EQ(c.events[0].xfadeOut, 1);   // trunc(1500 / 1000)
    ASSERT_EQ(c.events[0].fadeIn.points.size(), 2u);
    EXPECT_FLOAT_EQ(c.events[0].fadeIn.points[1].level, 1.0f); // 'Play' points are not converted
    EXPECT_TRUE(c.events[0].fadeOut.points.empty());           // a fade-out count of 0
    for (const Builder* bad : {&longAlias, &manyPoints, &cut})
    {
        APSFileContents d;
        EXPECT_EQ(APS_ReadPlaylistPlayBytes(bad->bytes, &d), APSReadError::kReadError);
    }

    // 'PlV2': times in milliseconds, version-4 fades converted when the event is complete.
    Builder v2 = Header("PlV2", 0x0200, 1, 44100);
    v2.Header("audE", 0).I32("begn", 1500).I32("end ", 2500).Name("old");
    v2.I16("#ixs", 2).Points({{0, 0}, {1000, 1000}}).I32("xfit", 0).I32("xfot", 0);
    APSFileContents e;
    EXPECT_EQ(APS_ReadPlaylist2Bytes(v2.bytes, &e), APSReadError::kNone);
    ASSERT_EQ(e.events.size(), 1u);
    EXPECT_DOUBLE_EQ(e.events[0].start, 1.5);
    EXPECT_DOUBLE_EQ(e.events[0].end, 2.5);
    // Two points: N = 20, 21 points at b / 20 with level sqrt(b / 20).
    ASSERT_EQ(e.events[0].fadeIn.points.size(), 21u);
    for (size_t b = 0; b <= 20; ++b)
    {
        EXPECT_NEAR(e.events[0].fadeIn.points[b].position, b / 20.0, 1e-6);
        EXPECT_NEAR(e.events[0].fadeIn.points[b].level, std::sqrt(b / 20.0), 1e-6);
    }
    APSFileContents f;
    EXPECT_EQ(APS_ReadPlaylist2Bytes(Header("PlV2", 0x0100, 0, 44100).bytes, &f), APSReadError::kOldVersion);
}

TEST(PlaylistFileBytes, AnOlderFadeOfManyPointsConvertsOverItsWholeSpan)
{
    // 1000 points would ask for 10001; an envelope holds 4096, so N = 4095 and the last point is at 1.
    Envelope many;
    NewEnvelope(&many);
    for (int i = 0; i < 1000; ++i)
        NewSegment(&many, float(i) / 999.0f, 0.25f);
    const Envelope converted = Zy4EnvConverter(many);
    ASSERT_EQ(converted.points.size(), kMaxEnvelopePoints);
    EXPECT_FLOAT_EQ(converted.points.back().position, 1.0f);
    EXPECT_FLOAT_EQ(converted.points.back().level, 0.5f); // sqrt(0.25)
    EXPECT_EQ(many.points.size(), 1000u);                  // the old shape is kept
}
