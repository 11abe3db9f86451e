// The tree view, its columns and its row items.

#include "tessel/meters/ZTree.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/meters/ZTreeData.h"

#include <cmath>

namespace orvel
{

namespace
{

// A cell starts 2 below its row's top and is 18 high, so it ends where the next row begins: the
// row at offset 20 holds cells from 22 to 40. Changing one of these three heights means adjusting
// the others.
constexpr int32_t kRowHeight = 20;
constexpr int32_t kCellHeight = 18;
constexpr int32_t kCellTop = 2;
constexpr int32_t kCellLeft = 3;
constexpr int32_t kIndent = 20;

// The shade every new column starts from, for the whole process.
int32_t sColumnShade = 0;

// A number attribute truncated toward zero; 0 when absent.
long ReadTruncated(const boost::shared_ptr<ZXMLElement>& xml, const char* name)
{
    if (!xml->HasAttr(name))
        return 0;
    const double value = xml->GetDouble(name);
    // Values that are not finite or do not fit 32 bits also read as 0, so the casts to int32_t and
    // int in AddTreeCols stay in range.
    if (!std::isfinite(value) || value > 2147483647.0 || value < -2147483648.0)
        return 0;
    return long(std::trunc(value));
}

uint8_t Wrap(int32_t component)
{
    // The remainder of a negative number is negative in C++, hence the added 256 and the second
    // remainder: -66 becomes 190, and 260 becomes 4.
    return uint8_t(((component % 256) + 256) % 256);
}

ZLooper* LooperOf(ZHandler* handler)
{
    // Views made by the tree get the application's looper; the handler's own serves when there is
    // no application.
    ZApp* app = handler->App();
    return app ? AppAsLooper(app) : handler->Looper();
}

} // namespace

// ---- ZTreeColumn ----

ZTreeColumn::ZTreeColumn(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}

ZTreeColumn::ZTreeColumn(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper) {}

ZTreeColumn::~ZTreeColumn() = default;

// ---- ZTreeItem ----

ZTreeItem::ZTreeItem(ZTreeData* source, const ZString& text, ZLooper* looper)
    : ZStringView("tree item", ZRect(0, 0, 10, 10), text, looper)
{
    if (source)
        mSource = source->weak_from_this();
}

ZTreeItem::~ZTreeItem() = default;

boost::shared_ptr<ZRect> ZTreeItem::TwistyRect() const
{
    // The area that takes a twist click. It is larger than the triangle Draw paints, which spans 2
    // to 8 across and 4 to 10 down.
    return boost::shared_ptr<ZRect>(new ZRect(0, 4, 10, 14));
}

void ZTreeItem::Draw(const ZRect&)
{
    if (!DrawingContext())
        return;
    const boost::shared_ptr<ZTreeData> source = mSource.lock();
    SetTrimEllipsis(true);
    const ZRect bounds = Bounds();
    // An item whose source has gone is still drawn, as a plain row.
    if (!source || !source->IsContainer())
    {
        DrawString(mText, bounds, false, mAlignment, false);
    }
    else
    {
        const int32_t w = int32_t(Width()), h = int32_t(Height());
        // The text starts at 10 to leave room for the triangle, which points down for an open
        // container and right for a closed one.
        DrawString(mText, ZRect(10, 0, w - 10, h), false, mAlignment, false);
        ClearPath();
        if (source->IsOpen())
        {
            MoveToPoint(ZPoint{2, 4});
            AddLineToPath(ZPoint{2, 4}, ZPoint{8, 4});
            AddLineToPath(ZPoint{8, 4}, ZPoint{5, 10});
        }
        else
        {
            MoveToPoint(ZPoint{2, 4});
            AddLineToPath(ZPoint{2, 4}, ZPoint{8, 7});
            AddLineToPath(ZPoint{8, 7}, ZPoint{2, 10});
        }
        ClosePath();
        SetAntiAliased(true);
        SetPenWidth(1);
        SetBrushColor(ZColor(0, 0, 0, 128));
        FillPath();
    }
    SetTrimEllipsis(false);
}

void ZTreeItem::MouseDoubleClick(const ZPoint&)
{
    if (const boost::shared_ptr<ZTreeData> source = mSource.lock())
    {
        // An exception is shown here and does not leave the mouse handler.
        try
        {
            source->OnDoubleClick();
        }
        catch (const ZException& e)
        {
            e.Display();
        }
    }
}

void ZTreeItem::MouseDown(const ZPoint& point, unsigned long)
{
    // Held for the whole click: the twist rebuilds the tree, which lets go of this item's row.
    const boost::shared_ptr<ZTreeData> source = mSource.lock();
    if (!source)
        return;
    try
    {
        if (source->IsContainer())
        {
            const boost::shared_ptr<ZRect> r = TwistyRect();
            // The edges count as inside, so a click at x = 10 still twists. OnClick below runs as
            // well, after a twist too.
            if (point.x >= r->left && point.x <= r->right && point.y >= r->top && point.y <= r->bottom)
                source->Twist();
        }
        source->OnClick();
    }
    catch (const ZException& e)
    {
        // A click has nobody to report to but the person; the rows then show what the sources hold.
        e.Display();
        // The source may have no tree. The rebuild can itself throw, so it has its own handler,
        // and that failure is shown too.
        if (ZTree* tree = source->Tree())
        {
            try
            {
                tree->Update();
            }
            catch (const ZException& again)
            {
                again.Display();
            }
        }
    }
}

// ---- ZTree ----

int32_t ZTree::NextColumnShade()
{
    return sColumnShade;
}

ZTree::ZTree(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZBox(xml, looper)
{
    // Columns come first because rows are placed into them: AddTreeChildren ends in Update, and a
    // cell without a column is dropped.
    if (boost::shared_ptr<ZXMLElement> cols = xml->GetChildElement("treecols", 0))
        AddTreeCols(cols);
    if (boost::shared_ptr<ZXMLElement> children = xml->GetChildElement("treechildren", 0))
        AddTreeChildren(children);
}

ZTree::~ZTree()
{
    // The sources were handed a bare pointer to this tree by Attach, so the tree lets go of them
    // while it is still whole, before the base class and its columns are destroyed.
    mDataNodes.RemoveAll();
}

ZTreeColumn* ZTree::Column(long index) const
{
    boost::shared_ptr<ZView> child;
    // Gives null for a bad index and for a child that is not a ZTreeColumn, so callers check the
    // result. The pointer is borrowed from the tree's child list and lasts only as long as that
    // column does.
    if (index < 0 || index >= NumChildren() || !Child(child, index))
        return nullptr;
    return dynamic_cast<ZTreeColumn*>(child.get());
}

boost::shared_ptr<ZView> ZTree::MakeHeading(const char* name, const ZString& text)
{
    boost::shared_ptr<ZStringView> cell(new ZStringView(name, ZRect(2, 0, 10, 10), text, LooperOf(this)));
    // The font is copied before it is made bold, so that other holders of the cell's font are not
    // changed with it.
    boost::shared_ptr<ZFont> bold(cell->Font() ? new ZFont(*cell->Font()) : new ZFont());
    bold->SetBold(true);
    cell->SetFont(bold);
    cell->SetTrimMode(true);
    return cell;
}

void ZTree::AddTreeCols(boost::shared_ptr<ZXMLElement> cols)
{
    long k = 0;
    const long n = cols->NumChildElements();
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> col = cols->GetChildElement(int(i));
        // Skipped elements do not advance k, which numbers the columns made here: when a foreign
        // element comes first, the first treecol has i = 1 but k = 0. AddCell takes k as a child
        // index, which fits as long as the columns are the tree's only children.
        if (!col || !col->IsName("treecol"))
            continue;
        const char* name = col->GetValue("name");
        const long flex = ReadTruncated(col, "flex");
        const long width = ReadTruncated(col, "width");
        const long minWidth = ReadTruncated(col, "minwidth");
        const long maxWidth = ReadTruncated(col, "maxwidth");
        boost::shared_ptr<ZString> label = col->GetZString("label");
        if (!label)
            label.reset(new ZString("untitled column"));

        boost::shared_ptr<ZTreeColumn> column(
            new ZTreeColumn(name, ZRect(0, 0, int32_t(width), 100), LooperOf(this)));
        column->SetLabel(label);
        column->SetMaxWidth(int(maxWidth));
        column->SetMinWidth(int(minWidth));
        column->SetFlex(flex);
        column->SetAlign(3);
        // The shade carries on from column to column and from tree to tree. At 0 the colour is
        // (190, 190, 200), at 10 it is (200, 200, 210), and at 60 the blue part wraps round,
        // giving (250, 250, 4).
        const int32_t c = sColumnShade;
        column->SetBackgroundColor(ZColor(Wrap(c - 66), Wrap(c - 66), Wrap(c - 56), 255));
        column->SetBackgroundDrawing(true);
        // The column has to be a child before its heading is added, since AddCell looks it up by
        // index.
        AddChild(column, false);

        AddCell(k, MakeHeading("a cell", *label), nullptr);
        k += 1;
        sColumnShade += 10;
    }
    mRowOffset += kRowHeight;
}

void ZTree::AddTreeChildren(boost::shared_ptr<ZXMLElement> children)
{
    const long n = children->NumChildElements();
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> item = children->GetChildElement(int(i));
        if (!item)
            continue;
        if (item->IsName("treeitem"))
        {
            AppendTreeData(boost::shared_ptr<ZTreeData>(new ZXMLTreeData(item, Looper())));
        }
        else if (item->IsName("treedata"))
        {
            const char* className = item->GetValue("class");
            ZApp* app = App();
            // The same error covers a missing class attribute, a view without an application and
            // an application without a registry. It leaves the ZTree constructor, so no tree is
            // made.
            if (!className || !app || !app->ClassRegistry())
                ZTHROW(-1, "Unregistered Class found in xml\n");
            boost::shared_ptr<ZTreeData> source =
                boost::dynamic_pointer_cast<ZTreeData>(app->ClassRegistry()->ClassInstance(className, item));
            // Reached when the registry gives nothing for the name, or gives an object that is not
            // a tree data source.
            if (!source)
                ZTHROW(-1, "A treedata class must name a tree data source\n");
            AppendTreeData(source);
        }
    }
    // AppendTreeData does not call Update, so one rebuild here serves the whole list. Other
    // callers of AppendTreeData need to call Update themselves to see the new rows.
    Update();
}

