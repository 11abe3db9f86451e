#include "editor/documents/rur_redux.h"
#include "editor_fixture.h"
#include "platform/base/mac_time.h"
#include "platform/files/files_internal.h"
#include "platform/files/resource_map.h"
#include "platform/files/resources.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

using platform::FourCC;

namespace
{

// Header and sample readers for a headerless file of 16-bit big-endian mono samples: stands in for
// a format module so that files open as documents.
int32_t sFrames = 0;
int16_t sBits = 16;
int16_t sChannels = 1;

Boolean RawHeader(RURFile* file, RURWin*)
{
    file->frames = sFrames;
    file->bits = sBits;
    file->channels = sChannels;
    file->rate = 44100;
    return true;
}

} // namespace

class Overviews : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        RUR_InstallFormat(kRURFileAIFF, RawHeader, RUR_RetrieveRUR);
        sBits = 16;
        sChannels = 1;
    }

    void TearDown() override
    {
        RUR_InstallFormat(kRURFileAIFF, nullptr, nullptr);
        EditorTest::TearDown();
    }

    // A file of frames samples, sample i being (i % 1000) - 500, scaled to the width.
    void MakeFile(const char* name, int32_t frames)
    {
        sFrames = frames;
        const int width = sBits / 8;
        std::vector<uint8_t> bytes(size_t(frames) * sChannels * width);
        for (int32_t i = 0; i < frames * sChannels; ++i)
        {
            const int32_t v =
                ((i / sChannels) % 1000 - 500) * (sBits == 24 ? 1000 : 1) * (i % sChannels ? -1 : 1);
            if (width == 2)
                platform::WriteBE16(&bytes[size_t(i) * 2], uint16_t(v));
            else
                platform::WriteBE24(&bytes[size_t(i) * 3], uint32_t(v) & 0xFFFFFF);
        }
        WriteBytes(name, bytes);
        FSSpec spec = Spec(name);
        FInfo info{};
        info.fdType = FourCC("AIFF");
        info.fdCreator = FourCC("veVA");
        FSpSetFInfo(&spec, &info);
    }

    RURWin* OpenDocument(const char* name)
    {
        RURWin* doc = MakeDocument(nullptr);
        StandardFileReply reply{};
        reply.sfFile = Spec(name);
        const int16_t slot = RUR_New(&reply, doc);
        EXPECT_GE(slot, 0);
        RURFile* f = &availRUR[slot];
        const AAMEdit edit{f, 0, f->frames, 0, f->frames};
        AAM_AddEdit(doc->editList, &edit, 0);
        return doc;
    }

    RURFile* FileOf(RURWin* doc) { return AAM_Edits(doc->editList)[0].file; }

    void StoredOverviewIsTakenOnTheNextOpen(const char* file, bool refused);

    StandardFileReply Reply(const char* name)
    {
        StandardFileReply reply{};
        reply.sfFile = Spec(name);
        return reply;
    }
};

TEST_F(Overviews, SummarisesEveryBlockIncludingTheLastPartOne)
{
    MakeFile("a.aif", 1000);
    RURWin* doc = OpenDocument("a.aif");
    EXPECT_EQ(RUR_RecalculateRedux(doc, FileOf(doc), true), 1);
    struct Case
    {
        int32_t frame;
        int32_t min, max;
    };
    // Blocks 0 to 2 are whole; block 3 holds frames 768 to 999.
    for (const Case& c : {Case{0, -500, -245}, Case{256, -244, 11}, Case{800, 268, 499}})
    {
        int32_t lo = 1, hi = 1;
        RUR_GetReduxPoint(doc, c.frame, 0, &lo, &hi);
        EXPECT_EQ(lo, c.min) << c.frame;
        EXPECT_EQ(hi, c.max) << c.frame;
    }
    EXPECT_EQ(doc->maxLevel, 500);
}

TEST_F(Overviews, AShortFileIsOneBlock)
{
    MakeFile("s.aif", 200);
    RURWin* doc = OpenDocument("s.aif");
    RUR_RecalculateRedux(doc, FileOf(doc), true);
    int32_t lo = 0, hi = 0;
    RUR_GetReduxPoint(doc, 150, 0, &lo, &hi);
    EXPECT_EQ(lo, -500);
    EXPECT_EQ(hi, -301);
}

// The overview is kept without a sidecar: in the file's extended attributes, or in the user's cache
// when the file system refuses them; either way the next open finds it.
TEST_F(Overviews, AStoredOverviewIsTakenOnTheNextOpen)
{
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "attributes refused" : "attributes taken");
        platform::files::SetExtendedAttributesRefused(refused);
        StoredOverviewIsTakenOnTheNextOpen(refused ? "c.aif" : "m.aif", refused);
        platform::files::SetExtendedAttributesRefused(false);
    }
}

