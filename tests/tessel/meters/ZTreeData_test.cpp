// The data sources' shared mechanics (open, close, twist, attach, the document handed down) with a
// source that records its hooks, and the source written out in XML: its flags, row placement,
// children, errors and malformed input. Rows laid by a rebuild are logged as "<label> rows", so the
// log also counts the tree's rebuilds.

#include "tests/tessel/meters/tree_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace controls_test;
using namespace tree_test;

namespace
{

TEST_F(TreeUnit, ASourceOpensClosesAndTwistsWithAndWithoutATree)
{
    Log log;
    boost::shared_ptr<RecordingSource> source(new RecordingSource("S", &log, true));
    // Fresh: closed, and nothing attached.
    EXPECT_FALSE(source->IsOpen());
    EXPECT_EQ(source->Tree(), nullptr);
    EXPECT_EQ(source->Document(), nullptr);
    EXPECT_EQ(source->NumChildren(), 0);

    // Without a tree every call changes the flag and runs its hook, and nothing is laid.
    source->Open();
    source->Open(); // an open source opens again without closing first
    source->Close();
    source->Close();
    source->Twist();
    EXPECT_TRUE(source->IsOpen());
    EXPECT_EQ(log, (Log{"S open", "S open", "S close", "S close", "S open"}));
    source->Close();
    log.clear();

    // Attaching a closed source stores the tree and runs nothing.
    auto tree = MakeTree(TreeXML(""));
    tree->AppendTreeData(source);
    EXPECT_EQ(source->Tree(), tree.get());
    EXPECT_TRUE(log.empty());

    // Two twists: open then close, each followed by one rebuild.
    source->Twist();
    source->Twist();
    EXPECT_FALSE(source->IsOpen());
    EXPECT_EQ(log, (Log{"S open", "S rows", "S close", "S rows"}));
    log.clear();

    // Attaching a source marked open runs OnOpen once and rebuilds once.
    boost::shared_ptr<RecordingSource> open(new RecordingSource("O", &log));
    open->Open();
    log.clear();
    tree->AppendTreeData(open);
    EXPECT_EQ(log, (Log{"O open", "S rows", "O rows"}));
}

TEST_F(TreeUnit, TheDocumentReachesChildrenBeforeTheirParents)
{
    Log log;
    boost::shared_ptr<RecordingSource> root(new RecordingSource("root", &log));
    boost::shared_ptr<RecordingSource> a(new RecordingSource("a", &log));
    boost::shared_ptr<RecordingSource> a1(new RecordingSource("a1", &log));
    boost::shared_ptr<RecordingSource> b(new RecordingSource("b", &log));
    a->AddChild(a1);
    root->AddChild(a);
    root->AddChild(b);
    root->SetDocument(document.get());
    EXPECT_EQ(log, (Log{"a1 document", "a document", "b document", "root document"}));
    for (auto* s : {root.get(), a.get(), a1.get(), b.get()})
        EXPECT_EQ(s->Document(), document.get());
    // No document clears the whole subtree.
    root->SetDocument(nullptr);
    for (auto* s : {root.get(), a.get(), a1.get(), b.get()})
        EXPECT_EQ(s->Document(), nullptr);
}

TEST_F(TreeUnit, XMLRowsPlaceTheirCellsByOrderAndByColumnLabel)
{
    // A has no "column": the item. B names the column Value. C and D go to columns 1 and 2 by order,
    // E would go to column 3, which this tree does not have. F names no column of the tree.
    auto tree = MakeTree(TreeXML("<treeitem><treerow>"
                                 "<treecell label=\"A\"/><treecell label=\"B\" column=\"Value\"/>"
                                 "<treecell label=\"C\"/><treecell label=\"D\"/><treecell label=\"E\"/>"
                                 "<treecell label=\"F\" column=\"Colour\"/><note/></treerow>"
                                 "<treerow></treerow>"
                                 "<treerow><treecell label=\"G\" column=\"Control\"/></treerow>"
                                 "<treerow><treecell/></treerow></treeitem>"));
    std::vector<std::string> placed;
    for (const Cell& c : Cells(tree.get()))
        placed.push_back(std::to_string(c.column) + ":" + c.text + "@" + std::to_string(c.frame.top));
    // Row 1 at 22; the empty row still takes its 20 pixels, so G's row is at 62, the label-less
    // cell's at 82 with an empty text.
    EXPECT_EQ(placed, (std::vector<std::string>{"0:A@22", "0:@82", "1:C@22", "1:G@62", "2:B@22", "2:D@22"}));
    EXPECT_EQ(tree->RowOffset(), 100);
    // G's row has no item: its cells all carry a column.
    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"A@3,22", "@3,82"}));
}

