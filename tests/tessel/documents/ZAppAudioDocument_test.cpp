// The application's audio document and the undo record of an edit of its audio: the memo hands the
// document its lists in turn, so undo and redo through the document's transactions swap them back.

#include "tessel/documents/ZAppAudioDocument.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audiomemos/ZAudioMemos.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZTransactionManager.h"
#include "tests/tessel/support/audio_test_source.h"
#include "tests/tessel/support/document_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using docs_test::ReadXML;

namespace
{

boost::shared_ptr<ZAudioEDL> List(int64_t frames)
{
    return boost::shared_ptr<ZAudioEDL>(
        new ZAudioEDL(boost::shared_ptr<ZAudioData>(new audio_test::RampData(frames, 1))));
}

boost::shared_ptr<ZMessage> Message(long what)
{
    return boost::shared_ptr<ZMessage>(new ZMessage(what));
}

class AppAudioDocumentTest : public testing::Test
{
protected:
    docs_test::DocsApp mApp;
    ZAppAudioDocument mDocument{ReadXML("<doctype></doctype>"), &mApp};
};

} // namespace

TEST_F(AppAudioDocumentTest, UndoAndRedoOfARangeEditRestoreTheList)
{
    const boost::shared_ptr<ZAudioEDL> before = List(1000), after = List(400);
    mDocument.SetAudioEDL(before);
    ASSERT_FALSE(mDocument.IsDirty());

    // The edit puts its result in place, then hands the memo to the transaction for undo.
    auto undo = mDocument.GetTransactionManager();
    undo->BeginTransaction(boost::shared_ptr<ZString>(new ZString("Cut")));
    boost::shared_ptr<ZMemo> memo(new ZEditAudioRangeMemo(boost::shared_ptr<ZString>(new ZString("Cut")),
                                                          &mDocument, 400, 1000, after, before));
    memo->Apply();
    undo->AddMemo(memo);
    undo->EndTransaction();
    EXPECT_EQ(mDocument.GetAudioEDL(), after);
    EXPECT_TRUE(mDocument.IsDirty()) << "the follow-up marks the changed document";

    mDocument.HandleZMessage(Message(ZUNDO));
    EXPECT_EQ(mDocument.GetAudioEDL(), before);
    mDocument.HandleZMessage(Message(ZREDO));
    EXPECT_EQ(mDocument.GetAudioEDL(), after);
    mDocument.HandleZMessage(Message(ZUNDO));
    EXPECT_EQ(mDocument.GetAudioEDL(), before);
    EXPECT_EQ(before->GetTotalFrames(), 1000) << "the lists themselves are untouched";
}

TEST_F(AppAudioDocumentTest, TheMemoAlternatesItsListsWhateverTheRange)
{
    const boost::shared_ptr<ZAudioEDL> first = List(10), second = List(20);
    // A range that bounds nothing in either list: the swap does not read it.
    ZEditAudioRangeMemo memo(boost::shared_ptr<ZString>(), &mDocument, 5000, -3, first, second);
    const boost::shared_ptr<ZAudioEDL> expected[] = {first, second, first};
    for (const auto& list : expected)
    {
        memo.Apply();
        EXPECT_EQ(mDocument.GetAudioEDL(), list);
    }

    // An empty list is handed over as it is.
    ZEditAudioRangeMemo empty(boost::shared_ptr<ZString>(), &mDocument, 0, 0, boost::shared_ptr<ZAudioEDL>(),
                              first);
    empty.Apply();
    EXPECT_EQ(mDocument.GetAudioEDL(), nullptr);
}
