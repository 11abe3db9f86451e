/*
 * Manages the document records in one table of kMaxDocuments slots, of which the first numRURWin
 * are in use. RUR_WinInit must allocate the table before a record can be added. New records go at
 * the end, and removing one closes the gap, so the used slots stay contiguous. currRURWin is the
 * index of the current record, or -1 when there is none.
 */
#include "editor/rur_win.h"

#include "editor/aam.h"
#include "editor/ccp.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "editor/rur_aq.h"
#include "editor/rur_errors.h"
#include "editor/rur_markers.h"
#include "editor/rur_sm.h"
#include "editor/rur_utils.h"

#include <cstring>

RURWin* gafmWin = nullptr;
int16_t numRURWin = 0;
int16_t currRURWin = -1;

namespace
{

void FreePtr(Ptr* p)
{
    if (*p)
    {
        ZephDisposePtr(*p);
        *p = nullptr;
    }
}

} // namespace

void RUR_WinInit()
{
    std::memset(&CCP, 0, sizeof CCP);
    if (!gafmWin)
        gafmWin = reinterpret_cast<RURWin*>(ZephNewPtrClear(Size(sizeof(RURWin)) * kMaxDocuments));
    if (!gafmWin)
    {
        ErrMessText(
            "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing "
            "application memory from Finder or closing some audio document windows.",
            0);
        return;
    }
    numRURWin = 0;
    currRURWin = -1;
    std::memset(&CCP, 0, sizeof CCP);
}

void RUR_QuitDisposeMemory()
{
    RUR_SMKill();
    FreePtr(&gdb[0]);
    FreePtr(&gdb[1]);
    FreePtr(&gDSPWorkspaceRAM);
    FreePtr(&gDSPDigitalBlack);
    // FreePtr takes the address of a Ptr, so the typed pointer goes through a local copy and has
    // to be cleared separately.
    Ptr table = reinterpret_cast<Ptr>(gafmWin);
    FreePtr(&table);
    gafmWin = nullptr;
    Ptr files = reinterpret_cast<Ptr>(availRUR);
    FreePtr(&files);
    availRUR = nullptr;
    FreePtr(&gBluff);
    FreePtr(&gMeterBuffers[0]);
    FreePtr(&gMeterBuffers[1]);
}

int16_t RUR_WinNewRecord(Boolean noDisplay)
{
    if (!gafmWin || numRURWin >= kMaxDocuments)
        return -1;
    RURWin* w = &gafmWin[numRURWin];
    std::memset(w, 0, sizeof *w);
    w->editList = AAM_New();
    w->docBuffer.data = ZephNewHandleClear(Size(DOCUMENT_BUFFER_SIZE) + 24);
    if (!w->editList || !w->docBuffer.data)
    {
        // Either allocation may have succeeded alone, so both are released. numRURWin has not been
        // raised yet, which leaves the slot unused.
        AAM_Kill(w->editList, false);
        ZephDisposeHandle(w->docBuffer.data);
        std::memset(w, 0, sizeof *w);
        return -1;
    }
    HLock(w->docBuffer.data);
    w->docBuffer.first = w->docBuffer.end = -1;
    w->docBuffer.channelMode = -1;
    w->noDisplay = noDisplay;
    w->compressionType = platform::FourCC("raw ");
    w->compressionRatio = 1.0;
    w->bits = 16;
    w->rate = 44100.0;
    w->tempo = 120.0f;
    w->beatsPerBar = 4;
    w->beatUnit = 4;
    w->drawnStart = w->drawnEnd = -1;
    // The new record becomes current, and the count rises only now that its setup is complete.
    currRURWin = numRURWin;
    return numRURWin++;
}

void RUR_WinKillRecord(int16_t index)
{
    if (index < 0 || index >= numRURWin)
        return;
    RURWin* w = &gafmWin[index];
    AAM_Kill(w->editList, true);
    ZephDisposeHandle(w->docBuffer.data);
    FreePtr(&w->reduxCopy);
    FreePtr(&w->broadcastChunk);
    RUR_ClearMarkerTables(w);
    // With 4 records, removing index 1 moves 2 records down. Pointers and indexes to later records
    // then refer to different documents.
    std::memmove(w, w + 1, sizeof(RURWin) * size_t(numRURWin - index - 1));
    --numRURWin;
    // The vacated last slot still holds the bytes of a moved or killed record, so wiping it drops
    // the stale pointers.
    std::memset(&gafmWin[numRURWin], 0, sizeof(RURWin));
    // Removing the sole record brings this to -1, the value for no document.
    if (currRURWin >= numRURWin)
        currRURWin = int16_t(numRURWin - 1);
}
