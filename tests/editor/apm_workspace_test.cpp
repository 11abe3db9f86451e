/*
 * Checks the temporary sound files that hold processed audio, from their creation on the scratch
 * disk to their splicing into a document and their deletion. A workspace is named by its slot in
 * availRUR, and a negative slot means none was made, so the tests assert on it before indexing the
 * table. The splice tests pass a workspace or a signal file to APM_AcceptWorkspace, then read the
 * document back with RUR_LoadBuffer and compare it with Value, the test signal's sample at a given
 * frame and channel. The remaining tests cover channel conversion by pan, markers, silencing, and
 * files that vanish early.
 */
#include "editor_fixture.h"

#include <cmath>
#include <unistd.h>

class Workspaces : public EditorTest
{
};

TEST_F(Workspaces, TemporaryFilesAreInvisibleOursAndUniquelyNamed)
{
    // Both files exist at once, so the second cannot simply reuse the name of the first.
    const int16_t a = RUR_CreateTempFile(1000), b = RUR_CreateTempFile(1000);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The name is a Pascal string: byte 0 holds the length and the characters start at byte 1.
    EXPECT_NE(std::string((char*)availRUR[a].spec.name + 1, availRUR[a].spec.name[0]),
              std::string((char*)availRUR[b].spec.name + 1, availRUR[b].spec.name[0]));
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&availRUR[a].spec, &info), noErr);
    EXPECT_EQ(info.fdType, platform::FourCC("Sd2f"));
    EXPECT_EQ(info.fdCreator, platform::FourCC("veVA"));
    EXPECT_TRUE(info.fdFlags & kIsInvisible);
    EXPECT_EQ(availRUR[a].temporary, 1);
    // Copied before RUR_Kill, because the lookup afterwards still needs the file's name and the
    // slot's record may no longer hold it.
    const FSSpec spec = availRUR[a].spec;
    RUR_Kill(&availRUR[a], true);
    FInfo gone;
    EXPECT_EQ(FSpGetFInfo(&spec, &gone), fnfErr) << "closing a workspace deletes its file";
}

TEST_F(Workspaces, NoUsableScratchDiskMeansNoWorkspace)
{
    drives[0].used = 0;
    EXPECT_EQ(RUR_CreateTempFile(1000), -1);
}

TEST_F(Workspaces, MonoToStereoSpreadsByPan)
{
    RURFile* mono = MakeSignal(16, 1, 1000);
    struct Case
    {
        int16_t pan;
        bool leftEqual;
        bool rightSilent;
    };
    // Centre pan puts the mono sample on both sides at full level, not reduced; -100 leaves the
    // left at full level and silences the right.
    for (const Case& c : {Case{0, true, false}, Case{-100, true, true}})
    {
        SCOPED_TRACE(c.pan);
        const int16_t slot = APM_CopyWorkspace(mono, 2, c.pan);
        ASSERT_GE(slot, 0);
        std::vector<int16_t> out(2000);
        int32_t count = 1000;
        ASSERT_TRUE(RUR_RetrieveRUR(&availRUR[slot], 0, &count, 2, reinterpret_cast<Ptr>(out.data()), false));
        for (int i : {0, 500, 999})
        {
            EXPECT_EQ(out[size_t(2 * i)], Value(i, 0, 16));
            EXPECT_EQ(out[size_t(2 * i + 1)], c.rightSilent ? 0 : Value(i, 0, 16));
        }
        APM_DeleteWorkspace(&availRUR[slot]);
    }
}

