// Sidecars as a Mac writes them on a foreign file system: Finder information padded with extended
// attributes, the resource fork last.

#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "temp_folder.h"

#include <vector>

using namespace platform;

namespace
{

// Builds the sidecar as raw bytes, a 26-byte header, two 12-byte entries, then the data they point
// to, so the tests check the reader against a layout it did not write itself.
std::string MacSidecar(const std::string& fork)
{
    const uint32_t finderInfoLength = 3760; // 32 bytes, then the "ATTR" block of extended attributes
    // The header and two entries take 26 + 2 * 12 = 50 bytes, so the fork starts at 50 + 3760 =
    // 3810 and runs to the end.
    const uint32_t forkOffset = 50 + finderInfoLength;
    std::vector<uint8_t> b(forkOffset + fork.size(), 0);
    WriteBE32(&b[0], 0x00051607);               // magic
    WriteBE32(&b[4], 0x00020000);               // version 2
    std::memcpy(&b[8], "Mac OS X        ", 16); // filler
    WriteBE16(&b[24], 2);                       // two entries
    WriteBE32(&b[26], 9);                       // Finder information
    WriteBE32(&b[30], 50);                      //   offset
    WriteBE32(&b[34], finderInfoLength);        //   length
    WriteBE32(&b[38], 2);                       // resource fork
    WriteBE32(&b[42], forkOffset);              //   offset
    WriteBE32(&b[46], uint32_t(fork.size()));   //   length
    WriteBE32(&b[50], FourCC("Sd2f"));          // fdType
    WriteBE32(&b[54], FourCC("CDa2"));          // fdCreator
    WriteBE16(&b[58], 0x0100);                  // fdFlags
    std::memcpy(&b[50 + 34], "ATTR", 4);        // extended attributes follow the 32 bytes
    std::memcpy(&b[forkOffset], fork.data(), fork.size());
    return std::string(b.begin(), b.end());
}

} // namespace

class AppleDouble : public TempFolder
{
};

TEST_F(AppleDouble, ReadsWhatAMacWrote)
{
    WriteFile("take", "samples");
    WriteFile("._take", MacSidecar("FORK"));
    FSSpec spec = Spec("take");
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, FourCC("Sd2f"));
    EXPECT_EQ(info.fdCreator, FourCC("CDa2"));
    EXPECT_EQ(info.fdFlags, 0x0100);
    int16_t ref;
    ASSERT_EQ(FSpOpenRF(&spec, fsRdPerm, &ref), noErr);
    char buf[8];
    // The count goes in as the bytes wanted and comes back as the bytes read: 8 asked, 4 there, so
    // eofErr still delivers "FORK".
    int32_t n = 8;
    EXPECT_EQ(FSRead(ref, &n, buf), eofErr);
    EXPECT_EQ(std::string(buf, size_t(n)), "FORK");
    FSClose(ref);
}

TEST_F(AppleDouble, ChangingFinderInfoKeepsTheMacsExtendedAttributes)
{
    WriteFile("take", "samples");
    WriteFile("._take", MacSidecar("FORK"));
    FSSpec spec = Spec("take");
    FInfo info{};
    info.fdType = FourCC("AIFF");
    info.fdCreator = FourCC("veVA");
    ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
    // The raw bytes are checked, since reading back through the file calls would not show whether
    // the attributes survived.
    const std::string side = ReadFile(PathOf("._take"));
    EXPECT_EQ(side.substr(50 + 34, 4), "ATTR");
    EXPECT_EQ(side.substr(side.size() - 4), "FORK");
    FInfo again;
    FSpGetFInfo(&spec, &again);
    EXPECT_EQ(again.fdType, FourCC("AIFF"));
}

