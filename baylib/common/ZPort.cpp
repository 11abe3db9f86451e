/*
 * Implements the connection points of bays. A port owns its route records but neither the bays nor
 * the ports they name, and changes its own side of a route alone, so the far port needs the
 * matching call. AddRoute and RemoveRoute refresh mFirstPort after changing the list, which lets a
 * pass read it without a lock, and call their hook last.
 */
#include "baylib/common/ZPort.h"

#include "baylib/common/ZBay.h"

#include <cstring>

namespace orvel
{

long kMaxRoutes = 512;

namespace
{

char* CopyName(const char* name)
{
    // A null name becomes an empty string, so Name() can be read without a test.
    const char* text = name ? name : "";
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

} // namespace

ZPort::ZPort(const char* name)
    : mName(CopyName(name)), kRouteCapacity(kMaxRoutes), mRoutes("route to", kMaxRoutes)
{
}

// The copy starts unrouted, without a home bay, with index -1 and the default range of -1 to 1.
ZPort::ZPort(const ZPort& other)
    : mName(CopyName(other.mName)), mDirection(other.mDirection), mPortType(other.mPortType),
      kRouteCapacity(kMaxRoutes), mRoutes("route to", kMaxRoutes)
{
}

ZPort::~ZPort()
{
    delete[] mName;
}

ZPort* ZPort::Clone() const
{
    return new ZPort(*this);
}

void ZPort::RouteAdded(ZBay*, ZPort*, long) {}
void ZPort::RouteRemoved(ZBay*, ZPort*, long) {}

ZBay* ZPort::RouteBay(long i) const
{
    return i >= 0 && i < CountRoutes() ? mRoutes.ItemAt(i)->mBay : nullptr;
}

ZPort* ZPort::RoutePort(long i) const
{
    return i >= 0 && i < CountRoutes() ? mRoutes.ItemAt(i)->mPort : nullptr;
}

bool ZPort::AddRoute(ZBay* bay, ZPort* port)
{
    if (RoutesFull())
        return false;
    ZRoute* route = new ZRoute{bay, port};
    mRoutes.AddItem(route);
    mFirstPort.store(RoutePort(0), std::memory_order_release);
    RouteAdded(bay, port, CountRoutes() - 1);
    return true;
}

void ZPort::RemoveRoute(ZBay* bay, ZPort* port)
{
    const long count = CountRoutes();
    for (long i = 0; i < count; i++)
    {
        ZRoute* route = mRoutes.ItemAt(i);
        if (route->mBay == bay && route->mPort == port)
        {
            // The record leaves the list before it is deleted, because RoutePort(0) reads through
            // the list. One call removes one matching record.
            mRoutes.RemoveItem(route);
            mFirstPort.store(RoutePort(0), std::memory_order_release);
            delete route;
            RouteRemoved(bay, port, i);
            return;
        }
    }
}

void ZPort::SetRange(float min, float max)
{
    if (mPortType != kControlPort)
        return;
    mMin = min;
    mMax = max;
    // The home bay is told after both bounds are stored, so it reads the new range.
    if (mHomeBay)
        mHomeBay->PortRangeChanged(this);
}

} // namespace orvel
