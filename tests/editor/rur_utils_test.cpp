/*
 * Checks the editor's shared helpers by exact results: length-prefixed strings, text clean-up,
 * rectangles, memory blocks and file names. The string, rectangle and memory tests need no setup,
 * while those using the Paths fixture work on files in the folder it provides. Text turns a
 * length-prefixed string into a std::string so that both kinds can be compared.
 */
#include "editor/common/rur_utils.h"
#include "editor_fixture.h"

namespace
{
std::string Text(ConstStringPtr p)
{
    // The first byte is the length and the characters follow it, so exactly p[0] bytes are copied
    // and no terminator is needed.
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
} // namespace

TEST(PascalStrings, InsertAndAppendAndClipAt255)
{
    Str255 folder, disk;
    PStrFromUTF8("Folder:", folder);
    PStrFromUTF8("Disk:", disk);
    // The second string goes in front of the first, and the result replaces the first: 5 + 7 = 12
    // characters.
    pstrinsert(folder, disk);
    EXPECT_EQ(Text(folder), "Disk:Folder:");
    EXPECT_EQ(folder[0], 12);

    Str255 longer, tail;
    PStrFromUTF8(std::string(250, 'a').c_str(), longer);
    PStrFromUTF8("0123456789", tail);
    // 250 + 10 would be 260, but the length byte holds at most 255, so only five characters of the
    // tail fit.
    pstrcat(longer, tail);
    EXPECT_EQ(longer[0], 255);
    EXPECT_EQ(Text(longer), std::string(250, 'a') + "01234");

    PStrFromUTF8(std::string(250, 'b').c_str(), longer);
    // Inserting keeps the whole prefix and drops the end of the old text: 10 + 245 = 255.
    pstrinsert(longer, tail);
    EXPECT_EQ(longer[0], 255);
    EXPECT_EQ(Text(longer), "0123456789" + std::string(245, 'b'));
}

TEST(PascalStrings, EditorTextBecomesMacRoman)
{
    Str255 p;
    PStrFromUTF8("Zeph™", p);
    // Four letters and one byte for the trademark sign, which takes three in UTF-8; a shorter
    // result must stop here, as p[5] would then be unset.
    ASSERT_EQ(p[0], 5);
    EXPECT_EQ(p[5], 0xAA);
}

TEST(TextFilters, CdFieldsAreUpperCasedAndCleaned)
{
    struct Case
    {
        const char* in;
        const char* upper;
    };
    // The full stop and slash turn into spaces, while the dash, asterisk and plus stay.
    const Case cases[] = {{"usab1-23x4", "USAB1-23X4"}, {"GB.AAA/99", "GB AAA 99"}, {"a*b+c", "A*B+C"}};
    for (const Case& c : cases)
    {
        char text[32];
        // makeupper changes its argument in place, so the literal is copied to a writable buffer
        // first.
        std::strcpy(text, c.in);
        makeupper(text);
        EXPECT_STREQ(text, c.upper);
    }
    char isrc[] = "US-AB1 23";
    RemoveSpacesAndDashes(isrc);
    EXPECT_STREQ(isrc, "USAB123");
}

TEST(Rectangles, NormalizeMovesToTheOrigin)
{
    // The fields run top, left, bottom, right, so this is 100 high and 200 wide, a size the move
    // must keep.
    Rect r{10, 20, 110, 220}, copy;
    CopyRect(&copy, &r);
    NormalizeRect(&r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(copy.bottom, 110);
}

TEST(ZephAllocation, FailsQuietlyAndIgnoresNull)
{
    // Alerts recorded by earlier tests would make the emptiness check below fail.
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(ZephNewPtrClear(Size(1) << 50), nullptr);
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    ZephDisposeHandle(nullptr);
    Handle h = ZephNewHandleClear(16);
    HLock(h);
    ZephDisposeHandle(h);
}

class Paths : public EditorTest
{
};

TEST_F(Paths, FullPathsAreColonPathsFromTheVolume)
{
    WriteBytes("take.aif", {1});
    FSSpec spec = Spec("take.aif");
    char* path = WatchMe_FSSpecToFullPath(&spec);
    ASSERT_NE(path, nullptr);
    const std::string p = path;
    // The caller owns the returned path and releases it with free, hence the copy first.
    free(path);
    const std::string leaf = mPath.substr(mPath.find_last_of('/') + 1);
    EXPECT_NE(p.find(":" + leaf + ":take.aif"), std::string::npos) << p;
    EXPECT_EQ(p.find('/'), std::string::npos);

    Str255 folder;
    RUR_PathNameFromDirID(mDirID, mVRefNum, folder);
    const std::string f = Text(folder);
    EXPECT_EQ(f.substr(f.size() - leaf.size() - 1), leaf + ":");
    EXPECT_EQ(WatchMe_FSSpecToFullPath(nullptr), nullptr);

    CFStringRef name = RUR_GetLongFilenameWithFSSpec(&spec);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(CFStringGetLength(name), 8);
    CFRelease(name);
}

// A long name reaches the editor whole, in UTF-8, through its catalog form: two-, three- and four-byte
// characters (the last a UTF-16 surrogate pair in the catalog) come back byte for byte; a file that is
// not there is known by the name its FSSpec carries.
TEST_F(Paths, WholeFileNamesAreTheNamesOnTheDiskInUTF8)
{
    const std::string name = "Take \xC3\x84\xC3\xA4ni \xE3\x83\x86\xE3\x82\xA4\xE3\x82\xAF "
                             "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6 " +
                             std::string(80, 'x') + ".aif";
    WriteBytes(name, {1});
    const FSSpec spec = Spec(name.c_str());
    ASSERT_LT(size_t(spec.name[0]), name.size()); // the FSSpec holds the catalog form only
    EXPECT_EQ(RUR_WholeFileName(spec), name);
    EXPECT_EQ(RUR_ShortFileName(spec), Text(spec.name));

    const FSSpec gone = Spec("gone \xC3\xA9.aif");
    EXPECT_EQ(RUR_WholeFileName(gone), "gone \xC3\xA9.aif");
}

TEST(FileIdentity, SameFileComparesVolumeFolderAndNameExactly)
{
    // The octal-looking prefix is the hexadecimal length byte; the letter after it must not be a
    // hex digit, or it would join the escape.
    const FSSpec take{-1, 20, "\x05Take1"};
    const struct
    {
        FSSpec other;
        bool same;
    } cases[] = {
        {{-1, 20, "\x05Take1"}, true},  {{-2, 20, "\x05Take1"}, false}, // another volume
        {{-1, 21, "\x05Take1"}, false},                                 // another folder
        {{-1, 20, "\x05take1"}, false},                                 // names compare with case
        {{-1, 20, "\x04Take"}, false},                                  // a shorter name that is a prefix
    };
    for (const auto& c : cases)
        EXPECT_EQ(RUR_SameFile(take, c.other), c.same)
            << Text(c.other.name) << " " << c.other.vRefNum << " " << c.other.parID;
}
