// The paste history: its depth from the setup, clips pushed as they are or copied into temporary
// raw files with crossfade margins (clamped at the source's first frame), the alerts of a failed or
// cancelled copy, and the temporary files deleted when their clips leave the history.

#include "platform/alert/alert.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/core/ZException.h"
#include "tessel/documents/ZPasteDataManager.h"
#include "tessel/core/ZRange.h"
#include "tessel/audio/ZRawData.h"
#include "tessel/documents/document_files.h"
#include "tests/tessel/support/document_test_support.h"
#include "tests/tessel/support/file_test_folder.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;

namespace
{

// The largest sample is 29999 / 2 = 14999, which fits in 16 bits. The length also leaves room for
// a full margin of 8192 frames on both sides of the range 10000 to 11000.
constexpr int64_t kSourceFrames = 30000;

// Frame f of the source holds the 16-bit sample f / 2, so every frame can be recognised.
short SampleOf(int64_t frame)
{
    return short(frame / 2);
}

// An edit list whose reads fail as a cancelled bounce does.
class CancellingEDL : public ZAudioEDL
{
public:
    using ZAudioEDL::ZAudioEDL;
    // A copy reads its source through this method, so the exception rises in the middle of
    // PushData, which has to turn it into an alert and a result of -1.
    unsigned long ReadBufferArray(ZBuffer**, long, unsigned long, int64_t) override
    {
        throw ZException(6, ZString("User canceled bounce of data"), ZString(__FILE__), __LINE__);
    }
};

class PasteTest : public FileTestFolder
{
protected:
    // Recorded alerts are global, so they are cleared here and in TearDown to keep the counts of
    // one test out of another.
    void SetUp() override
    {
        FileTestFolder::SetUp();
        platform::alert::ClearRecordedAlerts();
        std::string bytes;
        for (int64_t f = 0; f < kSourceFrames; f++)
        {
            const auto s = uint16_t(SampleOf(f));
            // The high byte goes first, as the raw reader is set up to expect: frame 1000 holds
            // sample 500, or 0x01F4, and is written as 01 then F4.
            bytes += char(s >> 8);
            bytes += char(s & 0xff);
        }
        WriteFile("source.raw", bytes);
        // Tests read the temporary files back with these same format values, so a copy has to keep
        // the source's sample layout of two bytes per frame.
        mSource.reset(new ZRawData(PathOf("source.raw"), 44100.0f, 1, 2, 1));
        mEDL.reset(new ZAudioEDL(mSource));
    }
    void TearDown() override
    {
        platform::alert::ClearRecordedAlerts();
        FileTestFolder::TearDown();
    }
    std::unique_ptr<ZPasteDataManager> Make(const char* xml = "<pastedatamanager></pastedatamanager>")
    {
        return std::make_unique<ZPasteDataManager>(ReadXML(xml), &mApp);
    }
    // The end is exclusive: 10000 to 11000 covers 1000 frames.
    static boost::shared_ptr<ZRange> Range(int64_t start, int64_t end)
    {
        return boost::shared_ptr<ZRange>(new ZRange(start, end));
    }
    // The first frames of a clip as samples.
    static std::vector<short> Frames(ZAudioData& audio, int64_t position, unsigned long count)
    {
        // Reads one channel of floats and scales by 32768 to recover the 16-bit values, rounding
        // so that a small float error cannot shift a sample. Only the frames actually read are
        // returned, so a short read fails the comparison by its length.
        ZBuffer buffer(count, "read");
        ZBuffer* buffers[] = {&buffer};
        const unsigned long got = audio.ReadBufferArray(buffers, 1, count, position);
        std::vector<short> samples;
        for (unsigned long i = 0; i < got; i++)
            samples.push_back(
                short(std::lround(buffer.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[i] * 32768.0f)));
        return samples;
    }
    static std::vector<short> Expected(int64_t first, unsigned long count)
    {
        std::vector<short> samples;
        for (unsigned long i = 0; i < count; i++)
            samples.push_back(SampleOf(first + int64_t(i)));
        return samples;
    }
    // Asks the disk, since a ZFile can still be held after its file has been deleted.
    static bool Exists(const boost::shared_ptr<ZFile>& file)
    {
        return std::filesystem::exists(DocumentFilePath(file));
    }

    docs_test::DocsApp mApp;
    boost::shared_ptr<ZRawData> mSource;
    boost::shared_ptr<ZAudioEDL> mEDL;
};

} // namespace

TEST_F(PasteTest, TheDepthComesFromThePasteAttributes)
{
    // A missing <pasteattributes> element gives 1, while an element present without a history
    // attribute gives -1, so the two cases must be kept apart.
    EXPECT_EQ(Make()->HistoryDepth(), 1);
    EXPECT_EQ(
        Make("<pastedatamanager><pasteattributes></pasteattributes></pastedatamanager>")->HistoryDepth(), -1);
    EXPECT_EQ(Make("<pastedatamanager><pasteattributes history=\"5\"></pasteattributes></pastedatamanager>")
                  ->HistoryDepth(),
              5);
}

