#include "editor/formats/rur_wave.h"
#include "format_fixture.h"

using fixtures::GoodWAVE;

class WAVEReading : public FormatTest
{
};

TEST_F(WAVEReading, ReadsFormatCuesLabelsLoopAndData)
{
    WriteBytes("good.wav", GoodWAVE().v);
    RURFile* file = nullptr;
    RURWin* doc = OpenDocument("good.wav", &file);
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(file->rate, 48000.0);
    EXPECT_EQ(file->frames, 2);
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{0x0102, -2, 0x7FFF, -0x8000}));
    EXPECT_EQ(doc->editList->rootKey, 62);
    ASSERT_EQ(doc->regionCount, 1);
    EXPECT_STREQ(doc->regions[0].name, "coda");
    bool plain = false;
    for (int16_t i = 0; i < doc->markerCount; ++i)
        plain |= std::strcmp(doc->markers[i].name, "mrk") == 0 && doc->markers[i].position == 1;
    EXPECT_TRUE(plain);
    int32_t start = -1, end = -1;
    ASSERT_EQ(GetLoopStartEnd(doc, 0, &start, &end), 0);
    EXPECT_EQ(end, 1);
}

// 8-bit WAVE samples are unsigned with 128 as silence; in memory they are signed like every other.
TEST_F(WAVEReading, EightBitSamplesAreUnsignedOnDisk)
{
    Bytes b;
    b.ID("RIFF").LE32(0).ID("WAVE");
    b.ID("fmt ").LE32(16).LE16(1).LE16(1).LE32(8000).LE32(8000).LE16(1).LE16(8);
    b.ID("data").LE32(3).Raw({0x80, 0xFF, 0x00}).Raw({0}); // odd size, pad byte
    WriteBytes("u8.wav", b.PatchLE32Size(4).v);
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("u8.wav", &file), nullptr);
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{0, 127, -128}));
}

TEST_F(WAVEReading, DamagedFilesAreRefusedWithTheirReason)
{
    auto wave = [](uint16_t tag, uint16_t channels, uint16_t bits, Bytes rest)
    {
        Bytes b;
        b.ID("RIFF").LE32(0).ID("WAVE");
        b.ID("fmt ").LE32(16).LE16(tag).LE16(channels).LE32(8000).LE32(0).LE16(0).LE16(bits);
        b.v.insert(b.v.end(), rest.v.begin(), rest.v.end());
        return b.PatchLE32Size(4);
    };
    const Bytes data = Bytes().ID("data").LE32(2).Raw({0, 0});
    struct Case
    {
        const char* name;
        Bytes file;
        int16_t error;
    };
    Bytes cuePast = Bytes().ID("cue ").LE32(4 + 24).LE32(3).Zeros(24);
    cuePast.v.insert(cuePast.v.end(), data.v.begin(), data.v.end());
    const Case cases[] = {
        {"no data", wave(1, 1, 16, Bytes()), kFormatWaveNoData},
        {"compressed", wave(2, 1, 16, data), kFormatWaveCompressed},
        {"three channels", wave(1, 3, 16, data), kFormatWaveChannels},
        {"12 bits", wave(1, 1, 12, data), kFormatWaveBits},
        {"16-bit float", wave(3, 1, 16, data), kFormatWaveBits},
        {"cue past chunk", wave(1, 1, 16, cuePast), kFormatCuePastChunk},
        {"short fmt", Bytes().ID("RIFF").LE32(16).ID("WAVE").ID("fmt ").LE32(4).LE16(1).LE16(1),
         kFormatWaveFormatTooShort},
        // A LIST before the format chunk whose size runs past the end: the format chunk is never found.
        {"no fmt", fixtures::WAVEWithoutFormat(), kFormatWaveNoFormat},
        {"not RIFF", Bytes().ID("RIFX").LE32(4).ID("WAVE"), kFormatDamaged},
        {"0 Hz",
         Bytes()
             .ID("RIFF")
             .LE32(0)
             .ID("WAVE")
             .ID("fmt ")
             .LE32(16)
             .LE16(1)
             .LE16(1)
             .LE32(0)
             .LE32(0)
             .LE16(2)
             .LE16(16),
         kFormatDamaged},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        WriteBytes("bad.wav", c.file.v);
        EXPECT_EQ(OpenDocument("bad.wav"), nullptr);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(c.error, "bad.wav")});
    }
}

