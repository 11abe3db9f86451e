#include "editor/formats/file_formats.h"
#include "editor/formats/rur_sdii.h"
#include "format_fixture.h"
#include "platform/files/resources.h"
#include "tests/platform/files/wide_fork.h"

namespace
{

using platform::FourCC;

struct Resource
{
    ResType type;
    int16_t id;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Text(const std::string& s)
{
    std::vector<uint8_t> b(1, uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// The three text resources of a file: bytes per sample, rate and channels.
std::vector<Resource> Description(const char* size, const char* rate, const char* channels)
{
    return {{FourCC("STR "), 1000, Text(size)},
            {FourCC("STR "), 1001, Text(rate)},
            {FourCC("STR "), 1002, Text(channels)}};
}

// An 'sdML' list: the header, then one record per (position, ID, name length, name).
struct MarkerRecord
{
    int32_t position;
    int16_t id;
    uint32_t length;
    std::string name;
};

std::vector<uint8_t> MarkerList(const std::vector<MarkerRecord>& markers, int16_t declared = -1)
{
    Bytes b;
    b.BE16(1).BE32(0).BE16(uint16_t(declared >= 0 ? declared : int16_t(markers.size())));
    for (const MarkerRecord& m : markers)
        b.BE16(1)
            .BE16(1)
            .BE32(uint32_t(m.position))
            .BE32(0)
            .BE16(0x5F6E)
            .BE16(uint16_t(m.id))
            .BE32(m.length)
            .Text(m.name);
    return b.v;
}

// A 'ddRL' list with the given record size and one region record of 56 bytes.
std::vector<uint8_t> RegionList(uint32_t recordSize, const std::string& name)
{
    Bytes b;
    b.BE16(1).BE32(12).BE32(recordSize).BE32(0).BE32(8);              // header: 12 more bytes, next ID 8
    b.BE32(7).BE32(10).BE32(20).BE32(0).BE32(111).BE32(222);          // ID 7 from 10 to 20, time stamps
    b.Raw({uint8_t(name.size())}).Text(name).Zeros(31 - name.size()); // the name in 32 bytes
    return b.v;
}

} // namespace

class SoundDesigner : public FormatTest
{
protected:
    void TearDown() override
    {
        RUR_InstallFormat(kRURFileSDII, nullptr, nullptr);
        RUR_InstallFormat(kRURFileJamImage, nullptr, nullptr);
        FormatTest::TearDown();
    }

    // A Sound Designer II file: the samples as its data fork, the resources in its resource fork.
    void MakeFile(const std::string& name, const std::vector<uint8_t>& data,
                  const std::vector<Resource>& resources)
    {
        WriteBytes(name, data);
        FSSpec spec = Spec(name.c_str());
        FSpCreateResFile(&spec, FourCC("veVA"), FourCC("Sd2f"), 0);
        FInfo info{};
        FSpGetFInfo(&spec, &info);
        info.fdType = FourCC("Sd2f");
        ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        const int16_t previous = CurResFile();
        const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_NE(ref, -1);
        UseResFile(ref);
        for (const Resource& r : resources)
        {
            Handle h = NewHandle(Size(r.bytes.size()));
            std::memcpy(*h, r.bytes.data(), r.bytes.size());
            AddResource(h, r.type, r.id, reinterpret_cast<const unsigned char*>("\0"));
        }
        CloseResFile(ref);
        UseResFile(previous);
    }

    // The bytes of one resource of a file, or empty.
    std::vector<uint8_t> ResourceOf(const std::string& name, ResType type, int16_t id)
    {
        FSSpec spec = Spec(name.c_str());
        const int16_t previous = CurResFile();
        const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
        if (ref == -1)
            return {};
        UseResFile(ref);
        std::vector<uint8_t> bytes;
        if (Handle h = Get1Resource(type, id))
            bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
        CloseResFile(ref);
        UseResFile(previous);
        return bytes;
    }

    static std::string TextOf(const std::vector<uint8_t>& bytes)
    {
        return bytes.empty() ? "" : std::string(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]);
    }
};

class SoundDesignerRoundTrip : public SoundDesigner,
                               public ::testing::WithParamInterface<std::pair<int16_t, int16_t>>
{
};

// A saved document reads back with the same samples (integers at every depth, 32 bits too), its
// markers, its loop (whose markers come back as "Loop 1-1" and "Loop 1-2") and its region.
TEST_P(SoundDesignerRoundTrip, ReadsBackWhatWasWritten)
{
    const auto [bits, channels] = GetParam();
    RURFile* source = MakeSignal(bits, channels, 1500, 48000.0);
    RURWin* doc = MakeDocument(source);
    ASSERT_GE(RUR_NewMarker(doc, 100, "plain", false, true), 0);
    ASSERT_GE(RUR_NewRegion(doc, 600, 900, 5, 6, "chorus", false, true), 0);
    RUR_MakeLoop(doc, 300, 400);
    ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileSDII, nullptr, Spec("out.sd2"), true))
        << ::testing::PrintToString(AlertTexts());
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    EXPECT_EQ(ReadFile("out.sd2").size(), size_t(1500) * channels * (bits / 8));
    EXPECT_EQ(TextOf(ResourceOf("out.sd2", FourCC("STR "), 1000)), std::to_string(bits / 8));
    EXPECT_EQ(TextOf(ResourceOf("out.sd2", FourCC("STR "), 1001)), "48000.000000");
    EXPECT_EQ(TextOf(ResourceOf("out.sd2", FourCC("STR "), 1002)), std::to_string(channels));
    // Only the plain marker is listed; the others are kept with their loop and region.
    const std::vector<uint8_t> markers = ResourceOf("out.sd2", FourCC("sdML"), 1000);
    ASSERT_EQ(markers.size(), 8u + 20 + 5);
    EXPECT_EQ(platform::ReadBE16(markers.data(), 6), 1);

