/*
 * Builds, edits, copies, saves and tears down networks of bays joined port to port. A route is
 * kept twice, as a record in the import and another in the export, and Route and Unroute change
 * both together; the clearing, editing and copying code goes through them. A container owns its
 * children by shared pointer, while mContainer points back without owning. A port has one home bay
 * but may also be listed by a container that publishes it, and the home decides who deletes it.
 * Children must exist before their routes, whose ends are found by name when reading XML and
 * through a map when copying.
 */
#include "baylib/common/ZBay.h"

#include "tessel/app/ZApp.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZDebug.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdio>
#include <cstring>

namespace orvel
{

ZBay::ZBay(const char* name) : ZHandler(name, nullptr) {}

// Children are built before routes because LastChildNamed can only find bays already added. A
// child that cannot be built throws, while a route whose ends cannot be resolved is skipped.
ZBay::ZBay(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZHandler(element, looper)
{
    if (auto bays = element->GetChildElement("bays", 0))
        for (long i = 0, n = bays->NumChildElements("bay"); i < n; i++)
        {
            auto child = bays->GetChildElement("bay", int(i));
            const char* className = child->GetValue("class");
            const char* childName = child->GetValue("name");
            ZApp* app = App();
            if (!app || !app->ClassRegistry())
                ZTHROW(-1, "No class registry to build child bays.");
            // The cast yields null for an instance that is not a bay, so such a class ends in the
            // same error as one for which the registry returns nothing.
            auto bay =
                boost::dynamic_pointer_cast<ZBay>(app->ClassRegistry()->ClassInstance(className, child));
            if (!bay)
            {
                char text[512];
                // Null names print as empty because passing null to %s is undefined; text beyond
                // 511 characters is cut.
                std::snprintf(text, sizeof text,
                              "ERROR (ZBay::ZBay(xml)) '%s' class (name='%s') found in XML, unable to make "
                              "instance!\n",
                              className ? className : "", childName ? childName : "");
                ZTHROW(-1, text);
            }
            AddBay(bay);
        }
    if (auto routes = element->GetChildElement("routes", 0))
        for (long i = 0, n = routes->NumChildElements("route"); i < n; i++)
        {
            auto route = routes->GetChildElement("route", int(i));
            ZBay* in = LastChildNamed(route->GetValue("inbay"));
            ZBay* out = LastChildNamed(route->GetValue("outbay"));
            if (!in || !out)
                continue;
            // A missing attribute becomes -1, which the range check refuses, so an incomplete
            // route never falls back to port 0. With two imports, only 0 and 1 pass.
            const long import = route->HasAttr("import") ? route->GetInt32("import") : -1;
            const long exportIndex = route->HasAttr("export") ? route->GetInt32("export") : -1;
            // Outside input: a route naming a port the bays do not have is dropped like one naming
            // a bay that is not there.
            if (import < 0 || import >= in->CountImports() || exportIndex < 0 ||
                exportIndex >= out->CountExports())
                continue;
            in->Route(import, out, exportIndex);
        }
}

// A container's copy clones the children and then publishes the matching child ports, whereas a
// bay without children clones its own ports. Hooks such as ImportAdded run here in ZBay's empty
// versions, because the derived part of the object is not constructed yet.
ZBay::ZBay(const ZBay& other) : ZHandler(other.mName, nullptr), mContainer(other.mContainer)
{
    BayMap map;
    if (other.CountBays() > 0)
    {
        // Fills the map from each original child to its copy, with routes already joined; the loop
        // below needs it to find the copy's ports.
        CloneBayList(&other.mBays, &map);
        for (long c = 0; c < other.CountBays(); c++)
        {
            boost::shared_ptr<ZBay> child = other.GetBay(c);
            ZBay* copy = nullptr;
            if (!child || !map.Mapping(copy, child.get()) || !copy)
                ZTHROW(-1, "Couldn't find bay!");
            // A published port is the same pointer in the child and in the container. If the
            // container lists a child's import 1, import 1 of that child's copy is listed here.
            for (long i = 0; i < child->CountImports(); i++)
                for (ZPort* published : other.mImports)
                    if (published == child->GetImport(i))
                        AddImport(copy->GetImport(i));
            for (long e = 0; e < child->CountExports(); e++)
                for (ZPort* published : other.mExports)
                    if (published == child->GetExport(e))
                        AddExport(copy->GetExport(e));
        }
    }
    else
    {
        for (ZPort* port : other.mImports)
            AddImport(port->Clone());
        for (ZPort* port : other.mExports)
            AddExport(port->Clone());
    }
}

ZBay::~ZBay()
{
    // Routes go first, while the ports still have the indexes and list positions that unrouting
    // looks up. Overrides of the removal hooks no longer run, since the derived part is already
    // destroyed.
    ClearAllRoutes();
    std::vector<ZPort*> owned;
    while (CountImports() > 0)
    {
        ZPort* port = RemoveImport(0);
        // RemoveImport has just cleared the home of a port that belonged here, so a home that is
        // still set marks a port published from another bay, which is not deleted here.
        if (!port->HomeBay())
            owned.push_back(port);
    }
    while (CountExports() > 0)
    {
        ZPort* port = RemoveExport(0);
        if (!port->HomeBay())
            owned.push_back(port);
    }
    while (CountBays() > 0)
        RemoveBay(GetBay(0));
    // Deletion waits until the children are removed, because RemoveBay makes each child walk its
    // remaining routes and their far ports.
    for (ZPort* port : owned)
        delete port;
    mElement.reset();
}

void ZBay::SetLooper(ZLooper* looper)
{
    for (long i = 0; i < CountBays(); i++)
        if (auto child = GetBay(i))
            child->SetLooper(looper);
    ZHandler::SetLooper(looper);
}

void ZBay::HandleZMessage(boost::shared_ptr<ZMessage>) {}
void ZBay::DocumentSet() {}
// The added and removed hooks are called last, when the lists and route records already show the
// change.
void ZBay::ImportAdded(ZPort*) {}
void ZBay::ExportAdded(ZPort*) {}
void ZBay::ImportRemoved(ZPort*) {}
void ZBay::ExportRemoved(ZPort*) {}
void ZBay::RouteAdded(long, ZBay*, long) {}
void ZBay::RouteRemoved(long, ZBay*, long) {}
void ZBay::PortRangeChanged(ZPort*) {}

// ---------------------------------------------------------------------------------------------------
// Ports

void ZBay::AddImport(ZPort* port)
{
    // Only a port without a home is adopted; its index is the count before the push, so the third
    // import gets 2. A port that has a home is merely listed here and keeps the index and
    // direction it has there.
    if (!port->HomeBay())
    {
        port->SetDirection(kImportDirection);
        port->SetHomeBay(this);
        port->SetIndex(CountImports());
    }
    mImports.push_back(port);
    ImportAdded(port);
}

void ZBay::AddExport(ZPort* port)
{
    if (!port->HomeBay())
    {
        port->SetDirection(kExportDirection);
        port->SetHomeBay(this);
        port->SetIndex(CountExports());
    }
    mExports.push_back(port);
    ExportAdded(port);
}

ZPort* ZBay::RemoveImport(long i)
{
    if (i < 0 || i >= CountImports())
        return nullptr;
    ZPort* port = mImports[size_t(i)];
    mImports.erase(mImports.begin() + i);
    // The port is handed back, not deleted. Clearing the home only when it is this bay keeps a
    // published port tied to its real owner, and lets the destructor tell the two apart.
    if (port->HomeBay() == this)
        port->SetHomeBay(nullptr);
    ImportRemoved(port);
    return port;
}

ZPort* ZBay::RemoveExport(long i)
{
    if (i < 0 || i >= CountExports())
        return nullptr;
    ZPort* port = mExports[size_t(i)];
    mExports.erase(mExports.begin() + i);
    if (port->HomeBay() == this)
        port->SetHomeBay(nullptr);
    ExportRemoved(port);
    return port;
}

// ---------------------------------------------------------------------------------------------------
// Routes

bool ZBay::HasRoute(long import, ZBay* bay, long exportIndex)
{
    ZPort* in = GetImport(import);
    ZPort* out = bay->GetExport(exportIndex);
    // Only the import's records are read, and both the bay and the port must match. The indexes
    // are not range-checked, so callers must pass valid ones.
    for (long r = 0; r < in->CountRoutes(); r++)
        if (in->RouteBay(r) == bay && in->RoutePort(r) == out)
            return true;
    return false;
}

void ZBay::Route(long import, ZBay* bay, long exportIndex)
{
    ZPort* in = GetImport(import);
    ZPort* out = bay->GetExport(exportIndex);
    // Both records or neither: a route refused past a port's capacity leaves no half behind.
    if (in->RoutesFull() || out->RoutesFull())
        ZTHROW(-1, "A port of this route already holds its full number of routes.");
    // Counted after the capacity check, so a refused route leaves the number unchanged. The count
    // belongs to the bay whose export feeds the route.
    bay->mRoutesOut++;
    // Each record names the opposite end: the import keeps the source bay and its export, the
    // export keeps this bay and its import.
    in->AddRoute(bay, out);
    out->AddRoute(this, in);
    // A control export takes over the range of the import it feeds. This happens on each new
    // route, so with several imports the last one routed decides.
    if (out->PortType() == kControlPort)
        out->SetRange(in->RangeMin(), in->RangeMax());
    RouteAdded(import, bay, exportIndex);
}

namespace
{

// Removes the record of the route to `far` that `port` keeps. The record names the bay that made the
// route, which for a published port may be the container rather than the bay that unroutes it (a
// copied network's container unroutes what its children's copies routed): when no record names
// `named`, the one leading to `far` goes all the same, so no record outlives the far bay.
void RemoveRecord(ZPort* port, ZBay* named, ZPort* far)
{
    // Comparing the counts shows whether the exact match was found and removed.
    const long before = port->CountRoutes();
    port->RemoveRoute(named, far);
    if (port->CountRoutes() != before)
        return;
    for (long r = 0; r < port->CountRoutes(); r++)
        if (port->RoutePort(r) == far)
        {
            // Passing the bay stored in the record makes the call match it. One record goes per
            // call, and the return keeps the loop from going on over a changed list.
            port->RemoveRoute(port->RouteBay(r), far);
            return;
        }
}

} // namespace

void ZBay::Unroute(long import, ZBay* bay, long exportIndex)
{
    ZPort* in = GetImport(import);
    ZPort* out = bay->GetExport(exportIndex);
    // The count drops whether or not a record is found, so the route must exist; ClearAllRoutes
    // confirms that with HasRoute first.
    bay->mRoutesOut--;
    RemoveRecord(in, bay, out);
    RemoveRecord(out, this, in);
    RouteRemoved(import, bay, exportIndex);
}

void ZBay::ClearAllRoutes()
{
    for (ZPort* in : mImports)
    {
        if (!in)
            continue;
        while (in->CountRoutes() > 0)
        {
            ZBay* up = in->RouteBay(0);
            ZPort* far = in->RoutePort(0);
            // A record that HasRoute cannot confirm ends the work on this port. Going on could
            // leave the count unchanged and the loop without an end.
            if (!HasRoute(in->Index(), up, far->Index()))
                break;
            Unroute(in->Index(), up, far->Index());
        }
    }
    for (ZPort* out : mExports)
    {
        if (!out)
            continue;
        // An outgoing route is an import route of the bay below, so that bay is asked to undo it.
        // The number of attempts is capped at the routes present on entry.
        for (long n = out->CountRoutes(); n > 0 && out->CountRoutes() > 0; n--)
        {
            ZBay* down = out->RouteBay(0);
            ZPort* far = out->RoutePort(0);
            if (!down->HasRoute(far->Index(), this, out->Index()))
                break;
            down->Unroute(far->Index(), this, out->Index());
        }
    }
}

void ZBay::CollectList(ZList<ZBay*>* list, bool above, ZBay* bay, bool recursive, bool unique)
{
    const std::vector<ZPort*>& ports = above ? bay->mImports : bay->mExports;
    for (ZPort* port : ports)
        for (long r = 0; r < port->CountRoutes(); r++)
        {
            ZBay* far = port->RouteBay(r);
            // A far bay is followed further only when InsertInOrder returns true. Each nested call
            // starts a fresh list, so a recursive search relies on the routes forming no loop.
            if (list->InsertInOrder(far, unique) && recursive)
            {
                ZList<ZBay*>* further = above ? far->AboveList(true, true) : far->BelowList(true, true);
                for (long k = 0; k < further->CountItems(); k++)
                    list->InsertInOrder(further->ItemAt(k), unique);
                delete further;
            }
        }
}

ZList<ZBay*>* ZBay::AboveList(bool recursive, bool unique)
{
    auto* list = new ZList<ZBay*>("Above List");
    CollectList(list, true, this, recursive, unique);
    return list;
}

ZList<ZBay*>* ZBay::BelowList(bool recursive, bool unique)
{
    auto* list = new ZList<ZBay*>("Above List");
    CollectList(list, false, this, recursive, unique);
    return list;
}

// ---------------------------------------------------------------------------------------------------
// Editing a chain

void ZBay::InsertBelow(ZBay* bay, long start)
{
    // Export start + j is paired with import j of the new bay: with start 1, export 1 meets import
    // 0 and export 2 meets import 1. Stops when either side runs out of ports.
    for (long j = 0; start + j < CountExports() && j < bay->CountImports(); j++)
    {
        ZPort* out = GetExport(start + j);
        // The first route's far end is read before anything is changed, since the calls below
        // alter the records it comes from.
        ZBay* down = out->RouteBay(0);
        ZPort* downPort = out->RoutePort(0);
        if (out->PortType() == bay->GetImport(j)->PortType())
            bay->Route(j, this, start + j);
        if (down)
        {
            const long x = downPort->Index();
            down->Unroute(x, this, start + j);
            down->Route(x, bay, j);
        }
    }
}

void ZBay::InsertAbove(ZBay* bay, long start)
{
    for (long j = 0; start + j < CountImports() && j < bay->CountExports(); j++)
    {
        ZPort* in = GetImport(start + j);
        ZBay* up = in->RouteBay(0);
        if (up)
        {
            const long x = in->RoutePort(0)->Index();
            // The old route is undone before the import is joined to the new bay, which frees its
            // record for the new one. The former source then feeds import j of the inserted bay.
            Unroute(start + j, up, x);
            bay->Route(j, up, x);
        }
        if (in->PortType() == bay->GetExport(j)->PortType())
            Route(start + j, bay, j);
    }
}

void ZBay::Remove()
{
    // Closes the gap by joining the bay above import i to the bay below export i, using the first
    // route of each. For example, a source feeding import 0 ends up feeding whatever export 0 fed.
    for (long i = 0; i < CountImports() && i < CountExports(); i++)
    {
        ZPort* in = GetImport(i);
        ZPort* out = GetExport(i);
        ZBay* up = in->RouteBay(0);
        ZBay* down = out->RouteBay(0);
        if (!up || !down)
            continue;
        // Both far indexes must be read before unrouting, which removes the records that hold
        // them.
        const long u = in->RoutePort(0)->Index();
        const long d = out->RoutePort(0)->Index();
        down->Unroute(d, this, i);
        Unroute(i, up, u);
        // The neighbours are joined only if this bay's import and export have the same port type;
        // otherwise they stay apart.
        if (in->PortType() == out->PortType())
            down->Route(d, up, u);
    }
    // Drops what the pairing did not cover: further routes on a port, unpaired ports, and ports
    // connected on one side only.
    ClearAllRoutes();
}

// ---------------------------------------------------------------------------------------------------
// Children, document, element

void ZBay::AddBay(boost::shared_ptr<ZBay> bay)
{
    bay->mContainer = this;
    mBays.AddItem(bay);
    // The group element is made on first need, so a bay that never gets a child or an element has
    // none.
    if (!mElement)
        mElement.reset(new ZElement("ContainerBay", ZGROUP, Looper()));
    if (auto element = bay->Element())
        mElement->AddChildElement(element);
}

void ZBay::RemoveBay(boost::shared_ptr<ZBay> bay)
{
    // Remove joins the child's neighbours to each other before it leaves the list. The pointer is
    // taken by value, so the child stays alive until this method returns even if the list held the
    // last other reference.
    bay->Remove();
    bay->mContainer = nullptr;
    mBays.RemoveItem(bay);
}

boost::shared_ptr<ZBay> ZBay::FindBay(const char* name) const
{
    for (long i = 0; i < CountBays(); i++)
    {
        auto child = GetBay(i);
        if (child && child->mName && name && std::strcmp(child->mName, name) == 0)
            return child;
    }
    return {};
}

ZBay* ZBay::LastChildNamed(const char* name) const
{
    // Keeps searching after a match, so among equal names the last child wins, whereas FindBay
    // returns the first. The result is not owned and is valid only while the child lives.
    ZBay* found = nullptr;
    for (long i = 0; name && i < CountBays(); i++)
    {
        auto child = GetBay(i);
        if (child && child->mName && std::strcmp(child->mName, name) == 0)
            found = child.get();
    }
    return found;
}

bool ZBay::BayContained(boost::shared_ptr<ZBay> bay) const
{
    // Compares pointers among the direct children only; bays nested deeper are not found.
    for (long i = 0; i < CountBays(); i++)
        if (GetBay(i) == bay)
            return true;
    return false;
}

void ZBay::SetDocument(ZDocument* document)
{
    // Stored before DocumentSet runs, so an override may already call Document(). Parents are told
    // before their children. AddBay passes on neither document nor looper, so a child added later
    // needs its own calls.
    mDocument = document;
    DocumentSet();
    for (long i = 0; i < CountBays(); i++)
        if (auto child = GetBay(i))
            child->SetDocument(document);
}

ZDocument* ZBay::Document() const
{
    if (!mDocument)
        ZTHROW(-1, "ZBay::Document() - mDocument not set.");
    return mDocument;
}

boost::shared_ptr<ZElement> ZBay::Element()
{
    return mElement;
}

void ZBay::AddChildElement(boost::shared_ptr<ZElement> element)
{
    if (!mElement)
        mElement.reset(new ZElement("ZBay", ZGROUP, Looper()));
    if (element)
        mElement->AddChildElement(element);
}

void ZBay::PrintToStream() const
{
    ZPRINT("----  %s  -----\n", mName ? mName : "");
    ZPRINT("%ld imports\n", CountImports());
    for (long i = 0; i < CountImports(); i++)
    {
        ZPort* in = GetImport(i);
        std::printf("  import %ld : %s\n", i, in->Name());
        std::printf("  %ld routes\n", in->CountRoutes());
        for (long r = 0; r < in->CountRoutes(); r++)
            std::printf("     route %ld connected to export %ld on bay %s\n", r, in->RoutePort(r)->Index(),
                        in->RouteBay(r)->mName ? in->RouteBay(r)->mName : "");
    }
    ZPRINT("%ld exports\n", CountExports());
    for (long e = 0; e < CountExports(); e++)
    {
        ZPort* out = GetExport(e);
        ZPRINT("  export %ld : %s\n", e, out->Name());
        ZPRINT("  %ld routes\n", out->CountRoutes());
    }
}

// ---------------------------------------------------------------------------------------------------
// XML

boost::shared_ptr<ZXMLElement> ZBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->AddAttr("name", mName ? mName : "");
    // The XML constructor hands this class name to the registry when it rebuilds a child, so it
    // must be a registered name. A subclass that should come back as its own type has to write its
    // own.
    element->AddAttr("class", "ZBayClass");
    return element;
}

void ZBay::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (CountBays() > 0)
    {
        boost::shared_ptr<ZXMLElement> bays(new ZXMLElement("bays"));
        for (long i = 0; i < CountBays(); i++)
            bays->AddChildElement(GetBay(i)->Extract(), 0);
        element->AddChildElement(bays, 0);

        boost::shared_ptr<ZXMLElement> routes(new ZXMLElement("routes"));
        for (long i = 0; i < CountBays(); i++)
        {
            auto child = GetBay(i);
            for (long k = 0; k < child->CountImports(); k++)
            {
                // Routes are written from the import side only, so a route between two children
                // appears once although both ports record it.
                ZPort* in = child->GetImport(k);
                for (long r = 0; r < in->CountRoutes(); r++)
                {
                    boost::shared_ptr<ZXMLElement> route(new ZXMLElement("route"));
                    // The ends are saved by bay name and port index, so children need distinct
                    // names for the XML constructor to find the right ones.
                    route->AddAttr("outbay", in->RouteBay(r)->mName ? in->RouteBay(r)->mName : "");
                    route->AddInt32("export", int32_t(in->RoutePort(r)->Index()));
                    route->AddAttr("inbay", child->mName ? child->mName : "");
                    route->AddInt32("import", int32_t(in->Index()));
                    routes->AddChildElement(route, 0);
                }
            }
        }
        element->AddChildElement(routes, 0);

        for (ZPort* port : mImports)
        {
            boost::shared_ptr<ZXMLElement> publish(new ZXMLElement("publish"));
            // A published port is saved as its home bay's name and its index there, not its
            // position in this container's list.
            publish->AddAttr("bay", port->HomeBay() && port->HomeBay()->mName ? port->HomeBay()->mName : "");
            publish->AddInt32("import", int32_t(port->Index()));
            element->AddChildElement(publish, 0);
        }
        for (ZPort* port : mExports)
        {
            boost::shared_ptr<ZXMLElement> publish(new ZXMLElement("publish"));
            publish->AddAttr("bay", port->HomeBay() && port->HomeBay()->mName ? port->HomeBay()->mName : "");
            publish->AddInt32("export", int32_t(port->Index()));
            element->AddChildElement(publish, 0);
        }
    }
    else if (mElement && mElement->IsArchivable())
        element->AddChildElement(mElement->Extract(), 0);
}

