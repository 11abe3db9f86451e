#pragma once
// The pools of asynchronous disk requests that every reader and recorder takes its requests from,
// and the output-device globals the readers consult.

#include "editor/common/rur_types.h"

#include <atomic>

constexpr int16_t kOutputDeviceDriver = -1331;
constexpr int16_t kOutputDeviceDAE = -1221;
constexpr int kReadRequestCount = 2000;
constexpr int kWriteRequestCount = 4000;

// One asynchronous read or write. The parameter block comes first, so the completion routine finds
// the request from the block it is given. ioResult is the busy mark: non-zero while queued.
// Thread: filled and queued on the main thread; converted and freed on the I/O thread.
struct AFMIORequest
{
    ParamBlockRec pb;
    int32_t gain; // 0x8000 is unity for 16-bit data
    std::atomic<uint8_t>* doneFlag;
    Handle recordHandle;
    Ptr scratch;             // room for reversing a block
    int16_t conversionFlags; // what the read completion does to the data
    // Set when the pool hands the request out, cleared when its completion routine is done with it.
    // The result alone cannot say so: it is stored before the routine runs, on another thread.
    std::atomic<uint8_t> claimed{0};
};

extern int32_t gSoundOutputDevice;
extern int16_t gASIODeviceFormat;
extern int32_t gRTGainAmount;
extern std::atomic<uint8_t>* gFilterFlag;
extern Handle gRecordHandle;
extern std::atomic<uint8_t> gReverse;
extern std::atomic<uint8_t> whichBuffer;
extern std::atomic<int32_t> gLastReadIndex;
extern std::atomic<uint32_t> lastReadClick;

// Allocates the request pools; false after the fatal message.
Boolean RUR_SMInit();
// Takes the output down (its channel, so that nothing queues reads any more), waits for the requests
// still queued and frees the pools (quit).
void RUR_SMKill();
// The output's share of RUR_SMKill: playback installs the disposal of its sound channel as the
// program starts (documents_upcalls.h).
using RUROutputDisposer = void (*)();
// A request whose busy mark is clear. With none free, says "Out of Read Requests!" and waits for
// the outstanding ones rather than reusing a request the I/O thread still holds.
AFMIORequest* RUR_GetAvailableReadRequest();
// A free read request, or null when all are queued; never waits, so the audio driver's callbacks
// may ask.
AFMIORequest* RUR_TryGetReadRequest();
// A free write request, or null when all are queued.
AFMIORequest* RUR_GetAvailableWriteRequest();
Boolean RUR_ReadRequestsArePending();
