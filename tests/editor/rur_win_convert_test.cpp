// Conversions on open: 8-bit files widened to 16 bits, packed 24-bit PARIS files unpacked, each into
// a workspace that becomes the document's audio; and the format placard's size past 2 GiB.
#include "audio_fixtures.h"
#include "format_fixture.h"
#include "paris_fixtures.h"

#include "editor/formats/rur_paris.h"
#include "editor/documents/rur_win.h"
#include "editor/windows/rur_win_convert.h"

#include <cmath>
#include <cstring>
#include <vector>

using fixtures::Bytes;

class ConversionTest : public FormatTest
{
protected:
    // The document's samples as its last edit's file holds them: the workspace laid over the whole
    // document, which wins over the opened file's edit.
    std::vector<int32_t> DocumentSamples(RURWin* doc)
    {
        const AAMEdit& last = AAM_Edits(doc->editList)[doc->editList->editCount - 1];
        EXPECT_EQ(last.docStart, 0);
        EXPECT_EQ(last.docEnd, doc->editList->length);
        EXPECT_NE(last.file->temporary, 0);
        return Samples(last.file);
    }
    RURWin* Open(const char* name, RURFile** file)
    {
        RURWin* doc = OpenDocument(name, file);
        if (doc)
        {
            doc->editList->length = (*file)->frames;
            doc->editList->channels = (*file)->channels;
        }
        return doc;
    }
};

// 8-bit WAVE bytes are unsigned ((byte - 128) x 256); 8-bit AIFF bytes are signed (byte x 256).
TEST_F(ConversionTest, EightBitSamplesBecomeSixteenBit)
{
    Bytes wave;
    wave.ID("RIFF").LE32(0).ID("WAVE").ID("fmt ").LE32(16);
    wave.LE16(1).LE16(1).LE32(22050).LE32(22050).LE16(1).LE16(8);
    wave.ID("data").LE32(4).Raw({128, 255, 0, 1});
    WriteBytes("eight.wav", wave.PatchLE32Size(4).v);
    RURFile* file = nullptr;
    RURWin* doc = Open("eight.wav", &file);
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    ASSERT_EQ(RUR_EightToSixteen(doc, file), 0) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(doc->bits, 16);
    EXPECT_EQ(doc->fromEightBit, 1);
    EXPECT_EQ(DocumentSamples(doc), (std::vector<int32_t>{0, 32512, -32768, -32512}));

    Bytes aiff = fixtures::PlainAIFC(1, 4, 8, "NONE", 4, {0x80, 0x7F, 0x00, 0x01});
    WriteBytes("eight.aif", aiff.v);
    doc = Open("eight.aif", &file);
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    ASSERT_EQ(RUR_EightToSixteen(doc, file), 0);
    EXPECT_EQ(DocumentSamples(doc), (std::vector<int32_t>{-32768, 32512, 0, 256}));
}

// A 24-bit PARIS file whose samples end in a partial block imports every whole sample of it.
TEST_F(ConversionTest, ParisTwentyFourBitImportsEverySample)
{
    const int32_t samples = 21000; // 2,100 blocks: three reads of at most 32,736 bytes, the first ending mid-group
    std::vector<int32_t> source(static_cast<size_t>(samples), 0);
    for (int32_t k = 0; k < samples; ++k)
        source[size_t(k)] = int32_t(uint32_t((k * 7919) % 16000000 - 8000000) << 8);
    std::vector<uint8_t> packed(size_t(samples) / 10 * 32);
    int bytes = 0;
    ASSERT_EQ(_pafPackNative24(1, source.data(), samples, packed.data(), &bytes, false), 0);
    Bytes file = fixtures::ParisHeader(false, 0, 44100, 1, 2);
    // All but the last block, then 12 bytes of it: four whole samples, two stereo frames.
    file.v.insert(file.v.end(), packed.begin(), packed.end() - 32 + 12);
    WriteBytes("take.paf", file.v);
    RURFile* paf = nullptr;
    RURWin* doc = Open("take.paf", &paf);
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    ASSERT_EQ(paf->bits, 24);
    doc->bits = 24;
    ASSERT_EQ(RUR_ImportParis24(doc, paf), 0) << ::testing::PrintToString(AlertTexts());
    const std::vector<int32_t> got = DocumentSamples(doc);
    // What the PARIS reader itself reads from the file, frame for frame.
    const std::vector<int32_t> want = Samples(paf);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want);
    EXPECT_EQ(int32_t(got.size()), 2 * paf->frames);
}

// The placard's size counts in 64 bits: the worked examples, and a document past 2 GiB.
TEST_F(ConversionTest, PlacardSizesPassTwoGigabytes)
{
    RURWin* doc = MakeDocument(nullptr);
    doc->editList->channels = 2;
    doc->compressionRatio = 1.0;
    struct Case
    {
        int32_t length;
        int16_t bits;
        int64_t kilobytes;
        const char* text;
    };
    const Case cases[] = {
        {441000, 16, 1722, "[ 1.68MB] "},
        {44100, 16, 172, "[172k] "},
        {600000000, 32, 4687500, "[4577.64MB] "}, // 2 x 600,000,000 x 4 bytes: 4.8e9, past 2^31
        {2147483647, 24, 12582911, "[12288.00MB] "},
    };
    for (const Case& c : cases)
    {
        doc->editList->length = c.length;
        doc->bits = c.bits;
        EXPECT_EQ(RUR_PlacardKilobytes(doc), c.kilobytes) << c.length;
        char text[32];
        RUR_PlacardSizeText(c.kilobytes, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // A damaged header's compression ratio (negative, huge, not a number) gives a size the placard can
    // show, never an undefined conversion: 0 below nothing, the cap above it.
    doc->editList->length = 441000;
    doc->bits = 16;
    struct Ratio
    {
        double ratio;
        int64_t kilobytes;
    } ratios[] = {{-4.2e93, 0}, {std::nan(""), 0}, {1e300, int64_t(9.0e18)}, {0.25, 430}};
    for (const Ratio& r : ratios)
    {
        doc->compressionRatio = r.ratio;
        EXPECT_EQ(RUR_PlacardKilobytes(doc), r.kilobytes) << r.ratio;
    }
}