void ZBay::Load(boost::shared_ptr<ZXMLElement> element)
{
    if (auto bays = element->GetChildElement("bays", 0))
    {
        for (const auto& entry : bays->ChildElements("bay"))
        {
            // Loads values into children that already exist; an entry without a matching name is
            // skipped, and no bay or route is created.
            if (auto child = FindBay(entry->GetValue("name")))
                child->Load(entry);
        }
        return;
    }
    // Through Element(), so a bay that keeps its element elsewhere (the element bay) loads it too.
    if (auto saved = element->GetChildElement("element", 0))
        if (auto own = Element())
            own->Load(saved);
}

// ---------------------------------------------------------------------------------------------------
// Copying

ZBay* ZBay::InstanceOf(BayMap* map, const ZBay* bay) const
{
    // One map yields one copy per original, whoever asks first. The copy is a raw pointer that
    // nobody owns until a caller takes it over, as CloneBayList does.
    ZBay* copy = nullptr;
    if (map->Mapping(copy, bay) && copy)
        return copy;
    copy = bay->CloneBay();
    (*map)[bay] = copy;
    return copy;
}

void ZBay::CloneBayList(const ZList<boost::shared_ptr<ZBay>>* list, BayMap* map)
{
    for (long b = 0; b < list->CountItems(); b++)
    {
        boost::shared_ptr<ZBay> bay = list->ItemAt(b);
        ZBay* copy = InstanceOf(map, bay.get());
        for (long k = 0; k < bay->CountImports(); k++)
        {
            ZPort* in = bay->GetImport(k);
            // The source may come later in the list than the bay it feeds; InstanceOf then copies
            // it early, and its own turn finds that copy in the map. Walking imports only makes
            // each route once.
            for (long r = 0; r < in->CountRoutes(); r++)
                copy->Route(k, InstanceOf(map, in->RouteBay(r)), in->RoutePort(r)->Index());
        }
    }
    // The copies are this bay's children: their container link names it, not the original's
    // container.
    for (auto& [original, copy] : *map)
        if (copy)
        {
            copy->mContainer = this;
            // Ownership starts here, so no copy in the map may already belong to another shared
            // pointer. A bay copied only because a route led to it becomes a child as well.
            mBays.AddItem(boost::shared_ptr<ZBay>(copy));
        }
}

ZBay* ZBay::CloneAbove(BayMap* map, ZBay* stop) const
{
    BayMap local;
    // Without a map from the caller, a local one serves this call and the recursion below it.
    BayMap* used = map ? map : &local;
    ZBay* copy = InstanceOf(used, this);
    // The stop bay is copied, but nothing above it. With a null stop the walk continues until bays
    // have no incoming routes.
    if (this != stop)
        for (long i = 0; i < CountImports(); i++)
        {
            ZPort* in = GetImport(i);
            for (long r = 0; r < in->CountRoutes(); r++)
                if (ZBay* up = in->RouteBay(r)->CloneAbove(used, stop))
                    copy->Route(i, up, in->RoutePort(r)->Index());
        }
    return copy;
}

ZBay* ZBay::CloneBay() const
{
    // Copies ports and children but not this bay's outside routes; InstanceOf relies on overrides
    // to copy a subclass as its own type.
    return new ZBay(*this);
}

} // namespace orvel
