// Undo transactions: recording memos in named, nested transactions, undo and redo order, the
// toggle, the limit, and a new action after an undo clearing only what could be redone.

#include "tessel/core/ZTransactionManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace orvel;

namespace
{

// Appends its name to a shared log on every Apply.
class LogMemo : public ZMemo
{
public:
    // The log is borrowed, so it must still exist whenever Apply runs; here it is the fixture's
    // mLog.
    LogMemo(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}
    void Apply() override { mLog->push_back(mName); }

private:
    std::string mName;
    std::vector<std::string>* mLog;
};

// Turns a ZString into text that EXPECT_EQ can compare and print. A null pointer reads as
// "<null>", so a missing string cannot pass for an empty one.
std::string NameText(const boost::shared_ptr<ZString>& s)
{
    if (!s)
        return "<null>";
    char buffer[256] = {};
    // A false result from GetANSIString reads as "", whatever the buffer holds.
    return s->GetANSIString(buffer) ? buffer : "";
}

boost::shared_ptr<ZString> Name(const char* text)
{
    return boost::shared_ptr<ZString>(new ZString(text));
}

class TransactionTest : public testing::Test
{
protected:
    // Each call makes a new memo writing to the same mLog, so the log shows the order of Apply
    // calls across transactions.
    boost::shared_ptr<ZMemo> Memo(const char* name)
    {
        return boost::shared_ptr<ZMemo>(new LogMemo(name, &mLog));
    }
    // One outermost transaction holding one memo per name.
    void Record(const char* transaction, std::initializer_list<const char*> memos)
    {
        mManager.BeginTransaction(Name(transaction));
        for (const char* memo : memos)
            mManager.AddMemo(Memo(memo));
        mManager.EndTransaction();
    }

    ZTransactionManager mManager;
    std::vector<std::string> mLog;
};

} // namespace

TEST_F(TransactionTest, ANewManagerHasNothingToUndoOrRedo)
{
    EXPECT_FALSE(mManager.CanUndo());
    EXPECT_FALSE(mManager.CanRedo());
    EXPECT_FALSE(mManager.CanToggle());
    // With no transaction to name, the prefix stands alone, trailing space included.
    EXPECT_EQ(NameText(mManager.GetUndoString()), "Undo ");
    EXPECT_EQ(NameText(mManager.GetRedoString()), "Redo ");
    EXPECT_EQ(mManager.GetUndoLimit(), 4096);
    EXPECT_FALSE(mManager.GetUndoToggle());
    EXPECT_EQ(mManager.GetOpenTransaction(), nullptr);
}

TEST_F(TransactionTest, UndoAppliesMemosLastFirstAndRedoFirstFirst)
{
    Record("Selection", {"a", "b"});
    EXPECT_TRUE(mManager.CanUndo());
    EXPECT_EQ(NameText(mManager.GetUndoString()), "Undo Selection");
    // Recorded as a, b, the memos are applied as b, a: the latest change is taken back first.
    mManager.Undo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(NameText(mManager.GetRedoString()), "Redo Selection");
    EXPECT_FALSE(mManager.GetUndoToggle());
    // Emptied so that the next comparison sees only what Redo applies.
    mLog.clear();
    mManager.Redo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(mManager.GetUndoToggle());
}

TEST_F(TransactionTest, AnEmptyTransactionLeavesNoTrace)
{
    // An empty list still runs Begin and End. The transaction is dropped, yet the toggle flag,
    // false in a new manager, is now true.
    Record("Nothing", {});
    EXPECT_FALSE(mManager.CanUndo());
    EXPECT_TRUE(mManager.GetUndoToggle());
}

TEST_F(TransactionTest, NestedTransactionsJoinTheOutermost)
{
    mManager.BeginTransaction(Name("Selection"));
    // An open transaction already counts as undoable, even before its first memo.
    EXPECT_TRUE(mManager.CanUndo());
    EXPECT_EQ(NameText(mManager.GetUndoString()), "Undo Selection");
    mManager.BeginTransaction(Name("Inner"));
    mManager.AddMemo(Memo("m"));
    mManager.EndTransaction();
    mManager.AddMemo(Memo("n"));
    mManager.EndTransaction();
    // The inner Begin and End add no entry of their own: m and n both sit in "Selection", and the
    // name "Inner" is not shown.
    EXPECT_EQ(mManager.CountUndo(), 1);
    // The outermost End has run, but GetOpenTransaction still returns that transaction, which is
    // why x can join it below.
    EXPECT_EQ(mManager.GetOpenTransaction()->CountMemos(), 2);
    EXPECT_EQ(NameText(mManager.GetUndoString()), "Undo Selection");
    // A memo added after the end joins the transaction just ended and is undone first.
    mManager.AddMemo(Memo("x"));
    mManager.Undo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"x", "n", "m"}));
}