void ZTree::AppendTreeData(boost::shared_ptr<ZTreeData> source)
{
    if (!source)
        return;
    mDataNodes.AddItem(source);
    source->Attach(this);
}

// Rebuilds everything: the columns are emptied, the headings laid again at offset 0, and the
// sources asked in order for their rows. Cells are not reused, so a pointer to an old row item
// should not be kept across this call.
void ZTree::Update()
{
    if (mHoldUpdate)
        return;
    mRowOffset = 0;
    const long columns = NumChildren();
    for (long i = 0; i < columns; i++)
    {
        ZTreeColumn* column = Column(i);
        if (!column)
            continue;
        column->RemoveAllChildren();
        const boost::shared_ptr<ZString> label = column->Label();
        AddCell(i, MakeHeading("heading", label ? *label : ZString("")), nullptr);
    }
    // Moves past the headings, so the first source starts at offset 20 and its cells at 22.
    mRowOffset += kRowHeight;
    const long n = mDataNodes.CountItems();
    for (long i = 0; i < n; i++)
    {
        const boost::shared_ptr<ZTreeData> node = mDataNodes.ItemAt(i);
        if (!node)
            continue;
        try
        {
            node->ConvertToRows();
        }
        catch (const ZException&)
        {
            // A source whose description cannot be read keeps the rows it laid; the next source
            // starts at the top level again.
            mDepth = 0;
        }
    }
    Invalidate();
}

