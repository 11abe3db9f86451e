/*
 * Separates the buffer a port owns, the only one freed here, from the one it presents, which may
 * be lent.
 */
#include "baylib/common/ZSignalPort.h"

#include "baylib/common/ZSignalBay.h"
#include "zdsp/common/ZBuffer.h"

namespace orvel
{

ZSignalPort::ZSignalPort(const char* name, zporttype type) : ZPort(name)
{
    SetPortType(type);
}

ZSignalPort::ZSignalPort(const ZSignalPort& other) : ZPort(other)
{
    // Buffers and route state are not copied, so two ports never delete the same buffer; the copy
    // presents null until its own Initialize.
    SetPortType(other.PortType());
}

ZSignalPort::~ZSignalPort()
{
    delete mOwn;
    mOwn = nullptr;
    mCurrent = nullptr;
}

ZPort* ZSignalPort::Clone() const
{
    return new ZSignalPort(*this);
}

void ZSignalPort::RouteAdded(ZBay*, ZPort*, long) {}

void ZSignalPort::RouteRemoved(ZBay*, ZPort*, long)
{
    if (Direction() == kImportDirection)
        SetDefault();
}

bool ZSignalPort::Initialize()
{
    delete mOwn;
    mOwn = nullptr;
    mCurrent = nullptr;
    auto* home = static_cast<ZSignalBay*>(HomeBay());
    mOwn = new ZBuffer(home->MaxBuffer(), "ZBuffer");
    mOwn->Zero();
    mCurrent = mOwn;
    mOwnGeneration++;
    return true;
}

void ZSignalPort::SetDefault()
{
    if (mOwn)
        mOwn->Zero();
    mCurrent = mOwn;
    mOwnGeneration++;
}

void ZSignalPort::SetState(routestate state)
{
    // Fading states leave the ramp level as it was: a fade-out entered from steady starts at 1.0,
    // a fade-in from default at 0.0.
    mState = state;
    if (state == kRouteSteady)
        mRampLevel = 1.0f;
    else if (state == kRouteDefault)
        mRampLevel = 0.0f;
}

} // namespace orvel