class WAVEWriting : public FormatTest
{
};

// A document without markers gets no cue list, but always the 68-byte sampler chunk.
TEST_F(WAVEWriting, WritesFormatSamplerAndDataHeaders)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 2));
    FSSpec spec = Spec("h.wav");
    ASSERT_EQ(FSpCreate(&spec, platform::FourCC("veVA"), platform::FourCC("WAVE"), 0), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &ref), noErr);
    ASSERT_TRUE(RUR_WriteWaveHeader(doc, 16, ref));
    FSClose(ref);
    const std::vector<uint8_t> expected = Bytes()
                                              .ID("RIFF")
                                              .LE32(4 + 24 + 68 + 8 + 4)
                                              .ID("WAVE")
                                              .ID("fmt ")
                                              .LE32(16)
                                              .LE16(1)
                                              .LE16(1)
                                              .LE32(44100)
                                              .LE32(88200)
                                              .LE16(2)
                                              .LE16(16)
                                              .ID("smpl")
                                              .LE32(60)
                                              .Raw({3, 0, 0, 0x41})
                                              .LE32(0)
                                              .LE32(0)
                                              .LE32(60)
                                              .Zeros(4 * 11)
                                              .ID("data")
                                              .LE32(4)
                                              .v;
    EXPECT_EQ(ReadFile("h.wav"), expected);
}

// A broadcast-extension chunk of the source reappears byte for byte right after the RIFF header of a
// WAVE save (with its pad byte), and only there: other formats do not carry it.
TEST_F(WAVEWriting, KeepsTheBroadcastExtension)
{
    Bytes b;
    b.ID("RIFF").LE32(0).ID("WAVE");
    b.ID("fmt ").LE32(16).LE16(1).LE16(1).LE32(8000).LE32(16000).LE16(2).LE16(16);
    b.ID("bext").LE32(5).Text("story").Raw({0}); // odd size, then its pad byte
    b.ID("data").LE32(4).LE16(0x1234).LE16(0xFEDC);
    WriteBytes("bext.wav", b.PatchLE32Size(4).v);
    RURWin* doc = OpenDocument("bext.wav");
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(GetBAESize(doc), 13);

    ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileWAVE, nullptr, Spec("copy.wav"), true));
    const std::vector<uint8_t> saved = ReadFile("copy.wav");
    ASSERT_GE(saved.size(), 26u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 12, saved.begin() + 26),
              (std::vector<uint8_t>{'b', 'e', 'x', 't', 5, 0, 0, 0, 's', 't', 'o', 'r', 'y', 0}));
    EXPECT_EQ(platform::ReadLE32(saved.data(), 4), saved.size() - 8);
    RURFile* file = nullptr;
    RURWin* reread = OpenDocument("copy.wav", &file);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{0x1234, int16_t(0xFEDC)}));
    EXPECT_EQ(GetBAESize(reread), 13);

    // A real save reopens the document from an AIFF file, which has no broadcast extension.
    ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("copy.aif"), false));
    EXPECT_EQ(GetBAESize(doc), 0);
}

// Float samples beyond full scale are held clipped to it; the user is told once, with the file's name,
// as the file opens. Samples within full scale (1.0 and -1.0 included) say nothing.
TEST_F(WAVEReading, FloatSamplesBeyondFullScaleAreClippedWithANotice)
{
    WriteBytes("loud.wav", fixtures::FloatWAVE({0.5f, 1.5f, -3.0f, 2.0f}).v);
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("loud.wav", &file), nullptr);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                                "Samples beyond full scale were clipped to full scale as Zeph™ opened the "
                                "floating-point audio file \"loud.wav\".|"});
    // 0.5 x 2147483647 = 1073741823.5, truncated; the others at full scale.
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{1073741823, INT32_MAX, INT32_MIN, INT32_MAX}));

    platform::alert::ClearRecordedAlerts();
    WriteBytes("full.wav", fixtures::FloatWAVE({1.0f, -1.0f, 0.0f}).v);
    ASSERT_NE(OpenDocument("full.wav", &file), nullptr);
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{INT32_MAX, -INT32_MAX, 0}));
}