void ZTree::DocumentSet()
{
    const long n = mDataNodes.CountItems();
    // The sources get the document before the rebuild, so the rows are laid from sources that know
    // it. When this runs inside HandleZMessage, the Update below returns at once and the rebuild
    // follows later.
    for (long i = 0; i < n; i++)
        if (const boost::shared_ptr<ZTreeData> node = mDataNodes.ItemAt(i))
            node->SetDocument(Document());
    Update();
}

void ZTree::DocumentClosed()
{
    const long n = mDataNodes.CountItems();
    // The sources let go of the document, but no rebuild follows here: the rows stay as they were
    // until the next Update.
    for (long i = 0; i < n; i++)
        if (const boost::shared_ptr<ZTreeData> node = mDataNodes.ItemAt(i))
            node->SetDocument(nullptr);
}

void ZTree::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what != ZDOCUMENTNEW && message->what != ZDOCUMENTCHANGED)
    {
        ZBox::HandleZMessage(message);
        return;
    }
    // The view passes a document to its children after DocumentSet, and each child then lets go of
    // the elements it was bound to: a rebuild inside DocumentSet would lose the bindings of its cells.
    mHoldUpdate = true;
    try
    {
        ZBox::HandleZMessage(message);
    }
    catch (...)
    {
        // The flag has to be cleared on this path too; left set, it would make later calls to
        // Update return without doing anything.
        mHoldUpdate = false;
        throw;
    }
    // Cleared before the call, since Update does nothing while it is set.
    mHoldUpdate = false;
    Update();
}