TEST_F(AppleDouble, GrowingAForkThatIsNotLastRewritesTheSidecar)
{
    // A sidecar whose resource fork comes before the Finder information cannot grow in place.
    std::vector<uint8_t> b(50 + 4 + 32, 0);
    WriteBE32(&b[0], 0x00051607);
    WriteBE32(&b[4], 0x00020000);
    WriteBE16(&b[24], 2);
    // The fork's entry comes first here: 4 bytes at 50, then the Finder information from 54 to 86,
    // the end of the sidecar.
    WriteBE32(&b[26], 2);
    WriteBE32(&b[30], 50);
    WriteBE32(&b[34], 4);
    WriteBE32(&b[38], 9);
    WriteBE32(&b[42], 54);
    WriteBE32(&b[46], 32);
    std::memcpy(&b[50], "OLD!", 4);
    WriteBE32(&b[54], FourCC("WAVE"));
    WriteFile("w", "x");
    WriteFile("._w", std::string(b.begin(), b.end()));
    FSSpec spec = Spec("w");
    int16_t ref;
    ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
    // The mark goes to the fork's end, so the write appends. Done in place, "NEW!" would land on
    // bytes 54 to 57, where the file type stands.
    ASSERT_EQ(SetFPos(ref, fsFromLEOF, 0), noErr);
    int32_t n = 4;
    ASSERT_EQ(FSWrite(ref, &n, "NEW!"), noErr);
    FSClose(ref);
    ASSERT_EQ(FSpOpenRF(&spec, fsRdPerm, &ref), noErr);
    char buf[8];
    // FSWrite used the same variable for its count, so it is set again before the read.
    n = 8;
    FSRead(ref, &n, buf);
    EXPECT_EQ(std::string(buf, size_t(n)), "OLD!NEW!");
    FSClose(ref);
    FInfo info;
    FSpGetFInfo(&spec, &info);
    EXPECT_EQ(info.fdType, FourCC("WAVE"));
}

// Each damaged sidecar must read as an empty fork, refuse to open for writing, refuse new Finder
// information, and keep its bytes through all of it.
TEST_F(AppleDouble, DamagedSidecarsAreNeitherTrustedNorOverwritten)
{
    struct Case
    {
        const char* what;
        size_t size;
        uint32_t magic, entryOffset, entryLength;
    };
    // Each row breaks one rule. In 60 bytes an entry at 50 of length 4 would fit, but one of
    // length 400 would end at 450, and offset 8 lies within the 38 bytes of header and entry.
    const Case cases[] = {
        {"short header", 10, 0x00051607, 50, 4},
        {"wrong magic", 60, 0x00051600, 50, 4},
        {"entry past the end", 60, 0x00051607, 50, 400},
        {"entry inside the header", 60, 0x00051607, 8, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // At least 50 bytes, so that the writes below, which reach byte 37, stay inside the buffer
        // even for the 10-byte case; the resize then cuts it to size.
        std::vector<uint8_t> b(std::max<size_t>(c.size, 50), 0);
        WriteBE32(&b[0], c.magic);
        WriteBE32(&b[4], 0x00020000);
        WriteBE16(&b[24], 1);
        WriteBE32(&b[26], 2);
        WriteBE32(&b[30], c.entryOffset);
        WriteBE32(&b[34], c.entryLength);
        b.resize(c.size);
        const std::string bytes(b.begin(), b.end());
        WriteFile("d", "x");
        WriteFile("._d", bytes);
        FSSpec spec = Spec("d");
        int16_t ref;
        ASSERT_EQ(FSpOpenRF(&spec, fsRdPerm, &ref), noErr);
        // Starts at -1 so that a GetEOF that sets nothing cannot pass for an empty fork.
        int64_t eof = -1;
        GetEOF(ref, &eof);
        EXPECT_EQ(eof, 0);
        FSClose(ref);
        EXPECT_NE(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
        EXPECT_EQ(ReadFile(PathOf("._d")), bytes);
        // Setting the type would write a fresh sidecar in its place, losing whatever fork it holds.
        FInfo info{};
        info.fdType = FourCC("AIFF");
        EXPECT_EQ(FSpSetFInfo(&spec, &info), eofErr);
        EXPECT_EQ(ReadFile(PathOf("._d")), bytes);
    }
}
