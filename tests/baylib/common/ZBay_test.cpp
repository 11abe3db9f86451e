// Ports and routes, the bay tree (routing, chains, up- and downstream lists, children), and bay
// networks read from and written to XML and copied.

#include "baylib/common/ZBay.h"
#include "baylib/common/ZSignalBay.h"
#include "baylib_test_support.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZException.h"

#include <gtest/gtest.h>
#include <memory>

using namespace orvel;
using baylib_test::ReadXML;
using baylib_test::WriteXML;

namespace
{

// A port that records its hooks.
class HookPort : public ZPort
{
public:
    using ZPort::ZPort;
    // Keeps the position the port reports for each new route, so a test can check both that the
    // hook ran and in what order.
    void RouteAdded(ZBay*, ZPort*, long index) override { mAdded.push_back(index); }
    void RouteRemoved(ZBay*, ZPort*, long index) override { mRemoved.push_back(index); }
    std::vector<long> mAdded, mRemoved;
};

// A bay with the given numbers of ports of one type, recording range changes.
class TestBay : public ZBay
{
public:
    // Builds the bay with its imports first and then its exports. Each port gets its type before
    // it is handed to the bay, and the test never deletes the ports itself. The default of audio
    // matters: only ports made with kControlPort take a range in these tests.
    TestBay(const char* name, long imports, long exports, zporttype type = kAudioPort) : ZBay(name)
    {
        for (long i = 0; i < imports; i++)
        {
            auto* port = new ZPort("in");
            port->SetPortType(type);
            AddImport(port);
        }
        for (long e = 0; e < exports; e++)
        {
            auto* port = new ZPort("out");
            port->SetPortType(type);
            AddExport(port);
        }
    }
    // Counts only how often the bay is told. Which port changed is ignored, so a test that uses
    // this should change one port at a time.
    void PortRangeChanged(ZPort*) override { mRangeChanges++; }
    void RouteAdded(long, ZBay*, long) override { mRoutesAdded++; }
    int mRangeChanges = 0;
    int mRoutesAdded = 0;
};

} // namespace

// FirstRoutePort() must agree with the route list after every edit, whether the edit touches the
// first route or a later one.
TEST(ZPort, TheFirstRouteAtHandFollowsAddsAndRemovals)
{
    ZPort port("p");
    TestBay b1("b1", 0, 0), b2("b2", 0, 0), b3("b3", 0, 0);
    ZPort p1("1"), p2("2"), p3("3");
    EXPECT_EQ(port.FirstRoutePort(), nullptr);
    port.AddRoute(&b1, &p1);
    port.AddRoute(&b2, &p2);
    port.AddRoute(&b3, &p3);
    EXPECT_EQ(port.FirstRoutePort(), &p1);
    // A later route goes, then the first: the next in order becomes first; then the rest.
    struct Step
    {
        ZBay* bay;
        ZPort* far;
        ZPort* first;
    };
    // The list starts as p1, p2, p3. Removing p2 leaves p1 first, removing p1 makes p3 first, and
    // removing p3 empties the list, so the answer is null.
    for (const Step& step : {Step{&b2, &p2, &p1}, Step{&b1, &p1, &p3}, Step{&b3, &p3, nullptr}})
    {
        port.RemoveRoute(step.bay, step.far);
        EXPECT_EQ(port.FirstRoutePort(), step.first) << step.far->Name();
        // Checks the quick answer against the list itself. In the last step both must be null,
        // which also fixes what RoutePort(0) gives for an empty list.
        EXPECT_EQ(port.FirstRoutePort(), port.RoutePort(0)) << step.far->Name();
    }
}