void ZTree::DrawOnChildren(const ZRect&)
{
    if (!DrawingContext())
        return;
    const long n = NumChildren();
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZView> column;
        if (!Child(column, i))
            continue;
        // Draws a raised edge round the 18-high heading of a column, dark at the right and bottom
        // and light at the left and top. A column framed from 100 to 200 gets its dark upright at
        // x = 199 and its light one at x = 100.
        const ZRect f = column->Frame();
        const long L = f.left, R = f.right;
        SetPenColor(ZColor(0, 0, 0, 128));
        StrokeLine(R - 1, 0, R - 1, 18);
        StrokeLine(L, 18, R - 1, 18);
        SetPenColor(ZColor(255, 255, 255, 200));
        StrokeLine(L, 0, L, 18);
        StrokeLine(L + 1, 0, R - 1, 0);
    }
}

void ZTree::In()
{
    mDepth += 1;
}

void ZTree::Out()
{
    mDepth -= 1;
    // An Out without a matching In cannot push later rows left of the top level.
    if (mDepth < 0)
        mDepth = 0;
}

void ZTree::EndRow()
{
    // Cells placed between two calls share one row, because Place reads the same mRowOffset for
    // each of them.
    mRowOffset += kRowHeight;
}

void ZTree::Place(ZTreeColumn* column, long x, const boost::shared_ptr<ZView>& cell)
{
    // A cell that already stands in a column stays there.
    if (!cell || cell->Parent())
        return;
    cell->Move(ZPoint{int32_t(x), mRowOffset + kCellTop});
    // A deep item can start beyond a narrow column's right edge: at depth 3, x is 63, and in a
    // column 50 wide the width becomes 0 instead of -13.
    cell->Resize(std::max(0L, column->Width() - x), kCellHeight);
    cell->SetFollow(kFollowLeft | kFollowRight);
    // The cell comes with the document: the message a document-less child would get makes a view
    // let go of the element it was just bound to.
    if (!cell->Document() && column->Document())
        cell->SetDocument(column->Document());
    // Added last, once the cell has its position, size and document.
    column->AddChild(cell, false);
}

void ZTree::AddTreeItem(boost::shared_ptr<ZString> text, ZTreeData* source)
{
    ZTreeColumn* first = Column(0);
    if (!first)
        return;
    boost::shared_ptr<ZTreeItem> item(new ZTreeItem(source, text ? *text : ZString(""), LooperOf(this)));
    // The depth indents the first column alone: depth 0 starts at 3 and depth 2 at 43. Cells added
    // through AddCell start at 3 whatever the depth.
    Place(first, long(kCellLeft) + long(kIndent) * mDepth, item);
}

void ZTree::AddCell(long column, boost::shared_ptr<ZView> cell, ZTreeData*)
{
    // A cell for an index without a column is silently dropped.
    if (ZTreeColumn* c = Column(column))
        Place(c, kCellLeft, cell);
}

void ZTree::AddCell(boost::shared_ptr<ZString> label, boost::shared_ptr<ZView> cell, ZTreeData*)
{
    if (!label)
        return;
    const long n = NumChildren();
    for (long i = 0; i < n; i++)
    {
        ZTreeColumn* c = Column(i);
        // The first column with an equal label takes the cell, so with duplicate labels the later
        // columns get nothing. A label that matches no column drops the cell without an error.
        if (c && c->Label() && c->Label()->IsEqual(*label))
        {
            Place(c, kCellLeft, cell);
            return;
        }
    }
}

} // namespace orvel
