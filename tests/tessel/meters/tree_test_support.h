#pragma once
// Helpers for the tree tests: the control-window fixture with the layout and meter classes in its
// registry, a data source that records what the tree and its items ask of it, and readers of the rows
// a tree has laid.

#include "tests/tessel/controls/controls_test_support.h"

#include "tessel/layout/ZLayoutClasses.h"
#include "tessel/meters/ZMeterViewClasses.h"
#include "tessel/meters/ZTree.h"
#include "tessel/meters/ZTreeData.h"

#include <string>
#include <vector>

namespace tree_test
{

// One cell of a laid row, as read back from a column.
struct Cell
{
    long column;
    std::string name;
    std::string text; // the string view's text; empty for other views
    orvel::ZRect frame;
    orvel::ZView* view;
};

// Every cell below the heading row, column by column, in the order they were placed.
inline std::vector<Cell> Cells(orvel::ZTree* tree)
{
    std::vector<Cell> cells;
    for (long c = 0; c < tree->NumChildren(); c++)
    {
        orvel::ZTreeColumn* column = tree->Column(c);
        for (long i = 0; column && i < column->NumChildren(); i++)
        {
            boost::shared_ptr<orvel::ZView> v;
            column->Child(v, i);
            if (v->Frame().top < 20)
                continue;
            auto* s = dynamic_cast<orvel::ZStringView*>(v.get());
            cells.push_back(Cell{c, v->mName ? v->mName : "", s ? controls_test::Text(s->String()) : "",
                                 v->Frame(), v.get()});
        }
    }
    return cells;
}

// The tree items of the laid rows, top to bottom: "text@x,y" for each.
inline std::vector<std::string> Items(orvel::ZTree* tree)
{
    std::vector<std::string> out;
    for (const Cell& c : Cells(tree))
        if (dynamic_cast<orvel::ZTreeItem*>(c.view))
            out.push_back(c.text + "@" + std::to_string(c.frame.left) + "," + std::to_string(c.frame.top));
    return out;
}

// A source that lays one row labelled with its name and records the calls it gets.
class RecordingSource : public orvel::ZTreeData
{
public:
    RecordingSource(const std::string& label, std::vector<std::string>* log, bool container = false)
        : ZTreeData(nullptr), mLabel(label), mLog(log)
    {
        mContainer = container;
    }
    void ConvertToRows() override
    {
        mLog->push_back(mLabel + " rows");
        mTree->AddTreeItem(boost::shared_ptr<orvel::ZString>(new orvel::ZString(mLabel.c_str())), this);
        mTree->EndRow();
        if (mOpen)
            ConvertChildrenToRows();
    }
    void OnOpen() override
    {
        mLog->push_back(mLabel + " open");
        if (mThrowOnOpen)
            throw orvel::ZException(-1, orvel::ZString("cannot open"), orvel::ZString(__FILE__), __LINE__);
    }
    void OnClose() override { mLog->push_back(mLabel + " close"); }
    void DocumentSet() override { mLog->push_back(mLabel + " document"); }
    void OnClick() override { mLog->push_back(mLabel + " click"); }
    void OnDoubleClick() override { mLog->push_back(mLabel + " double"); }
    void AddChild(boost::shared_ptr<orvel::ZTreeData> child) { mChildren.AddItem(child); }

    std::string mLabel;
    std::vector<std::string>* mLog;
    bool mThrowOnOpen = false;
};

// The window fixture of the control tests whose registry also makes boxes, trees and their sources.
class TreeWindow : public controls_test::ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        orvel::RegisterLayoutClasses(app->ClassRegistry());
        orvel::RegisterMeterViewClasses(app->ClassRegistry());
    }
    orvel::ZTree* Tree(const char* name = "tree") { return View<orvel::ZTree>(name); }
};

// Three fixed columns, Name 120, Control 110 and Value 70 wide, and the given <treechildren> body.
inline std::string TreeXML(const std::string& children, const std::string& extraColumns = "")
{
    return "<view class=\"ZTreeClass\" name=\"tree\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"300\" "
           "height=\"200\"/><treecols>"
           "<treecol name=\"names\" label=\"Name\" width=\"120\" minwidth=\"120\" maxwidth=\"120\"/>"
           "<treecol name=\"controls\" label=\"Control\" width=\"110\" minwidth=\"110\" maxwidth=\"110\"/>"
           "<treecol name=\"values\" label=\"Value\" width=\"70\" minwidth=\"70\" maxwidth=\"70\"/>" +
           extraColumns + "</treecols><treechildren>" + children + "</treechildren></view>";
}

} // namespace tree_test