TEST_F(TreeUnit, XMLFlagsReadOnlyTheWordTrue)
{
    const struct
    {
        const char* attributes;
        bool container, open;
    } cases[] = {
        {"", false, false},
        {"container=\"true\" open=\"true\"", true, true},
        {"container=\"True\" open=\"TRUE\"", false, false},
        {"container=\"1\" open=\"yes\"", false, false},
        {"open=\"true\"", false, true},
    };
    for (const auto& k : cases)
    {
        ZXMLTreeData source(ReadXML(std::string("<treeitem ") + k.attributes + "/>"), &app);
        EXPECT_EQ(source.IsContainer(), k.container) << k.attributes;
        EXPECT_EQ(source.IsOpen(), k.open) << k.attributes;
    }
}

TEST_F(TreeUnit, XMLChildrenComeFromTheFirstTreechildrenWhenOpen)
{
    // The root is open but not a container: its children show from the start and its row has no
    // triangle. "mid" is a closed container; only the first <treechildren> of each item counts.
    auto tree = MakeTree(TreeXML(
        "<treeitem open=\"true\"><treerow><treecell label=\"root\"/></treerow>"
        "<treechildren>"
        "<treeitem container=\"true\"><treerow><treecell label=\"mid\"/></treerow>"
        "<treerow><treecell label=\"mid 2\"/></treerow>"
        "<treechildren><treeitem><treerow><treecell label=\"leaf\"/></treerow></treeitem></treechildren>"
        "<treechildren><treeitem><treerow><treecell label=\"ignored\"/></treerow></treeitem></treechildren>"
        "</treeitem>"
        "<other/>"
        "<treeitem container=\"true\"><treerow><treecell label=\"empty\"/></treerow></treeitem>"
        "</treechildren>"
        "<treechildren><treeitem><treerow><treecell label=\"second\"/></treerow></treeitem></treechildren>"
        "</treeitem>"));
    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"root@3,22", "mid@23,42", "mid 2@23,62", "empty@23,82"}));
    boost::shared_ptr<ZTreeData> root = tree->DataNode(0);
    EXPECT_FALSE(root->IsContainer());
    ASSERT_EQ(root->NumChildren(), 2);

    // Opening "mid" puts its leaf after both of its rows; opening "empty" adds nothing.
    root->ChildAt(0)->Open();
    root->ChildAt(1)->Open();
    EXPECT_EQ(Items(tree.get()),
              (std::vector<std::string>{"root@3,22", "mid@23,42", "mid 2@23,62", "leaf@43,82", "empty@23,102"}));
    // Opening "mid" again without closing appends a second set.
    root->ChildAt(0)->Open();
    EXPECT_EQ(root->ChildAt(0)->NumChildren(), 2);
    // Closing releases the children and their state; reopening starts from the XML again.
    root->Close();
    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"root@3,22"}));
    root->Open();
    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"root@3,22", "mid@23,42", "mid 2@23,62", "empty@23,82"}));
}

