/*
 * Tests how sound files are opened into the record table availRUR, closed again, and swept from a
 * folder when they are temporary. A stub replaces the header readers, so a file's bytes, name and
 * Finder information matter only for picking its format, while sBits and sRate set the depth and
 * rate it reports. Tests about opening call Open, which gives a slot index or -1. A record whose
 * dataRef is 0 is free, and refusals are checked through the recorded alerts.
 */
#include "editor_fixture.h"
#include "platform/files/files.h"

#include <sys/stat.h>
#include <unistd.h>

using platform::FourCC;

namespace
{

// SetUp restores both values, which keeps one test's depth or rate out of the next.
int16_t sBits = 16;
double sRate = 48000.0;

// Stands in for a format module's header reader: every file is 1000 stereo frames.
Boolean StubHeader(RURFile* file, RURWin*)
{
    file->frames = 1000;
    file->channels = 2;
    file->bits = sBits;
    file->rate = sRate;
    return true;
}

// The length comes from strlen, so the text ends at its first zero byte; contents with zeros
// inside need an explicit length.
std::vector<uint8_t> Bytes(const char* text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

} // namespace

class AudioFileRecords : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        for (int16_t f : {0, 1, 2, 3, 4, 6, 7, 8})
            RUR_InstallFormat(f, StubHeader, nullptr);
        sBits = 16;
        sRate = 48000.0;
    }

    void TearDown() override
    {
        for (int16_t f : {0, 1, 2, 3, 4, 6, 7, 8})
            RUR_InstallFormat(f, nullptr, nullptr);
        EditorTest::TearDown();
    }

    // With sidecar false the type and creator arguments are ignored. The ASSERT ends only this
    // helper, so the calling test carries on after a failure here.
    void Make(const char* name, const char* content, OSType type, OSType creator, bool sidecar = true)
    {
        WriteBytes(name, Bytes(content));
        if (sidecar)
        {
            FSSpec spec = Spec(name);
            FInfo info{};
            info.fdType = type;
            info.fdCreator = creator;
            ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        }
    }

    int16_t Open(const char* name, RURWin* window = nullptr)
    {
        StandardFileReply reply{};
        reply.sfGood = true;
        reply.sfFile = Spec(name);
        return RUR_New(&reply, window);
    }
};

