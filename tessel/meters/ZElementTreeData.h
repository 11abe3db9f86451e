#pragma once
// The tree data source that shows one element of the current document and, level by level as the
// person opens the nodes, its child elements. Each element gets one row: its name, with a triangle when
// it has children, and live controls bound to it by its type: a slider ("treetimeline") in column 1
// and a number display ("treevalue") in column 2 for a float element, a timeline control ("timeline")
// in column 1 for a position element. Named in a tree's XML as <treedata class="ZElementTreeDataClass"
// element="...">; the sources of child elements are made when a node opens and dropped when it closes.
// Thread: the thread of the application's looper, like the tree.

#include "tessel/meters/ZTreeData.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZElement;
class ZString;

class ZElementTreeData : public ZTreeData
{
public:
    // A container, closed, with the "element" attribute as the name to look up; no element until a
    // document is set.
    ZElementTreeData(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // The source of one child element: a closed container when it has children, a leaf otherwise.
    ZElementTreeData(boost::shared_ptr<ZElement> element, ZLooper* looper);
    ~ZElementTreeData() override;

    // Looks the named element up depth first in the document; when found, the node starts again
    // closed (its children made for the element shown before are dropped) and its container flag
    // says whether the element has children. A source without a name does nothing here.
    void DocumentSet() override;
    // The node's row, then, when open, its children's rows one level deeper.
    void ConvertToRows() override;
    // One child source per child element, each attached and given the document.
    void OnOpen() override;
    // Drops the child sources, and with them the open state below.
    void OnClose() override;
    // The row: the element's name and the controls of its type. The root source lays no row until it
    // has found its element; a child source made for an element that was missing lays an empty row.
    void AddTreeRow();

    boost::shared_ptr<ZElement> Element() const { return mElement; }
    boost::shared_ptr<ZString> ElementName() const { return mElementName; }

private:
    // A position row: the range from the document's "audioformat" frame count, then the timeline
    // control, when the application's registry can make one.
    void AddPositionCell();

    boost::shared_ptr<ZString> mElementName;
    boost::shared_ptr<ZElement> mElement;
};

} // namespace orvel
