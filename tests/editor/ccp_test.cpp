/*
 * Copies, pastes, inserts and deletes through the CCP calls on small documents built from
 * generated signals, then checks the resulting edit list, markers, regions and samples. One global
 * clipboard, CCP, carries the audio between documents, so each paste test makes its own copy
 * first. The pan tests extend the clipboard fixture and put a function in place of the pan
 * question: it records how it was asked and answers from a shared record that the test fills
 * before pasting. Their teardown reinstalls the previous upcalls.
 */
#include "editor/common/apm_blend.h"
#include "editor/playback/playback.h"
#include "editor/documents/documents_upcalls.h"
#include "editor_fixture.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/workspace_record.h"

class Clipboard : public EditorTest
{
protected:
    // Loads the document's frames from start up to, but not including, end. The buffer holds one
    // 16-bit value per frame, so this suits 16-bit mono documents only; a second channel or wider
    // samples would need more room than it has.
    std::vector<int16_t> ReadDoc(RURWin* doc, int32_t start, int32_t end)
    {
        // The end must not lie before the start: a negative difference would turn into a huge size
        // here.
        std::vector<int16_t> out(size_t(end - start));
        RUR_LoadBuffer(doc, reinterpret_cast<Ptr>(out.data()), start, end, 0, end, 0, -1, false);
        return out;
    }

    // The marker must exist. FindMarker gives an index, and -1 for an unknown ID, which would read
    // in front of the array.
    static int32_t Position(RURWin* doc, int16_t id) { return doc->markers[FindMarker(doc, id)].position; }
};

TEST_F(Clipboard, CopyTakesTheMarkersAndRegionsInsideTheRange)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5000));
    RUR_NewMarker(doc, 1000, "start", false, false);
    RUR_NewMarker(doc, 2000, "end", false, false);
    // One frame past the selection's end. A marker exactly on the end, at 2000, still counts as
    // inside, so these two fix the boundary.
    RUR_NewMarker(doc, 2001, "outside", false, false);
    RUR_NewRegion(doc, 1500, 2000, 0, 0, "inside", false, false);
    // This region starts on the selection's end and finishes beyond it. Its start marker is
    // copied, but the region is not, since its end marker stays behind.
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
    // Positions are counted from the selection's start: 1000 becomes 0, 2000 becomes 1000, 1500
    // becomes 500, and the last 1000 is the start marker of the region that was left out.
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
    // The channel count is set to the clipping's by hand, so the paste needs no conversion and no
    // pan question. Rate and bit depth are left for the paste to take over.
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
    // No rate is given, so this document has the default one, which differs from the clipping's
    // 48000.
    RURWin* b = MakeDocument(MakeSignal(16, 1, 1000));
    b->selStart = 500;
    b->selEnd = 700;
    ASSERT_EQ(CCP_Paste(b, 0, -1, -1), 0);
    // 1000 frames less the 200 selected plus the 100 pasted.
    EXPECT_EQ(b->editList->length, 900);
    // Index 0 is frame 498, so index 1 is the last frame before the paste, 2 to 101 are the
    // clipping's frames 0 to 99, and 102 is old frame 700, the first after the replaced selection.
    const auto out = ReadDoc(b, 498, 602);
    EXPECT_EQ(out[1], Value(499, 0, 16));
    EXPECT_EQ(out[2], Value(0, 0, 16));
    EXPECT_EQ(out[101], Value(99, 0, 16));
    EXPECT_EQ(out[102], Value(700, 0, 16));
    // The warning does not stop the paste, which has already returned 0 and changed the document.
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
    // One copy is pasted twice. If the first paste wrote its fresh IDs into the clipboard, the
    // second round would find them there.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // An empty selection makes the paste a plain insertion, at frame 1000 and then at 2000.
        doc->selStart = doc->selEnd = 1000 + 1000 * round;
        ASSERT_EQ(CCP_Paste(doc, 0, -1, -1), 0);
        // The paste adds its region at the end of the array.
        const RURRegion& pasted = doc->regions[doc->regionCount - 1];
        EXPECT_NE(pasted.startMarkerID, 1);
        // The region's offset within the clipping is added to the paste position: 1000 + 100 in
        // the first round, 2000 + 100 in the second.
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
    // CCP_Delete returns 1 when it has deleted and 0 when it refuses, whereas CCP_Copy and
    // CCP_Paste return 0 for success.
    ASSERT_EQ(CCP_Delete(doc, true, false), 1);
    ASSERT_EQ(doc->editList->editCount, 2);
    const AAMEdit& a = AAM_Edits(doc->editList)[0];
    const AAMEdit& b = AAM_Edits(doc->editList)[1];
    EXPECT_EQ((std::vector<int32_t>{a.docStart, a.docEnd, a.srcStart, a.srcEnd}),
              (std::vector<int32_t>{0, 100, 0, 100}));
    // The second edit moves down 100 frames in the document while its source range stays at 200 to
    // 1000. The cut changes only this mapping, so the source keeps all its frames.
    EXPECT_EQ((std::vector<int32_t>{b.docStart, b.docEnd, b.srcStart, b.srcEnd}),
              (std::vector<int32_t>{100, 900, 200, 1000}));
    EXPECT_EQ(doc->editList->length, 900);
    // The selection collapses onto the joint.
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
    // 100 milliseconds at 44100 frames a second are 4410 frames, half of them on each side of the
    // joint at 20000. The fade is the last edit in the list, laid over the two that the cut left.
    EXPECT_EQ(last.docStart, 20000 - 2205);
    EXPECT_EQ(last.docEnd, 20000 + 2205);
    // 44100 less the 10000 deleted. The fade overlaps existing audio and adds no length.
    EXPECT_EQ(doc->editList->length, 34100);
    // The blend begins on the audio before the cut and ends on the audio after it.
    const auto out = ReadDoc(doc, 20000 - 2205, 20000 + 2205);
    EXPECT_EQ(out[0], Value(20000 - 2205, 0, 16));
    // Index 4409 lies 2204 frames after the joint, and what followed the joint was frame 30000 of
    // the source. The match is allowed to be 20 sample steps out.
    EXPECT_NEAR(out[4409], Value(30000 + 2204, 0, 16), 20);
    // The setting is global, so it is put back before other documents are edited.
    gBlendIsLinear = 0;

    // Near the start there is no room for the blend.
    RURWin* other = MakeDocument(MakeSignal(16, 1, 44100));
    other->blending = 1;
    other->selStart = 1000;
    other->selEnd = 2000;
    CCP_Delete(other, true, true);
    // Half the blend is 2205 frames, but only 1000 precede the cut. The delete still happens and
    // leaves the two edits of a plain split, with no third one for a fade.
    EXPECT_EQ(other->editList->editCount, 2);
}

