#include "editor/common/apm_blend.h"
#include "editor_fixture.h"

class Clipboard : public EditorTest
{
protected:
    std::vector<int16_t> ReadDoc(RURWin* doc, int32_t start, int32_t end)
    {
        std::vector<int16_t> out(size_t(end - start));
        RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(out.data()), start, end, 0, end, 0, -1, false);
        return out;
    }

    static int32_t Position(RURWin* doc, int16_t id) { return doc->markers[FindMarker(doc, id)].position; }
};

TEST_F(Clipboard, CopyTakesTheMarkersAndRegionsInsideTheRange)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5000));
    RUR_NewMarker(doc, 1000, "start", false, false);
    RUR_NewMarker(doc, 2000, "end", false, false);
    RUR_NewMarker(doc, 2001, "outside", false, false);
    RUR_NewRegion(doc, 1500, 2000, 0, 0, "inside", false, false);
    RUR_NewRegion(doc, 2000, 2100, 0, 0, "across", false, false);
    doc->selStart = 1000;
    doc->selEnd = 2000;
    ASSERT_EQ(CCP_Copy(doc), 0);
    ASSERT_NE(CCP.file, nullptr);
    EXPECT_EQ(CCP.length, 1000);
    EXPECT_EQ(CCP.file->frames, 1000);
    // The two plain markers and the markers of both regions at 1500 and 2000.
    std::vector<int32_t> positions;
    for (int i = 0; i < CCP.markerCount; ++i)
        positions.push_back(CCP.markers[i].position);
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 1000, 500, 1000, 1000}));
    ASSERT_EQ(CCP.regionCount, 1);
    EXPECT_STREQ(CCP.regions[0].name, "inside");
}

TEST_F(Clipboard, PastingIntoAnEmptyDocumentGivesItTheClipboardsFormat)
{
    RURWin* source = MakeDocument(MakeSignal(24, 2, 3000, 96000.0));
    source->selStart = 0;
    source->selEnd = 3000;
    ASSERT_EQ(CCP_Copy(source), 0);
    RURWin* empty = MakeDocument(nullptr);
    empty->editList->channels = 2;
    ASSERT_EQ(CCP_Paste(empty, 0, -1, -1), 0);
    EXPECT_EQ(empty->editList->length, 3000);
    EXPECT_EQ(empty->editList->rate, 96000.0);
    EXPECT_EQ(empty->bits, 24);
    EXPECT_TRUE(AlertTexts().empty()) << "no rate warning";
}

TEST_F(Clipboard, PastingReplacesTheSelectionAndWarnsOfAnotherRate)
{
    RURWin* a = MakeDocument(MakeSignal(16, 1, 1000, 48000.0));
    a->selStart = 0;
    a->selEnd = 100;
    ASSERT_EQ(CCP_Copy(a), 0);
    RURWin* b = MakeDocument(MakeSignal(16, 1, 1000));
    b->selStart = 500;
    b->selEnd = 700;
    ASSERT_EQ(CCP_Paste(b, 0, -1, -1), 0);
    EXPECT_EQ(b->editList->length, 900);
    const auto out = ReadDoc(b, 498, 602);
    EXPECT_EQ(out[1], Value(499, 0, 16));
    EXPECT_EQ(out[2], Value(0, 0, 16));
    EXPECT_EQ(out[101], Value(99, 0, 16));
    EXPECT_EQ(out[102], Value(700, 0, 16));
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_NE(AlertTexts()[0].find("different sample rate"), std::string::npos);
}

TEST_F(Clipboard, PastedMarkersTakeFreshIDsAndRegionsFollowThem)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5000));
    RUR_NewRegion(doc, 100, 200, 0, 0, "r", false, false); // markers 1 and 2
    doc->selStart = 0;
    doc->selEnd = 300;
    ASSERT_EQ(CCP_Copy(doc), 0);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        doc->selStart = doc->selEnd = 1000 + 1000 * round;
        ASSERT_EQ(CCP_Paste(doc, 0, -1, -1), 0);
        const RURRegion& pasted = doc->regions[doc->regionCount - 1];
        EXPECT_NE(pasted.startMarkerID, 1);
        EXPECT_EQ(Position(doc, pasted.startMarkerID), 1000 + 1000 * round + 100);
        EXPECT_EQ(Position(doc, pasted.endMarkerID), 1000 + 1000 * round + 200);
        EXPECT_EQ(CCP.regions[0].startMarkerID, 1) << "the clipboard keeps its own IDs";
        EXPECT_EQ(CCP.regions[0].endMarkerID, 2);
    }
    EXPECT_EQ(doc->regionCount, 3);
}