    RURFile* back = nullptr;
    RURWin* reread = OpenDocument("out.sd2", &back);
    ASSERT_NE(reread, nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(back->format, kRURFileSDII);
    EXPECT_EQ(back->bits, bits);
    EXPECT_EQ(back->rate, 48000.0);
    ASSERT_EQ(back->frames, 1500);
    EXPECT_EQ(Samples(back), Samples(source));
    ASSERT_EQ(reread->loopCount, 1);
    const RURMarker& loopStart = reread->markers[FindMarker(reread, reread->loops[0].startMarkerID)];
    const RURMarker& loopEnd = reread->markers[FindMarker(reread, reread->loops[0].endMarkerID)];
    EXPECT_EQ(loopStart.position, 300);
    EXPECT_STREQ(loopStart.name, "Loop 1-1");
    EXPECT_EQ(loopEnd.position, 400);
    EXPECT_STREQ(loopEnd.name, "Loop 1-2");
    EXPECT_GE(loopStart.markerID, 1000);
    ASSERT_EQ(reread->regionCount, 1);
    EXPECT_STREQ(reread->regions[0].name, "chorus");
    EXPECT_EQ(reread->regions[0].stamp1, 5);
    EXPECT_EQ(reread->markers[FindMarker(reread, reread->regions[0].startMarkerID)].position, 600);
    EXPECT_EQ(reread->markers[FindMarker(reread, reread->regions[0].endMarkerID)].position, 900);
    int plain = 0;
    for (int16_t i = 0; i < reread->markerCount; ++i)
        plain += std::string(reread->markers[i].name) == "plain" && reread->markers[i].position == 100;
    EXPECT_EQ(plain, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryDepth, SoundDesignerRoundTrip,
    ::testing::Values(std::pair<int16_t, int16_t>{8, 1}, std::pair<int16_t, int16_t>{16, 2},
                      std::pair<int16_t, int16_t>{24, 2}, std::pair<int16_t, int16_t>{32, 1}),
    [](const auto& test)
    { return std::to_string(test.param.first) + "bit_" + std::to_string(test.param.second) + "ch"; });

// The description's texts as other programs write them, and the refusals of damaged files, each with
// its own message.
TEST_F(SoundDesigner, ReadsItsDescriptionAndRefusesDamagedFiles)
{
    RUR_InstallFileFormats();
    const std::vector<uint8_t> samples(600, 0);
    struct Case
    {
        const char* name;
        std::vector<Resource> resources;
        int16_t refusal; // 0: opens
    };
    auto with = [](std::vector<Resource> base, Resource extra)
    {
        base.push_back(std::move(extra));
        return base;
    };
    const std::vector<Resource> mono24 = Description("3", "48000.000000", "1");
    std::vector<MarkerRecord> many(2000, MarkerRecord{0, 1, 1, "m"});
    const Case cases[] = {
        {"ok.sd2", mono24, 0},
        {"noSize.sd2",
         {{FourCC("STR "), 1001, Text("44100")}, {FourCC("STR "), 1002, Text("1")}},
         kFormatSDIINoSampleSize},
        {"noRate.sd2",
         {{FourCC("STR "), 1000, Text("2")}, {FourCC("STR "), 1002, Text("1")}},
         kFormatSDIINoRate},
        {"noChannels.sd2",
         {{FourCC("STR "), 1000, Text("2")}, {FourCC("STR "), 1001, Text("44100")}},
         kFormatSDIINoChannels},
        {"bits.sd2", Description("5", "44100", "1"), kFormatSDIIBits},
        {"three.sd2", Description("2", "44100", "3"), kFormatSDIIChannels},
        {"tooMany.sd2", with(mono24, {FourCC("sdML"), 1000, MarkerList(many)}), kFormatSDIITooManyMarkers},
        {"longName.sd2",
         with(mono24, {FourCC("sdML"), 1000, MarkerList({{5, 1, 256, std::string(256, 'x')}})}),
         kFormatSDIIMarkerName},
        {"pastList.sd2", with(mono24, {FourCC("sdML"), 1000, MarkerList({{5, 1, 4, "abcd"}}, 2)}),
         kFormatMarkersPastChunk},
        {"nameRuns.sd2", with(mono24, {FourCC("sdML"), 1000, MarkerList({{5, 1, 40, "abcd"}})}),
         kFormatSDIIMarkerName},
        {"record0.sd2", with(mono24, {FourCC("ddRL"), 1000, RegionList(0, "r")}), kFormatSDIIRegionRecord},
        {"record57.sd2", with(mono24, {FourCC("ddRL"), 1000, RegionList(57, "r")}), kFormatSDIIRegionRecord},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        MakeFile(c.name, samples, c.resources);
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument(c.name, &file);
        if (c.refusal == 0)
        {
            ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
            EXPECT_EQ(file->bits, 24);
            EXPECT_EQ(file->rate, 48000.0);
            EXPECT_EQ(file->frames, 200);
            continue;
        }
        EXPECT_EQ(doc, nullptr);
        ASSERT_FALSE(AlertTexts().empty());
        EXPECT_EQ(AlertTexts().back(), Message(c.refusal, c.name));
    }
    // A depth the editor does not read is told as the file's own format's, never as an AIFF file's.
    const std::string depth = RUR_FormatErrorText(kFormatSDIIBits);
    EXPECT_NE(depth.find("32-bit Sound Designer II files"), std::string::npos) << depth;
    EXPECT_EQ(depth.find("AIFF"), std::string::npos) << depth;
}

// A file whose resources cannot be opened is refused with what went wrong in words, the Resource
// Manager's code kept in brackets at the end (no routine's wording): a missing fork ends before its map
// (-39), a fork whose header points past its end has a damaged map (-199).
TEST_F(SoundDesigner, ResourcesThatWillNotOpenAreExplainedInWords)
{
    RUR_InstallFileFormats();
    const struct
    {
        const char* name;
        bool fork;
        const char* words;
        const char* ending;
    } kCases[] = {
        {"noFork.sd2", false, "cut short", "(error -39)|"},
        {"badMap.sd2", true, "resource map is damaged", "(error -199)|"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        if (c.fork)
        {
            MakeFile(c.name, std::vector<uint8_t>(600, 0), Description("2", "44100", "1"));
            // The fork's header: data at 256 for 1,000 bytes, the map after it: far past the fork's end.
            FSSpec spec = Spec(c.name);
            int16_t ref = 0;
            ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
            Bytes header;
            header.BE32(256).BE32(1256).BE32(1000).BE32(100);
            int32_t count = int32_t(header.v.size());
            ASSERT_EQ(FSWrite(ref, &count, header.v.data()), noErr);
            ASSERT_EQ(SetEOF(ref, 16), noErr);
            FSClose(ref);
        }
        else
        {
            WriteBytes(c.name, std::vector<uint8_t>(600, 0));
            FSSpec spec = Spec(c.name);
            FInfo info{};
            FSpGetFInfo(&spec, &info);
            info.fdType = FourCC("Sd2f");
            ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        }
        EXPECT_EQ(OpenDocument(c.name), nullptr);
        ASSERT_EQ(AlertTexts().size(), 1u);
        const std::string text = AlertTexts()[0];
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        ASSERT_GE(text.size(), std::strlen(c.ending));
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.ending)), c.ending);
    }
}