void Overviews::StoredOverviewIsTakenOnTheNextOpen(const char* file, bool refused)
{
    MakeFile(file, 44100);
    RURWin* doc = OpenDocument(file);
    ASSERT_EQ(RUR_RecalculateRedux(doc, FileOf(doc), false), 1);
    const StandardFileReply reply = Reply(file);
    ASSERT_TRUE(RUR_WriteReduxToFile(doc, &reply));
    EXPECT_NE(access(PathOf(std::string("._") + file).c_str(), F_OK), 0) << "no sidecar";
    // 689 bytes of overview fit any file system's attributes: there unless they are refused.
    EXPECT_EQ(getxattr(PathOf(file).c_str(), "user.zeph.resource-fork", nullptr, 0) > 0, !refused);

    FSSpec spec = Spec(file);
    const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_GT(ref, 0);
    Handle h = Get1Resource(FourCC("oVEW"), kOverviewResourceID);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetMaxResourceSize(h), 689) << "172 whole blocks of 4 bytes, and the writer's last byte";
    Str255 name;
    int16_t id;
    ResType type;
    GetResInfo(h, &id, &type, name);
    EXPECT_EQ(name[name[0]], 'l');
    CloseResFile(ref);

    RURWin* again = OpenDocument(file);
    EXPECT_EQ(RUR_RecalculateRedux(again, FileOf(again), false), 0);
    for (int32_t frame : {0, 30000, 44099})
    {
        int32_t a0 = 0, a1 = 0, b0 = 1, b1 = 1;
        RUR_GetReduxPoint(doc, frame, 0, &a0, &a1);
        RUR_GetReduxPoint(again, frame, 0, &b0, &b1);
        EXPECT_EQ(a0, b0) << frame;
        EXPECT_EQ(a1, b1) << frame;
    }
    EXPECT_EQ(again->maxLevel, 500);
}

TEST_F(Overviews, AStereo24BitOverviewRoundTrips)
{
    sBits = 24;
    sChannels = 2;
    MakeFile("w.aif", 5000);
    RURWin* doc = OpenDocument("w.aif");
    RUR_RecalculateRedux(doc, FileOf(doc), true);
    const StandardFileReply reply = Reply("w.aif");
    ASSERT_TRUE(RUR_WriteReduxToFile(doc, &reply));
    RURWin* again = OpenDocument("w.aif");
    ASSERT_EQ(RUR_RecalculateRedux(again, FileOf(again), false), 0);
    int32_t lo = 0, hi = 0;
    RUR_GetReduxPoint(again, 4900, 1, &lo, &hi);
    EXPECT_EQ(lo, -499000);
    EXPECT_EQ(hi, -((4864 % 1000) - 500) * 1000);
}

TEST_F(Overviews, AnOverviewOlderThanTheFileIsRecomputed)
{
    MakeFile("t.aif", 3000);
    RURWin* doc = OpenDocument("t.aif");
    RUR_RecalculateRedux(doc, FileOf(doc), true);
    const StandardFileReply reply = Reply("t.aif");
    ASSERT_TRUE(RUR_WriteReduxToFile(doc, &reply));
    struct stat st;
    stat(PathOf("t.aif").c_str(), &st);
    struct utimbuf times
    {
        st.st_atime, st.st_mtime + 15001
    };
    utime(PathOf("t.aif").c_str(), &times);
    RURWin* again = OpenDocument("t.aif");
    EXPECT_EQ(RUR_RecalculateRedux(again, FileOf(again), false), 1);
}