TEST(ZPort, RecordsRoutesInOrderAndRemovesTheFirstMatch)
{
    HookPort port("p");
    // A port that belongs to no bay counts as an import, and its index of -1 says that it has no
    // place in one.
    EXPECT_EQ(port.Direction(), kImportDirection);
    EXPECT_EQ(port.Index(), -1);
    EXPECT_EQ(port.RangeMin(), -1.0f);
    TestBay b1("b1", 0, 0), b2("b2", 0, 0), b3("b3", 0, 0);
    ZPort p1("1"), p2("2"), p3("3");
    port.AddRoute(&b1, &p1);
    port.AddRoute(&b2, &p2);
    // The same bay and port go in twice on purpose: duplicates are kept as separate entries, which
    // gives the removal below two candidates.
    port.AddRoute(&b2, &p2);
    port.AddRoute(&b3, &p3);
    EXPECT_EQ(port.mAdded, (std::vector<long>{0, 1, 2, 3}));
    // The list is b1, b2, b2, b3. Only the entry at index 1 goes, so the second b2 moves from 2 to
    // 1 and b3 from 3 to 2. Index 3 is then past the end and gives null.
    port.RemoveRoute(&b2, &p2);
    EXPECT_EQ(port.mRemoved, std::vector<long>{1});
    EXPECT_EQ(port.RouteBay(1), &b2);
    EXPECT_EQ(port.RouteBay(2), &b3);
    EXPECT_EQ(port.RouteBay(3), nullptr);
    // Both b1 and p3 are in the list, but not in the same entry. A route matches only as a pair,
    // so nothing is removed and no hook runs.
    port.RemoveRoute(&b1, &p3);
    EXPECT_EQ(port.mRemoved.size(), 1u);
    // Empties the port from the front. The bays and far ports are declared after it and so are
    // destroyed first, which would leave the port holding pointers to them.
    while (port.CountRoutes() > 0)
        port.RemoveRoute(port.RouteBay(0), port.RoutePort(0));
}

TEST(ZPort, RangeBelongsToControlPortsAndIsNotCopied)
{
    TestBay bay("b", 0, 1, kControlPort);
    ZPort* control = bay.GetExport(0);
    control->SetRange(0.0f, 100.0f);
    EXPECT_EQ(control->RangeMax(), 100.0f);
    // Setting the range of a port in a bay tells that bay, once for the call and not once for each
    // end of the range.
    EXPECT_EQ(bay.mRangeChanges, 1);
    // The caller owns the clone. It keeps the direction but starts with the default maximum of 1
    // and no home bay, so a range has to be set again on a copy.
    std::unique_ptr<ZPort> copy(control->Clone());
    EXPECT_EQ(copy->RangeMax(), 1.0f);
    EXPECT_EQ(copy->Direction(), kExportDirection);
    EXPECT_EQ(copy->HomeBay(), nullptr);

    TestBay audio("a", 0, 1, kAudioPort);
    // On an audio port the call is ignored without an exception: the maximum stays 1 and the bay
    // hears nothing.
    audio.GetExport(0)->SetRange(0.0f, 100.0f);
    EXPECT_EQ(audio.GetExport(0)->RangeMax(), 1.0f);
    EXPECT_EQ(audio.mRangeChanges, 0);
}

TEST(ZPort, ARoutePastAPortsCapacityIsRefusedWhole)
{
    // kMaxRoutes is shared by the whole test program, so it must be put back. The checks below are
    // EXPECT and not ASSERT because a failed ASSERT would return from the test with the limit
    // still at 2.
    const long saved = kMaxRoutes;
    kMaxRoutes = 2;
    {
        // The inner block destroys these bays before the old limit returns.
        TestBay up("up", 0, 1), d1("d1", 1, 0), d2("d2", 1, 0), d3("d3", 1, 0);
        d1.Route(0, &up, 0);
        d2.Route(0, &up, 0);
        // The export already holds d1 and d2, so the third route is over the limit. The refusal
        // must leave neither side changed: the export still counts 2 and the import of d3 counts
        // 0, with no half of a route on either.
        EXPECT_THROW(d3.Route(0, &up, 0), ZException);
        EXPECT_EQ(up.GetExport(0)->CountRoutes(), 2);
        EXPECT_EQ(d3.CountAbove(0), 0);
        EXPECT_EQ(up.CountBelow(), 2);
    }
    kMaxRoutes = saved;
}