TEST_F(TreeUnit, ANestedSourceOfAnUnknownClassStopsTheOpeningAtThatElement)
{
    auto tree = MakeTree(TreeXML("<treeitem container=\"true\"><treerow><treecell label=\"top\"/></treerow>"
                                 "<treechildren>"
                                 "<treeitem><treerow><treecell label=\"first\"/></treerow></treeitem>"
                                 "<treedata class=\"NoSuchDataClass\"/>"
                                 "<treeitem><treerow><treecell label=\"never\"/></treerow></treeitem>"
                                 "</treechildren></treeitem>"));
    boost::shared_ptr<ZTreeData> top = tree->DataNode(0);
    EXPECT_EQ(Thrown([&] { top->Open(); }), "-1 Unregistered Class found in xml\n");
    // The flag keeps its new value, the child made before stays, and the tree was not rebuilt.
    EXPECT_TRUE(top->IsOpen());
    EXPECT_EQ(top->NumChildren(), 1);
    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"top@3,22"}));
}

TEST_F(TreeUnit, MalformedXMLGivesWhatCanBeReadAndNeverReadsPastTheEnd)
{
    // Each text is cut or broken somewhere; the tree shows the rows before the break.
    const struct
    {
        const char* what;
        std::string xml;
        std::vector<std::string> items;
    } cases[] = {
        // The second row's cell tag never closes: that row is empty, the first is whole.
        {"a tag cut short",
         "<treeitem><treerow><treecell label=\"A\"></treecell></treerow><treerow><treecell label=\"B\"",
         {"A@3,22"}},
        // A row that is never closed still lays its complete cells.
        {"an unclosed row", "<treeitem><treerow><treecell label=\"A\"></treecell>", {"A@3,22"}},
        // An attribute value without its closing quote: the cell is read without its label.
        {"an open quote", "<treeitem><treerow><treecell label=\"A></treecell></treerow></treeitem>", {"@3,22"}},
        // Closing tags that match nothing.
        {"stray closing tags", "<treeitem></treerow></treecell><treerow><treecell label=\"C\"></treecell></treerow>"
                               "</treeitem>",
         {"C@3,22"}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        const std::string text = TreeXML("").substr(0, TreeXML("").find("<treechildren>")) + "<treechildren>" + k.xml;
        // Read through a buffer exactly as long as the text, so a read past its end is caught.
        std::vector<char> bytes(text.begin(), text.end());
        ZXMLDocument doc(bytes.data(), int(bytes.size()));
        boost::shared_ptr<ZXMLElement> xml = doc.GetChildElement(0);
        ASSERT_TRUE(xml);
        boost::shared_ptr<ZTree> tree;
        try
        {
            tree.reset(new ZTree(xml, &app));
        }
        catch (const ZException& e)
        {
            FAIL() << Text(e.Message());
        }
        EXPECT_EQ(Items(tree.get()), k.items);
    }

    // A tag name longer than the reader takes: the description is refused with a clear error.
    const std::string tooLong = TreeXML("<treeitem><treerow><" + std::string(80, 'x') + "></treerow></treeitem>");
    const std::string refused = Thrown([&] { MakeTree(tooLong); });
    EXPECT_EQ(refused.substr(0, 3), "-1 ") << refused;

    // The same text given to a source in code is only read when the tree lays its rows: that source
    // lays nothing, and the sources after it still lay theirs.
    auto tree = MakeTree(TreeXML(""));
    boost::shared_ptr<ZXMLElement> broken(new ZXMLElement("treeitem"));
    broken->AddString(("<treerow><" + std::string(80, 'x') + "></treerow>").c_str());
    tree->AppendTreeData(boost::shared_ptr<ZTreeData>(new ZXMLTreeData(broken, &app)));
    tree->AppendTreeData(boost::shared_ptr<ZTreeData>(
        new ZXMLTreeData(ReadXML("<treeitem><treerow><treecell label=\"after\"/></treerow></treeitem>"), &app)));
    EXPECT_EQ(Thrown([&] { tree->Update(); }), "(nothing)");
    EXPECT_EQ(Items(tree.get()), (std::vector<std::string>{"after@3,22"}));
}

} // namespace
