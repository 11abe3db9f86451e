// The element tree data source outside a window: what it shows before and after a document is set,
// the node that starts again closed when the document is set anew, a child element that is missing
// when its node opens, the range of a position row, its registration and XML form.

#include "tests/tessel/meters/tree_test_support.h"

#include "tessel/documents/ZAudioFormatElement.h"
#include "tessel/meters/ZElementTreeData.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace controls_test;
using namespace tree_test;

namespace
{

using Rows = std::vector<std::string>;

std::string Source(const char* element)
{
    return std::string("<treedata class=\"ZElementTreeDataClass\" element=\"") + element + "\"/>";
}

// A group that reports one child more than it holds, as when a child goes between the count and the
// fetch: the last one is never there.
class GappyGroup : public ZElement
{
public:
    GappyGroup(const char* name, ZLooper* looper) : ZElement(name, ZGROUP, looper) {}
    long NumChildren() override { return ZElement::NumChildren() + 1; }
    bool Child(boost::shared_ptr<ZElement>& out, long i) override
    {
        if (i >= ZElement::NumChildren())
            return false;
        return ZElement::Child(out, i);
    }
};

class ElementTreeUnit : public TreeUnit
{
protected:
    // Mixer (group): Gain (float), Bus (group: Pan), Note (message), Range (range).
    ElementTreeUnit()
    {
        mixer.reset(new ZElement("Mixer", ZGROUP, &app));
        boost::shared_ptr<ZElement> bus(new ZElement("Bus", ZGROUP, &app));
        bus->AddChildElement(FloatElement("Pan", -1, 1, 0, &app));
        mixer->AddChildElement(FloatElement("Gain", 0, 1, 0.5f, &app));
        mixer->AddChildElement(bus);
        mixer->AddChildElement(boost::shared_ptr<ZElement>(new ZElement("Note", ZMESSAGE, &app)));
        mixer->AddChildElement(boost::shared_ptr<ZElement>(new ZElement("Range", ZRANGE, &app)));
        document->AddChildElement(mixer);
    }
    boost::shared_ptr<ZElement> mixer;
};

TEST_F(ElementTreeUnit, ShowsNothingUntilItsElementIsFound)
{
    // No document yet, no "element" attribute, a name the document lacks: only the heading row.
    for (const std::string& source : {Source("Mixer"), std::string("<treedata class=\"ZElementTreeDataClass\"/>"),
                                      Source("Nowhere")})
    {
        auto tree = MakeTree(TreeXML(source));
        EXPECT_TRUE(Items(tree.get()).empty()) << source;
        EXPECT_EQ(tree->RowOffset(), 20) << source;
        if (source != Source("Mixer"))
        {
            SetDocument(tree.get());
            EXPECT_TRUE(Items(tree.get()).empty()) << source;
        }
    }
    auto tree = MakeTree(TreeXML(Source("Mixer")));
    SetDocument(tree.get());
    EXPECT_EQ(Items(tree.get()), (Rows{"Mixer@3,22"}));
    EXPECT_TRUE(tree->DataNode(0)->IsContainer());
    // Rows of a message and a range element hold the name alone and take one row each.
    tree->DataNode(0)->Open();
    EXPECT_EQ(Items(tree.get()), (Rows{"Mixer@3,22", "Gain@23,42", "Bus@23,62", "Note@23,82", "Range@23,102"}));
    EXPECT_EQ(Cells(tree.get()).size(), 7u) << "five names, Gain's slider and display";
}

TEST_F(ElementTreeUnit, SettingTheDocumentAgainListsTheChildrenOnce)
{
    auto tree = MakeTree(TreeXML(Source("Mixer")));
    SetDocument(tree.get());
    boost::shared_ptr<ZTreeData> root = tree->DataNode(0);
    root->Open();
    ASSERT_EQ(root->NumChildren(), 4);

    // The document set again: the node starts again closed, without the children it had.
    SetDocument(tree.get());
    EXPECT_FALSE(root->IsOpen());
    EXPECT_EQ(root->NumChildren(), 0);
    EXPECT_EQ(Items(tree.get()), (Rows{"Mixer@3,22"}));
    root->Open();
    EXPECT_EQ(root->NumChildren(), 4);
    EXPECT_EQ(Items(tree.get()), (Rows{"Mixer@3,22", "Gain@23,42", "Bus@23,62", "Note@23,82", "Range@23,102"}));
}

TEST_F(ElementTreeUnit, AChildMissingWhenItsNodeOpensIsAnEmptyRow)
{
    boost::shared_ptr<ZElement> gappy(new GappyGroup("Gappy", &app));
    gappy->AddChildElement(FloatElement("Only", 0, 1, 0, &app));
    document->AddChildElement(gappy);
    auto tree = MakeTree(TreeXML(Source("Gappy")));
    SetDocument(tree.get());
    tree->DataNode(0)->Open();
    // Two children reported, one there: its row, then an empty one in the missing child's place.
    EXPECT_EQ(Items(tree.get()), (Rows{"Gappy@3,22", "Only@23,42", "@23,62"}));
    // A click on the empty row's item, anywhere, changes nothing.
    ZTreeItem* empty = nullptr;
    for (const Cell& c : Cells(tree.get()))
        if (c.frame.top == 62)
            empty = dynamic_cast<ZTreeItem*>(c.view);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->Source()->IsContainer());
    empty->MouseDown(ZPoint{5, 9}, 0);
    empty->MouseDoubleClick(ZPoint{5, 9});
    EXPECT_EQ(Items(tree.get()), (Rows{"Gappy@3,22", "Only@23,42", "@23,62"}));
}