TEST_F(Clipboard, ALoopMayNotShrinkBelow128FramesWhilePlaying)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5000));
    RUR_MakeLoop(doc, 1000, 1500);
    doc->loopPlayback = 1;
    // A queue count of 1 makes playback look as if it were running, without any sound. The count
    // is shared, so it goes back to 0 below.
    ThePlayback().queue.numAQ = 1;
    doc->selStart = 1050;
    doc->selEnd = 1450;
    // The loop has 500 frames and the selection takes 400 of them. The 100 left are fewer than
    // 128, so nothing is deleted.
    EXPECT_EQ(CCP_Delete(doc, true, false), 0);
    EXPECT_EQ(doc->editList->length, 5000);
    // The refused delete left selStart at 1050, so this selects 300 frames. The loop keeps 200,
    // which is enough, and the document 4700.
    doc->selEnd = 1350;
    EXPECT_EQ(CCP_Delete(doc, true, false), 1);
    ThePlayback().queue.numAQ = 0;
    EXPECT_EQ(doc->editList->length, 4700);
}

TEST_F(Clipboard, DeletingARegionsMarkerDeletesTheRegionButLoopMarkersStay)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 5000));
    // Only the end marker, at 1200, falls inside the deleted range, and that is enough to remove
    // the whole region although it starts at 100.
    RUR_NewRegion(doc, 100, 1200, 0, 0, "r", false, false);
    // The loop's start is inside the range and its end is beyond it, so the two markers are moved
    // in different ways.
    RUR_MakeLoop(doc, 1100, 3000);
    const int16_t plain = RUR_NewMarker(doc, 1150, "p", false, false);
    doc->selStart = 1000;
    doc->selEnd = 2000;
    CCP_Delete(doc, true, false);
    EXPECT_EQ(doc->regionCount, 0);
    EXPECT_EQ(FindMarker(doc, plain), -1);
    int32_t s = 0, e = 0;
    ASSERT_EQ(GetLoopStartEnd(doc, 0, &s, &e), 0);
    // The start, caught inside the cut, lands on the joint at 1000. The end was past the cut and
    // moves down by its 1000 frames, from 3000 to 2000.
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
    // Index 0 is the frame before the gap, 1 to 100 are the clipping and 101 is old frame 500, now
    // at 600.
    const auto out = ReadDoc(doc, 499, 601);
    EXPECT_EQ(out[0], Value(499, 0, 16));
    EXPECT_EQ(out[1], Value(0, 0, 16));
    EXPECT_EQ(out[101], Value(500, 0, 16));

    // This only opens a gap, 50 frames at the very start, without pasting. Everything behind it
    // shifts, so the marker goes from 700 to 750.
    RUR_Insertion(doc, 0, 50);
    EXPECT_EQ(doc->editList->length, 1150);
    EXPECT_EQ(Position(doc, later), 750);
}

