#pragma once
// A list addressed by position, with a lock of its own. Items are held by value: a shared pointer
// item holds one reference, a plain pointer item is never deleted by the list.
// Thread: operations that change the list hold its lock throughout, so writers on several threads
// are serialised. CountItems is safe from any thread at any time. ItemAt takes no lock: a holder
// that reads on one thread while another changes the list keeps the two apart itself. The lock is
// not re-entrant, so an item's destructor must not touch the list that destroys it.

#include "tessel/core/ZDebug.h"
#include "tessel/core/ZLocker.h"

#include <atomic>
#include <functional>

namespace orvel
{

template <class T> class ZList
{
public:
    explicit ZList(const char* name) : mLocker(name) {}
    ZList() : mLocker("") {}
    // The copy's lock is named "list"; the source is read without its lock.
    ZList(const ZList<T>& other) : mLocker("list")
    {
        for (const NodeBase* node = other.mHead.next; node != &other.mHead; node = node->next)
            LinkBefore(&mHead, static_cast<const Node*>(node)->item);
    }
    ZList& operator=(const ZList&) = delete;
    // Destroys the items front to back, then the lock. Takes no lock: nobody else may use the list.
    ~ZList() { DestroyAll(); }

    void AddItem(const T& item)
    {
        ZAutoLocker lock(mLocker);
        LinkBefore(&mHead, item);
    }

    // The item takes position index; index equal to the count appends. Any other index is ignored.
    void InsertItem(long index, const T& item)
    {
        ZAutoLocker lock(mLocker);
        if (index < 0 || index > mCount.load())
            return;
        LinkBefore(NodeAt(index), item);
    }

    // Inserts into a list kept in ascending order: before every greater item and before the first
    // equal one, or not at all when unique is set and an equal item is present (answers false).
    // The search runs without the lock and only the insertion takes it, so it is not atomic
    // against another writer.
    bool InsertInOrder(T item, bool unique)
    {
        long i = 0;
        for (; i < CountItems(); ++i)
        {
            const T existing = ItemAt(i);
            if (std::less<T>()(item, existing))
                break;
            if (item == existing)
            {
                if (unique)
                    return false;
                break;
            }
        }
        InsertItem(i, item);
        return true;
    }

    // Removes every item equal to item.
    void RemoveItem(const T& item)
    {
        // A copy: item may be a reference into a node that this removes.
        const T key = item;
        ZAutoLocker lock(mLocker);
        NodeBase* node = mHead.next;
        while (node != &mHead)
        {
            NodeBase* next = node->next;
            if (static_cast<Node*>(node)->item == key)
                Unlink(node);
            node = next;
        }
    }

    // Removes the item at index; an index outside the list is ignored.
    void RemoveItemAt(long index)
    {
        ZAutoLocker lock(mLocker);
        if (index < 0 || index >= mCount.load())
            return;
        Unlink(NodeAt(index));
    }

    // Destroys all items, front to back.
    void RemoveAll()
    {
        ZAutoLocker lock(mLocker);
        DestroyAll();
    }

    // Destroys all items one at a time, last first.
    void ReverseRemoveAll()
    {
        ZAutoLocker lock(mLocker);
        while (mHead.prev != &mHead)
            Unlink(mHead.prev);
    }

    // Assigns the item at index to item and answers true whatever the index; an index outside the
    // list leaves item as it was.
    bool ItemAt(T& item, long index) const
    {
        ZASSERT(index >= 0);
        if (index >= 0 && index < mCount.load())
            item = static_cast<const Node*>(NodeAt(index))->item;
        return true;
    }

    // A copy of the item at index; an empty item for an index outside the list.
    T ItemAt(long index) const
    {
        const long count = CountItems();
        ZASSERT(index >= 0 && index < count);
        if (index < 0 || index >= count)
            return T();
        return static_cast<const Node*>(NodeAt(index))->item;
    }

    long CountItems() const { return mCount.load(); }

    // Calls f with each item, front to back, until f answers false: one walk over the list, where
    // ItemAt walks from the front for every index. Takes no lock, like ItemAt.
    template <class F> void ForEach(F&& f) const
    {
        for (const NodeBase* node = mHead.next; node != &mHead; node = node->next)
            if (!f(static_cast<const Node*>(node)->item))
                return;
    }

private:
    struct NodeBase
    {
        NodeBase* prev;
        NodeBase* next;
    };
    struct Node : NodeBase
    {
        Node(const T& i) : NodeBase{nullptr, nullptr}, item(i) {}
        T item;
    };

    // Follows index links forward from the first node; index equal to the count gives the header.
    NodeBase* NodeAt(long index) const
    {
        const NodeBase* node = mHead.next;
        for (long i = 0; i < index; ++i)
            node = node->next;
        return const_cast<NodeBase*>(node);
    }

    void LinkBefore(NodeBase* position, const T& item)
    {
        Node* node = new Node(item);
        node->next = position;
        node->prev = position->prev;
        position->prev->next = node;
        position->prev = node;
        mCount.fetch_add(1);
    }

    void Unlink(NodeBase* node)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        mCount.fetch_sub(1);
        delete static_cast<Node*>(node);
    }

    void DestroyAll()
    {
        while (mHead.next != &mHead)
            Unlink(mHead.next);
    }

    ZLocker mLocker;
    // The ring's header: position 0 is the node after it, the last position the node before it.
    NodeBase mHead{&mHead, &mHead};
    // Kept beside the ring so that counting, and testing for emptiness, from another thread is
    // neither a walk over links being changed nor a data race.
    std::atomic<long> mCount{0};
};

} // namespace orvel