TEST_F(ElementTreeUnit, ARowWhoseSourceIsGoneDoesNothingOnAClick)
{
    Log log;
    boost::shared_ptr<RecordingSource> root(new RecordingSource("root", &log, true));
    boost::shared_ptr<RecordingSource> child(new RecordingSource("child", &log, true));
    auto tree = MakeTree(TreeXML(""));
    root->AddChild(child);
    tree->AppendTreeData(root);
    child->Attach(tree.get());
    root->Open();
    // The child's row stays in the column until the next rebuild; its source goes before that.
    ASSERT_EQ(Items(tree.get()), (Rows{"root@3,22", "child@23,42"}));
    ZTreeItem* item = nullptr;
    for (const Cell& c : Cells(tree.get()))
        if (c.text == "child")
            item = dynamic_cast<ZTreeItem*>(c.view);
    ASSERT_NE(item, nullptr);
    root->DropChildren();
    child.reset();
    log.clear();
    EXPECT_EQ(item->Source(), nullptr);
    item->MouseDown(ZPoint{5, 9}, 0);
    item->MouseDoubleClick(ZPoint{5, 9});
    EXPECT_TRUE(log.empty());
}

TEST_F(ElementTreeUnit, APositionRowTakesTheDocumentsFrameCount)
{
    boost::shared_ptr<ZElement> position(new ZElement("Cursor", ZPOS, &app));
    position->SetPosRange(0, 10);
    document->AddChildElement(position);
    auto tree = MakeTree(TreeXML(Source("Cursor")));
    // Without an "audioformat" element the range stays as it was.
    SetDocument(tree.get());
    EXPECT_EQ(Items(tree.get()), (Rows{"Cursor@3,22"}));
    EXPECT_EQ(position->GetMaxPos(), 10);

    // With one whose frame count is 44100 the next rebuild sets 0 .. 44100.
    boost::shared_ptr<ZAudioFormatElement> format(new ZAudioFormatElement("audioformat", &app));
    auto value = Message(0);
    value->AddObject<long>("Framerate", 44100);
    value->AddObject<long>("Numchannels", 2);
    value->AddObject<long>("Framecount", 44100);
    format->SetValue(value);
    document->AddChildElement(format);
    tree->Update();
    EXPECT_EQ(position->GetMinPos(), 0);
    EXPECT_EQ(position->GetMaxPos(), 44100);
}

TEST_F(ElementTreeUnit, TheFirstElementMetDepthFirstIsShown)
{
    // Bus holds a "Gain" too, but Mixer's Gain comes first in a depth-first walk.
    boost::shared_ptr<ZElement> inner = FloatElement("Twice", 0, 1, 0.1f, &app);
    boost::shared_ptr<ZElement> outer = FloatElement("Twice", 0, 1, 0.9f, &app);
    mixer->AddChildElement(inner);
    document->AddChildElement(outer);
    auto tree = MakeTree(TreeXML(Source("Twice")));
    SetDocument(tree.get());
    auto* source = dynamic_cast<ZElementTreeData*>(tree->DataNode(0).get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Element(), inner);
}

TEST_F(ElementTreeUnit, IsMadeByTheRegistryAndRefusesToWriteItsHeader)
{
    auto made = app.ClassRegistry()->ClassInstance("ZElementTreeDataClass", ReadXML(Source("Mixer")));
    auto* source = dynamic_cast<ZElementTreeData*>(made.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Text(*source->ElementName()), "Mixer");
    EXPECT_EQ(source->Looper(), &app);
    EXPECT_EQ(Thrown([&] { source->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    auto body = ReadXML("<body a=\"1\"/>");
    source->ExtractBody(body);
    EXPECT_STREQ(body->GetValue("a"), "1");
    EXPECT_EQ(body->NumChildElements(), 0);
}

TEST_F(ElementTreeUnit, AClosedDocumentLeavesNoSourceHoldingIt)
{
    auto tree = MakeTree(TreeXML(Source("Mixer")));
    SetDocument(tree.get());
    tree->DataNode(0)->Open();
    ASSERT_EQ(tree->DataNode(0)->ChildAt(0)->Document(), document.get());
    tree->DocumentClosed();
    EXPECT_EQ(tree->DataNode(0)->Document(), nullptr);
    EXPECT_EQ(tree->DataNode(0)->ChildAt(0)->Document(), nullptr);
}

} // namespace