// Rates outside 1000 Hz to 768000 Hz are refused as the file is read.
TEST_F(WAVEReading, RatesOutsideWhatCanPlayAreRefused)
{
    const struct
    {
        uint32_t rate;
        bool opens;
    } kCases[] = {{999, false}, {1000, true}, {768000, true}, {768001, false}, {0xFFFFFFFF, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.rate);
        platform::alert::ClearRecordedAlerts();
        Bytes b;
        b.ID("RIFF").LE32(0).ID("WAVE");
        b.ID("fmt ").LE32(16).LE16(1).LE16(1).LE32(c.rate).LE32(c.rate * 2).LE16(2).LE16(16);
        b.ID("data").LE32(2).Raw({0, 0});
        WriteBytes("rate" + std::to_string(&c - kCases) + ".wav", b.PatchLE32Size(4).v);
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument("rate" + std::to_string(&c - kCases) + ".wav", &file);
        if (!c.opens)
        {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(AlertTexts(),
                      std::vector<std::string>{
                          Message(kFormatRateOutOfRange, "rate" + std::to_string(&c - kCases) + ".wav")});
            continue;
        }
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(file->rate, double(c.rate));
    }
}

// Every chunk is stepped over, however many come before the format: 20,000 empty ones (sox and
// ffprobe read such a file; the reader once gave up after 4,096 and called the format missing) open
// like a few hundred. The cue list behind them is found too.
TEST_F(WAVEReading, AFormatBehindThousandsOfEmptyChunksIsFound)
{
    for (int emptyChunks : {300, 20000})
    {
        SCOPED_TRACE(emptyChunks);
        platform::alert::ClearRecordedAlerts();
        Bytes b;
        b.ID("RIFF").LE32(0).ID("WAVE");
        for (int i = 0; i < emptyChunks; ++i)
            b.ID("junk").LE32(0);
        b.ID("fmt ").LE32(16).LE16(1).LE16(1).LE32(8000).LE32(16000).LE16(2).LE16(16);
        // One cue point at frame 1 (ID 1, chunk 'data', offsets 0, 0, sample offset 1).
        b.ID("cue ").LE32(4 + 24).LE32(1).LE32(1).LE32(0).ID("data").LE32(0).LE32(0).LE32(1);
        b.ID("data").LE32(4).Raw({1, 0, 2, 0});
        const std::string name = "junk" + std::to_string(emptyChunks) + ".wav";
        WriteBytes(name, b.PatchLE32Size(4).v);
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument(name, &file);
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(Samples(file), (std::vector<int32_t>{1, 2}));
        ASSERT_EQ(doc->markerCount, 1);
        EXPECT_EQ(doc->markers[0].position, 1);
    }
}

// A cue list is checked against its own chunk's size, not against the part of it that is read: 5,000
// points that fit their 120,004-byte chunk open, the first ones as markers (a document keeps 1,999 of
// them: the 2,000-slot table's last slot stays free), and the user is told how many the file holds. A count
// that does run past its chunk is still refused.
TEST_F(WAVEReading, ManyCuePointsOpenTheFirstOnesWithAMessage)
{
    const struct
    {
        uint32_t count, points; // declared, present
        bool opens;
    } kCases[] = {{5000, 5000, true}, {5001, 5000, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.count);
        platform::alert::ClearRecordedAlerts();
        Bytes b;
        b.ID("RIFF").LE32(0).ID("WAVE");
        b.ID("fmt ").LE32(16).LE16(1).LE16(1).LE32(8000).LE32(16000).LE16(2).LE16(16);
        b.ID("cue ").LE32(4 + 24 * c.points).LE32(c.count);
        for (uint32_t i = 0; i < c.points; ++i)
            b.LE32(i + 1).LE32(0).ID("data").LE32(0).LE32(0).LE32(i % 2);
        b.ID("data").LE32(4).Raw({1, 0, 2, 0});
        const std::string name = "cues" + std::to_string(c.count) + ".wav";
        WriteBytes(name, b.PatchLE32Size(4).v);
        RURWin* doc = OpenDocument(name);
        if (!c.opens)
        {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(kFormatCuePastChunk, name)});
            continue;
        }
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(doc->markerCount, kMaxMarkers - 1);
        EXPECT_EQ(AlertTexts(),
                  std::vector<std::string>{"\"" + name +
                                           "\": " + std::string(RUR_FormatErrorText(kFormatWaveTooManyCues)) +
                                           "5000|"});
    }
}