// Regions read from 'ddRL' keep their IDs, names and time stamps; a longer name is saved cut to the
// 31 characters a record holds.
TEST_F(SoundDesigner, RegionListsKeepThirtyOneCharacters)
{
    RUR_InstallFileFormats();
    MakeFile("region.sd2", std::vector<uint8_t>(400, 0),
             []
             {
                 auto r = Description("2", "44100", "1");
                 r.push_back({FourCC("ddRL"), 1000, RegionList(56, "verse")});
                 return r;
             }());
    RURWin* doc = OpenDocument("region.sd2");
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    ASSERT_EQ(doc->regionCount, 1);
    EXPECT_EQ(doc->regions[0].regionID, 7);
    EXPECT_STREQ(doc->regions[0].name, "verse");
    EXPECT_EQ(doc->regions[0].stamp2, 222);

    std::strcpy(doc->regions[0].name, "a region name of more than thirty-one characters");
    ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileSDII, nullptr, Spec("long.sd2"), true));
    const std::vector<uint8_t> list = ResourceOf("long.sd2", FourCC("ddRL"), 1000);
    ASSERT_EQ(list.size(), 18u + 56);
    EXPECT_EQ(list[18 + 24], 31);
    EXPECT_EQ(std::string(list.begin() + 18 + 25, list.begin() + 18 + 56), "a region name of more than thir");
}