// ---- Pasting between mono and stereo: the pan asked for and the weights it gives.

namespace
{

// What the pan question was asked and how it answers: a level, or Cancel.
struct PanAnswer
{
    bool cancel = false;
    int32_t level = 0;
    // Counts the questions, so a test can also prove that none was asked.
    int asked = 0;
    std::string title, prompt, units, description, captions;
    int32_t minimum = 0, maximum = 0, initial = 0;
};
// The upcall is a plain function with no argument for a context, so it shares its state with the
// tests through this record.
PanAnswer sPan;

// Stands in for the pan dialog. It notes the question before answering, so a cancelled one is
// counted and recorded too.
int16_t AnswerPan(const char* title, const char* prompt, const char* units, const char* description,
                  const char* left, const char* middle, const char* right, int32_t minimum, int32_t maximum,
                  int32_t initial, int32_t* value)
{
    ++sPan.asked;
    sPan.title = title;
    sPan.prompt = prompt;
    sPan.units = units;
    sPan.description = description;
    // The three captions are joined into one string so that a single comparison checks them and
    // their order.
    sPan.captions = std::string(left) + "|" + middle + "|" + right;
    sPan.minimum = minimum;
    sPan.maximum = maximum;
    sPan.initial = initial;
    // Cancel is reported by -1, and the caller's value is left as it was.
    if (sPan.cancel)
        return -1;
    *value = sPan.level;
    return 0;
}

} // namespace

class ChannelConversion : public Clipboard
{
protected:
    void SetUp() override
    {
        Clipboard::SetUp();
        // The record outlives each test, so counts and answers of the one before are wiped.
        sPan = PanAnswer{};
        // With autoCenter on, the paste takes the centred mix and never asks, so it must be off
        // here.
        autoCenter = 0;
        mInstalled = TheDocumentsUpcalls().windows;
        // The new table starts as a copy of the installed one, so only the pan question changes
        // and the other windows stay as they were.
        DocumentsUpcalls::Windows answering = mInstalled;
        answering.askPastePan = &AnswerPan;
        ASSERT_TRUE(InstallDocumentsUpcalls(answering));
    }
    void TearDown() override
    {
        autoCenter = 0;
        EXPECT_TRUE(InstallDocumentsUpcalls(mInstalled)); // the program's own dialog again
        Clipboard::TearDown();
    }

    DocumentsUpcalls::Windows mInstalled{};

    // A 16-bit workspace of `frames` frames, each frame the same samples (one per channel).
    RURFile* Constant(const std::vector<int16_t>& frame, int32_t frames)
    {
        // The number of samples in the one given frame decides the channel count.
        const int16_t channels = int16_t(frame.size());
        RURFile* f = NewWorkspaceRecord(16, channels, frames);
        std::vector<int16_t> samples;
        for (int32_t i = 0; i < frames; ++i)
            samples.insert(samples.end(), frame.begin(), frame.end());
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, reinterpret_cast<Ptr>(samples.data())));
        return f;
    }

    // Copies 4 frames of the clip and pastes them at frame 10 of a silent document of `channels`;
    // CCP_Paste's result, with the pasted frames (interleaved) in *pasted.
    int16_t PasteClip(const std::vector<int16_t>& clipFrame, int16_t channels, std::vector<int32_t>* pasted)
    {
        // The clipping is exactly the 4 frames selected, so the whole document goes to the
        // clipboard.
        RURWin* clip = MakeDocument(Constant(clipFrame, 4));
        clip->selStart = 0;
        clip->selEnd = 4;
        EXPECT_EQ(CCP_Copy(clip), 0);
        RURWin* doc = MakeDocument(Constant(std::vector<int16_t>(size_t(channels), 0), 100));
        // A cross-fade would mix the silence into the pasted frames, and the exact values expected
        // by hand would no longer hold.
        doc->blending = 0;
        doc->selStart = doc->selEnd = 10;
        const int16_t result = CCP_Paste(doc, 0, -1, -1);
        *pasted = Samples(doc, 10, 14);
        // The document is local to this helper, so its length is kept in the fixture: 104 after a
        // paste, 100 after a cancelled one.
        mLength = doc->editList->length;
        return result;
    }

    int32_t mLength = 0;
};

