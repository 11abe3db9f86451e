/*
 * Keeps the open documents' records packed at the front of one table, gafmWin: slots 0 to
 * numRURWin - 1 are in use, and currRURWin is the current index or -1. RUR_WinInit must run first;
 * a new record then takes the slot after the last, and killing one slides the later ones down, so
 * indexes and RURWin pointers held across a close may go stale. The searches walk up from slot 0
 * and stop at the first match. Header records live outside the table and free themselves. The
 * remaining routines work out figures for the placard and the opening view.
 */
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"

#include "editor/documents/aam.h"
#include "editor/documents/ccp.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "editor/documents/rur_aq.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_utils.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

RGBColor waveColor[kWaveColorCount];

namespace
{

// Clears the caller's pointer as well, so a second release of the same field does nothing.
void FreePtr(Ptr* p)
{
    if (*p)
    {
        ZephDisposePtr(*p);
        *p = nullptr;
    }
}

// Whatever of the window a record still holds: tool bars, drawer, controls' blocks, offscreen
// images, the window and its handler, and the name and alias.
void ReleaseDisplay(RURWin* w)
{
    if (w->drawerToolbar)
        KTB_DisposeToolbar(w->drawerToolbar);
    if (w->docToolbar)
        KTB_DisposeToolbar(w->docToolbar);
    w->drawerToolbar = w->docToolbar = nullptr;
    // The handler is removed while its window still exists; the main window below follows the same
    // order.
    if (w->drawerHandlerRef)
        RemoveEventHandler(w->drawerHandlerRef);
    if (w->drawer)
        DisposeWindow(w->drawer);
    w->drawerHandlerRef = nullptr;
    w->drawer = nullptr;
    if (w->scrollBar)
    {
        // The scroll bar's reference value holds a pointer to a block the record owns. It is freed
        // and zeroed before the window is disposed, while the control can still be asked for it.
        if (Ptr block = reinterpret_cast<Ptr>(GetControlReference(w->scrollBar)))
            ZephDisposePtr(block);
        SetControlReference(w->scrollBar, 0);
    }
    if (w->windowHandlerRef)
        RemoveEventHandler(w->windowHandlerRef);
    w->windowHandlerRef = nullptr;
    if (w->window)
        DisposeWindow(w->window);
    w->window = nullptr;
    // These are only cleared, not disposed one by one: DisposeWindow takes a window's controls
    // with it.
    w->scrollBar = w->infoText = w->maxText = w->overviewTriangle = w->drawerList = nullptr;
    for (GWorldPtr* world : {&w->offscreen, &w->offscreen2, &w->gradientWorld})
        if (*world)
        {
            DisposeGWorld(*world);
            *world = nullptr;
        }
    if (w->processQueue)
        ZephDisposeHandle(w->processQueue);
    w->processQueue = nullptr;
    if (w->fileAlias)
        ZephDisposeHandle(reinterpret_cast<Handle>(w->fileAlias));
    w->fileAlias = nullptr;
    RUR_ClearDisplayName(w);
}

} // namespace

void RUR_WinInit()
{
    std::memset(&CCP, 0, sizeof CCP);
    // A later call keeps the block already allocated, but still resets the counts and colours
    // below.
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
    static const RGBColor kDefaults[15] = {
        {0, 0, 0},         {10, 0, 65280},        {0, 57856, 0},         {65280, 65280, 0},
        {60096, 0, 0},     {65535, 0, 39424},     {41984, 41984, 41984}, {13107, 39321, 52428},
        {13056, 0, 26112}, {65535, 39321, 0},     {65535, 65535, 65535}, {12451, 17039, 36044},
        {34078, 6553, 10485}, {15073, 31456, 25558}, {22937, 27524, 31456}};
    for (int i = 0; i < kWaveColorCount; ++i)
        waveColor[i] = i < 15 ? kDefaults[i] : RGBColor{0, 0, 0};
    std::memset(&CCP, 0, sizeof CCP);
}

// A record without a window holds null here, so passing null finds the first such record rather
// than -1.
int16_t FindMyWindow(WindowRef window)
{
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].window == window)
            return i;
    return -1;
}