TEST(ZBay, RouteIsRecordedOnBothPortsAndHandsControlRanges)
{
    TestBay up("U", 0, 2), down("D", 1, 0);
    // The call is made on the downstream bay: its own import comes first, then the upstream bay
    // and that bay's export. Here export 1 of U feeds import 0 of D.
    down.Route(0, &up, 1);
    EXPECT_TRUE(down.HasRoute(0, &up, 1));
    EXPECT_FALSE(down.HasRoute(0, &up, 0));
    EXPECT_EQ(down.Above(0), &up);
    EXPECT_EQ(up.Below(1), &down);
    EXPECT_EQ(up.CountBelow(), 1);
    EXPECT_EQ(down.mRoutesAdded, 1);
    // Repeats a route that exists already. Whatever the repeat records, clearing the downstream
    // bay must leave nothing on the upstream one, neither in its total nor at export 1.
    down.Route(0, &up, 1);
    down.ClearAllRoutes();
    EXPECT_EQ(up.CountBelow(), 0);
    EXPECT_EQ(up.CountBelow(1), 0);

    TestBay cu("cu", 0, 1, kControlPort), cd("cd", 1, 0, kControlPort);
    // Ranges travel against the signal. The import has 20 to 20000 before it is routed, routing
    // hands that to the export above, and the upstream bay is told once.
    cd.GetImport(0)->SetRange(20.0f, 20000.0f);
    cd.Route(0, &cu, 0);
    EXPECT_EQ(cu.GetExport(0)->RangeMin(), 20.0f);
    EXPECT_EQ(cu.GetExport(0)->RangeMax(), 20000.0f);
    EXPECT_EQ(cu.mRangeChanges, 1);
}

TEST(ZBay, RemoveAndInsertBelowEditAChain)
{
    TestBay a("A", 0, 1), b("B", 1, 1), c("C", 1, 0);
    b.Route(0, &a, 0);
    c.Route(0, &b, 0);
    // Taking B out of A, B, C closes the gap: C is routed straight to A, and B keeps no route on
    // either side.
    b.Remove();
    EXPECT_TRUE(c.HasRoute(0, &a, 0));
    EXPECT_EQ(b.CountAbove(0) + b.CountBelow(0), 0);
    // The reverse edit: B goes back in under export 0 of A, and the direct route from A to C must
    // be gone or C would be fed twice.
    a.InsertBelow(&b, 0);
    EXPECT_TRUE(b.HasRoute(0, &a, 0));
    EXPECT_TRUE(c.HasRoute(0, &b, 0));
    EXPECT_FALSE(c.HasRoute(0, &a, 0));

    // The list is new and belongs to the caller. It reaches past the direct neighbour B to A as
    // well.
    std::unique_ptr<ZList<ZBay*>> above(c.AboveList(true, true));
    ASSERT_EQ(above->CountItems(), 2);
    EXPECT_TRUE((above->ItemAt(0) == &a && above->ItemAt(1) == &b) ||
                (above->ItemAt(0) == &b && above->ItemAt(1) == &a));
    // The list is ordered by address and not by place in the chain. Where the compiler puts A and
    // B decides which is first, so the check above accepts both orders.
    EXPECT_LT(above->ItemAt(0), above->ItemAt(1));
    c.ClearAllRoutes();
    b.ClearAllRoutes();
}

TEST(ZBay, ChildrenGatherTheirElementsAndAreFoundByName)
{
    ZBay container("box");
    auto child = boost::shared_ptr<ZBay>(new TestBay("A", 0, 0));
    child->AddChildElement(boost::shared_ptr<ZElement>(new ZElement("gain", ZFLOAT, nullptr)));
    EXPECT_STREQ(child->Element()->mName, "ZBay");
    container.AddBay(child);
    // A second bay of the same name is accepted. It has no elements, so the container's element
    // still has one child, and a search for the name gives the bay added first.
    container.AddBay(boost::shared_ptr<ZBay>(new TestBay("A", 0, 0)));
    EXPECT_STREQ(container.Element()->mName, "ContainerBay");
    EXPECT_EQ(container.Element()->NumChildren(), 1);
    EXPECT_EQ(container.FindBay("A"), child);
    EXPECT_FALSE(container.FindBay("X"));
    EXPECT_EQ(child->Container(), &container);
    // No document stands above this container, and asking for one throws instead of giving null.
    EXPECT_THROW(container.Document(), ZException);
}

// ---------------------------------------------------------------------------------------------------
// Networks in XML and copies

