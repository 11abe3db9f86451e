/*
 * Lends asynchronous disk requests from two fixed pools and holds the output-device globals.
 * Taking a request marks it claimed, and it can be lent again once both its claim and its result
 * are zero, so no call here gives one back. RUR_SMInit has to succeed before requests are taken,
 * and RUR_SMKill ends their use.
 */
#include "editor/documents/rur_sm.h"

#include "editor/common/rur_errors.h"
#include "editor/documents/documents_upcalls.h"

#include <new>

int32_t gSoundOutputDevice = kOutputDeviceDriver;
int16_t gASIODeviceFormat = 0;
int32_t gRTGainAmount = 0x8000;
std::atomic<uint8_t>* gFilterFlag = nullptr;
Handle gRecordHandle = nullptr;
std::atomic<uint8_t> gReverse{0};
std::atomic<uint8_t> whichBuffer{0};
std::atomic<int32_t> gLastReadIndex{0};
std::atomic<uint32_t> lastReadClick{0};

namespace
{

AFMIORequest* sReads = nullptr;
AFMIORequest* sWrites = nullptr;

// Both marks must be clear: the result turns zero before the completion routine has run, and the
// claim covers that gap. A failed read keeps its error code, so it stays out of use until
// RUR_GetAvailableReadRequest resets the pool.
bool IsFree(const AFMIORequest& r)
{
    return r.claimed.load(std::memory_order_acquire) == 0 &&
           r.pb.ioParam.ioResult.load(std::memory_order_acquire) == 0;
}

AFMIORequest* Claim(AFMIORequest* r)
{
    r->claimed.store(1, std::memory_order_relaxed);
    return r;
}

} // namespace

Boolean RUR_SMInit()
{
    // Only a pool that is not there yet is allocated, and the trailing parentheses zero it, so its
    // requests start free.
    if (!sReads)
        sReads = new (std::nothrow) AFMIORequest[kReadRequestCount]();
    if (!sWrites)
        sWrites = new (std::nothrow) AFMIORequest[kWriteRequestCount]();
    if (!sReads || !sWrites)
    {
        ErrMessText(
            "Zeph™ has run out of memory.  Please allocate more memory to Zeph™ in the Finder and try again.",
            1);
        return false;
    }
    return true;
}

void RUR_SMKill()
{
    if (RUROutputDisposer dispose = TheDocumentsUpcalls().playback.disposeOutput)
        dispose();
    // Requests still queued must finish before their memory goes.
    PBWaitAllComplete();
    delete[] sReads;
    delete[] sWrites;
    // With the pointers null, RUR_TryGetReadRequest answers null and a second call here deletes
    // nothing.
    sReads = sWrites = nullptr;
}

AFMIORequest* RUR_GetAvailableReadRequest()
{
    for (int i = 0; i < kReadRequestCount; ++i)
        if (IsFree(sReads[i]))
            return Claim(&sReads[i]);
    ErrMessText("Out of Read Requests!", 0);
    PBWaitAllComplete();
    for (int i = 0; i < kReadRequestCount; ++i)
    {
        sReads[i].pb.ioParam.ioResult.store(0, std::memory_order_release); // failed requests keep a code
        sReads[i].claimed.store(0, std::memory_order_release);
    }
    return Claim(&sReads[0]);
}

AFMIORequest* RUR_TryGetReadRequest()
{
    for (int i = 0; sReads && i < kReadRequestCount; ++i)
        if (IsFree(sReads[i]))
            return Claim(&sReads[i]);
    return nullptr;
}

AFMIORequest* RUR_GetAvailableWriteRequest()
{
    for (int i = 0; i < kWriteRequestCount; ++i)
        if (IsFree(sWrites[i]))
            return Claim(&sWrites[i]);
    return nullptr;
}

Boolean RUR_ReadRequestsArePending()
{
    for (int i = 0; i < kReadRequestCount; ++i)
        if (!IsFree(sReads[i]))
            return true;
    return false;
}
