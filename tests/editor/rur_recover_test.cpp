#include "editor/formats/file_formats.h"
#include "editor/formats/rur_recover.h"
#include "format_fixture.h"

class RecoverAudio : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        TheFileFormats().recover.gRAFChannels = 2;
        TheFileFormats().recover.gRAFBitDepth = 1;
        TheFileFormats().recover.gRAFDataLocation = 3;
        TheFileFormats().recover.gRAFByteOrdering = 1;
        TheFileFormats().recover.gRAFSampleRate = 44100;
        TheFileFormats().recover.gRAFPosition = 0;
    }
    void TearDown() override
    {
        platform::alert::SetAlertRunner(nullptr);
        FormatTest::TearDown();
    }

    // Recovers the file with the layout of the globals; the new document's samples, or none.
    std::vector<int32_t> Recover(const std::string& name, RURWin** document = nullptr)
    {
        const FSSpec spec = Spec(name.c_str());
        const int16_t index = RUR_RecoverAudio(&spec);
        if (index < 0)
            return {};
        RURWin* doc = &gafmWin[index];
        if (document)
            *document = doc;
        EXPECT_EQ(doc->editList->editCount, 1);
        return Samples(AAM_Edits(doc->editList)[0].file);
    }
};

// A stereo 16-bit big-endian file of 1000 bytes read from its start gives 250 frames; the second
// block is read short and completed with silence, and the document keeps its length.
TEST_F(RecoverAudio, ReadsTheWholeFileInBlocks)
{
    Bytes file;
    for (int i = 0; i < 500; ++i)
        file.BE16(uint16_t(i * 131 - 30000));
    WriteBytes("raw.dat", file.v);
    RURWin* doc = nullptr;
    const std::vector<int32_t> got = Recover("raw.dat", &doc);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->editList->length, 250);
    EXPECT_EQ(doc->editList->channels, 2);
    EXPECT_EQ(doc->editList->rate, 44100.0);
    EXPECT_EQ(doc->bits, 16);
    EXPECT_EQ(doc->modified, 1);
    ASSERT_EQ(got.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(got[size_t(i)], int16_t(uint16_t(i * 131 - 30000))) << i;
}

