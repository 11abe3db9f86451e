#pragma once
// The tree view: a horizontal box whose children are its columns, with a heading row and rows laid by
// data sources. The tree knows nothing of the data: its sources lay their rows through five calls (In,
// Out, AddTreeItem, AddCell, EndRow) whenever the tree rebuilds, and the tree rebuilds every row from
// scratch when a source opens, closes or is attached open, and when the document changes. Rows are 20
// pixels apart; the first holds the column headings. Built from XML as "ZTreeClass": <treecols> with
// <treecol> ("name", "flex", "width", "minwidth", "maxwidth", "label") and <treechildren> with
// <treeitem> (a ZXMLTreeData) and <treedata class="..."> (a source made by the class registry).
// Thread: the thread of the application's looper.

#include "tessel/controls/ZStringView.h"
#include "tessel/core/ZList.h"
#include "tessel/layout/ZBox.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace orvel
{

class ZTreeData;

// One column of a tree: a plain view holding the column's label; its children are the column's cells.
class ZTreeColumn : public ZView
{
public:
    ZTreeColumn(const char* name, const ZRect& frame, ZLooper* looper);
    ZTreeColumn(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZTreeColumn() override;

    // Empty when none was set.
    boost::shared_ptr<ZString> Label() const { return mLabel; }
    void SetLabel(boost::shared_ptr<ZString> label) { mLabel = label; }

private:
    boost::shared_ptr<ZString> mLabel;
};

// The first cell of a row: the row's label with a disclosure triangle when its source is a container.
// A click on the triangle opens or closes the source. The item holds its source weakly: a source that
// is gone leaves a plain row that draws its text and does nothing on a click.
class ZTreeItem : public ZStringView
{
public:
    ZTreeItem(ZTreeData* source, const ZString& text, ZLooper* looper);
    ~ZTreeItem() override;

    // The text, 10 pixels in from both sides for a container, with the triangle over it: pointing down
    // when open, right when closed.
    void Draw(const ZRect& area) override;
    // The source's OnDoubleClick.
    void MouseDoubleClick(const ZPoint& point) override;
    // Inside the triangle of a container (edges included) the source twists; then its OnClick. An
    // error raised by the source is shown to the person and the tree is rebuilt from what the sources
    // hold; it does not leave the handler.
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;

    // The triangle's hit area, (0, 4, 10, 14), in the item's own coordinates.
    boost::shared_ptr<ZRect> TwistyRect() const;
    // The source that laid the row; empty once it is gone.
    boost::shared_ptr<ZTreeData> Source() const { return mSource.lock(); }

private:
    boost::weak_ptr<ZTreeData> mSource;
};

class ZTree : public ZBox
{
public:
    // The box from the element, then the first <treecols> and the first <treechildren>; the latter
    // ends with a rebuild. Throws ZException -1 for a <treedata> the registry cannot make into a data
    // source.
    ZTree(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZTree() override;

    ZString classNameString() override { return ZString("ZTreeClass"); }
    // Hands the view's document to every source in order, then rebuilds.
    void DocumentSet() override;
    // Takes the document away from every source, so no source keeps a closed document.
    void DocumentClosed() override;
    // A new document reaches the columns and the cells after DocumentSet ran; the tree rebuilds once
    // they have it, so that the controls a rebuild binds to elements stay bound.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // The raised bevels of the headings over the columns.
    void DrawOnChildren(const ZRect& area) override;

    // One column per <treecol>, shaded by the process-wide column counter, each with a bold label
    // cell.
    void AddTreeCols(boost::shared_ptr<ZXMLElement> cols);
    // One source per <treeitem> or <treedata>, each attached; then a rebuild.
    void AddTreeChildren(boost::shared_ptr<ZXMLElement> children);
    // Appends and attaches the source; no rebuild (a source attached open rebuilds the tree itself).
    void AppendTreeData(boost::shared_ptr<ZTreeData> source);
    // Rebuilds every row: new headings, then each source's rows, then a redraw.
    void Update();

    // The row-building protocol.
    void In();
    void Out();
    void EndRow();
    // The row's item in the first column, indented by 3 + 20 per level; dropped without columns.
    void AddTreeItem(boost::shared_ptr<ZString> text, ZTreeData* source);
    // The cell in the column of that index; dropped past the last column.
    void AddCell(long column, boost::shared_ptr<ZView> cell, ZTreeData* source);
    // The cell in the first column whose label equals the text (a view has one parent); dropped when
    // no column carries it.
    void AddCell(boost::shared_ptr<ZString> label, boost::shared_ptr<ZView> cell, ZTreeData* source);

    long RowOffset() const { return mRowOffset; }
    long Depth() const { return mDepth; }
    long NumDataNodes() const { return mDataNodes.CountItems(); }
    boost::shared_ptr<ZTreeData> DataNode(long index) const { return mDataNodes.ItemAt(index); }
    // Column i, or null.
    ZTreeColumn* Column(long index) const;

    // The shade of the next column any tree makes: raised by 10 for every column, never reset.
    static int32_t NextColumnShade();

private:
    // Moves the cell to (x, row offset + 2), sizes it to the column's width less x by 18, makes it
    // follow the column's left and right edges and appends it to the column.
    void Place(ZTreeColumn* column, long x, const boost::shared_ptr<ZView>& cell);
    // A bold string view with trim mode on, for headings and column labels.
    boost::shared_ptr<ZView> MakeHeading(const char* name, const ZString& text);

    int32_t mRowOffset = 0;
    int32_t mDepth = 0;
    ZList<boost::shared_ptr<ZTreeData>> mDataNodes{"data nodes"};
    // Set while a document message passes through the tree: the rebuild waits for its end.
    bool mHoldUpdate = false;
};

} // namespace orvel