int16_t FindMyWindowDrawer(WindowRef drawer)
{
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].drawer == drawer)
            return i;
    return -1;
}

int16_t FindNamedWindow(const char* name)
{
    for (int16_t i = 0; i < numRURWin; ++i)
    {
        if (!gafmWin[i].window)
            continue;
        Str255 title;
        GetWTitle(gafmWin[i].window, title);
        // The title is a Pascal string: its length is in byte 0 and no zero ends it, so lengths
        // are compared first and then that many bytes. "Mix" matches a title stored as 3, 'M',
        // 'i', 'x'.
        if (std::strlen(name) == title[0] && std::memcmp(name, title + 1, title[0]) == 0)
            return i;
    }
    return -1;
}

int16_t RUR_DocumentOfFile(const FSSpec& file)
{
    for (int16_t i = 0; i < numRURWin; ++i)
        if (RUR_DocumentIsOfFile(gafmWin[i], file))
            return i;
    return -1;
}

void RUR_QuitDisposeMemory()
{
    // This comes first because it waits for the queued disk requests; none is still running when
    // the buffers below are freed.
    RUR_SMKill();
    FreePtr(&gdb[0]);
    FreePtr(&gdb[1]);
    FreePtr(&gDSPWorkspaceRAM);
    FreePtr(&gDSPDigitalBlack);
    // FreePtr clears only the local copy made for the cast, so the global has to be set to null
    // separately.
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
    // numRURWin has not been raised yet, so on failure the slot is simply cleared again and the
    // table is unchanged.
    if (!w->editList || !w->docBuffer.data)
    {
        AAM_Kill(w->editList, false);
        ZephDisposeHandle(w->docBuffer.data);
        std::memset(w, 0, sizeof *w);
        return -1;
    }
    // Locked for the record's whole life, so the block cannot move under a pointer taken from the
    // handle.
    HLock(w->docBuffer.data);
    w->docBuffer.first = w->docBuffer.end = -1;
    w->docBuffer.channelMode = -1;
    w->noDisplay = noDisplay;
    static uint32_t serials = 0;
    // An index changes when an earlier document closes and slots are reused; the serial moves with
    // its record and is not handed out again when a slot is.
    w->serial = ++serials;
    w->compressionType = platform::FourCC("raw ");
    w->compressionRatio = 1.0;
    w->bits = 16;
    w->rate = 44100.0;
    w->tool = 1;
    w->verticalZoom = 1.0f;
    w->newMarkerCounter = 1;
    w->maxInDecibels = 1;
    w->redrawMode = -2;
    w->redrawOverview = 1;
    static const char kRegion[] = "Region 0", kMarker[] = "Marker 0";
    // sizeof counts the closing zero, which a Pascal string does not store: "Region 0" measures 9
    // and its length byte is 8.
    w->defaultRegionName[0] = uint8_t(sizeof kRegion - 1);
    std::memcpy(w->defaultRegionName + 1, kRegion, sizeof kRegion - 1);
    w->defaultMarkerName[0] = uint8_t(sizeof kMarker - 1);
    std::memcpy(w->defaultMarkerName + 1, kMarker, sizeof kMarker - 1);
    for (RURSelHistoryEntry& e : w->selHistory)
        e = {-1, -1, -1, -1, -1};
    for (int16_t& p : w->lastSelPixels)
        p = -1;
    w->tempo = 120.0f;
    w->beatsPerBar = 4;
    w->beatUnit = 4;
    w->drawnStart = w->drawnEnd = -1;
    // The old count is the new record's index. The first document gets index 0 and leaves the
    // count at 1.
    currRURWin = numRURWin;
    return numRURWin++;
}