// Saving over the source keeps other programs' resources, and the overview only at the same depth;
// a plain Save of unchanged audio rewrites the resources in place.
TEST_F(SoundDesigner, SavingKeepsForeignResources)
{
    RUR_InstallFileFormats();
    std::vector<uint8_t> samples(400);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    auto resources = Description("2", "44100", "2");
    resources.push_back({FourCC("Zzzz"), 128, {1, 2, 3}});
    resources.push_back({FourCC("oVEW"), 1000, {9, 9}});
    MakeFile("keep.sd2", samples, resources);

    RURWin* doc = OpenDocument("keep.sd2");
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    ASSERT_GE(RUR_NewMarker(doc, 50, "new", false, true), 0);
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false))
        << ::testing::PrintToString(AlertTexts());
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    EXPECT_EQ(ReadFile("keep.sd2"), samples);
    EXPECT_EQ(ResourceOf("keep.sd2", FourCC("Zzzz"), 128), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ResourceOf("keep.sd2", FourCC("oVEW"), 1000), (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(platform::ReadBE16(ResourceOf("keep.sd2", FourCC("sdML"), 1000).data(), 6), 1);

    // Saved through a temporary file at another depth: the foreign resource stays, the overview goes.
    doc->audioEdited = 1;
    TheFileFormats().save.gBitDepthSetting = 3;
    TheFileFormats().save.gBatchFileOrigDepth = 1;
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false))
        << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(ReadFile("keep.sd2").size(), samples.size() / 2 * 3);
    EXPECT_EQ(ResourceOf("keep.sd2", FourCC("Zzzz"), 128), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(ResourceOf("keep.sd2", FourCC("oVEW"), 1000).empty());
    EXPECT_EQ(TextOf(ResourceOf("keep.sd2", FourCC("STR "), 1000)), "3");
}

// A source fork holding 32,767 resources of one foreign type (more than a written map has room
// for, but what the format's counts allow): the copy loop ends after the last one, every resource
// reaches the destination, and its fork is written once, with one message when it cannot be.
TEST_F(SoundDesigner, PreservingTheLargestCountOfResourcesEnds)
{
    WriteBytes("many.sd2", {0, 0});
    FSSpec source = Spec("many.sd2");
    int16_t fork;
    ASSERT_EQ(FSpOpenRF(&source, fsRdWrPerm, &fork), noErr);
    const std::vector<uint8_t> bytes = WideFork(FourCC("Zzzz"), 32767, 0, false);
    int32_t n = int32_t(bytes.size());
    ASSERT_EQ(FSWrite(fork, &n, bytes.data()), noErr);
    FSClose(fork);

    MakeFile("out.sd2", {0, 0}, {});
    FSSpec out = Spec("out.sd2");
    const int16_t previous = CurResFile();
    const int16_t destination = FSpOpenResFile(&out, fsRdWrPerm);
    ASSERT_NE(destination, -1);
    RUR_PreserveSDIIResources(source, destination, true);
    UseResFile(destination);
    EXPECT_EQ(Count1Resources(FourCC("Zzzz")), 32767);
    Handle last = Get1IndResource(FourCC("Zzzz"), 32767);
    int16_t id = 0;
    GetResInfo(last, &id, nullptr, nullptr);
    EXPECT_EQ(id, 32766);
    // 32,767 references take 393,204 bytes of map, past the 64 KB the format's offsets reach.
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{"Zeph could not complete this step (error -194)|Zeph has no "
                                       "explanation of its own for this error.  Try again; if it happens "
                                       "again, save your documents and start Zeph again. Writing non-Zeph "
                                       "resource to new SDII file."});
    CloseResFile(destination);
    UseResFile(previous);
}

// The rate is text: rates outside 1000 Hz to 768000 Hz are refused as the description is read.
TEST_F(SoundDesigner, RatesOutsideWhatCanPlayAreRefused)
{
    RUR_InstallFileFormats();
    const std::vector<uint8_t> samples(600, 0);
    const struct
    {
        const char* rate;
        double opens; // 0: refused
    } kCases[] = {
        {"999.000000", 0}, {"1000.000000", 1000.0}, {"768000.000000", 768000.0}, {"768000.500000", 0},
        {"1e235", 0}, {"nan", 0}, {"inf", 0}, {"-44100.000000", 0}, {"0", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.rate);
        platform::alert::ClearRecordedAlerts();
        const std::string name = "rate" + std::to_string(&c - kCases) + ".sd2";
        MakeFile(name, samples, Description("2", c.rate, "1"));
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument(name, &file);
        if (c.opens == 0)
        {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(kFormatRateOutOfRange, name)});
            continue;
        }
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(file->rate, c.opens);
    }
}
