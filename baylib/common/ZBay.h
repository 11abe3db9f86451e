#pragma once
// A bay: a node of the processing graph and a container of further bays. It holds ordered import and
// export ports, the routes joining them to other bays' ports, its owned child bays, and a group
// element gathering the parameters of the bay or its children. Networks are read from and written to
// XML and can be copied whole.
// Thread: the child list changes under "baylist" and route records under each port's lock; building
// and routing happen between passes.

#include "baylib/common/ZPort.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZMap.h"

#include <boost/shared_ptr.hpp>
#include <vector>

namespace orvel
{

class ZDocument;
class ZElement;

class ZBay : public ZHandler
{
public:
    explicit ZBay(const char* name);
    ZBay(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ZBay(const ZBay& other);
    ZBay& operator=(const ZBay&) = delete;
    ~ZBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Load(boost::shared_ptr<ZXMLElement> element) override;
    void SetLooper(ZLooper* looper) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    virtual void DocumentSet();
    virtual void ImportAdded(ZPort* port);
    virtual void ExportAdded(ZPort* port);
    virtual void ImportRemoved(ZPort* port);
    virtual void ExportRemoved(ZPort* port);
    virtual void RouteAdded(long import, ZBay* bay, long exportIndex);
    virtual void RouteRemoved(long import, ZBay* bay, long exportIndex);
    virtual bool HasRoute(long import, ZBay* bay, long exportIndex);
    // Joins export `exportIndex` of `bay` to import `import` of this bay. Throws ZException -1,
    // changing nothing, when either port already holds its full number of routes.
    virtual void Route(long import, ZBay* bay, long exportIndex);
    virtual void Unroute(long import, ZBay* bay, long exportIndex);
    virtual ZBay* CloneBay() const;
    virtual boost::shared_ptr<ZElement> Element();
    virtual void AddChildElement(boost::shared_ptr<ZElement> element);
    virtual void PortRangeChanged(ZPort* port);
    virtual void PrintToStream() const;

    // Ports
    void AddImport(ZPort* port);
    void AddExport(ZPort* port);
    ZPort* RemoveImport(long i);
    ZPort* RemoveExport(long i);
    long CountImports() const { return long(mImports.size()); }
    long CountExports() const { return long(mExports.size()); }
    ZPort* GetImport(long i) const { return mImports[size_t(i)]; }
    ZPort* GetExport(long i) const { return mExports[size_t(i)]; }

    // Routes
    void ClearAllRoutes();
    long CountAbove(long i) const { return GetImport(i)->CountRoutes(); }
    ZBay* Above(long i, long r) const { return GetImport(i)->RouteBay(r); }
    ZBay* Above(long i) const { return Above(i, 0); }
    long CountBelow(long i) const { return GetExport(i)->CountRoutes(); }
    ZBay* Below(long i, long r) const { return GetExport(i)->RouteBay(r); }
    ZBay* Below(long i) const { return Below(i, 0); }
    long CountBelow() const { return mRoutesOut; }
    // The caller owns the lists.
    ZList<ZBay*>* AboveList(bool recursive, bool unique);
    ZList<ZBay*>* BelowList(bool recursive, bool unique);

    // Editing a chain
    void InsertBelow(ZBay* bay, long start);
    void InsertAbove(ZBay* bay, long start);
    void Remove();

    // Children
    void AddBay(boost::shared_ptr<ZBay> bay);
    void RemoveBay(boost::shared_ptr<ZBay> bay);
    boost::shared_ptr<ZBay> FindBay(const char* name) const;
    boost::shared_ptr<ZBay> GetBay(long i) const { return mBays.ItemAt(i); }
    bool BayContained(boost::shared_ptr<ZBay> bay) const;
    long CountBays() const { return mBays.CountItems(); }
    ZBay* Container() const { return mContainer; }

    void SetDocument(ZDocument* document);
    // Throws ZException -1 when no document is set.
    ZDocument* Document() const;

    // Copying
    using BayMap = ZMap<const ZBay*, ZBay*>;
    ZBay* InstanceOf(BayMap* map, const ZBay* bay) const;
    void CloneBayList(const ZList<boost::shared_ptr<ZBay>>* list, BayMap* map);
    ZBay* CloneAbove(BayMap* map, ZBay* stop) const;

protected:
    const ZList<boost::shared_ptr<ZBay>>& Bays() const { return mBays; }

private:
    static void CollectList(ZList<ZBay*>* list, bool above, ZBay* bay, bool recursive, bool unique);
    // The last direct child of that name, or null.
    ZBay* LastChildNamed(const char* name) const;

    std::vector<ZPort*> mImports;
    std::vector<ZPort*> mExports;
    ZList<boost::shared_ptr<ZBay>> mBays{"baylist"};
    long mRoutesOut = 0;
    ZBay* mContainer = nullptr;
    ZDocument* mDocument = nullptr;
    boost::shared_ptr<ZElement> mElement;
};

} // namespace orvel