TEST_F(PasteTest, ClipsPushedAsTheyAreComeBackUnchanged)
{
    auto history = Make();
    EXPECT_EQ(history->GetNumAvailable(), 0);
    EXPECT_EQ(history->GetData(), nullptr);
    boost::shared_ptr<ZAudioEDL> other(new ZAudioEDL(mSource));
    // A null range is accepted when the clip is pushed as it is. The result 0 means success.
    EXPECT_EQ(history->PushData(mEDL, {}, false), 0);
    EXPECT_EQ(history->PushData(other, {}, false), 0);
    EXPECT_EQ(history->GetNumAvailable(), 2);
    // GetData returns the newest clip, and it is the very object that was pushed, since no copy
    // was asked for.
    EXPECT_EQ(history->GetData(), other);
    EXPECT_TRUE(history->TemporaryFiles().empty());
    EXPECT_THROW(history->GetDataById(0), ZException);
}

TEST_F(PasteTest, ACopyKeepsTheRangeWithMarginsInATemporaryRawFile)
{
    auto history = Make();
    ASSERT_EQ(history->PushData(mEDL, Range(10000, 11000), true), 0);
    auto clip = history->GetData();
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip, mEDL);
    // The margins lie in the file but outside the clip, whose frame 0 is source frame 10000.
    EXPECT_EQ(clip->GetTotalFrames(), 1000);
    EXPECT_EQ(Frames(*clip, 0, 1000), Expected(10000, 1000));

    auto files = history->TemporaryFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string path = DocumentFilePath(files[0]);
    EXPECT_EQ(path.substr(path.size() - 4), ".raw");
    // The range and two margins make 17384 frames, or 34768 bytes at two bytes each.
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(1000 + 2 * 8192) * 2);
    ZRawData file(path, 44100.0f, 1, 2, 1);
    // The file begins one margin before the range, at source frame 1808. The clip itself starts at
    // file frame 8192, which the next check reads.
    EXPECT_EQ(Frames(file, 0, 4), Expected(10000 - 8192, 4));
    EXPECT_EQ(Frames(file, 8192, 4), Expected(10000, 4));
}

TEST_F(PasteTest, ACopyNearTheStartKeepsOnlyTheRealLeadIn)
{
    auto history = Make();
    ASSERT_EQ(history->PushData(mEDL, Range(100, 1100), true), 0);
    auto clip = history->GetData();
    EXPECT_EQ(Frames(*clip, 0, 1000), Expected(100, 1000));
    const std::string path = DocumentFilePath(history->TemporaryFiles()[0]);
    // Only 100 frames exist before the range, so the lead-in shrinks to 100 while the tail keeps
    // its 8192: 9292 frames, or 18584 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(100 + 1000 + 8192) * 2);
    ZRawData file(path, 44100.0f, 1, 2, 1);
    // A full lead-in would have begun at frame -8092; the clamped one begins at source frame 0.
    EXPECT_EQ(Frames(file, 0, 4), Expected(0, 4));
}

TEST_F(PasteTest, TemporaryFilesGoWithTheirClips)
{
    auto history = Make();
    for (int64_t start : {1000, 5000, 9000})
        ASSERT_EQ(history->PushData(mEDL, Range(start, start + 500), true), 0);
    EXPECT_EQ(history->GetNumAvailable(), 3);
    // This list is taken before Reset, because the history no longer lists the files afterwards
    // and they are still needed to check the disk.
    auto files = history->TemporaryFiles();
    ASSERT_EQ(files.size(), 3u);
    // A clip held elsewhere still reads after it has left the history.
    auto kept = history->GetData();
    history->Reset();
    EXPECT_EQ(history->GetNumAvailable(), 0);
    for (const auto& file : files)
        EXPECT_FALSE(Exists(file));
    // The newest clip came from start 9000. Its data has to stay readable although its file can no
    // longer be found by path.
    EXPECT_EQ(Frames(*kept, 0, 500), Expected(9000, 500));

    ASSERT_EQ(history->PushData(mEDL, Range(2000, 2500), true), 0);
    auto last = history->TemporaryFiles()[0];
    EXPECT_TRUE(Exists(last));
    // Destroying the history deletes the remaining files just as Reset does.
    history.reset();
    EXPECT_FALSE(Exists(last));
}

TEST_F(PasteTest, AFailedOrCancelledCopyIsReportedAndLeavesNothing)
{
    auto history = Make();
    // A copy needs a range to know what to write, so the null range that a plain push accepts
    // fails here.
    EXPECT_EQ(history->PushData(mEDL, {}, true), -1);
    boost::shared_ptr<ZAudioEDL> cancelling(new CancellingEDL(mSource));
    EXPECT_EQ(history->PushData(cancelling, Range(0, 100), true), -1);
    EXPECT_EQ(history->GetNumAvailable(), 0);
    EXPECT_TRUE(history->TemporaryFiles().empty());
    auto alerts = platform::alert::RecordedAlerts();
    // Each failure raises one alert and returns -1 instead of letting an exception out. The alerts
    // are kept in call order, so index 0 is the missing range and index 1 the cancelled read.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].title, "Copy Failed");
    EXPECT_EQ(alerts[0].text, "Copy failed due to file system error.");
    EXPECT_EQ(alerts[1].text, "The copy was cancelled.");
}