TEST_F(Clipboard, DeletingInsideOneEditSplitsIt)
{
    RURFile* f = MakeSignal(16, 1, 1000);
    RURWin* doc = MakeDocument(f);
    doc->selStart = 100;
    doc->selEnd = 200;
    ASSERT_EQ(CCP_Delete(doc, true, false), 1);
    ASSERT_EQ(doc->editList->editCount, 2);
    const AAMEdit& a = AAM_Edits(doc->editList)[0];
    const AAMEdit& b = AAM_Edits(doc->editList)[1];
    EXPECT_EQ((std::vector<int32_t>{a.docStart, a.docEnd, a.srcStart, a.srcEnd}),
              (std::vector<int32_t>{0, 100, 0, 100}));
    EXPECT_EQ((std::vector<int32_t>{b.docStart, b.docEnd, b.srcStart, b.srcEnd}),
              (std::vector<int32_t>{100, 900, 200, 1000}));
    EXPECT_EQ(doc->editList->length, 900);
    EXPECT_EQ(doc->selStart, 100);
    EXPECT_EQ(doc->selEnd, 100);
}

TEST_F(Clipboard, ABlendedDeleteLaysACrossFadeOverTheJoint)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 44100));
    doc->blending = 1;
    gBlendInMilliseconds = 100;
    gBlendIsLinear = 1;
    doc->selStart = 20000;
    doc->selEnd = 30000;
    ASSERT_EQ(CCP_Delete(doc, true, true), 1);
    const AAMEdit& last = AAM_Edits(doc->editList)[doc->editList->editCount - 1];
    EXPECT_EQ(last.docStart, 20000 - 2205);
    EXPECT_EQ(last.docEnd, 20000 + 2205);
    EXPECT_EQ(doc->editList->length, 34100);
    // The blend begins on the audio before the cut and ends on the audio after it.
    const auto out = ReadDoc(doc, 20000 - 2205, 20000 + 2205);
    EXPECT_EQ(out[0], Value(20000 - 2205, 0, 16));
    EXPECT_NEAR(out[4409], Value(30000 + 2204, 0, 16), 20);
    gBlendIsLinear = 0;

    // Near the start there is no room for the blend.
    RURWin* other = MakeDocument(MakeSignal(16, 1, 44100));
    other->blending = 1;
    other->selStart = 1000;
    other->selEnd = 2000;
    CCP_Delete(other, true, true);
    EXPECT_EQ(other->editList->editCount, 2);
}

TEST_F(Clipboard, ALoopMayNotShrinkBelow128FramesWhilePlaying)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5000));
    RUR_MakeLoop(doc, 1000, 1500);
    doc->loopPlayback = 1;
    numAQ = 1;
    doc->selStart = 1050;
    doc->selEnd = 1450;
    EXPECT_EQ(CCP_Delete(doc, true, false), 0);
    EXPECT_EQ(doc->editList->length, 5000);
    doc->selEnd = 1350;
    EXPECT_EQ(CCP_Delete(doc, true, false), 1);
    numAQ = 0;
    EXPECT_EQ(doc->editList->length, 4700);
}

TEST_F(Clipboard, DeletingARegionsMarkerDeletesTheRegionButLoopMarkersStay)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5000));
    RUR_NewRegion(doc, 100, 1200, 0, 0, "r", false, false);
    RUR_MakeLoop(doc, 1100, 3000);
    const int16_t plain = RUR_NewMarker(doc, 1150, "p", false, false);
    doc->selStart = 1000;
    doc->selEnd = 2000;
    CCP_Delete(doc, true, false);
    EXPECT_EQ(doc->regionCount, 0);
    EXPECT_EQ(FindMarker(doc, plain), -1);
    int32_t s = 0, e = 0;
    ASSERT_EQ(GetLoopStartEnd(doc, 0, &s, &e), 0);
    EXPECT_EQ(s, 1000);
    EXPECT_EQ(e, 2000);
}

TEST_F(Clipboard, InsertOpensAGapAndPastesIntoIt)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 1000));
    const int16_t later = RUR_NewMarker(doc, 600, "later", false, false);
    doc->selStart = 0;
    doc->selEnd = 100;
    ASSERT_EQ(CCP_Copy(doc), 0);
    doc->selStart = doc->selEnd = 500;
    ASSERT_EQ(CCP_Insert(doc, 1, -1, -1), 0);
    EXPECT_EQ(doc->editList->length, 1100);
    EXPECT_EQ(Position(doc, later), 700);
    const auto out = ReadDoc(doc, 499, 601);
    EXPECT_EQ(out[0], Value(499, 0, 16));
    EXPECT_EQ(out[1], Value(0, 0, 16));
    EXPECT_EQ(out[101], Value(500, 0, 16));

    RUR_Insertion(doc, 0, 50);
    EXPECT_EQ(doc->editList->length, 1150);
    EXPECT_EQ(Position(doc, later), 750);
}
