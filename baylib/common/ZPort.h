#pragma once
// A port: one connection point of a bay, import or export, audio or control. Each route between two
// bays is recorded on both of its ports as a ZRoute naming the far bay and port.
// Thread: route records change under the port's "route to" lock; readers take no lock. Routes
// change only between passes.

#include "tessel/core/ZStaticList.h"

#include <atomic>

namespace orvel
{

class ZBay;
class ZPort;

enum zportdirection
{
    kImportDirection = 1,
    kExportDirection = 2
};

enum zporttype
{
    kNoPortType = 0,
    kAudioPort = 1,
    kControlPort = 2,
    // The exports of element bays that carry a discrete or a buffer element: a signal bay files them
    // in neither its audio nor its control lists.
    kDiscretePort = 3,
    kBufferPort = 5
};

// The most route records one port holds; its storage is fixed when the port is made.
extern long kMaxRoutes;

// One route record: the far end of a route, neither pointer owned.
struct ZRoute
{
    ZBay* mBay;
    ZPort* mPort;
};

class ZPort
{
public:
    explicit ZPort(const char* name);
    ZPort(const ZPort& other);
    ZPort& operator=(const ZPort&) = delete;
    virtual ~ZPort();

    virtual ZPort* Clone() const;
    virtual void RouteAdded(ZBay* bay, ZPort* port, long index);
    virtual void RouteRemoved(ZBay* bay, ZPort* port, long index);

    const char* Name() const { return mName; }
    void SetPortType(zporttype type) { mPortType = type; }
    zporttype PortType() const { return mPortType; }
    void SetDirection(zportdirection direction) { mDirection = direction; }
    zportdirection Direction() const { return mDirection; }
    void SetIndex(long index) { mIndex = index; }
    long Index() const { return mIndex; }
    void SetHomeBay(ZBay* bay) { mHomeBay = bay; }
    ZBay* HomeBay() const { return mHomeBay; }

    long CountRoutes() const { return mRoutes.CountItems(); }
    bool RoutesFull() const { return mRoutes.CountItems() >= kRouteCapacity; }
    ZBay* RouteBay(long i) const;
    ZPort* RoutePort(long i) const;
    // RoutePort(0), kept at hand for the signal pass, which asks for it of every import in every pass.
    ZPort* FirstRoutePort() const { return mFirstPort.load(std::memory_order_acquire); }
    // False, adding nothing, when the port already holds its full number of routes.
    bool AddRoute(ZBay* bay, ZPort* port);
    void RemoveRoute(ZBay* bay, ZPort* port);

    void SetRange(float min, float max);
    float RangeMin() const { return mMin; }
    float RangeMax() const { return mMax; }

private:
    char* mName;
    zportdirection mDirection = kImportDirection;
    zporttype mPortType = kNoPortType;
    long mIndex = -1;
    ZBay* mHomeBay = nullptr;
    const long kRouteCapacity;
    ZStaticList<ZRoute*> mRoutes;
    std::atomic<ZPort*> mFirstPort{nullptr};
    float mMin = -1.0f;
    float mMax = 1.0f;
};

} // namespace orvel