TEST_F(AudioFileRecords, DetectsTheFormatFromFinderInfoContentsAndName)
{
    struct Case
    {
        const char* name;
        const char* content;
        OSType type;
        OSType creator;
        bool sidecar;
        int16_t format;
    };
    // f.sd2 and g.sd2 share the type Sd2f, and the creator, CDa2 or veVA, tells them apart. With
    // an unknown type the name's ending decides, in capitals or not (c.WaV), and a name without an
    // ending, abc, becomes QuickTime. m.aif has neither Finder information nor a known header, so
    // its ending decides too.
    const Case cases[] = {
        {"a.aif", "FORM\0\0\0\0AIFC", 0, 0, false, kRURFileAIFF},
        {"b.wav", "RIFF\0\0\0\0WAVE", 0, 0, false, kRURFileWAVE},
        {"c.WaV", "junk junk ju", FourCC("????"), FourCC("xxxx"), true, kRURFileWAVE},
        {"d.mpeg", "junk junk ju", FourCC("????"), FourCC("xxxx"), true, kRURFileQuickTime},
        {"abc", "junk junk ju", FourCC("????"), FourCC("xxxx"), true, kRURFileQuickTime},
        {"e.aif", "junk junk ju", 0, FourCC("xxxx"), true, kRURFileAIFF},
        {"f.sd2", "junk junk ju", FourCC("Sd2f"), FourCC("CDa2"), true, kRURFileJamImage},
        {"g.sd2", "junk junk ju", FourCC("Sd2f"), FourCC("veVA"), true, kRURFileSDII},
        {"h.aif", "junk junk ju", FourCC("AIFF"), FourCC("SSOL"), true, kRURFileSonicAIFF},
        {"i.raw", "junk junk ju", FourCC("redB"), 0, true, kRURFileRedbook},
        {"j.paf", "junk junk ju", FourCC(" paf"), 0, true, kRURFileParis},
        {"k", "junk junk ju", FourCC("sfil"), 0, true, kRURFileSystem7},
        {"l.au", "junk junk ju", FourCC("ULAW"), 0, true, kRURFileAU},
        {"m.aif", "not an aiff ", 0, 0, false, kRURFileAIFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The length is given as 12 because FORM, four zeros and AIFC make 4 + 4 + 4 bytes. Each
        // content string must therefore hold at least 12 characters.
        WriteBytes(c.name, std::vector<uint8_t>(c.content, c.content + 12));
        if (c.sidecar)
        {
            FSSpec spec = Spec(c.name);
            FInfo info{};
            info.fdType = c.type;
            info.fdCreator = c.creator;
            ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        }
        const int16_t slot = Open(c.name);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(availRUR[slot].format, c.format);
        EXPECT_EQ(availRUR[slot].frames, 1000);
        RUR_Kill(&availRUR[slot], true);
    }
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(AudioFileRecords, OpeningIntoADocumentSetsItsListAndOverview)
{
    Make("take.aif", "FORM", FourCC("AIFF"), FourCC("veVA"));
    RURWin* doc = MakeDocument(nullptr);
    sBits = 24;
    sRate = 192000.0;
    const int16_t slot = Open("take.aif", doc);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(doc->editList->length, 1000);
    EXPECT_EQ(doc->editList->channels, 2);
    EXPECT_EQ(doc->editList->rate, 192000.0);
    EXPECT_EQ(doc->selChannel, 2);
    EXPECT_EQ(doc->bits, 24);
    EXPECT_EQ(doc->sourceRefNum, availRUR[slot].dataRef);
    ASSERT_NE(availRUR[slot].overviewHolder, nullptr);
    // The lower bound rounds 2000 samples, 1000 frames of 2 channels, up to blocks of 256: 2255 /
    // 256 gives 8, times 16 is 128, plus 256 makes 384 bytes.
    EXPECT_GE(GetPtrSize(availRUR[slot].overviewHolder->overview), Size((2000 + 255) / 256 * 16 + 256));
}

// Documents of 32 bits are made and saved, so their files must open again; wider ones are refused.
TEST_F(AudioFileRecords, ThirtyTwoBitFilesOpenWiderOnesAreRefusedAndLeaveNoTrace)
{
    Make("float.aif", "FORM", FourCC("AIFF"), FourCC("veVA"));
    sBits = 32;
    EXPECT_GE(Open("float.aif"), 0);
    EXPECT_TRUE(AlertTexts().empty());

    Make("wide.aif", "FORM", FourCC("AIFF"), FourCC("veVA"));
    sBits = 48;
    EXPECT_EQ(Open("wide.aif"), -1);
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_EQ(AlertTexts()[0], "\"wide.aif\": This version of Zeph does not support audio documents greater "
                               "than 32 bits.  Convert it "
                               "to 16 or 24 bits in another program, then open that copy.|");
    // float.aif is still open and holds the first record, so a trace of the refused file would be
    // in the next one, index 1.
    EXPECT_EQ(availRUR[1].dataRef, 0);
    FSSpec spec = Spec("wide.aif");
    EXPECT_EQ(FSpDelete(&spec), noErr) << "the data fork was closed again";
}

TEST_F(AudioFileRecords, AFormatWithoutAReaderIsRefused)
{
    RUR_InstallFormat(kRURFileWAVE, nullptr, nullptr);
    Make("x.wav", "RIFF", FourCC("WAVE"), 0);
    EXPECT_EQ(Open("x.wav"), -1);
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_EQ(AlertTexts()[0],
              "\"x.wav\": Zeph™ does not support this file type.  A WAVE or AIFF copy made by "
              "another program may open.|");
}

TEST_F(AudioFileRecords, AFullTableFailsTheOpenWithAMessage)
{
    Make("take.aif", "FORM", FourCC("AIFF"), FourCC("veVA"));
    for (int i = 0; i < kRURFileCount; ++i)
        availRUR[i].dataRef = 9999; // taken
    EXPECT_EQ(Open("take.aif"), -1);
    // The made-up references are cleared before the ASSERT below, which could leave the test
    // early, so that nothing later takes 9999 for an open file.
    for (int i = 0; i < kRURFileCount; ++i)
        availRUR[i].dataRef = 0;
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_NE(AlertTexts()[0].find("too many audio files are open"), std::string::npos);
}

TEST_F(AudioFileRecords, KillingAFreeRecordOrWithoutCloseChangesNothing)
{
    Make("take.aif", "FORM", FourCC("AIFF"), FourCC("veVA"));
    const int16_t slot = Open("take.aif");
    ASSERT_GE(slot, 0);
    const int16_t ref = availRUR[slot].dataRef;
    // With false as the second argument the record keeps its dataRef; true closes it. The third
    // call meets a record that is already free and must pass without an alert.
    RUR_Kill(&availRUR[slot], false);
    EXPECT_EQ(availRUR[slot].dataRef, ref);
    RUR_Kill(&availRUR[slot], true);
    EXPECT_EQ(availRUR[slot].dataRef, 0);
    RUR_Kill(&availRUR[slot], true);
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(AudioFileRecords, OpeningAReadOnlyFileFallsBackToReading)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    Make("locked.aif", "FORM", FourCC("AIFF"), FourCC("veVA"));
    // The mode changes last because Make still has to write the file; 0444 leaves reading to
    // everyone and writing to nobody.
    chmod(PathOf("locked.aif").c_str(), 0444);
    EXPECT_GE(Open("locked.aif"), 0);
    EXPECT_TRUE(AlertTexts().empty());
}

// A FIFO named like a sound file would block the open until some process wrote to it; it and a
// folder are refused at once, with a message that says why.
TEST_F(AudioFileRecords, APipeOrAFolderIsRefusedWithAMessage)
{
    ASSERT_EQ(mkfifo(PathOf("pipe.aif").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(PathOf("folder.wav").c_str(), 0755), 0);
    for (const char* name : {"pipe.aif", "folder.wav"})
    {
        EXPECT_EQ(Open(name), -1) << name;
        ASSERT_EQ(AlertTexts().size(), 1u) << name << ": " << AlertTexts()[0];
        EXPECT_EQ(AlertTexts()[0], std::string("Zeph™ cannot open \"") + name +
                                       "\": it is not a plain file (a folder, a pipe or a device).|");
        platform::alert::ClearRecordedAlerts();
    }
    for (int i = 0; i < kRURFileCount; ++i)
        EXPECT_EQ(availRUR[i].dataRef, 0);
}

class TemporarySweep : public AudioFileRecords
{
};

TEST_F(TemporarySweep, RemovesOnlyOurTemporaryFilesAndNeverFollowsLinks)
{
    // RUR.temp1 and RUR.temp0 must go: both have the creator veVA, with the types AIFF and Sd2f.
    // RUR.temp2 stays because of its creator XXXX, and bRUR.temp because its name does not begin
    // with RUR.temp.
    Make("RUR.temp1", "x", FourCC("AIFF"), FourCC("veVA"));
    Make("RUR.temp2", "x", FourCC("AIFF"), FourCC("XXXX"));
    Make("bRUR.temp", "x", FourCC("AIFF"), FourCC("veVA"));
    Make("RUR.temp0", "x", FourCC("Sd2f"), FourCC("veVA"));
    // A link named like a temporary file, with our type and creator, pointing at a file to keep.
    mkdir(PathOf("keep").c_str(), 0777);
    WriteBytes("keep/precious", Bytes("data"));
    ASSERT_EQ(symlink(PathOf("keep/precious").c_str(), PathOf("RUR.temp3").c_str()), 0);
    // The type of a format that keeps a sidecar, so that the link can be given that sidecar.
    Make("model", "x", FourCC("Sd2f"), FourCC("veVA"));
    // The link now has a type and creator that would let it be removed, so only its being a link
    // can keep it.
    ASSERT_EQ(rename(PathOf("._model").c_str(), PathOf("._RUR.temp3").c_str()), 0);
    unlink(PathOf("model").c_str());

    EXPECT_EQ(RUR_FastRemoveTemps(mVRefNum, mDirID), noErr);
    EXPECT_NE(access(PathOf("RUR.temp1").c_str(), F_OK), 0);
    EXPECT_NE(access(PathOf("RUR.temp0").c_str(), F_OK), 0);
    EXPECT_EQ(access(PathOf("RUR.temp2").c_str(), F_OK), 0);
    EXPECT_EQ(access(PathOf("bRUR.temp").c_str(), F_OK), 0);
    EXPECT_EQ(access(PathOf("keep/precious").c_str(), F_OK), 0);
    struct stat st;
    // lstat asks about the link itself; access would follow it and answer for keep/precious.
    EXPECT_EQ(lstat(PathOf("RUR.temp3").c_str(), &st), 0) << "links are skipped";
}

// The sweep has to match a busy file to its record by folder as well as by name. Both records are
// filled by hand, and a search by name alone would close record 0.
TEST_F(TemporarySweep, ABusyFileClosesTheRecordOfThatVeryFile)
{
    mkdir(PathOf("other").c_str(), 0777);
    Make("RUR.temp9", "x", FourCC("AIFF"), FourCC("veVA"));
    WriteBytes("other/RUR.temp9", Bytes("x"));
    FSSpec elsewhere;
    {
        CInfoPBRec pb{};
        Str63 name;
        std::memcpy(name, "\x05other", 6);
        pb.dirInfo.ioNamePtr = name;
        pb.dirInfo.ioVRefNum = mVRefNum;
        pb.dirInfo.ioDrDirID = mDirID;
        ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
        // PBGetCatInfoSync takes the parent's ID in ioDrDirID and returns the folder's own ID in
        // the same field, so here it means other and no longer mDirID.
        FSMakeFSSpec(mVRefNum, pb.dirInfo.ioDrDirID, (const unsigned char*)"\x09RUR.temp9", &elsewhere);
    }
    // The same name open in another folder comes first in the table.
    RURFile& other = availRUR[0];
    other.spec = elsewhere;
    ASSERT_EQ(FSpOpenDF(&other.spec, fsRdWrShPerm, &other.dataRef), noErr);
    RURFile& here = availRUR[1];
    here.spec = Spec("RUR.temp9");
    ASSERT_EQ(FSpOpenDF(&here.spec, fsRdWrShPerm, &here.dataRef), noErr);
    here.resRef = other.resRef = -1;

    // Both files are open at this point, so RUR.temp9 is busy in the swept folder, and its record
    // must be closed for the file to go.
    RUR_FastRemoveTemps(mVRefNum, mDirID);
    EXPECT_NE(other.dataRef, 0) << "the record of the other folder's file stays open";
    EXPECT_EQ(here.dataRef, 0);
    EXPECT_NE(access(PathOf("RUR.temp9").c_str(), F_OK), 0);
    EXPECT_EQ(access(PathOf("other/RUR.temp9").c_str(), F_OK), 0);
}