namespace
{

// Three routes of which one is good: the second names a bay Z that does not exist, and the third
// asks for export 7 of a leaf that has only export 0. The routes come before the bays they name,
// so they cannot be resolved in the order of the text.
const char* const kNetwork =
    "<bay name=\"net\" class=\"ZSignalBayClass\">"
    "<routes><route outbay=\"A\" export=\"0\" inbay=\"B\" import=\"0\"></route>"
    "<route outbay=\"A\" export=\"0\" inbay=\"Z\" import=\"0\"></route>"
    "<route outbay=\"A\" export=\"7\" inbay=\"B\" import=\"0\"></route></routes>"
    "<bays><bay name=\"A\" class=\"LeafClass\"></bay><bay name=\"B\" class=\"LeafClass\"></bay></bays>"
    "<publish bay=\"A\" import=\"0\"></publish><publish bay=\"B\" export=\"0\"></publish>"
    "</bay>";

// A leaf signal bay with one audio import and export and one float element.
class Leaf : public ZSignalBay
{
public:
    Leaf(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSignalBay(xml, looper) { Build(); }
    // Adds the element but no ports: the base copy already supplies those, and calling Build()
    // here would give the copy a second pair.
    Leaf(const Leaf& other) : ZSignalBay(other) { MakeElement(); }
    ZBay* CloneBay() const override { return new Leaf(*this); }
    long ChannelCount() const override { return 1; }
    // Replaces the base attributes with just the name and the class. The class must be the name
    // registered by the fixture, or the written text could not be read back into a Leaf.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override
    {
        auto header = ZSignalBay::ExtractHeader();
        header->mTag.ClearAttrs();
        header->AddAttr("name", mName);
        header->AddAttr("class", "LeafClass");
        return header;
    }
    boost::shared_ptr<ZElement> mGain;

private:
    void Build()
    {
        AddImport(new ZSignalPort("in", kAudioPort));
        AddExport(new ZSignalPort("out", kAudioPort));
        MakeElement();
    }
    // Makes a new element for every leaf, so that a copy and its original never share one gain
    // value.
    void MakeElement()
    {
        mGain.reset(new ZElement("gain", ZFLOAT, nullptr));
        AddChildElement(mGain);
    }
};

class NetworkTest : public ::testing::Test
{
protected:
    NetworkTest()
    {
        // Must run before a network is read: the reader creates each inner bay by its class name,
        // and an unknown name throws.
        mApp.ClassRegistry()->AddClassWithCreator("LeafClass", new ZStandardCreator<Leaf>(&mApp));
    }
    baylib_test::GraphApp mApp;
};

} // namespace

TEST_F(NetworkTest, ReadsBaysRoutesAndPublishedPortsDroppingBadRoutes)
{
    ZSignalBay net(ReadXML(kNetwork), &mApp);
    ASSERT_EQ(net.CountBays(), 2);
    auto a = net.FindBay("A");
    auto b = net.FindBay("B");
    EXPECT_TRUE(b->HasRoute(0, a.get(), 0));
    // Of the three routes in the text one is left. Bad routes are dropped one by one and do not
    // stop the rest from being read.
    EXPECT_EQ(b->CountAbove(0), 1);
    ASSERT_EQ(net.CountImports(), 1);
    // A published port is the inner bay's own port and not a stand-alone copy, so its home is A
    // although the network lists it.
    EXPECT_EQ(net.GetImport(0)->HomeBay(), a.get());
    EXPECT_EQ(net.CountAudioImports(), 1);
    EXPECT_EQ(net.CountAudioExports(), 1);
    EXPECT_EQ(net.ChannelCount(), 1);
}

TEST_F(NetworkTest, WritesWhatItReadsAndLoadsSavedValues)
{
    ZSignalBay net(ReadXML(kNetwork), &mApp);
    auto leafA = boost::static_pointer_cast<Leaf>(net.FindBay("A"));
    // Both the value and the element above it are marked archivable before the network is
    // extracted, since the test relies on the gain being in the text.
    leafA->mGain->SetArchivable(true);
    leafA->Element()->SetArchivable(true);
    leafA->mGain->SetZFloat(0.75f, true, nullptr);
    const std::string text = WriteXML(net.Extract());
    EXPECT_NE(text.find("<route outbay=\"A\" export=\"0\" inbay=\"B\" import=\"0\">"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<publish bay=\"A\" import=\"0\">"), std::string::npos) << text;

    ZSignalBay again(ReadXML(text), &mApp);
    EXPECT_TRUE(again.FindBay("B")->HasRoute(0, again.FindBay("A").get(), 0));

    // Moves the value away from the saved 0.75, so that finding it again proves the load. The
    // check goes through the old leafA pointer, so loading must fill the existing leaf and not
    // replace it.
    leafA->mGain->SetZFloat(0.0f, true, nullptr);
    net.Load(ReadXML(text));
    EXPECT_EQ(leafA->mGain->GetZFloat(), 0.75f);
}

TEST_F(NetworkTest, ACopyHasItsOwnBaysRoutesAndPorts)
{
    ZSignalBay net(ReadXML(kNetwork), &mApp);
    std::unique_ptr<ZBay> copy(net.CloneBay());
    ASSERT_EQ(copy->CountBays(), 2);
    auto a = copy->FindBay("A");
    auto b = copy->FindBay("B");
    EXPECT_NE(a, net.FindBay("A"));
    EXPECT_TRUE(b->HasRoute(0, a.get(), 0));
    EXPECT_EQ(a->Container(), copy.get());
    ASSERT_EQ(copy->CountImports(), 1);
    // The published port must be found anew in the copy. If it still led to the original's A,
    // routing the copy would change the original.
    EXPECT_EQ(copy->GetImport(0)->HomeBay(), a.get());
    EXPECT_EQ(static_cast<ZSignalBay*>(copy.get())->CountAudioImports(), 1);

    // A leaf copy has fresh ports of its own and no routes.
    std::unique_ptr<ZBay> leaf(net.FindBay("B")->CloneBay());
    EXPECT_EQ(leaf->GetImport(0)->HomeBay(), leaf.get());
    EXPECT_EQ(leaf->CountAbove(0), 0);
}

TEST_F(NetworkTest, ACopyFedFromOutsideLeavesNoRouteRecordBehindWhenItGoes)
{
    // A network fed through its published import by a bay outside it, as a looper's input bay feeds
    // one. The copy holds a copy of that feeder too, routed by the copy of A; the copy's container
    // then unroutes A's import under its own name. Both records of the route must go, or the feeder's
    // copy keeps a record of a destroyed bay and port.
    ZSignalBay net(ReadXML(kNetwork), &mApp);
    auto feeder =
        boost::dynamic_pointer_cast<ZBay>(mApp.ClassRegistry()->ClassInstance("LeafClass", ReadXML("<bay name=\"F\"></bay>")));
    ASSERT_TRUE(feeder);
    // Routed on the network, but the route lands on import 0 of A, the port that is published
    // there.
    net.Route(0, feeder.get(), 0);
    // Declared outside the block so that the feeder's copy outlives the copied network and its
    // records can be examined afterwards.
    boost::shared_ptr<ZBay> feederCopy;
    {
        std::unique_ptr<ZBay> copy(net.CloneBay());
        // Two bays were read, and the third is the copy of the outside feeder, which the copied
        // network takes in among its own.
        ASSERT_EQ(copy->CountBays(), 3);
        feederCopy = copy->FindBay("F");
        ASSERT_TRUE(feederCopy);
        EXPECT_TRUE(copy->FindBay("A")->HasRoute(0, feederCopy.get(), 0));
        EXPECT_EQ(feederCopy->CountBelow(0), 1);
    }
    EXPECT_EQ(feederCopy->CountBelow(0), 0);
    EXPECT_EQ(feederCopy->CountBelow(), 0);
    feederCopy.reset();
    // The original network and its feeder keep their route, and lose it whole when it is unrouted.
    EXPECT_EQ(feeder->CountBelow(0), 1);
    // The route was made through the network and is removed through A. Both name the same port, so
    // each side must end at 0.
    net.FindBay("A")->Unroute(0, feeder.get(), 0);
    EXPECT_EQ(feeder->CountBelow(0), 0);
    EXPECT_EQ(net.FindBay("A")->CountAbove(0), 0);
}

TEST_F(NetworkTest, RefusesClassesThatMakeNoBay)
{
    EXPECT_THROW(
        ZSignalBay(ReadXML("<bay name=\"n\"><bays><bay name=\"x\" class=\"ZNope\"></bay></bays></bay>"),
                   &mApp),
        ZException);
    // This class name can be created, but it makes an element. The reader must therefore check
    // what it got and not only that it got something.
    EXPECT_THROW(
        ZSignalBay(
            ReadXML("<bay name=\"n\"><bays><bay name=\"x\" class=\"ZElementClass\"></bay></bays></bay>"),
            &mApp),
        ZException);
}