// A 'data' chunk that claims more than the file holds (4 GB on six bytes) opens cut to what the file
// holds, with a note that names the file, says so and gives the frames held and claimed (0xFFFFFFFE bytes of 16-bit
// mono are 2147483647 frames); a chunk as long as it says opens without a word.
TEST_F(WAVEReading, ADataChunkLongerThanTheFileOpensCutWithANote)
{
    const struct
    {
        uint32_t declared;
        const char* note; // empty: none
    } kCases[] = {{0xFFFFFFFE, "3 of 2147483647"}, {8, "3 of 4"}, {6, ""}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.declared);
        platform::alert::ClearRecordedAlerts();
        Bytes b;
        b.ID("RIFF").LE32(0).ID("WAVE");
        b.ID("fmt ").LE32(16).LE16(1).LE16(1).LE32(8000).LE32(16000).LE16(2).LE16(16);
        b.ID("data").LE32(c.declared).Raw({1, 0, 2, 0, 3, 0});
        const std::string name = "cut" + std::to_string(c.declared) + ".wav";
        WriteBytes(name, b.PatchLE32Size(4).v);
        RURWin* doc = OpenDocument(name);
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(doc->editList->length, 3);
        if (*c.note)
            EXPECT_EQ(AlertTexts(), std::vector<std::string>{"\"" + name + "\": " +
                                                             std::string(RUR_FormatErrorText(kFormatWaveDataCut)) +
                                                             c.note + "|"});
        else
            EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
    }
}

// Every refusal to open a file names it (its whole UTF-8 name, however long) and says what the person can
// do; an empty file is called empty, not damaged. Files made here: a 17-byte text named .aiff, an empty
// .aiff, a WAVE without a data chunk under a 200-byte name, a six-channel WAVE, a 12-bit WAVE.
// Before, the damaged ones said "This audio file is damaged..." and nothing of which file or what to do.
TEST_F(WAVEReading, RefusalsToOpenNameTheFileAndSayWhatToDo)
{
    const std::string kAnotherCopy =
        "If there is another copy of the file (the one it was made from, a backup), open that one; a program "
        "that reads damaged sound files may save a WAVE or AIFF copy that Zeph™ opens.";
    auto wave = [](uint16_t channels, uint16_t bits, bool data)
    {
        Bytes b;
        b.ID("RIFF").LE32(0).ID("WAVE");
        const uint16_t align = uint16_t(channels * ((bits + 7) / 8));
        b.ID("fmt ").LE32(16).LE16(1).LE16(channels).LE32(8000).LE32(8000u * align).LE16(align).LE16(bits);
        if (data)
        {
            b.ID("data").LE32(align);
            for (uint16_t i = 0; i < align; ++i)
                b.Raw({1});
        }
        return b.PatchLE32Size(4).v;
    };
    // A name of 200 bytes: 176 letters, then " é 東京 🎤 take.wav" (1+2+1+6+1+4+9 = 24 bytes).
    const std::string longName = std::string(176, 'a') + " é 東京 🎤 take.wav";
    ASSERT_EQ(longName.size(), 200u);
    const struct
    {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string said; // after the quoted name
    } kCases[] = {
        {"text.aiff",
         std::vector<uint8_t>{'j', 'u', 's', 't', ' ', 's', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't', '.', '\n',
                              '\n'},
         "This audio file is damaged: Zeph™ cannot read the description of its audio.  " + kAnotherCopy},
        {"empty.aiff",
         {},
         "the file is empty (it holds no bytes).  If it should hold sound, open another copy of it (the one "
         "it was copied from, a backup)."},
        {longName, wave(2, 16, false),
         "This WAVE file is damaged: it has no sample data chunk.  " + kAnotherCopy},
        {"six.wav", wave(6, 16, true),
         "Zeph™ does not support WAVE files with more than 2 channels of audio.  Mix it down to mono or "
         "stereo in another program, then open that copy."},
        {"twelve.wav", wave(1, 12, true),
         "Zeph™ supports 8, 16, 24, and 32 bit WAVE files.  This file is a different resolution and cannot "
         "be read by Zeph.  Convert it to 16 or 24 bits in another program, then open that copy."},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        WriteBytes(c.name, c.bytes);
        EXPECT_EQ(OpenDocument(c.name), nullptr);
        const std::string prefix = c.name == "empty.aiff" ? "Zeph™ cannot open \"" : "\"";
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{prefix + c.name + "\": " + c.said + "|"});
    }
}