TEST_F(TransactionTest, ANewActionAfterAnUndoClearsOnlyTheRedoList)
{
    Record("One", {"1"});
    Record("Two", {"2"});
    mManager.Undo();
    ASSERT_TRUE(mManager.CanRedo());
    // Undoing "Two" moved it to the redo list; recording "Three" discards it there and leaves
    // "One" alone, so two entries can be undone.
    Record("Three", {"3"});
    EXPECT_FALSE(mManager.CanRedo());
    EXPECT_EQ(mManager.CountUndo(), 2);
    // Drops the "2" logged by the first Undo.
    mLog.clear();
    mManager.Undo();
    mManager.Undo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"3", "1"}));
}

// One memo logs "t" for undo and redo alike, so CanUndo and CanRedo tell the direction. Three
// toggles run undo, redo, undo and leave the flag false.
TEST_F(TransactionTest, ToggleAlternatesUndoAndRedo)
{
    Record("T", {"t"});
    EXPECT_TRUE(mManager.CanToggle());
    mManager.ToggleUndo();
    EXPECT_TRUE(mManager.CanRedo());
    mManager.ToggleUndo();
    EXPECT_TRUE(mManager.CanUndo());
    EXPECT_FALSE(mManager.CanRedo());
    mManager.ToggleUndo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"t", "t", "t"}));
    EXPECT_FALSE(mManager.GetUndoToggle());
}

TEST_F(TransactionTest, TheLimitTrimsTheOldestUndoableTransactions)
{
    for (const char* name : {"1", "2", "3", "4", "5"})
        Record(name, {name});
    // Five entries trimmed to two keep "5" and "4". The third Undo below finds an empty list and
    // applies nothing.
    mManager.SetUndoLimit(2);
    mManager.Undo();
    mManager.Undo();
    mManager.Undo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"5", "4"}));
    // The redo list is never trimmed, and a negative limit trims nothing.
    mManager.SetUndoLimit(0);
    EXPECT_EQ(mManager.CountRedo(), 2);
    mManager.SetUndoLimit(-1);
    for (int i = 0; i < 10; i++)
        Record("n", {"n"});
    // The earlier limits of 2 and 0 no longer apply, so all ten new entries stay.
    EXPECT_EQ(mManager.CountUndo(), 10);
}

TEST_F(TransactionTest, DeletingAndPermanentUndoLeaveNothingToRedo)
{
    Record("Old", {"old"});
    Record("New", {"new"});
    // Discards "New" without applying its memo, hence the empty log.
    mManager.DeleteLastUndo();
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(NameText(mManager.GetUndoString()), "Undo Old");
    // Unlike DeleteLastUndo this does apply the memo, but the entry does not move to the redo
    // list.
    mManager.UndoPermanently();
    EXPECT_EQ(mLog, (std::vector<std::string>{"old"}));
    EXPECT_FALSE(mManager.CanUndo());
    EXPECT_FALSE(mManager.CanRedo());
}

TEST_F(TransactionTest, ResetAbandonsTheOpenTransactionWithoutUndoingIt)
{
    Record("Kept", {"k"});
    mManager.BeginTransaction(Name("Dropped"));
    mManager.AddMemo(Memo("d"));
    // Memo d is neither applied nor kept, and the finished "Kept" entry is again the one to undo.
    mManager.ResetTransaction();
    EXPECT_TRUE(mLog.empty());
    EXPECT_TRUE(mManager.GetUndoToggle());
    EXPECT_EQ(mManager.CountUndo(), 1);
    EXPECT_EQ(NameText(mManager.GetUndoString()), "Undo Kept");
    // The depth is back at 0: the next Begin opens a new transaction.
    Record("Next", {"x"});
    EXPECT_EQ(mManager.CountUndo(), 2);
}

TEST_F(TransactionTest, TheNameIsCopied)
{
    auto name = Name("Gain");
    mManager.BeginTransaction(name);
    // Changes the very object passed to BeginTransaction; a manager that held only the shared
    // pointer would now answer "Undo Changed".
    name->AssignFrom("Changed");
    mManager.AddMemo(Memo("g"));
    mManager.EndTransaction();
    EXPECT_EQ(NameText(mManager.GetUndoString()), "Undo Gain");
}
