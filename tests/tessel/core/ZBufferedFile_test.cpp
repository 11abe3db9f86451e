/*
 * Writes small files into a test folder, works on them through ZBufferedFile, and compares both
 * the calls' results and the bytes on disk. The disk is checked after Close, after the destructor,
 * or after a Size call, since written bytes may stay in the buffer until then. Open takes mode 1
 * to read, 2 to write and 3 for both; its second argument says whether a missing file may be
 * created.
 */
#include "tests/tessel/support/file_test_folder.h"
#include "tessel/core/ZBufferedFile.h"

using namespace orvel;

namespace
{

class ZBufferedFileTest : public FileTestFolder
{
protected:
    // The default buffer of 4 bytes makes even a ten-byte file span several buffers; tests that
    // want data to stay unflushed pass 64.
    boost::shared_ptr<ZBufferedFile> Buffered(const std::string& name, long bufferSize = 4)
    {
        return boost::shared_ptr<ZBufferedFile>(new ZBufferedFile(File(name), false, bufferSize));
    }
};

} // namespace

TEST_F(ZBufferedFileTest, ReadsAcrossWindowsUpToTheEnd)
{
    // Ten bytes are two full buffers and 2 over, nine are two and 1 over, so both runs end in a
    // partly filled buffer.
    for (const std::string bytes : {"0123456789", "abcdefghi"})
    {
        SCOPED_TRACE(bytes);
        WriteFile("in.bin", bytes);
        auto file = Buffered("in.bin");
        ASSERT_TRUE(file->Open(1, false));
        char out[16] = {};
        EXPECT_EQ(file->Read(out, uint32_t(bytes.size())), bytes.size());
        EXPECT_EQ(std::string(out, bytes.size()), bytes);
        EXPECT_EQ(file->Read(out, 1), 0u);
        file->Close();
    }
}

TEST_F(ZBufferedFileTest, ARequestPastTheEndReturnsWhatThereIs)
{
    WriteFile("in.bin", std::string(50, 'q'));
    auto file = Buffered("in.bin");
    ASSERT_TRUE(file->Open(1, false));
    // A file open for reading clamps the seek to its size: 100 becomes 50.
    file->Seek(100);
    EXPECT_EQ(file->CurrentPos(), 50);
    char c;
    EXPECT_EQ(file->Read(&c, 1), 0u);
    file->Seek(47);
    char tail[8];
    // Bytes 47 to 49 are left, so the count is 3. A plain ZFile throws when the same kind of Read
    // falls short.
    EXPECT_EQ(file->Read(tail, 8), 3u);
}

TEST_F(ZBufferedFileTest, WritesReachTheFileOnClose)
{
    auto file = Buffered("out.bin");
    ASSERT_TRUE(file->Open(2, true));
    EXPECT_EQ(file->Write("0123456789", 10), 10u);
    EXPECT_EQ(file->Write("abc", 3), 3u);
    EXPECT_EQ(file->Write("", 0), 0u);
    file->Close();
    EXPECT_EQ(ReadFile("out.bin"), "0123456789abc");

    WriteFile("short.bin", "old contents");
    {
        // The six bytes fit in the 64-byte buffer, so they need a flush when the object goes.
        auto shorter = Buffered("short.bin", 64);
        ASSERT_TRUE(shorter->Open(2, false));
        shorter->WriteInt32(-2);
        shorter->WriteInt16(7);
    } // the destructor flushes
    // The length is given because the text holds a zero byte, which would otherwise end it.
    EXPECT_EQ(ReadFile("short.bin"), std::string("\xFF\xFF\xFF\xFE\x00\x07", 6));
}

TEST_F(ZBufferedFileTest, ReadWriteReplacesOnlyTheBytesWritten)
{
    WriteFile("six.bin", "abcdef");
    auto file = Buffered("six.bin");
    ASSERT_TRUE(file->Open(3, false));
    char two[2];
    // The position must be 2 after this read, however much was buffered, so that XY replaces c and
    // d.
    file->Read(two, 2);
    file->Write("XY", 2);
    long value = 0;
    file->Seek(0);
    EXPECT_EQ(file->ReadInt32(value), 4u);
    // The big-endian bytes a, b, X, Y: the read sees the new bytes before the file is closed.
    EXPECT_EQ(value, 0x61625859);
    file->Close();
    EXPECT_EQ(ReadFile("six.bin"), "abXYef");
}

TEST_F(ZBufferedFileTest, SizeFlushesOnlyOnABufferedFile)
{
    auto file = Buffered("out.bin", 64);
    ASSERT_TRUE(file->Open(2, true));
    file->Write("12345", 5);
    // Through the base class reference, Size reports what is on disk and flushes nothing: 0 until
    // the buffered file's own Size has run, then 5.
    const ZFile& plain = *file;
    EXPECT_EQ(plain.Size(), 0);
    EXPECT_EQ(file->Size(), 5);
    EXPECT_EQ(plain.Size(), 5);
}

TEST_F(ZBufferedFileTest, ASeekOnAnEmptyFileSetsThePosition)
{
    auto file = Buffered("empty.bin");
    ASSERT_TRUE(file->Open(2, true));
    file->Seek(10);
    EXPECT_EQ(file->CurrentPos(), 10);
    file->Write("ab", 2);
    file->Close();
    // The gap before the write is filled with zeros: 10 + 2 = 12 bytes.
    EXPECT_EQ(ReadFile("empty.bin"), std::string(10, '\0') + "ab");

    WriteFile("none.bin", "");
    auto reader = Buffered("none.bin");
    ASSERT_TRUE(reader->Open(1, false));
    reader->Seek(3);
    EXPECT_EQ(reader->CurrentPos(), 0); // reading stops at the end
}

TEST_F(ZBufferedFileTest, ModesAreKept)
{
    WriteFile("in.bin", "abc");
    auto writer = Buffered("out.bin");
    ASSERT_TRUE(writer->Open(2, true));
    char c;
    try
    {
        writer->Read(&c, 1);
        ADD_FAILURE() << "read from a write-only file";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), 0);
        EXPECT_TRUE(e.Message().IsEqual("Unable to read from write-only buffered file."));
    }
    auto reader = Buffered("in.bin");
    ASSERT_TRUE(reader->Open(1, false));
    EXPECT_EQ(ThrownText([&] { reader->Write("x", 1); }), "Error writing data to file");
    reader->Close();
    EXPECT_EQ(ReadFile("in.bin"), "abc");
    // Opening a missing file to read creates nothing, and the first seek finds no file.
    EXPECT_EQ(ThrownText([&] { Buffered("missing.bin")->Open(1, false); }), "Cannot get source file size");
    EXPECT_FALSE(Present("missing.bin"));
}

TEST_F(ZBufferedFileTest, TemporaryFilesAreBufferedAndClosed)
{
    auto file = ZBufferedFile::CreateTempFile(ZString("raw"));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->IsOpened());
    ASSERT_TRUE(file->Open(3, false));
    file->Write("data", 4);
    file->Seek(0);
    char back[4];
    EXPECT_EQ(file->Read(back, 4), 4u);
    EXPECT_EQ(std::string(back, 4), "data");
    file->Close();
    EXPECT_TRUE(file->Delete());
}