void RUR_WinKillRecord(int16_t index)
{
    if (index < 0 || index >= numRURWin)
        return;
    RURWin* w = &gafmWin[index];
    // Everything the record owns must go before the move below overwrites its pointers, the undo
    // chain included, since it is reached only through this record.
    ReleaseDisplay(w);
    AAM_Kill(w->editList, true);
    ZephDisposeHandle(w->docBuffer.data);
    FreePtr(&w->reduxCopy);
    FreePtr(&w->broadcastChunk);
    RUR_ClearMarkerTables(w);
    RUR_WinDisposeUndoChain(w);
    // With five documents and index 1, records 2 to 4 move to 1 to 3. For the last record the size
    // is 0 and nothing moves.
    std::memmove(w, w + 1, sizeof(RURWin) * size_t(numRURWin - index - 1));
    --numRURWin;
    // After the move this slot still holds a bitwise copy of the last record. Clearing it leaves
    // each pointer with a single owner.
    std::memset(&gafmWin[numRURWin], 0, sizeof(RURWin));
    // Keeps the current index inside the table; closing the only document makes it -1.
    if (currRURWin >= numRURWin)
        currRURWin = int16_t(numRURWin - 1);
}

RURHeaderRecord RUR_NewHeaderRecord()
{
    RURHeaderRecord record(new (std::nothrow) RURWin{});
    if (!record)
        return nullptr;
    record->editList = AAM_New();
    // Returning here still releases the record, through the deleter of its unique_ptr.
    if (!record->editList)
        return nullptr;
    return record;
}

void RURHeaderRecordFree::operator()(RURWin* record) const
{
    RUR_ClearMarkerTables(record);
    AAM_Kill(record->editList, false);
    FreePtr(&record->broadcastChunk);
    if (record->fileAlias)
        ZephDisposeHandle(reinterpret_cast<Handle>(record->fileAlias));
    // The record came from new, unlike the table's slots and the undo snapshots, so it ends with
    // delete and not ZephDisposePtr.
    delete record;
}

Boolean RUR_WindowNameIsUntitled(const RURWin* win)
{
    // At most eight bytes go into nine zeroed ones, so the text always ends in a zero. "Untitled
    // 3" passes and "Untitle" does not.
    char text[9] = {};
    std::memcpy(text, win->title + 1, std::min<size_t>(win->title[0], 8));
    return std::strcmp(text, "Untitled") == 0;
}

int64_t RUR_PlacardKilobytes(const RURWin* win)
{
    const int64_t length = win->editList ? win->editList->length : 0;
    const int64_t channels = win->editList ? win->editList->channels : 0;
    // One second of 16-bit stereo at 44100 is 2 x (44100 x 2) = 176400 bytes, which at a ratio of
    // 1 shows as 172 KB.
    const int64_t bytes = channels * (length * (win->bits / 8));
    // The ratio comes from the file's header: a damaged one may give anything, so the size is kept
    // within what the placard can show (a negative or non-finite figure shows as 0).
    const double kilobytes = double(bytes) * win->compressionRatio / 1024.0;
    // Written as a negation because every comparison with NaN is false: NaN ends here together
    // with zero and negative sizes.
    if (!(kilobytes > 0.0))
        return 0;
    // Converting a double too large for int64_t is undefined, so the cap, just under that type's
    // limit of about 9.22e18, is applied before the cast.
    return kilobytes >= 9.0e18 ? int64_t(9.0e18) : int64_t(kilobytes);
}

void RUR_PlacardSizeText(int64_t kilobytes, char* out, size_t size)
{
    // 1023 gives "[1023k] " and 1536 gives "[ 1.50MB] ", padded to five characters.
    if (kilobytes < 1024)
        std::snprintf(out, size, "[%lldk] ", static_cast<long long>(kilobytes));
    else
        std::snprintf(out, size, "[%5.2fMB] ", double(kilobytes) / 1024.0);
}

int32_t RUR_ComputeOpenMax(const RURWin* window)
{
    if (!window->editList)
        return 0;
    int32_t length = window->editList->length;
    // A list without a positive rate is taken as 44100, which also keeps the division below from
    // dividing by zero.
    double rate = window->editList->rate > 0 ? window->editList->rate : 44100.0;
    // The limit is in seconds and the result in frames. With a limit of 60 at 44100, a document of
    // 4410000 frames (100 seconds) opens showing 2646000.
    if (float(length / rate) > ThePreferences().OpenDocumentMaxSeconds)
        return int32_t(ThePreferences().OpenDocumentMaxSeconds * rate);
    return length;
}
