/*
 * Exercises ZFile against real files in a test folder: opening, reading and writing, names and
 * types, renaming, copying, exchanging and temporary files. Most tests prepare files with
 * WriteFile, act through a ZFile, then read the bytes back independently of it. Modes are 1 for
 * reading, 2 for writing, 3 for both, and 0 once closed. Failures come in two forms that callers
 * must tell apart: some calls return false, others throw a ZException whose text ThrownText
 * returns.
 */
#include "tests/tessel/support/file_test_folder.h"
#include "platform/files/files.h"
#include "tessel/core/ZFiletype.h"

#include <dirent.h>
#include <unistd.h>
#include <vector>

using namespace orvel;

namespace
{

using ZFileTest = FileTestFolder;

// The array may be null, and a std::string cannot be built from a null pointer, so null is turned
// into empty text.
std::string Text(const ZString& s)
{
    Zboost_char_array bytes(s);
    return bytes.get() ? bytes.get() : "";
}

// The names in the temporary folder that end in suffix.
std::vector<std::string> TemporaryNamesEndingIn(const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(ZFile::TemporaryFolder().c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            // The length test must come first: for a name shorter than the suffix the unsigned
            // subtraction would wrap round.
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

} // namespace

TEST_F(ZFileTest, OpeningToReadCreatesNothing)
{
    auto file = File("missing.txt");
    EXPECT_FALSE(file->Open(1, false));
    EXPECT_FALSE(file->IsOpened());
    EXPECT_FALSE(Present("missing.txt"));
    // Mode 3 may write, yet it creates nothing either while the second argument is false; with
    // true, the same call makes an empty file.
    EXPECT_FALSE(file->Open(3, false));
    EXPECT_FALSE(Present("missing.txt"));

    ASSERT_TRUE(file->Open(3, true));
    EXPECT_TRUE(Present("missing.txt"));
    EXPECT_EQ(file->Size(), 0);
}

TEST_F(ZFileTest, WritingReplacesTheWholeFileAndReadWriteEditsInPlace)
{
    WriteFile("a.bin", std::string(100, 'x'));
    auto file = File("a.bin");
    // Mode 2 drops the old contents: of the 100 bytes none remain behind the ten written.
    ASSERT_TRUE(file->Open(2, true));
    EXPECT_EQ(file->Write("0123456789", 10), 10u);
    file->Close();
    EXPECT_EQ(ReadFile("a.bin"), "0123456789");

    ASSERT_TRUE(file->Open(3, false));
    // Mode 3 keeps the rest of the file, so only the bytes at offsets 2 and 3 change, from 23 to
    // ab.
    file->Seek(2);
    file->Write("ab", 2);
    file->Close();
    EXPECT_EQ(ReadFile("a.bin"), "01ab456789");
}

TEST_F(ZFileTest, ReopeningWithAnotherPermissionIsRefused)
{
    WriteFile("a.bin", "hello");
    auto file = File("a.bin");
    ASSERT_TRUE(file->Open(1, false));
    // A file already open refuses another mode by returning false and stays open in its first
    // mode. Asking for the same mode again succeeds.
    EXPECT_FALSE(file->Open(3, false));
    EXPECT_FALSE(file->Open(2, true));
    EXPECT_EQ(file->Mode(), 1);
    EXPECT_EQ(ThrownText([&] { file->Write("x", 1); }), "Error writing data to file");
    EXPECT_TRUE(file->Open(1, false));
    file->Close();
    EXPECT_EQ(file->Mode(), 0);
    EXPECT_EQ(ReadFile("a.bin"), "hello");

    // Write mode is as strict the other way: a read throws instead of returning a count of 0.
    ASSERT_TRUE(file->Open(2, false));
    EXPECT_EQ(ThrownText(
                  [&]
                  {
                      char c;
                      file->Read(&c, 1);
                  }),
              "File not open for Reading");
}

TEST_F(ZFileTest, AModeOutsideOneToThreeThrowsAndLeavesTheFileClosed)
{
    WriteFile("a.bin", "hello");
    auto file = File("a.bin");
    // The mode is checked before anything is opened, so the object is left as it was, closed and
    // with mode 0.
    EXPECT_EQ(ThrownText([&] { file->Open(4, false); }), "Unexepected Open Mode");
    EXPECT_FALSE(file->IsOpened());
    EXPECT_EQ(file->Mode(), 0);
}

TEST_F(ZFileTest, ReadsAndWritesBigEndianIntegers)
{
    auto file = File("ints.bin");
    ASSERT_TRUE(file->Open(3, true));
    EXPECT_EQ(file->WriteInt32(1), 4u);
    EXPECT_EQ(file->WriteInt16(-2), 2u);
    // ReadInt32 fills a long. Where that is wider than 32 bits, the sign has to be carried into
    // the upper half for this value to come back negative.
    EXPECT_EQ(file->WriteInt32(-123456789), 4u);
    file->Seek(0);
    long a = 0, c = 0;
    short b = 0;
    file->ReadInt32(a);
    file->ReadInt16(b);
    file->ReadInt32(c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, -123456789);
    file->Close();
    // The first six bytes are the 1 in four bytes and the -2 in two, highest byte first. The
    // explicit length keeps the leading zeros from ending the string.
    EXPECT_EQ(ReadFile("ints.bin").substr(0, 6), std::string("\x00\x00\x00\x01\xFF\xFE", 6));
}

TEST_F(ZFileTest, ReadingPastTheEnd)
{
    WriteFile("five.bin", "abcde");
    auto file = File("five.bin");
    ASSERT_TRUE(file->Open(1, false));
    char buffer[8];
    // Five bytes cannot fill a request for eight, and a plain ZFile throws where the buffered one
    // returns a short count.
    EXPECT_EQ(ThrownText([&] { file->Read(buffer, 8); }), "Problem reading value from ZFile");
    // One byte is left at offset 4, and ReadInt16 reports that by returning 1. ReadInt32 at offset
    // 3 finds two of its four bytes and throws, so a caller of ReadInt16 must check the count.
    file->Seek(4);
    short value = 0;
    EXPECT_EQ(file->ReadInt16(value), 1u);
    file->Seek(3);
    long word = 0;
    EXPECT_EQ(ThrownText([&] { file->ReadInt32(word); }), "Problem reading Int32 from ZFile");
    file->Close();
    // After Close, each call throws with its own message; Size does not go back to the path to
    // look the file up.
    EXPECT_EQ(ThrownText([&] { file->Size(); }), "Cannot get source file size");
    EXPECT_EQ(ThrownText([&] { file->Seek(0); }), "Error Setting file position using Seek()");
    EXPECT_EQ(ThrownText([&] { file->ReadInt16(value); }), "File not open for Reading");
}

TEST_F(ZFileTest, ExistsOnlyForFiles)
{
    WriteFile("a.bin", "x");
    EXPECT_TRUE(File("a.bin")->Exists());
    EXPECT_FALSE(File("b.bin")->Exists());
    EXPECT_FALSE(File("nowhere/b.bin")->Exists());
    // A folder that is really there does not count as existing, and neither does a ZFile that was
    // given no path.
    EXPECT_FALSE(FileAt(mPath, true)->Exists());
    EXPECT_FALSE(ZFile().Exists());
}

TEST_F(ZFileTest, NamesAndExtensions)
{
    struct Case
    {
        const char* name;
        const char* ext;
    };
    // The extension is what follows the last dot, so archive.tar.gz gives gz. A dot at the very
    // start belongs to the name, so .hidden has none.
    const Case cases[] = {{"take.aif", "aif"}, {"README", ""}, {"archive.tar.gz", "gz"}, {".hidden", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto file = File(c.name);
        EXPECT_EQ(Text(file->Ext()), c.ext);
        EXPECT_EQ(Text(file->Filename()), c.name);
        EXPECT_EQ(Text(file->Path()), PathOf(c.name));
    }
    // A ZFile without a path answers with an empty extension and refuses to give a URL, and does
    // not throw.
    ZFile placeholder;
    EXPECT_EQ(Text(placeholder.Ext()), "");
    CFURLRef url = nullptr;
    EXPECT_FALSE(placeholder.GetUrl(url));
}

TEST_F(ZFileTest, PathEquivalenceComparesTheWrittenURL)
{
    auto a = File("take.aif");
    EXPECT_TRUE(a->PathEquivalent(File("take.aif")));
    // The comparison looks at the text, so a capital letter is enough to make two paths differ,
    // and so is the second argument of FileAt on the same path.
    EXPECT_FALSE(a->PathEquivalent(File("Take.aif")));
    EXPECT_FALSE(a->PathEquivalent(FileAt(PathOf("take.aif"), true)));
}

TEST_F(ZFileTest, FileTypesCompareCodesOnlyWhenBothHaveOne)
{
    WriteFile("a.XML", "<x/>");
    WriteFile("b.xml", "<x/>");
    auto upper = File("a.XML");
    auto lower = File("b.xml");
    // This type has both an extension and a code, the next two an extension alone, so the checks
    // below can tell which of the two decided.
    boost::shared_ptr<ZFiletype> textXml(new ZFiletype(nullptr, "Text", "xml", nullptr, "TEXT"));
    boost::shared_ptr<ZFiletype> xmlOnly(new ZFiletype(nullptr, "XML", "xml", nullptr, nullptr));
    boost::shared_ptr<ZFiletype> aiffOnly(new ZFiletype(nullptr, "AIFF", "aif", nullptr, nullptr));
    EXPECT_FALSE(upper->IsFileType(textXml));
    EXPECT_FALSE(upper->IsFileType(xmlOnly)); // extensions compare case and all
    EXPECT_TRUE(lower->IsFileType(xmlOnly));
    // Neither the file nor the type has a code: that says nothing, so the extension decides.
    EXPECT_FALSE(lower->IsFileType(aiffOnly));

    // Once the file carries the code TEXT, the codes decide: the type now matches although XML and
    // xml still differ.
    upper->SetFileType(textXml);
    EXPECT_EQ(upper->FileType(), textXml);
    EXPECT_TRUE(upper->IsFileType(textXml));
    FSSpec spec;
    FInfo info;
    ASSERT_TRUE(upper->GetFSSpec(&spec));
    // The code is read back through the File Manager, which shows that it reached the file and not
    // just the object.
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, ZFiletype::CodeOf("TEXT"));
}

TEST_F(ZFileTest, RenameAndDelete)
{
    WriteFile("old.bin", "data");
    WriteFile("taken.bin", "other");
    auto file = File("old.bin");
    // The object follows its file to the new name, so the later calls on it work on new.bin.
    file->Rename(ZString("new.bin"));
    EXPECT_EQ(Text(file->Filename()), "new.bin");
    EXPECT_EQ(ReadFile("new.bin"), "data");
    EXPECT_FALSE(Present("old.bin"));
    // A name already taken, a name that leads out of the folder and a missing source are refused
    // with the same text.
    EXPECT_EQ(ThrownText([&] { file->Rename(ZString("taken.bin")); }), "Problem changing file name");
    EXPECT_EQ(ThrownText([&] { file->Rename(ZString("../escape.bin")); }), "Problem changing file name");
    EXPECT_EQ(ThrownText([&] { File("gone.bin")->Rename(ZString("x.bin")); }), "Problem changing file name");

    ASSERT_TRUE(file->Open(1, false));
    EXPECT_TRUE(file->Delete()); // an open file goes all the same
    EXPECT_FALSE(Present("new.bin"));
    file->Close();
    // The file is gone by now, and deleting what is not there returns false and does not throw.
    EXPECT_FALSE(file->Delete());
}

TEST_F(ZFileTest, CopyReplacesTheDestinationWithBothForksAndFinderInfo)
{
    std::string source(300000, '\0');
    // The bytes run 0, 7, 14 and on, wrapping at 256, so a lost or shifted byte shows in the
    // comparison.
    for (size_t i = 0; i < source.size(); i++)
        source[i] = char(i * 7);
    WriteFile("source.bin", source);
    // The destination starts out longer than the source, 1,000,000 bytes against 300,000, so any
    // old tail left behind would be noticed.
    WriteFile("dest.bin", std::string(1000000, 'z'));
    auto from = File("source.bin");
    from->SetFileType(
        boost::shared_ptr<ZFiletype>(new ZFiletype(nullptr, nullptr, nullptr, nullptr, "DATA")));
    FSSpec spec;
    ASSERT_TRUE(from->GetFSSpec(&spec));
    int16_t fork = 0;
    // The resource fork is written directly, as the ZFile calls used here write just the data
    // fork.
    ASSERT_EQ(FSpOpenRF(&spec, fsWrPerm, &fork), noErr);
    int32_t count = 5;
    ASSERT_EQ(FSWrite(fork, &count, "fork!"), noErr);
    FSClose(fork);

    EXPECT_TRUE(from->CopyFileTo(File("dest.bin"), false));
    EXPECT_EQ(ReadFile("dest.bin"), source);
    EXPECT_FALSE(from->IsOpened());
    FSSpec into;
    FInfo info;
    ASSERT_TRUE(File("dest.bin")->GetFSSpec(&into));
    ASSERT_EQ(FSpGetFInfo(&into, &info), noErr);
    EXPECT_EQ(info.fdType, ZFiletype::CodeOf("DATA"));
    ASSERT_EQ(FSpOpenRF(&into, fsRdPerm, &fork), noErr);
    char copied[8] = {};
    // The count goes in as the room available and comes back as the bytes read. Asking for 8 where
    // 5 exist reaches the end of the fork, so the result code is not checked and the count limits
    // the comparison.
    count = 8;
    FSRead(fork, &count, copied);
    FSClose(fork);
    EXPECT_EQ(std::string(copied, size_t(count)), "fork!");
}

TEST_F(ZFileTest, CopyLeavesAnOpenSourceWhereItWas)
{
    WriteFile("source.bin", "0123456789abcdef");
    WriteFile("empty.bin", "");
    auto from = File("source.bin");
    ASSERT_TRUE(from->Open(3, false));
    // The copy must start at byte 0 although the source stands at 10, and must then put the
    // position back; the mode and the open state stay too.
    from->Seek(10);
    EXPECT_TRUE(from->CopyFileTo(File("dest.bin"), false));
    EXPECT_TRUE(from->IsOpened());
    EXPECT_EQ(from->CurrentPos(), 10);
    EXPECT_EQ(from->Mode(), 3);
    EXPECT_EQ(ReadFile("dest.bin"), "0123456789abcdef");

    // An empty source is still copied: the 16 bytes of dest.bin from the copy above are replaced
    // by nothing.
    EXPECT_TRUE(File("empty.bin")->CopyFileTo(File("dest.bin"), false));
    EXPECT_EQ(ReadFile("dest.bin"), "");
    EXPECT_EQ(ThrownText([&] { File("missing.bin")->CopyFileTo(File("dest2.bin"), false); }),
              "Cannot get source file size");
    EXPECT_FALSE(Present("missing.bin"));
}

TEST_F(ZFileTest, MoveExchangesContentsUnderTheirNames)
{
    WriteFile("a.bin", "contents of a");
    WriteFile("b.bin", "b");
    auto a = File("a.bin");
    // A null destination returns false, while a missing file on either side throws, with a text
    // that says which side it was.
    EXPECT_FALSE(a->MoveFileTo(boost::shared_ptr<ZFile>(), false));
    ASSERT_TRUE(a->Open(1, false));
    // Moving onto an existing file swaps the two contents, so a.bin remains and now holds what
    // b.bin held. Unlike a copy, it leaves the open source closed.
    EXPECT_TRUE(a->MoveFileTo(File("b.bin"), false));
    EXPECT_FALSE(a->IsOpened());
    EXPECT_EQ(ReadFile("a.bin"), "b");
    EXPECT_EQ(ReadFile("b.bin"), "contents of a");
    EXPECT_EQ(ThrownText([&] { a->MoveFileTo(File("missing.bin"), false); }),
              "Cannot access destination file specification");
    EXPECT_EQ(ThrownText([&] { File("missing.bin")->MoveFileTo(a, false); }),
              "Cannot access source file specification");
}

TEST_F(ZFileTest, ExchangeFileDataSwapsAndLeavesNoTemporaryFile)
{
    // The process number makes the extension unique to this run, so the search of the shared
    // temporary folder cannot trip over files left by other programs.
    const std::string ext = "xchg" + std::to_string(getpid());
    WriteFile("a." + ext, "first");
    WriteFile("b.bin", "second file");
    auto a = File("a." + ext);
    EXPECT_TRUE(a->ExchangeFileData(File("b.bin")));
    EXPECT_EQ(ReadFile("a." + ext), "second file");
    EXPECT_EQ(ReadFile("b.bin"), "first");
    EXPECT_TRUE(TemporaryNamesEndingIn("." + ext).empty());
}

TEST_F(ZFileTest, AFailedExchangeIsUndone)
{
    const std::string ext = "undo" + std::to_string(getpid());
    WriteFile("a." + ext, "keep me");
    std::filesystem::create_directory(PathOf("folder"));
    auto a = File("a." + ext);
    // A folder's contents can be neither exchanged nor copied: the second step fails.
    EXPECT_FALSE(a->ExchangeFileData(FileAt(PathOf("folder"))));
    // After the failure the contents are back under their own name, the folder is still a folder,
    // and no temporary file remains.
    EXPECT_EQ(ReadFile("a." + ext), "keep me");
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder")));
    EXPECT_TRUE(TemporaryNamesEndingIn("." + ext).empty());
}

TEST_F(ZFileTest, TemporaryFiles)
{
    auto first = ZFile::CreateTempFile(ZString("raw"));
    auto second = ZFile::CreateTempFile(ZString("raw"));
    ASSERT_TRUE(first && second);
    const std::string name = Text(first->Filename());
    // Finding the prefix at position 0 means the name starts with it.
    EXPECT_EQ(name.rfind("ZTempFile", 0), 0u);
    // 9 + 6 + 4 = 19 characters: the prefix, six that tell the files apart, and ".raw".
    EXPECT_EQ(name.size(), std::string("ZTempFile").size() + 6 + 4);
    EXPECT_EQ(name.substr(name.size() - 4), ".raw");
    EXPECT_EQ(Text(first->Path()), ZFile::TemporaryFolder() + "/" + name);
    EXPECT_FALSE(first->PathEquivalent(second));
    EXPECT_FALSE(first->IsOpened());
    // The empty file is already on disk when the call returns, though not open, so the caller has
    // to open it and delete it.
    EXPECT_TRUE(first->Exists());
    ASSERT_TRUE(first->Open(1, false));
    EXPECT_EQ(first->Size(), 0);
    first->Close();
    EXPECT_TRUE(first->Delete());
    EXPECT_TRUE(second->Delete());

    auto bare = ZFile::CreateTempFile(ZString(""));
    ASSERT_TRUE(bare);
    // The dot is written even when the extension is empty, so the name ends in it.
    EXPECT_EQ(Text(bare->Filename()).back(), '.');
    bare->Delete();
    // Null strings give a null pointer, whereas an extension with slashes that lead through a
    // folder that is not there throws.
    EXPECT_FALSE(ZFile::CreateTempFile(boost::shared_ptr<ZString>(), boost::shared_ptr<ZString>(),
                                       boost::shared_ptr<ZString>()));
    EXPECT_EQ(ThrownText([] { ZFile::CreateTempFile(ZString("x/../../y")); }),
              "Unable to create temporary file");
}

TEST_F(ZFileTest, FileModeGuardPutsTheStoredModeBack)
{
    WriteFile("a.bin", "x");
    auto file = File("a.bin");
    ASSERT_TRUE(file->Open(3, false));
    {
        // The guard notes mode 3 here and restores it at the closing brace, so the inner block is
        // needed for the last check to see the result.
        StFileMode guard(file);
        file->SetMode(1);
        EXPECT_EQ(file->Mode(), 1);
    }
    EXPECT_EQ(file->Mode(), 3);
}
