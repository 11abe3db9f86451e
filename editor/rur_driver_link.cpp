#include "editor/rur_driver_link.h"

#include "editor/rur_driver_preview.h"
#include "editor/rur_aq.h"
#include "editor/rur_sm.h"

// Weak: the Sound Manager engine's own definitions take their place once it is linked in.
__attribute__((weak)) std::atomic<int32_t> SamplesPlayed{0};
__attribute__((weak)) std::atomic<int32_t> dbIncSize{0};
__attribute__((weak)) std::atomic<int32_t> gLastIndex{0};
__attribute__((weak)) std::atomic<uint8_t> gTimeToStop{0};
__attribute__((weak)) std::atomic<uint32_t> gTickStart{0};

// The driver's share of the buffer callback: the preview engine's refill through its fill callback,
// then the flip. Queue entries are refilled by the Sound Manager engine's own callback.
__attribute__((weak)) void SoundBuffCmdCallback(void*, void*)
{
    const uint8_t which = whichBuffer.load();
    if (gGAPBEngine.load())
    {
        Ptr buffer = gdb[1 - which];
        if (APEFillProc fill = gGACallBack.load(); fill && buffer)
            fill(SamplesPlayed.load(), dbIncSize.load(), buffer + 16);
    }
    whichBuffer.store(uint8_t(1 - which));
}

__attribute__((weak)) void RUR_MaintainAQEvent(int16_t, Ptr) {}
