// The element tree data source.

#include "tessel/meters/ZElementTreeData.h"

#include "tessel/controls/ZFloatView.h"
#include "tessel/controls/ZSlider.h"
#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/elements/ZElement.h"
#include "tessel/meters/ZTree.h"
#include "tessel/views/ZView.h"

namespace orvel
{

namespace
{

// Chooses the looper for the views and child nodes made here: the application when the handler has
// one, else the handler's own looper.
ZLooper* ElementTreeLooperOf(ZHandler* handler)
{
    ZApp* app = handler->App();
    return app ? AppAsLooper(app) : handler->Looper();
}

// The XML of the row's timeline control: its name and frame, the strip's geometry and colour.
boost::shared_ptr<ZXMLElement> TimelineXML()
{
    boost::shared_ptr<ZXMLElement> view(new ZXMLElement("view"));
    // The class name has to match the one AddPositionCell asks the registry for.
    view->AddAttr("class", "ZTimelineControlClass");
    view->AddAttr("name", "timeline");
    view->AddAttr("sideoffset", "5");
    view->AddAttr("selectionoffset", "0");
    view->AddAttr("selectionheight", "12");
    view->AddAttr("inout", "false");
    boost::shared_ptr<ZXMLElement> rect(new ZXMLElement("rect"));
    rect->AddAttr("name", "bounds");
    rect->AddAttr("left", "0");
    rect->AddAttr("top", "0");
    rect->AddAttr("width", "20");
    rect->AddAttr("height", "10");
    view->AddChildElement(rect, 0);
    boost::shared_ptr<ZXMLElement> color(new ZXMLElement("color"));
    color->AddAttr("type", "selectOn");
    color->AddAttr("red", "100");
    color->AddAttr("green", "100");
    color->AddAttr("blue", "100");
    color->AddAttr("alpha", "60");
    view->AddChildElement(color, 0);
    return view;
}

} // namespace

// A node made from XML knows only its element's name. It counts as a closed container until
// DocumentSet finds the element and can tell whether it has children.
ZElementTreeData::ZElementTreeData(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZTreeData(xml, looper)
{
    mContainer = true;
    mOpen = false;
    if (xml)
        mElementName = xml->GetZString("element");
}

// A child node gets its element directly and sets no element name, so DocumentSet leaves it alone.
// The element may be null; mForChild then makes AddTreeRow hold an empty row for it.
ZElementTreeData::ZElementTreeData(boost::shared_ptr<ZElement> element, ZLooper* looper)
    : ZTreeData(looper), mElement(element), mForChild(true)
{
    if (mElement)
    {
        mContainer = mElement->NumChildren() != 0;
        mOpen = false;
    }
}

ZElementTreeData::~ZElementTreeData() = default;

void ZElementTreeData::DocumentSet()
{
    if (!mDocument || !mElementName)
        return;
    ZElement* document = DocumentAsElement(mDocument);
    if (!document)
        return;
    boost::shared_ptr<ZElement> found;
    // A failed lookup keeps the element found earlier, if there is one, and the node is still
    // reset below. A node that has never had an element returns before its children are touched.
    if (document->GetElement(*mElementName, found) && found)
        mElement = found;
    if (!mElement)
        return;
    // The node starts again closed: the children made for what it showed before go, or a later
    // opening would list them a second time behind the new ones.
    mChildren.RemoveAll();
    if (mElement->NumChildren() != 0)
    {
        mContainer = true;
        mOpen = false;
    }
    else
    {
        mContainer = false;
    }
}

// Adds the node's own row before those of its children, so an open node stands above what it
// contains.
void ZElementTreeData::ConvertToRows()
{
    if (!mTree)
        return;
    AddTreeRow();
    if (mOpen)
        ConvertChildrenToRows();
}

void ZElementTreeData::AddTreeRow()
{
    if (!mTree)
        return;
    if (!mElement)
    {
        // A child whose element was missing when the node opened keeps its place as an empty row.
        if (mForChild)
        {
            mTree->AddTreeItem(boost::shared_ptr<ZString>(new ZString("")), this);
            mTree->EndRow();
        }
        return;
    }
    // AddTreeItem starts the row and EndRow closes it, with the cells added in between. An element
    // without a name shows empty text.
    mTree->AddTreeItem(boost::shared_ptr<ZString>(new ZString(mElement->mName ? mElement->mName : "")), this);
    switch (mElement->Type())
    {
    case ZFLOAT:
    {
        // The slider and the number in the next column share one element as their target. Each
        // gets its target and then TargetSet by hand before it goes into the tree.
        boost::shared_ptr<ZSlider> slider(
            new ZSlider("treetimeline", ZRect(0, 0, 100, 10), false, ElementTreeLooperOf(this)));
        slider->SetThumbSize(5);
        slider->SetTarget(mElement);
        slider->TargetSet();
        mTree->AddCell(1, slider, this);
        boost::shared_ptr<ZFloatView> value(
            new ZFloatView("treevalue", ZRect(0, 0, 100, 10), ElementTreeLooperOf(this)));
        value->SetTarget(mElement);
        value->TargetSet();
        mTree->AddCell(2, value, this);
        break;
    }
    case ZPOS:
        AddPositionCell();
        break;
    default:
        break;
    }
    mTree->EndRow();
}

// Gives a position element its range in frames and a timeline in column 1. The early returns leave
// only this method, so AddTreeRow still closes the row and the name stays visible.
void ZElementTreeData::AddPositionCell()
{
    if (mDocument)
    {
        boost::shared_ptr<ZElement> format;
        ZElement* document = DocumentAsElement(mDocument);
        if (document && document->GetElement(ZString("audioformat"), format) && format)
        {
            try
            {
                long frames = 0;
                if (boost::shared_ptr<ZMessage> value = format->GetValue())
                    value->FindObject("Framecount", frames);
                // Done before the timeline is made, so the range is in place when the timeline
                // receives its target. A count of 48000 gives the range 0 to 48000; a null value
                // leaves frames at 0 and the range becomes 0 to 0.
                mElement->SetPosRange(0, (long long)frames);
            }
            catch (const ZException&)
            {
                // An "audioformat" that holds no message has no frame count: the range stays.
            }
        }
    }
    ZApp* app = App();
    if (!app || !app->ClassRegistry())
        return;
    boost::shared_ptr<ZView> timeline;
    try
    {
        // The cast gives null when the instance made is not a view, which the check after the
        // handler catches.
        timeline = boost::dynamic_pointer_cast<ZView>(app->ClassRegistry()->ClassInstance("ZTimelineControlClass",
                                                                                          TimelineXML()));
    }
    catch (const ZException&)
    {
        // An application without the audio display views has no timeline control: the row keeps its
        // name alone.
        return;
    }
    if (!timeline)
        return;
    timeline->SetDocument(mDocument);
    timeline->DocumentSet();
    timeline->SetTarget(mElement);
    timeline->TargetSet();
    mTree->AddCell(1, timeline, this);
}

// Builds one level of nodes, one for each child of the element. It appends without clearing, so
// mChildren has to be empty on entry, as OnClose and DocumentSet leave it: three children opened
// twice in a row would be listed as six.
void ZElementTreeData::OnOpen()
{
    if (!mElement)
        return;
    const long n = mElement->NumChildren();
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZElement> element;
        // The pointer is new in each pass, so a child that is not delivered yields a node with a
        // null element rather than a repeat of the one before.
        mElement->Child(element, i);
        boost::shared_ptr<ZTreeData> child(new ZElementTreeData(element, ElementTreeLooperOf(this)));
        mChildren.AddItem(child);
        // The tree is attached first, so the child already has it when its document is set.
        child->Attach(mTree);
        child->SetDocument(mDocument);
    }
}

// Drops the child nodes, and what was opened below them is forgotten too. The next OnOpen makes
// them again from the children the element has by then.
void ZElementTreeData::OnClose()
{
    mChildren.RemoveAll();
}

} // namespace orvel