TEST_F(ChannelConversion, TheAskedPanWeighsTheChannels)
{
    struct Case
    {
        const char* what;
        std::vector<int16_t> clip; // one frame of the clipping
        int16_t docChannels;
        int32_t level;
        std::vector<int32_t> frame; // one pasted frame, by hand
    };
    // f = 1 - (level + 100) / 200, g = 1 - f. Stereo into mono: trunc(f x L + g x R); mono into
    // stereo: trunc(s x sqrt(f)), trunc(s x sqrt(g)), with f = g = 1 at level 0.
    const Case cases[] = {
        {"stereo into mono, centred: 0.5 x 1000 + 0.5 x -2000", {1000, -2000}, 1, 0, {-500}},
        {"stereo into mono, full left: 1 x 1000", {1000, -2000}, 1, -100, {1000}},
        {"stereo into mono, full right: 1 x -2000", {1000, -2000}, 1, 100, {-2000}},
        {"stereo into mono, 50: 0.25 x 1000 + 0.75 x -2000", {1000, -2000}, 1, 50, {-1250}},
        {"mono into stereo, centred: both at full level", {1000}, 2, 0, {1000, 1000}},
        {"mono into stereo, full left", {1000}, 2, -100, {1000, 0}},
        {"mono into stereo, full right", {1000}, 2, 100, {0, 1000}},
        {"mono into stereo, 50: 1000 x sqrt(0.25), 1000 x sqrt(0.75) = 866.03", {1000}, 2, 50, {500, 866}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh record for each case lets the count below be exactly 1.
        sPan = PanAnswer{};
        sPan.level = c.level;
        std::vector<int32_t> pasted;
        ASSERT_EQ(PasteClip(c.clip, c.docChannels, &pasted), 0);
        EXPECT_EQ(sPan.asked, 1);
        // The clipping repeats one frame, so the expected samples are that frame four times,
        // interleaved.
        std::vector<int32_t> expected;
        for (int i = 0; i < 4; ++i)
            expected.insert(expected.end(), c.frame.begin(), c.frame.end());
        EXPECT_EQ(pasted, expected);
        EXPECT_EQ(mLength, 104);
    }
}

TEST_F(ChannelConversion, TheQuestionNamesTheConversionAndSameChannelsAskNothing)
{
    std::vector<int32_t> pasted;
    // The record's default level, 0, answers the question, so these pastes are centred.
    ASSERT_EQ(PasteClip({1000, -2000}, 1, &pasted), 0);
    EXPECT_EQ(sPan.title, "Stereo to Mono Conversion");
    EXPECT_EQ(sPan.description,
              "You are using a stereo clipping in a mono audio document.  Choose the left vs. "
              "right level of the stereo sample to use.");
    EXPECT_EQ(sPan.prompt, "Pan");
    EXPECT_EQ(sPan.units, "%");
    EXPECT_EQ(sPan.captions, "L|Centered|R");
    EXPECT_EQ(sPan.minimum, -100);
    EXPECT_EQ(sPan.maximum, 100);
    EXPECT_EQ(sPan.initial, 0);

    ASSERT_EQ(PasteClip({1000}, 2, &pasted), 0);
    // The count runs on through this test: one question for each of the two conversions, and still
    // 2 at the end.
    EXPECT_EQ(sPan.asked, 2);
    EXPECT_EQ(sPan.title, "Mono to Stereo Conversion");
    EXPECT_EQ(sPan.description,
              "You are using a mono clipping in a stereo wavesample.  Choose the left vs. right "
              "mix level of the mono clipping to use");

    // Equal channel counts, and autoCenter (which takes the centred mix), ask nothing.
    ASSERT_EQ(PasteClip({1000}, 1, &pasted), 0);
    EXPECT_EQ(pasted, (std::vector<int32_t>{1000, 1000, 1000, 1000}));
    autoCenter = 1;
    ASSERT_EQ(PasteClip({1000, -2000}, 1, &pasted), 0);
    // The same mix as an answer of level 0: 0.5 x 1000 + 0.5 x -2000.
    EXPECT_EQ(pasted, (std::vector<int32_t>{-500, -500, -500, -500}));
    EXPECT_EQ(sPan.asked, 2);
}

// Cancel in the pan question cancels the paste: the document keeps its length and its silence, and no
// error is shown.
TEST_F(ChannelConversion, CancelCancelsThePaste)
{
    sPan.cancel = true;
    std::vector<int32_t> pasted;
    // The question's -1 becomes the result of the paste.
    EXPECT_EQ(PasteClip({1000, -2000}, 1, &pasted), -1);
    EXPECT_EQ(sPan.asked, 1);
    EXPECT_EQ(mLength, 100);
    EXPECT_EQ(pasted, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
}