TEST_F(Overviews, RangedQueriesReadTheWindowsFlatOverview)
{
    MakeFile("r.aif", 3000);
    RURWin* doc = OpenDocument("r.aif");
    RUR_RecalculateRedux(doc, FileOf(doc), true);
    int32_t lo = 1, hi = 1;
    RUR_GetReduxPointRanged(doc, 10, 100, 0, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    RUR_GetReduxPointRanged(doc, 0, 1024, 0, &lo, &hi);
    EXPECT_EQ(lo, -500);
    EXPECT_EQ(hi, 499);
    EXPECT_NE(doc->reduxCopy, nullptr);
    EXPECT_EQ(RUR_ComputeWinMax(doc), 500);
}

// Without the window's flat copy, the largest level is measured from the entries each block's edit
// gives: where edits overlap or touch, the last one in the list that holds the block's first frame;
// a mono file's entries serve both channels of a stereo document; entries past a file's overview and
// frames no edit holds count as silence.
TEST_F(Overviews, TheLargestLevelFollowsTheEditThatHoldsEachBlock)
{
    // Entries per block: stereo 24-bit (left min, left max, right min, right max), mono 16-bit (min,
    // max). Block 2 of the stereo file is what an edit looked up wrongly would measure.
    const int32_t stereo[] = {-10, 20, -30, 40, -100, 5, 0, 99, -7000, 0, 0, 0, 1, 2, 3, 4};
    const int16_t mono[] = {-1, 1, -600, 300, -2, 2};
    RUROverviewHolder stereoHolder{0, 0, ZephNewPtrClear(sizeof stereo)};
    RUROverviewHolder monoHolder{0, 0, ZephNewPtrClear(sizeof mono)};
    ASSERT_TRUE(stereoHolder.overview && monoHolder.overview);
    std::memcpy(stereoHolder.overview, stereo, sizeof stereo);
    std::memcpy(monoHolder.overview, mono, sizeof mono);
    RURFile a{}, b{};
    a.bits = 24;
    a.channels = 2;
    a.frames = 4 * 256;
    a.overviewHolder = &stereoHolder;
    b.bits = 16;
    b.channels = 1;
    b.frames = 3 * 256;
    b.overviewHolder = &monoHolder;

    struct Case
    {
        const char* name;
        std::vector<AAMEdit> edits;
        int32_t length, level; // level: by hand from the entries above
    } cases[] = {
        // Blocks 0 and 1 of the stereo file: |-100|.
        {"one edit", {{&a, 0, 512, 0, 512}}, 512, 100},
        // Frame 512 is the stereo edit's end and the mono edit's start: the mono edit, last in the
        // list, gives its block 1 (|-600|) there, not the stereo file's block 2 (|-7000|).
        {"touching edits", {{&a, 0, 512, 0, 512}, {&b, 512, 1024, 256, 768}}, 1024, 600},
        // The same edits the other way round in the list: the stereo edit now answers for frame 512.
        {"touching edits listed the other way",
         {{&b, 512, 1024, 256, 768}, {&a, 0, 512, 0, 512}},
         1024,
         7000},
        // A later edit over the middle of an earlier one (as a process's workspace lies over the
        // document): blocks 1 and 2 of the document read mono blocks 0 and 1, block 0 the stereo file.
        {"an edit over another", {{&a, 0, 768, 0, 768}, {&b, 256, 768, 0, 512}}, 768, 600},
        // Only block 0 is the stereo file's (|40|); frames 256 to 767 belong to no edit, and the mono
        // edit's blocks lie past its file's entries.
        {"a gap and entries past the file", {{&a, 0, 200, 0, 200}, {&b, 768, 1024, 2560, 2816}}, 1024, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RURWin* doc = MakeDocument(nullptr);
        doc->editList->channels = 2;
        doc->editList->length = c.length;
        for (const AAMEdit& e : c.edits)
            ASSERT_EQ(AAM_AddEdit(doc->editList, &e, 0), 1);
        ASSERT_EQ(doc->reduxCopy, nullptr);
        EXPECT_EQ(RUR_ComputeWinMax(doc), c.level);
        EXPECT_EQ(doc->maxLevel, c.level);
        doc->editList->editCount = 0; // the files are this test's own
    }
    ZephDisposePtr(stereoHolder.overview);
    ZephDisposePtr(monoHolder.overview);
}

// A file copied from a Mac to a foreign disk: its overview comes in the AppleDouble sidecar the Mac
// wrote, Finder information padded with extended attributes and the resource fork last.
TEST_F(Overviews, AnOverviewAMacStoredInTheSidecarIsTaken)
{
    MakeFile("mac.aif", 512);
    struct stat st;
    stat(PathOf("mac.aif").c_str(), &st);
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "%ul", unsigned(platform::MacLocalSeconds(st.st_mtime)));

    platform::files::ResourceMap map;
    platform::files::ResourceEntry overview;
    overview.type = FourCC("oVEW");
    overview.id = kOverviewResourceID;
    overview.hasName = true;
    overview.name.assign(stamp, size_t(n));
    // Two blocks of a mono 16-bit file, min then max, big-endian: values the samples do not have, so
    // only a taken overview can report them.
    for (int16_t v : {-1111, 1111, -2222, 2222})
    {
        overview.data.push_back(uint8_t(uint16_t(v) >> 8));
        overview.data.push_back(uint8_t(v));
    }
    map.entries.push_back(overview);
    const std::vector<uint8_t> fork = platform::files::SerializeResourceMap(map);

    const uint32_t finderInfoLength = 3760, forkOffset = 50 + finderInfoLength;
    std::vector<uint8_t> side(forkOffset + fork.size(), 0);
    platform::WriteBE32(&side[0], 0x00051607);
    platform::WriteBE32(&side[4], 0x00020000);
    std::memcpy(&side[8], "Mac OS X        ", 16);
    platform::WriteBE16(&side[24], 2);
    platform::WriteBE32(&side[26], 9);
    platform::WriteBE32(&side[30], 50);
    platform::WriteBE32(&side[34], finderInfoLength);
    platform::WriteBE32(&side[38], 2);
    platform::WriteBE32(&side[42], forkOffset);
    platform::WriteBE32(&side[46], uint32_t(fork.size()));
    platform::WriteBE32(&side[50], FourCC("AIFF"));
    platform::WriteBE32(&side[54], FourCC("veVA"));
    std::memcpy(&side[50 + 34], "ATTR", 4);
    std::copy(fork.begin(), fork.end(), side.begin() + forkOffset);
    WriteBytes("._mac.aif", side);

    RURWin* doc = OpenDocument("mac.aif");
    ASSERT_EQ(RUR_RecalculateRedux(doc, FileOf(doc), false), 0);
    int32_t lo = 0, hi = 0;
    RUR_GetReduxPoint(doc, 300, 0, &lo, &hi);
    EXPECT_EQ(lo, -2222);
    EXPECT_EQ(hi, 2222);
    EXPECT_EQ(doc->maxLevel, 2222);
}
