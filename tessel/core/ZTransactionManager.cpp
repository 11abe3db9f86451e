/*
 * Records changes as transactions of memos and moves them between two lists, newest at the front
 * of each. Begin puts the transaction on the undo list before it has memos, AddMemo fills it
 * through mOpenTransaction, and the outermost End drops it if empty and trims the list. Undo and
 * Redo take the front transaction of one list, apply it and put it at the front of the other.
 */
#include "tessel/core/ZTransactionManager.h"

namespace orvel
{

// ---------------------------------------------------------------------------------------------------
// Transactions

ZTransaction::ZTransaction() = default;

ZTransaction::~ZTransaction()
{
    mMemoList.RemoveAll();
}

void ZTransaction::Undo()
{
    // Later memos may build on earlier ones, so three memos are applied as 2, 1, 0. The same Apply
    // serves Redo, so a memo has to be able to reverse what it last did.
    const long count = mMemoList.CountItems();
    for (long i = count - 1; i >= 0; i--)
        if (auto memo = ItemAt(i))
            memo->Apply();
}

void ZTransaction::Redo()
{
    const long count = mMemoList.CountItems();
    for (long i = 0; i < count; i++)
        if (auto memo = ItemAt(i))
            memo->Apply();
}

boost::shared_ptr<ZMemo> ZTransaction::ItemAt(long position)
{
    if (position < 0 || position >= mMemoList.CountItems())
        return {};
    return mMemoList.ItemAt(position);
}

void ZTransaction::ReverseRemoveAll()
{
    mMemoList.ReverseRemoveAll();
}

void ZTransaction::AddItem(boost::shared_ptr<ZMemo> memo)
{
    // Null memos are kept out, so a null ItemAt(0) means the transaction is empty, which
    // EndTransaction relies on.
    if (memo)
        mMemoList.AddItem(memo);
}

void ZTransaction::SetTransactionString(boost::shared_ptr<ZString> name)
{
    // A transaction begun without a name shows as an empty one after "Undo ".
    mTransactionString.reset(new ZString(name ? *name : ZString("")));
}

boost::shared_ptr<ZString> ZTransaction::GetTransactionString()
{
    if (!mTransactionString)
        return {};
    return boost::shared_ptr<ZString>(new ZString(*mTransactionString));
}

// ---------------------------------------------------------------------------------------------------
// The manager

ZTransactionManager::ZTransactionManager() = default;

ZTransactionManager::ZTransactionManager(boost::shared_ptr<ZXMLElement>) {}

ZTransactionManager::~ZTransactionManager()
{
    // The qualified name states which version runs: in a destructor an override in a derived class
    // is no longer reached.
    ZTransactionManager::DeleteAll();
}

void ZTransactionManager::BeginTransaction(boost::shared_ptr<ZString> name)
{
    if (mTransactionDepth == 0)
    {
        // A new action makes what was undone unreachable, but what can still be undone stays.
        mRedoList.RemoveAll();
        boost::shared_ptr<ZTransaction> transaction(new ZTransaction);
        transaction->SetTransactionString(name);
        mOpenTransaction = transaction;
        mUndoList.InsertItem(0, transaction);
    }
    // Counts nesting: Begin, Begin, End, End gives 1, 2, 1, 0, and only the step to 0 closes the
    // recording.
    mTransactionDepth++;
}

void ZTransactionManager::AddMemo(boost::shared_ptr<ZMemo> memo)
{
    if (mOpenTransaction)
        mOpenTransaction->AddItem(memo);
}

void ZTransactionManager::EndTransaction()
{
    if (mTransactionDepth > 0)
        mTransactionDepth--;
    if (mTransactionDepth > 0)
        return;
    // Dropped before the limit is applied, so an empty recording does not push out the oldest real
    // transaction.
    if (mOpenTransaction && !mOpenTransaction->ItemAt(0))
        mUndoList.RemoveItem(mOpenTransaction);
    mUndoToggle = true;
    // While recording, the list may stand one above the limit: with a limit of 2 and two finished
    // transactions, Begin makes three and this trims back to two.
    SetUndoLimit(mUndoLimit);
}

void ZTransactionManager::ResetTransaction()
{
    if (mTransactionDepth <= 0)
        return;
    // Ends all nesting levels at once. The redo list that BeginTransaction emptied is not
    // restored.
    mTransactionDepth = 0;
    if (mOpenTransaction)
        mUndoList.RemoveItem(mOpenTransaction);
    mUndoToggle = true;
}

bool ZTransactionManager::CanUndo()
{
    return mUndoList.CountItems() > 0;
}

bool ZTransactionManager::CanRedo()
{
    return mRedoList.CountItems() > 0;
}

bool ZTransactionManager::CanToggle()
{
    return mUndoToggle ? CanUndo() : CanRedo();
}

namespace
{

boost::shared_ptr<ZString> CommandText(const char* verb, const ZList<boost::shared_ptr<ZTransaction>>& list)
{
    boost::shared_ptr<ZString> text(new ZString(verb));
    // With an empty list the verb stands alone, as "Undo ".
    if (list.CountItems() > 0)
        if (auto name = list.ItemAt(0)->GetTransactionString())
            text->Cat(*name);
    return text;
}

} // namespace

boost::shared_ptr<ZString> ZTransactionManager::GetUndoString()
{
    return CommandText("Undo ", mUndoList);
}

boost::shared_ptr<ZString> ZTransactionManager::GetRedoString()
{
    return CommandText("Redo ", mRedoList);
}

void ZTransactionManager::Undo()
{
    if (mUndoList.CountItems() == 0)
        return;
    // The local reference keeps the transaction alive between leaving one list and joining the
    // other.
    boost::shared_ptr<ZTransaction> transaction = mUndoList.ItemAt(0);
    mUndoList.RemoveItemAt(0);
    transaction->Undo();
    // Front insertion keeps the order: undoing B, then A, leaves A ahead of B, so Redo takes A
    // first.
    mRedoList.InsertItem(0, transaction);
    mUndoToggle = false;
}

void ZTransactionManager::Redo()
{
    if (mRedoList.CountItems() == 0)
        return;
    boost::shared_ptr<ZTransaction> transaction = mRedoList.ItemAt(0);
    mRedoList.RemoveItemAt(0);
    transaction->Redo();
    mUndoList.InsertItem(0, transaction);
    mUndoToggle = true;
}

void ZTransactionManager::ToggleUndo()
{
    if (mUndoToggle)
        Undo();
    else
        Redo();
}

bool ZTransactionManager::GetUndoToggle()
{
    return mUndoToggle;
}

void ZTransactionManager::DeleteLastUndo()
{
    mUndoList.RemoveItemAt(0);
}

void ZTransactionManager::UndoPermanently()
{
    // Neither the redo list nor the toggle changes here, unlike in Undo.
    if (mUndoList.CountItems() == 0)
        return;
    boost::shared_ptr<ZTransaction> transaction = mUndoList.ItemAt(0);
    mUndoList.RemoveItemAt(0);
    transaction->Undo();
}

long ZTransactionManager::GetUndoLimit()
{
    return mUndoLimit;
}

void ZTransactionManager::SetUndoLimit(long limit)
{
    mUndoLimit = limit;
    if (limit < 0)
        return;
    // The newest is at index 0, so trimming works from the end: five transactions with a limit of
    // 2 lose indexes 4, 3 and 2. A limit of 0 empties the list; the redo list is not trimmed.
    while (mUndoList.CountItems() > limit)
        mUndoList.RemoveItemAt(mUndoList.CountItems() - 1);
}

void ZTransactionManager::DeleteAll()
{
    // Resetting first brings the depth to 0, so the next BeginTransaction opens a new transaction
    // instead of nesting in one no longer listed.
    ResetTransaction();
    mRedoList.ReverseRemoveAll();
    mUndoList.ReverseRemoveAll();
}

boost::shared_ptr<ZTransaction> ZTransactionManager::GetOpenTransaction()
{
    return mOpenTransaction;
}

} // namespace orvel
