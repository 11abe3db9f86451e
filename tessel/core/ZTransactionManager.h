#pragma once
// A document's undo history: named transactions, each an ordered list of memos, kept on an undo and
// a redo list. Recordings nest (a transaction begun inside another joins the outer one), the undo
// list is bounded (4096 by default), and a toggle lets one command alternate undo and redo.
// Thread: main thread. The lists carry their own locks, but the manager has none: each operation
// is a sequence of separate list steps.

#include "tessel/core/ZList.h"
#include "tessel/core/ZMemo.h"
#include "tessel/core/ZObject.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

// One undoable step: memos applied last first to undo and first first to redo.
class ZTransaction
{
public:
    ZTransaction();
    virtual ~ZTransaction();
    ZTransaction(const ZTransaction&) = delete;
    ZTransaction& operator=(const ZTransaction&) = delete;

    virtual void Undo();
    virtual void Redo();
    // Null for a position outside the list.
    virtual boost::shared_ptr<ZMemo> ItemAt(long position);
    // Drops every memo, last first, applying none.
    virtual void ReverseRemoveAll();
    virtual void AddItem(boost::shared_ptr<ZMemo> memo);
    // Keeps a copy of the text; later changes to the caller's string do not reach it.
    virtual void SetTransactionString(boost::shared_ptr<ZString> name);
    // A new copy of the name; null when none is set.
    virtual boost::shared_ptr<ZString> GetTransactionString();

    long CountMemos() const { return mMemoList.CountItems(); }

private:
    ZList<boost::shared_ptr<ZMemo>> mMemoList{"MemoList"};
    boost::shared_ptr<ZString> mTransactionString;
};

class ZTransactionManager : private ZObject
{
public:
    ZTransactionManager();
    // Reads nothing from the element.
    explicit ZTransactionManager(boost::shared_ptr<ZXMLElement> xml);
    ~ZTransactionManager() override;

    // Outermost: drops what could be redone, opens a new transaction at the front of the undo list.
    // Nested: only deepens the recording; the name is not kept.
    virtual void BeginTransaction(boost::shared_ptr<ZString> name);
    // Joins the transaction begun last (also after it ended); dropped when none was ever begun.
    virtual void AddMemo(boost::shared_ptr<ZMemo> memo);
    // At the outermost level: drops an empty transaction, turns the toggle to undo, applies the limit.
    virtual void EndTransaction();
    // Abandons a recording under way without taking its changes back.
    virtual void ResetTransaction();
    virtual bool CanUndo();
    virtual bool CanRedo();
    virtual bool CanToggle();
    // "Undo " or "Redo " followed by the name of the transaction the command would take.
    virtual boost::shared_ptr<ZString> GetUndoString();
    virtual boost::shared_ptr<ZString> GetRedoString();
    virtual void Undo();
    virtual void Redo();
    virtual void ToggleUndo();
    virtual bool GetUndoToggle();
    // Drops the newest undoable transaction without applying it.
    virtual void DeleteLastUndo();
    // Undoes the newest transaction so that it cannot be redone.
    virtual void UndoPermanently();
    virtual long GetUndoLimit();
    // Trims the undo list to limit transactions, oldest first; a negative limit never trims.
    virtual void SetUndoLimit(long limit);
    virtual void DeleteAll();
    virtual boost::shared_ptr<ZTransaction> GetOpenTransaction();

    long CountUndo() const { return mUndoList.CountItems(); }
    long CountRedo() const { return mRedoList.CountItems(); }

    static constexpr long kDefaultUndoLimit = 4096;

private:
    ZList<boost::shared_ptr<ZTransaction>> mUndoList{"TransactionList"};
    ZList<boost::shared_ptr<ZTransaction>> mRedoList{"TransactionList"};
    long mTransactionDepth = 0;
    long mUndoLimit = kDefaultUndoLimit;
    boost::shared_ptr<ZTransaction> mOpenTransaction;
    bool mUndoToggle = false;
};

} // namespace orvel
