// The tree view alone: its columns from <treecols>, the shade every column takes from the process-wide
// counter, the row-building protocol's placement rules, rebuilds, and what the tree refuses.

#include "tests/tessel/meters/tree_test_support.h"

#include "tessel/drawing/ZFont.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace controls_test;
using namespace tree_test;

namespace
{

std::string HeadingText(ZTreeColumn* column)
{
    boost::shared_ptr<ZView> v;
    column->Child(v, 0);
    auto* s = dynamic_cast<ZStringView*>(v.get());
    return s ? Text(s->String()) : "?";
}

TEST_F(TreeUnit, ColumnsReadTheirVocabulary)
{
    auto tree = MakeTree("<view class=\"ZTreeClass\" name=\"t\"><treecols>"
                         "<treecol name=\"size\" label=\"Size\" flex=\"1.9\" width=\"120.7\" minwidth=\"40\" "
                         "maxwidth=\"300\"/>"
                         "<spacer/>"
                         "<treecol/>"
                         "</treecols></view>");
    ASSERT_TRUE(tree);
    // The <spacer> makes no column.
    ASSERT_EQ(tree->NumChildren(), 2);
    ZTreeColumn* size = tree->Column(0);
    ZTreeColumn* bare = tree->Column(1);
    // "1.9" and "120.7" truncate toward zero.
    EXPECT_EQ(std::string(size->mName), "size");
    EXPECT_EQ(size->Flex(), 1);
    EXPECT_EQ(size->Width(), 120);
    EXPECT_EQ(size->MinWidth(), 40);
    EXPECT_EQ(size->MaxWidth(), 300);
    EXPECT_EQ(size->Align(), 3);
    EXPECT_EQ(Text(*size->Label()), "Size");
    // Absent numbers are 0, an absent label is "untitled column".
    EXPECT_EQ(bare->mName, nullptr);
    EXPECT_EQ(bare->Flex(), 0);
    EXPECT_EQ(bare->Width(), 0);
    EXPECT_EQ(bare->MinWidth(), 0);
    EXPECT_EQ(bare->MaxWidth(), 0);
    EXPECT_EQ(Text(*bare->Label()), "untitled column");

    // Until the first rebuild each column shows a bold label cell at (3, 2), 18 high; the first data
    // row starts below the heading row.
    boost::shared_ptr<ZView> label;
    ASSERT_TRUE(size->Child(label, 0));
    EXPECT_EQ(HeadingText(size), "Size");
    EXPECT_EQ(label->Frame(), ZRect(3, 2, 120, 20));
    EXPECT_TRUE(label->Font()->Bold());
    EXPECT_TRUE(dynamic_cast<ZStringView*>(label.get())->TrimMode());
    EXPECT_EQ(tree->RowOffset(), 20);

    // A rebuild replaces it by a heading of the same text.
    tree->Update();
    ASSERT_EQ(size->NumChildren(), 1);
    boost::shared_ptr<ZView> heading;
    size->Child(heading, 0);
    EXPECT_NE(heading, label);
    EXPECT_EQ(std::string(heading->mName), "heading");
    EXPECT_EQ(HeadingText(size), "Size");
    EXPECT_TRUE(heading->Font()->Bold());

    // A tree without <treecols> has no columns, and its heading row still takes 20 pixels.
    auto none = MakeTree("<view class=\"ZTreeClass\" name=\"n\"></view>");
    EXPECT_EQ(none->NumChildren(), 0);
    none->Update();
    EXPECT_EQ(none->RowOffset(), 20);
}

TEST_F(TreeUnit, ColumnsAreShadedByTheProcessWideCounter)
{
    // The shade runs on from whatever columns this process made before; the table is by hand for a
    // counter c: (c - 66, c - 66, c - 56) modulo 256.
    const int32_t start = ZTree::NextColumnShade();
    if (start != 0)
        GTEST_SKIP() << "columns were made before in this process";
    const ZColor expected[] = {{190, 190, 200, 255}, {200, 200, 210, 255}, {210, 210, 220, 255},
                               {220, 220, 230, 255}, {230, 230, 240, 255}, {240, 240, 250, 255},
                               {250, 250, 4, 255},   {4, 4, 14, 255}};
    // Five columns in one tree, three in another: the counter does not restart with the tree.
    auto first = MakeTree("<view class=\"ZTreeClass\" name=\"a\"><treecols><treecol/><treecol/><treecol/>"
                          "<treecol/><treecol/></treecols></view>");
    auto second =
        MakeTree("<view class=\"ZTreeClass\" name=\"b\"><treecols><treecol/><treecol/><treecol/></treecols></view>");
    for (long k = 0; k < 8; k++)
    {
        ZTreeColumn* c = k < 5 ? first->Column(k) : second->Column(k - 5);
        EXPECT_EQ(c->BackgroundColor(), expected[k]) << "column " << k;
        EXPECT_TRUE(c->IsDrawBackground());
    }
    EXPECT_EQ(ZTree::NextColumnShade(), 80);
}

TEST_F(TreeUnit, TheRowProtocolPlacesItemsAndCells)
{
    // Columns Name 120, Size 80, Size 60 (two columns carry one label).
    auto tree = MakeTree("<view class=\"ZTreeClass\" name=\"t\"><treecols>"
                         "<treecol label=\"Name\" width=\"120\"/><treecol label=\"Size\" width=\"80\"/>"
                         "<treecol label=\"Size\" width=\"60\"/></treecols></view>");
    boost::shared_ptr<ZView> byLabel(new ZView("by label", ZRect(0, 0, 5, 5), nullptr, 0));
    boost::shared_ptr<ZView> byIndex(new ZView("by index", ZRect(0, 0, 5, 5), nullptr, 0));
    boost::shared_ptr<ZView> tooFar(new ZView("too far", ZRect(0, 0, 5, 5), nullptr, 0));
    boost::shared_ptr<ZView> noSuch(new ZView("no such", ZRect(0, 0, 5, 5), nullptr, 0));
    long depthAfter = -1;
    boost::shared_ptr<ZTreeData> source(new ScriptSource(
        [&](ZTree* t, ZTreeData* self)
        {
            // Row 1 at depth 0: item at x 3; row 2 at depth 2: item at 3 + 2 * 20 = 43, as wide as
            // the column less that.
            t->AddTreeItem(boost::shared_ptr<ZString>(new ZString("top")), self);
            t->AddCell(boost::shared_ptr<ZString>(new ZString("Size")), byLabel, self);
            t->EndRow();
            t->In();
            t->In();
            t->AddTreeItem(boost::shared_ptr<ZString>(new ZString("deep")), self);
            t->AddCell(2, byIndex, self);
            t->AddCell(3, tooFar, self);
            t->AddCell(boost::shared_ptr<ZString>(new ZString("Colour")), noSuch, self);
            t->EndRow();
            // More Out than In: the depth stays at 0.
            t->Out();
            t->Out();
            t->Out();
            depthAfter = t->Depth();
        }));
    tree->AppendTreeData(source);
    tree->Update();

    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"top@3,22", "deep@43,42"}));
    for (const Cell& c : Cells(tree.get()))
    {
        if (c.text == "deep")
        {
            EXPECT_EQ(c.frame, ZRect(43, 42, 120, 60));
        }
    }
    // The label form takes the first column of that label; the index form the column of that index.
    EXPECT_EQ(byLabel->Parent(), tree->Column(1));
    EXPECT_EQ(byLabel->Frame(), ZRect(3, 22, 80, 40));
    EXPECT_EQ(byLabel->Follow(), kFollowLeft | kFollowRight);
    EXPECT_EQ(byIndex->Parent(), tree->Column(2));
    EXPECT_EQ(byIndex->Frame(), ZRect(3, 42, 60, 60));
    EXPECT_EQ(tooFar->Parent(), nullptr);
    EXPECT_EQ(noSuch->Parent(), nullptr);
    EXPECT_EQ(depthAfter, 0);
    EXPECT_EQ(tree->RowOffset(), 60);

    // Without columns an item has nowhere to go: the row only moves the offset on.
    auto bare = MakeTree("<view class=\"ZTreeClass\" name=\"b\"></view>");
    bare->AppendTreeData(boost::shared_ptr<ZTreeData>(new ScriptSource(
        [](ZTree* t, ZTreeData* self)
        {
            t->AddTreeItem(boost::shared_ptr<ZString>(new ZString("lost")), self);
            t->EndRow();
        })));
    bare->Update();
    EXPECT_EQ(bare->RowOffset(), 40);
}