TEST_F(Workspaces, StereoToMonoMixesByPan)
{
    RURFile* stereo = MakeSignal(16, 2, 100);
    const int16_t slot = APM_CopyWorkspace(stereo, 1, 0);
    ASSERT_GE(slot, 0);
    std::vector<int16_t> out(100);
    int32_t count = 100;
    ASSERT_TRUE(RUR_RetrieveRUR(&availRUR[slot], 0, &count, 0, reinterpret_cast<Ptr>(out.data()), false));
    // Centre pan weighs each side by 0.5, and the cast cuts the sum toward zero, so the expected
    // value must be computed the same way and not rounded.
    EXPECT_EQ(out[7], int16_t(0.5f * float(Value(7, 0, 16)) + 0.5f * float(Value(7, 1, 16))));
}

TEST_F(Workspaces, ABlendLongerThanTheWorkspaceTakesHalfOfIt)
{
    RURFile* base = MakeSignal(16, 1, 44100);
    RURWin* doc = MakeDocument(base);
    doc->blending = 1;
    // A silent workspace of 3000 frames laid over the middle: each edge blends 1500 frames, so the
    // old audio fades out across the first half and back in across the second.
    doc->selStart = 10000;
    doc->selEnd = 13000;
    const int16_t slot = APM_MakeWorkspace(doc, 2, 10000, 13000, 16);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(APM_AcceptWorkspace(doc, &availRUR[slot], false, 1, -1, -1, 10000, 13000), 0);
    std::vector<int16_t> out(3000);
    RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(out.data()), 10000, 13000, 0, 13000, 0, -1, false);
    EXPECT_EQ(out[0], Value(10000, 0, 16)) << "the blend starts on the old audio";
    EXPECT_EQ(out[1500], 0) << "the middle is the workspace's own silence";
    // In the second half, frame k gives the old audio a weight of sqrt((k - 1500) / 1500). The
    // last frame, 2999, is therefore at sqrt(1499 / 1500), about 0.9997, just short of full level;
    // the workspace's own term is zero because it is silent.
    EXPECT_EQ(out[2999], int16_t(std::sqrt(1.0 - 1499.0 / 1500.0) * 0 +
                                 std::sqrt(1499.0 / 1500.0) * Value(12999, 0, 16)));
    EXPECT_EQ(doc->selStart, 10000);
    EXPECT_EQ(doc->selEnd, 13000);
    EXPECT_EQ(doc->editList->editCount, 2);
}

TEST_F(Workspaces, ReplacingASelectionMovesTheMarkersThatFollowEdits)
{
    RURFile* base = MakeSignal(16, 1, 10000);
    RURWin* doc = MakeDocument(base);
    const int16_t atStart = RUR_NewMarker(doc, 1000, "s", false, false);
    const int16_t middle = RUR_NewMarker(doc, 1500, "m", false, false);
    const int16_t after = RUR_NewMarker(doc, 5000, "a", false, false);
    const int16_t fixed = RUR_NewMarker(doc, 6000, "f", false, false);
    doc->markers[FindMarker(doc, fixed)].followsEdits = 0;
    RURFile* longer = MakeSignal(16, 1, 2000); // twice the selection
    // Frames 1000 to 2000 give way to 2000 new ones, so what follows shifts by 1000. The marker at
    // the start stays, the one at 1500 remains halfway through the passage at 2000, and the one at
    // 5000 goes to 6000. The fixed marker was at 6000 already and must not move.
    ASSERT_EQ(APM_AcceptWorkspace(doc, longer, true, 0, -1, -1, 1000, 2000), 0);
    EXPECT_EQ(doc->markers[FindMarker(doc, atStart)].position, 1000);
    EXPECT_EQ(doc->markers[FindMarker(doc, middle)].position, 2000);
    EXPECT_EQ(doc->markers[FindMarker(doc, after)].position, 6000);
    EXPECT_EQ(doc->markers[FindMarker(doc, fixed)].position, 6000);
    EXPECT_EQ(doc->editList->length, 11000);
    std::vector<int16_t> out(4);
    // Reads across the seam at frame 3000: out[0] is frame 1998 of the inserted file, while out[2]
    // is the document's former frame 2000, the first one after the replaced selection.
    RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(out.data()), 2998, 3002, 0, 3002, 0, -1, false);
    EXPECT_EQ(out[0], Value(1998, 0, 16));
    EXPECT_EQ(out[2], Value(2000, 0, 16));
}

