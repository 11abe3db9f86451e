#pragma once
// The port of a signal bay: one channel of samples (audio) or one control signal, presented through
// a current buffer that is the port's own or, for an import during a pass, the buffer of the export
// it is routed to, lent by pointer. It also keeps the pass's request bookkeeping and the state of a
// route change with a cross-fade.
// Thread: written by the pass on the processing thread and by its bay's set-up between passes.

#include "baylib/common/ZPort.h"

namespace orvel
{

class ZBuffer;

enum routestate
{
    kRouteSteady = 0,
    kRouteFadingIn = 1,
    kRouteFadingOut = 2,
    kRouteDefault = 3
};

class ZSignalPort : public ZPort
{
public:
    ZSignalPort(const char* name, zporttype type);
    ZSignalPort(const ZSignalPort& other);
    ~ZSignalPort() override;

    ZPort* Clone() const override;
    void RouteAdded(ZBay* bay, ZPort* port, long index) override;
    // An import that lost its route presents its own silent buffer again.
    void RouteRemoved(ZBay* bay, ZPort* port, long index) override;
    // A fresh silent buffer of the home bay's maximum buffer size; the home bay is a signal bay.
    virtual bool Initialize();
    // Not virtual: the pass sets it on every routed import of every bay.
    void SetFrameRequest(long long position, unsigned long frames)
    {
        mRequestPosition = position;
        mRequestFrames = frames;
    }

    void SetDefault();
    void SetBuffer(ZBuffer* buffer) { mCurrent = buffer; }
    ZBuffer* Buffer() const { return mCurrent; }
    ZBuffer* OwnBuffer() const { return mOwn; }
    // Counts the times the port's own buffer was made anew or silenced (Initialize, SetDefault): a bay
    // that knows what it last wrote into the buffer can tell whether it still holds those samples.
    unsigned long OwnBufferGeneration() const { return mOwnGeneration; }
    void BufferChanged() {}

    long long RequestPosition() const { return mRequestPosition; }
    unsigned long RequestFrames() const { return mRequestFrames; }
    void SetReceivedFrames(unsigned long frames) { mReceivedFrames = frames; }
    unsigned long ReceivedFrames() const { return mReceivedFrames; }
    void SetNewData(bool newData) { mNewData = newData; }
    bool NewData() const { return mNewData; }

    void SetState(routestate state);
    routestate State() const { return mState; }
    float RampLevel() const { return mRampLevel; }
    void SetRampLevel(float level) { mRampLevel = level; }
    void SetRouteBayRequest(ZBay* bay) { mRouteBayRequest = bay; }
    ZBay* RouteBayRequest() const { return mRouteBayRequest; }
    void SetRoutePortRequest(long index) { mRoutePortRequest = index; }
    long RoutePortRequest() const { return mRoutePortRequest; }

private:
    ZBuffer* mCurrent = nullptr;
    ZBuffer* mOwn = nullptr;
    unsigned long mOwnGeneration = 0;
    float mRampLevel = 0.0f;
    bool mNewData = true;
    long long mRequestPosition = 0;
    unsigned long mRequestFrames = 0;
    unsigned long mReceivedFrames = 0;
    routestate mState = kRouteDefault;
    ZBay* mRouteBayRequest = nullptr;
    long mRoutePortRequest = -1;
};

} // namespace orvel