TEST_F(TreeUnit, ARebuildLaysTheSameRowsWithNewViews)
{
    auto tree = MakeTree(TreeXML("<treeitem open=\"true\" container=\"true\"><treerow><treecell label=\"A\"/>"
                                 "<treecell label=\"1\"/></treerow><treechildren><treeitem><treerow>"
                                 "<treecell label=\"B\"/></treerow></treeitem></treechildren></treeitem>"));
    const std::vector<Cell> before = Cells(tree.get());
    tree->Update();
    const std::vector<Cell> after = Cells(tree.get());
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++)
    {
        EXPECT_EQ(after[i].text, before[i].text);
        EXPECT_EQ(after[i].frame, before[i].frame);
        EXPECT_NE(after[i].view, before[i].view) << "a new view for " << after[i].text;
    }
    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"A@3,22", "B@23,42"}));
}

TEST_F(TreeUnit, RefusesWhatItCannotBuildOrWrite)
{
    auto tree = MakeTree(TreeXML(""));
    EXPECT_EQ(Thrown([&] { tree->Extract(); }), "-2 Implement ExtractHeader\n");

    const struct
    {
        const char* children;
        const char* message;
    } cases[] = {
        {"<treedata class=\"NoSuchDataClass\"/>", "Unregistered Class found in xml\n"},
        {"<treedata/>", "Unregistered Class found in xml\n"},
        // A registered class that is not a data source.
        {"<treedata class=\"ZViewClass\"/>", "A treedata class must name a tree data source\n"},
    };
    for (const auto& k : cases)
    {
        EXPECT_EQ(Thrown([&] { MakeTree(TreeXML(k.children)); }), std::string("-1 ") + k.message) << k.children;
    }
}

} // namespace