TEST_F(Workspaces, AOneSidedEditKeepsTheOtherChannelBitForBit)
{
    RURWin* doc = MakeDocument(MakeSignal(24, 2, 5000));
    doc->selChannel = 0; // left only
    doc->selStart = 1000;
    doc->selEnd = 2000;
    const int16_t slot = APM_MakeWorkspace(doc, 2, 1000, 2000, 24); // silence in both channels
    ASSERT_GE(slot, 0);
    ASSERT_EQ(APM_AcceptWorkspace(doc, &availRUR[slot], true, 1, -1, -1, 1000, 2000), 0);
    gSoundOutputDevice = 0;
    // 24-bit samples are read back as 32-bit integers, two to a frame here, left first.
    std::vector<int32_t> out(2 * 1000);
    RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(out.data()), 1000, 2000, 2, 2000, 0, -1, false);
    for (int i : {0, 500, 999})
    {
        EXPECT_EQ(out[size_t(2 * i)], 0);
        // The workspace is silent on the right too, so a splice that ignored selChannel would give
        // 0 here.
        EXPECT_EQ(out[size_t(2 * i + 1)], Value(1000 + i, 1, 24));
    }
}

TEST_F(Workspaces, SilenceReplacesTheSelection)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 3000));
    doc->selStart = 100;
    doc->selEnd = 200;
    RUR_SilenceSelection(doc);
    std::vector<int16_t> out(300);
    RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(out.data()), 0, 300, 0, 300, 0, -1, false);
    // The selection is half-open: 100 to 199 fall silent, while 99 and 200 keep their samples. The
    // length stays 3000 because silence takes the place of the audio and does not cut it.
    EXPECT_EQ(out[99], Value(99, 0, 16));
    EXPECT_EQ(out[100], 0);
    EXPECT_EQ(out[199], 0);
    EXPECT_EQ(out[200], Value(200, 0, 16));
    EXPECT_EQ(doc->editList->length, 3000);
}

// A workspace's file can be gone before the editor deletes it (another copy of the editor clears the
// temporary files of a shared scratch disk when it quits). Deleting it then, or closing a temporary file
// record whose file is gone, is no error to report; the slot is freed all the same.
TEST_F(Workspaces, AFileAlreadyGoneIsNoAlertWhenItsWorkspaceIsDeleted)
{
    // Both ways of closing run through one signature; the lambdas capture nothing, so they convert
    // to plain function pointers, and the second supplies RUR_Kill's extra argument.
    const struct
    {
        const char* what;
        void (*remove)(RURFile*);
    } kCases[] = {
        {"APM_DeleteWorkspace", [](RURFile* f) { APM_DeleteWorkspace(f); }},
        {"RUR_Kill", [](RURFile* f) { RUR_Kill(f, true); }},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const int16_t slot = RUR_CreateTempFile(1000);
        ASSERT_GE(slot, 0);
        RURFile* f = &availRUR[slot];
        // Removed by another process, as that copy's quit would: this process still has it open.
        FSRef ref{};
        uint8_t path[4096];
        ASSERT_EQ(FSpMakeFSRef(&f->spec, &ref), noErr);
        ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
        ASSERT_EQ(unlink(reinterpret_cast<const char*>(path)), 0);
        c.remove(f);
        // f points into the availRUR table, so the record can still be read after its workspace is
        // closed; a dataRef of 0 marks the slot as free.
        EXPECT_EQ(f->dataRef, 0) << "the slot is free";
        EXPECT_TRUE(AlertTexts().empty()) << (AlertTexts().empty() ? "" : AlertTexts()[0]);
        // Empties the recorded alerts so that the next case is judged on its own.
        platform::alert::ClearRecordedAlerts();
    }
}
