// A take appended to the open document: its samples join the document's exactly where the selection
// was, with none of the take file's AIFF header read as audio (which would be a burst of header bytes
// at the join, a click), and the undo step is named "Append Recording".

#include "editor/dialogs/rur_record_dialog.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_record.h"
#include "editor/prefs/rur_prefs.h"
#include "tests/editor/editor_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The take continues the document's test signal from this frame on.
std::atomic<int64_t> gTakeFrom{0};
std::atomic<int64_t> gMade{0};

struct AppendCase
{
    const char* name;
    int32_t selStart, selEnd; // where the take goes in the 30,000-frame document
};

class RecordAppendTest : public EditorTest, public ::testing::WithParamInterface<AppendCase>
{
public:
    using EditorTest::Get;
    using EditorTest::Value;

protected:
    void TearDown() override
    {
        RUR_SGDeleteTakeFiles(0);
        RUR_CloseQuickTime();
        SGSetHeadlessInputSource(nullptr, nullptr);
        RUR_SetRecordFlag(RecordFlag::appendToDocument, false);
        EditorTest::TearDown();
    }
};

void Continuation(int64_t first, int32_t frames, int16_t channels, int32_t* out, void*)
{
    for (int32_t f = 0; f < frames; ++f)
        out[size_t(f) * size_t(channels)] =
            int32_t(uint32_t(RecordAppendTest::Value(int32_t(gTakeFrom.load() + first + f), 0, 16)) << 16);
    gMade.store(first + frames);
}

TEST_P(RecordAppendTest, TheTakeJoinsTheDocumentSampleForSample)
{
    const AppendCase c = GetParam();
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 30000));
    currRURWin = int16_t(doc - gafmWin);
    doc->selStart = c.selStart;
    doc->selEnd = c.selEnd;
    // The take is the signal as it goes on after the selection's start, so a seamless join reads as the
    // test signal without a break from the take's first frame on.
    gTakeFrom.store(c.selStart);
    gMade.store(0);
    SGSetHeadlessInputSource(&Continuation, nullptr);
    SGSetHeadlessInputPace(8.0);
    SGSetHeadlessInputPeriod(333);
    ThePreferences().gSGRecordRateL = 44100;
    ThePreferences().gSGRecordBits = 16;
    ThePreferences().gSGRecordChannels = 1;
    RUR_SetRecordFlag(RecordFlag::appendToDocument, true);
    ASSERT_EQ(RUR_SGStartRecording(mVRefNum, mDirID), noErr);
    const auto began = std::chrono::steady_clock::now();
    while (gMade.load() < 20000 && std::chrono::steady_clock::now() - began < std::chrono::seconds(60))
    {
        RUR_RecordWriter();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(RUR_SGFinishTake(), 1);
    const int32_t taken = int32_t(ThePlayback().record.gSGRecordFrames[0]);
    ASSERT_EQ(taken, gMade.load());
    ASSERT_TRUE(RUR_AppendRecordingToFile());

    // Before the take, the document's own frames; the take; after it, the frames that followed the
    // selection.
    ASSERT_EQ(doc->editList->length, 30000 - (c.selEnd - c.selStart) + taken);
    int64_t wrong = 0, firstWrong = -1;
    for (int32_t frame = 0; frame < doc->editList->length; ++frame)
    {
        int32_t expected;
        if (frame < c.selStart + taken)
            expected = RecordAppendTest::Value(frame, 0, 16);
        else
            expected = RecordAppendTest::Value(frame - taken + (c.selEnd - c.selStart), 0, 16);
        Ptr p = nullptr;
        if (AAM_GetSample(doc, frame, 0, doc->editList, 0, 0, -1, 1, &p, nullptr, false) < 1 || !p ||
            RecordAppendTest::Get(p, 2) != expected)
        {
            if (firstWrong < 0)
                firstWrong = frame;
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "first wrong frame " << firstWrong;
    ASSERT_NE(doc->undoNewest, nullptr);
    EXPECT_STREQ(doc->undoNewest->undoName, "Append Recording");
}

INSTANTIATE_TEST_SUITE_P(Places, RecordAppendTest,
                         ::testing::Values(AppendCase{"AtTheEnd", 30000, 30000},
                                           AppendCase{"AtAnInsertionPoint", 12345, 12345},
                                           AppendCase{"OverASelection", 10000, 20000}),
                         [](const auto& test) { return std::string(test.param.name); });

// Appending to a 48 kHz document from a 44.1 kHz input is refused before the Record dialog opens, and
// the message says both rates and the two ways on: a new document, or the document converted.
class RecordAppendRefusal : public EditorTest
{
protected:
    void TearDown() override
    {
        RUR_CloseQuickTime();
        RUR_SetRecordFlag(RecordFlag::appendToDocument, false);
        EditorTest::TearDown();
    }
};

TEST_F(RecordAppendRefusal, ADifferentRateNamesBothRatesAndWhatToDo)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 3000));
    currRURWin = int16_t(doc - gafmWin);
    doc->editList->rate = 48000.0;
    doc->rate = 48000.0;
    ThePreferences().gSGRecordBits = 16;
    ThePreferences().gSGRecordChannels = 1;
    RUR_SetRecordFlag(RecordFlag::appendToDocument, true);
    RUR_DoRecordDialog();
    ASSERT_EQ(ThePreferences().gSGRecordRateL, 44100); // the headless input's rate
    const std::vector<std::string> alerts = AlertTexts();
    ASSERT_EQ(alerts.size(), 1u);
    const std::string& text = alerts[0];
    EXPECT_NE(text.find("You may not append a recording to an audio document with a different sample rate."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("This document's sample rate is 48000 Hz; the input records at 44100 Hz."), std::string::npos)
        << text;
    EXPECT_NE(text.find("to record to a new document"), std::string::npos) << text;
    EXPECT_NE(text.find("convert this document to 44100 Hz with Convert Sample Rate..."), std::string::npos) << text;
}

} // namespace
