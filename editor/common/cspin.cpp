/*
 * Loads a set of colour cursors from a resource and shows them in turn. InitColorAnimatedCursors
 * fills the frame table, CSpinCursor advances through it when called often enough from a long
 * operation, and CReleaseAnimatedCursors puts the tool's cursor back. Until a load succeeds the
 * frame count is 0 and spinning does nothing.
 */
#include "editor/common/cspin.h"

#include "editor/common/rur_appstate.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Events.h"

#include <cstring>

CursHandle theCursor = nullptr;
Handle gFrameList = nullptr;
CCrsrHandle myCCurs[kMaxCursorFrames] = {};
int16_t gTickInterval = 10;
uint32_t gLastTick = 0;

namespace
{

int16_t sFrames = 0, sCurrent = 0;

// Resource data is big-endian whatever the processor: the bytes 0x01 0x2C read as 300.
uint16_t BE16At(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

Boolean InitColorAnimatedCursors(int16_t resourceID, int16_t tickInterval)
{
    Handle list = GetResource(platform::FourCC("acur"), resourceID);
    if (!list || !*list || GetHandleSize(list) < 4)
    {
        SysBeep(200);
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(*list);
    const int16_t frames = int16_t(BE16At(bytes));
    // Four header bytes and four per frame must be present before any slot is read: 8 frames need
    // 36 bytes.
    if (frames <= 0 || frames > kMaxCursorFrames || GetHandleSize(list) < 4 + 4 * Size(frames))
        return false;
    for (int16_t i = 0; i < frames; ++i)
    {
        const int16_t id = int16_t(BE16At(bytes + 4 + 4 * i));
        CCrsrHandle cursor = GetCCursor(id);
        if (!cursor)
            return false;
        if (myCCurs[i])
            DisposeCCursor(myCCurs[i]);
        myCCurs[i] = cursor;
    }
    gFrameList = list;
    // The count is set after the whole loop has succeeded, so CSpinCursor does not index a slot
    // that was not filled.
    sFrames = frames;
    sCurrent = 0;
    gTickInterval = tickInterval;
    gLastTick = TickCount();
    return true;
}

int16_t CInitAnimatedCursors(int16_t, int16_t tickInterval)
{
    gTickInterval = tickInterval;
    gLastTick = TickCount();
    return 1;
}

void CSpinCursor()
{
    const uint32_t now = TickCount();
    // Calls before the interval has passed cost just a clock reading, so work loops may call this
    // freely.
    if (sFrames <= 0 || now < gLastTick + uint32_t(gTickInterval) || gAppHidden)
        return;
    SetCCursor(myCCurs[sCurrent]);
    sCurrent = int16_t((sCurrent + 1) % sFrames);
    gLastTick = now;
}

int16_t CCurrentCursorFrame()
{
    return sCurrent;
}

void CReleaseAnimatedCursors()
{
    if (theCursor && *theCursor)
        SetCursor(*theCursor);
}
