/*
 * Saves a 1000-sample mono document as AU at 8, 16, 24 and 32 bits, then compares the file's size
 * and its whole 24-byte header with values worked out from the depth.
 */
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_au.h"
#include "format_fixture.h"

class AuWriting : public FormatTest
{
};

// Every depth gets its own linear encoding: 24- and 32-bit data are never marked unspecified (0).
TEST_F(AuWriting, HeaderNamesTheEncodingOfEveryDepth)
{
    const struct
    {
        int16_t bits;
        uint32_t encoding;
    } cases[] = {{8, 2}, {16, 3}, {24, 4}, {32, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bits);
        RURWin* doc = MakeDocument(MakeSignal(c.bits, 1, 1000, 22050.0));
        TheFileFormats().save.gBatchFileOrigDepth = 1;
        // The setting is in bytes per sample, so 24 bits gives 3.
        TheFileFormats().save.gBitDepthSetting = int16_t(c.bits / 8);
        ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileAU, nullptr, Spec("out.au"), true));
        const std::vector<uint8_t> bytes = ReadFile("out.au");
        // At 24 bits this is 24 + 3000 = 3024 bytes; stopping on a mismatch also keeps the 24-byte
        // slice below within the data.
        ASSERT_EQ(bytes.size(), 24u + 1000u * (c.bits / 8));
        const std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 24);
        EXPECT_EQ(header, Bytes()
                              .ID(".snd")
                              .BE32(24)                          // data offset
                              .BE32(uint32_t(1000 * c.bits / 8)) // data size
                              .BE32(c.encoding)                  //
                              .BE32(22050)                       // rate
                              .BE32(1)                           // channels
                              .v);
        // Without this, a later depth could read the previous pass's file.
        std::filesystem::remove(PathOf("out.au"));
        RUR_WinKillRecord(int16_t(numRURWin - 1));
    }
}