// Each sample format and byte order becomes the document's samples: 24-bit values sign-extended,
// floats scaled to 32-bit integers with saturation.
TEST_F(RecoverAudio, ConvertsEverySampleFormat)
{
    const struct
    {
        const char* name;
        int16_t format;
        int16_t order;
        std::vector<uint8_t> bytes;
        int16_t bits;
        std::vector<int32_t> samples;
    } cases[] = {
        {"le16", 1, 2, {0x34, 0x12, 0xFE, 0xFF}, 16, {0x1234, -2}},
        {"le24", 2, 2, {0x01, 0x02, 0x83, 0x01, 0x02, 0x03}, 24, {int32_t(0xFF830201u), 0x030201}},
        {"be24", 2, 1, {0x83, 0x02, 0x01}, 24, {int32_t(0xFF830201u)}},
        {"be32",
         3,
         1,
         {0x80, 0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78},
         32,
         {int32_t(0x80000001u), 0x12345678}},
        {"float",
         4,
         1,
         Bytes().BE32(0x3F000000).BE32(0xBF800000).BE32(0x3F800000).BE32(0x40000000).v, // 0.5, -1, 1, 2
         32,
         {1 << 30, INT32_MIN, INT32_MAX, INT32_MAX}},
        {"lefloat", 4, 2, Bytes().LE32(0xBF000000).v, 32, {-(1 << 30)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TheFileFormats().recover.gRAFChannels = 1;
        TheFileFormats().recover.gRAFBitDepth = c.format;
        TheFileFormats().recover.gRAFByteOrdering = c.order;
        WriteBytes(c.name, c.bytes);
        RURWin* doc = nullptr;
        EXPECT_EQ(Recover(c.name, &doc), c.samples);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->bits, c.bits);
    }
}

// The samples can start at a chunk of an AIFF or WAVE file or at a given byte; a chunk's own length
// is used when the user asks for it, and a location that is not there reads the whole file.
TEST_F(RecoverAudio, StartsWhereTheLayoutSays)
{
    // A WAVE file whose data chunk holds 8 bytes and is followed by 4 more.
    const std::vector<uint8_t> wave = Bytes()
                                          .ID("RIFF")
                                          .LE32(4 + 8 + 8 + 8 + 4)
                                          .ID("WAVE")
                                          .ID("junk")
                                          .LE32(0) //
                                          .ID("data")
                                          .LE32(8)
                                          .BE16(1)
                                          .BE16(2)
                                          .BE16(3)
                                          .BE16(4)
                                          .BE16(5)
                                          .BE16(6)
                                          .v;
    WriteBytes("w.wav", wave);
    TheFileFormats().recover.gRAFChannels = 1;
    TheFileFormats().recover.gRAFDataLocation = 2;
    EXPECT_EQ(Recover("w.wav"), (std::vector<int32_t>{1, 2, 3, 4})); // "Use Chunk Length", the default
    platform::alert::SetAlertRunner([](const platform::alert::AlertRecord&) { return DialogItemIndex(2); });
    EXPECT_EQ(Recover("w.wav"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6})); // "End-Of-File"
    platform::alert::SetAlertRunner(nullptr);

    // An AIFF sound chunk: its samples follow the offset and block-size fields.
    const std::vector<uint8_t> aiff = Bytes()
                                          .ID("FORM")
                                          .BE32(4 + 8 + 8 + 4)
                                          .ID("AIFF")
                                          .ID("SSND")
                                          .BE32(8 + 4)
                                          .BE32(0)
                                          .BE32(0)
                                          .BE16(7)
                                          .BE16(8)
                                          .v;
    WriteBytes("a.aif", aiff);
    TheFileFormats().recover.gRAFDataLocation = 1;
    EXPECT_EQ(Recover("a.aif"), (std::vector<int32_t>{7, 8}));

    WriteBytes("plain", Bytes().BE16(9).BE16(10).BE16(11).v);
    EXPECT_EQ(Recover("plain"), (std::vector<int32_t>{9, 10, 11})); // no sound chunk: from byte 0
    TheFileFormats().recover.gRAFDataLocation = 4;
    TheFileFormats().recover.gRAFPosition = 2;
    EXPECT_EQ(Recover("plain"), (std::vector<int32_t>{10, 11}));
    TheFileFormats().recover.gRAFPosition = 1000; // past the end: nothing to read
    EXPECT_EQ(Recover("plain"), (std::vector<int32_t>{}));
}

// The layout dialog closes only with a rate of at least 1000 Hz.
TEST_F(RecoverAudio, RefusesRatesBelow1000Hz)
{
    EXPECT_FALSE(RUR_RecoverRateAcceptable(999));
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{"Recover audio needs a sample rate of at least 1000Hz.  Please "
                                       "enter a correct sample rate and try again.|"});
    EXPECT_TRUE(RUR_RecoverRateAcceptable(1000));
}

// Nor with a rate above the 768000 Hz that any opened file may have.
TEST_F(RecoverAudio, RefusesRatesAbove768000Hz)
{
    EXPECT_TRUE(RUR_RecoverRateAcceptable(768000));
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_FALSE(RUR_RecoverRateAcceptable(768001));
    EXPECT_FALSE(RUR_RecoverRateAcceptable(2147483647));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>(2, std::string(RUR_FormatErrorText(kFormatRateOutOfRange)) + "|"));
}

// A cancelled file choice comes back as the dialog's error, and nothing is made.
TEST_F(RecoverAudio, ACancelledChoiceMakesNothing)
{
    const int16_t before = numRURWin;
    EXPECT_EQ(DoRecoverAudio(), -128);
    EXPECT_EQ(numRURWin, before);
}
