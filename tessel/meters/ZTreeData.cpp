// The tree's data sources: the shared mechanics of opening, closing, attaching and handing the
// document down, and the source written out in XML.

#include "tessel/meters/ZTreeData.h"

#include "tessel/controls/ZStringView.h"
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/meters/ZTree.h"

namespace orvel
{

// ---- ZTreeData ----

ZTreeData::ZTreeData(ZLooper* looper) : ZHandler(looper) {}

ZTreeData::ZTreeData(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZHandler(element, looper) {}

ZTreeData::~ZTreeData()
{
    mChildren.RemoveAll();
}

boost::shared_ptr<ZTreeData> ZTreeData::ChildAt(long index) const
{
    // An index outside the list gives an empty pointer, which is why the loops over the children
    // test each result before using it.
    if (index < 0 || index >= mChildren.CountItems())
        return boost::shared_ptr<ZTreeData>();
    return mChildren.ItemAt(index);
}

void ZTreeData::Attach(ZTree* tree)
{
    // The tree is stored before OnOpen runs because ZXMLTreeData::OnOpen passes mTree on to each
    // child it attaches.
    mTree = tree;
    if (!mOpen)
        return;
    OnOpen();
    // Open children attached inside OnOpen have already rebuilt the tree themselves. An open
    // source with two open, childless children therefore rebuilds it three times: once per child
    // and once here.
    if (mTree)
        mTree->Update();
}

void ZTreeData::Open()
{
    // The flag goes first: a rebuild started by a child during OnOpen calls ConvertToRows, which
    // lays the children only when mOpen is set.
    mOpen = true;
    OnOpen();
    if (mTree)
        mTree->Update();
}

void ZTreeData::Close()
{
    mOpen = false;
    OnClose();
    if (mTree)
        mTree->Update();
}

void ZTreeData::Twist()
{
    // Branching on the flag makes the two hooks alternate. An XML source relies on that, since its
    // OnOpen appends to the list and only OnClose empties it.
    if (mOpen)
    {
        mOpen = false;
        OnClose();
    }
    else
    {
        mOpen = true;
        OnOpen();
    }
    if (mTree)
        mTree->Update();
}

void ZTreeData::SetDocument(ZDocument* document)
{
    mDocument = document;
    // The count is taken once, so a child added during the loop is not visited. DocumentSet comes
    // last and finds the children already holding the document.
    const long n = mChildren.CountItems();
    for (long i = 0; i < n; i++)
        if (const boost::shared_ptr<ZTreeData> child = ChildAt(i))
            child->SetDocument(document);
    DocumentSet();
}

void ZTreeData::ConvertChildrenToRows()
{
    // In and Out must pair up, or the rows that follow are laid at the wrong depth. mTree is not
    // tested here; ZXMLTreeData::ConvertToRows returns early without one.
    mTree->In();
    const long n = mChildren.CountItems();
    for (long i = 0; i < n; i++)
        if (const boost::shared_ptr<ZTreeData> child = ChildAt(i))
            child->ConvertToRows();
    mTree->Out();
}

// ---- ZXMLTreeData ----

ZXMLTreeData::ZXMLTreeData(boost::shared_ptr<ZXMLElement> element, ZLooper* looper)
    : ZTreeData(element, looper), mElement(element)
{
    // The flags must be known before Attach, which builds the children at once when mOpen is set.
    // Without an element both stay false.
    if (element)
    {
        mContainer = element->GetBool("container");
        mOpen = element->GetBool("open");
    }
}

ZXMLTreeData::~ZXMLTreeData() = default;

void ZXMLTreeData::OnOpen()
{
    if (!mElement)
        return;
    const boost::shared_ptr<ZXMLElement> children = mElement->GetChildElement("treechildren", 0);
    if (!children)
        return;
    const long n = children->NumChildElements();
    for (long i = 0; i < n; i++)
    {
        const boost::shared_ptr<ZXMLElement> item = children->GetChildElement(int(i));
        if (!item)
            continue;
        if (item->IsName("treeitem"))
        {
            boost::shared_ptr<ZTreeData> child(new ZXMLTreeData(item, Looper()));
            // Listed before it is attached, so that a rebuild triggered by Attach can already
            // reach the child through this source.
            mChildren.AddItem(child);
            child->Attach(mTree);
        }
        else if (item->IsName("treedata"))
        {
            const char* className = item->GetValue("class");
            ZApp* app = App();
            if (!className || !app || !app->ClassRegistry())
                ZTHROW(-1, "Unregistered Class found in xml\n");
            boost::shared_ptr<ZTreeData> child =
                boost::dynamic_pointer_cast<ZTreeData>(app->ClassRegistry()->ClassInstance(className, item));
            if (!child)
                ZTHROW(-1, "A treedata class must name a tree data source\n");
            mChildren.AddItem(child);
            child->Attach(mTree);
            // Coming after Attach, this also reaches the children that a source attached open has
            // just made; its own OnOpen ran before the document arrived.
            child->SetDocument(mDocument);
        }
    }
}

void ZXMLTreeData::OnClose()
{
    mChildren.RemoveAll();
}

void ZXMLTreeData::ConvertToRows()
{
    if (!mTree || !mElement)
        return;
    for (const boost::shared_ptr<ZXMLElement>& row : mElement->ChildElements("treerow"))
        AddTreeRow(row);
    if (mOpen)
        ConvertChildrenToRows();
}

void ZXMLTreeData::AddTreeRow(boost::shared_ptr<ZXMLElement> row)
{
    if (!mTree || !row)
        return;
    ZApp* app = App();
    ZLooper* looper = app ? AppAsLooper(app) : Looper();
    // Counts only the cells without a column name. For cells unnamed, "Size", unnamed, unnamed,
    // the targets are the tree item, the column labelled "Size", column 1 and column 2.
    long unnamed = 0;
    for (const boost::shared_ptr<ZXMLElement>& cell : row->ChildElements("treecell"))
    {
        boost::shared_ptr<ZString> label = cell->GetZString("label");
        if (!label)
            label.reset(new ZString(""));
        boost::shared_ptr<ZString> column = cell->GetZString("column");
        if (!column && unnamed == 0)
        {
            mTree->AddTreeItem(label, this);
            unnamed = 1;
            continue;
        }
        boost::shared_ptr<ZStringView> view(new ZStringView("a cell", ZRect(2, 0, 10, 10), *label, looper));
        view->SetTrimMode(true);
        if (column)
            mTree->AddCell(column, view, this);
        else
        {
            mTree->AddCell(unnamed, view, this);
            unnamed += 1;
        }
    }
    mTree->EndRow();
}

} // namespace orvel
