/*
 * Holds the global buffers and allocates them in one start-up call, RUR_AQInit. The sizes follow
 * BUFFER_SIZE and DOCUMENT_BUFFER_SIZE at that moment, so both must be final before the call;
 * raising them later would not enlarge the buffers. The first failed allocation stops the chain.
 */
#include "editor/documents/rur_aq.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_key_colors.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_sm_version.h"
#include "platform/sound/Sound.h"

int32_t PB_BUFFER_SIZE = 0x10000;
int32_t BUFFER_SIZE = 4 * 0x10000;
int32_t DOCUMENT_BUFFER_SIZE = 0x20000;
SoundManagerVersion SMVersion = {3, 0x90};

Ptr gdb[2] = {nullptr, nullptr};
Ptr gMeterBuffers[2] = {nullptr, nullptr};
Ptr gBluff = nullptr;
Ptr gDSPWorkspaceRAM = nullptr;
Ptr gDSPDigitalBlack = nullptr;
RURFile* availRUR = nullptr;
uint8_t RecordEnabled = 0;
RGBColor whiteKeyColorD, KeyFrameColorL3;
RGBColor KeyFrameColorL1{0x8888, 0x8888, 0x8888};
RGBColor KeyFrameColorL2{0xAAAA, 0xAAAA, 0xAAAA};

namespace
{

const char kOutOfMemory[] =
    "Zeph™ has run out of memory and is unable to perform the requested action.  Try "
    "increasing application memory from Finder or closing some audio document windows.";
const char kOutOfMemoryFatal[] =
    "Zeph™ has run out of memory.  Please allocate more memory to Zeph™ in the Finder and try again.";

bool Allocate(Ptr* p, Size size)
{
    // A pointer already set is kept, whatever its size, so calling RUR_AQInit again after a
    // failure allocates only what is missing.
    if (!*p)
        *p = ZephNewPtrClear(size);
    return *p != nullptr;
}

} // namespace

int16_t RUR_AQInit()
{
    const NumVersion version = SndSoundManagerVersion();
    SMVersion = SoundManagerVersion{version.majorRev, version.minorAndBugRev};
    RecordEnabled = 1;
    RUR_ForgetQueued();
    // The sizes come from the preferences the shell read before this runs.
    const Size buffer = Size(BUFFER_SIZE);
    // With the default BUFFER_SIZE of 262144, each gdb buffer takes 2 * 262144 + 18 = 524306
    // bytes.
    bool ok = Allocate(&gdb[0], 2 * buffer + 18) && Allocate(&gdb[1], 2 * buffer + 18) &&
              Allocate(&gMeterBuffers[0], 2 * buffer) && Allocate(&gMeterBuffers[1], 2 * buffer);
    // Tried only if the buffers above exist; a failure of these two has its own message and
    // returns at once.
    if (ok &&
        (!Allocate(&gBluff, 2 * buffer) || !Allocate(&gDSPWorkspaceRAM, 8 * Size(DOCUMENT_BUFFER_SIZE))))
    {
        ErrMessText(kOutOfMemoryFatal, 1);
        return 0;
    }
    ok = ok && Allocate(&gDSPDigitalBlack, 4 * buffer);
    // The cleared memory gives each record a dataRef of 0, which marks every slot free.
    if (ok && !availRUR)
    {
        availRUR = reinterpret_cast<RURFile*>(ZephNewPtrClear(Size(sizeof(RURFile)) * kRURFileCount));
        ok = availRUR != nullptr;
    }
    if (!ok)
    {
        ErrMessText(kOutOfMemory, 0);
        return 0;
    }
    whiteKeyColorD = {0xE336, 0xE336, 0xE336};
    KeyFrameColorL1 = {0x8888, 0x8888, 0x8888};
    KeyFrameColorL2 = {0xAAAA, 0xAAAA, 0xAAAA};
    KeyFrameColorL3 = {0x55F0, 0x55F0, 0x55F0};
    return 1;
}
