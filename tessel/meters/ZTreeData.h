#pragma once
// The data sources behind a tree view's rows. A source may hold child sources, knows the tree view it
// is attached to and the document that view shows, and carries two flags: open (the rows of its
// children follow its own, one level deeper) and container (its row shows a disclosure triangle).
// The tree view owns its root sources and every source owns its children, so releasing a root
// releases its whole subtree. ZXMLTreeData is the source whose rows and children are written out in
// a <treeitem> element.
// Thread: the thread of the application's looper, like the tree view. The children list takes its
// lock to add an item and to empty itself; it is read by position without it.

#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZDocument;
class ZTree;
class ZXMLElement;

class ZTreeData : public ZHandler, public boost::enable_shared_from_this<ZTreeData>
{
public:
    // Both read nothing from XML: closed, not a container, no tree, no document, no children.
    explicit ZTreeData(ZLooper* looper);
    ZTreeData(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZTreeData() override;
    ZTreeData(const ZTreeData&) = delete;
    ZTreeData& operator=(const ZTreeData&) = delete;

    // Runs after the document was stored and handed to every child; does nothing here.
    virtual void DocumentSet() {}
    // Lays the source's rows into the tree (AddTreeItem, AddCell, EndRow), then, when open, In, the
    // children's rows and Out.
    virtual void ConvertToRows() = 0;
    // Make and drop the child sources.
    virtual void OnOpen() = 0;
    virtual void OnClose() = 0;
    // Stores the tree; a source that is open builds its children at once and rebuilds the tree.
    virtual void Attach(ZTree* tree);
    // A mouse-down and a double click on the source's row; both do nothing here.
    virtual void OnClick() {}
    virtual void OnDoubleClick() {}

    // Each sets the flag, runs OnOpen or OnClose and rebuilds the attached tree. An exception from
    // the hook leaves at once: the flag keeps its new value and the tree is not rebuilt.
    void Open();
    void Close();
    void Twist();
    // Stores the document, hands it to every child in order, then runs DocumentSet.
    void SetDocument(ZDocument* document);

    bool IsOpen() const { return mOpen; }
    bool IsContainer() const { return mContainer; }
    ZTree* Tree() const { return mTree; }
    ZDocument* Document() const { return mDocument; }
    long NumChildren() const { return mChildren.CountItems(); }
    // The child at index; empty outside the list.
    boost::shared_ptr<ZTreeData> ChildAt(long index) const;

protected:
    // Lays every child's rows one level deeper; used by ConvertToRows of an open source.
    void ConvertChildrenToRows();

    ZTree* mTree = nullptr;
    bool mOpen = false;
    bool mContainer = false;
    ZDocument* mDocument = nullptr;
    ZList<boost::shared_ptr<ZTreeData>> mChildren{"children"};
};

// The source of one <treeitem>: "container" and "open" ("true" only) set the flags; each <treerow>
// is one row of <treecell>s ("label", and "column" naming the column that takes the cell); the items
// of the first <treechildren> become the children when the source opens: <treeitem> for a nested
// source, <treedata class="..."> for a source made by the class registry.
class ZXMLTreeData : public ZTreeData
{
public:
    ZXMLTreeData(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZXMLTreeData() override;

    // Every <treerow> in order, then, when open, the children one level deeper. Lays nothing while
    // the source is not attached to a tree.
    void ConvertToRows() override;
    // Appends the children of the first <treechildren> (the list is not emptied first) and attaches
    // each; a <treedata> also gets the document. Throws ZException -1 for a <treedata> whose "class"
    // is missing, unregistered or not a tree data source; the children made before it stay.
    void OnOpen() override;
    // Releases every child.
    void OnClose() override;
    // One row: the first cell without "column" is the row's tree item, later ones go to columns 1, 2,
    // ... by order; a cell with "column" goes to every column of that label; then EndRow. A cell
    // without "label" shows an empty text.
    void AddTreeRow(boost::shared_ptr<ZXMLElement> row);

    boost::shared_ptr<ZXMLElement> Element() const { return mElement; }

private:
    boost::shared_ptr<ZXMLElement> mElement;
};

} // namespace orvel
