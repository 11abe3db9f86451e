/*
 * Carries a registry entry from lookup to result and supplies the block loop that DSP operations
 * run on. APM_Do finds the entry, may widen the front document's selection, then either hands a
 * menu command to the shell's hook or calls APM_DoSettings and, if that returns 0, APM_DoExecute.
 * An operation that uses APM_RunWorkLoop has its kernel fill a workspace, leaving the document's
 * audio alone until APM_SpliceWithUndo puts the workspace in. The hooks and the registry are
 * shared state held by TheProcessing().
 */
#include "editor/processing/apm_run.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/processing.h"
#include "editor/windows/rur_win_view.h"
#include "platform/graphics/text_layout.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr Size kWorkBufferBytes = 0x80000, kLastWorkBufferBytes = 512;
constexpr int16_t kProgressInterval = 10;

const char kOutOfMemory[] = "There is not enough memory available to carry out this action.  Try closing some windows "
                            "or increasing the application's RAM from the Finder.";

// A nonzero ID decides alone: when it is not found, the name is not tried. The pointer stays good
// while entries are appended, because the registry is a deque.
ProcessDescriptor* Find(int32_t ID, const char* name)
{
    const int16_t index =
        ID != 0 ? APM_FindDescriptorFromID(ID) : (name ? APM_FindDescriptorFromName(name) : -1);
    return index < 0 ? nullptr : &TheProcessing().registry.zephDescriptors[size_t(index)];
}

bool Listed(int32_t ID, const int32_t* ids, size_t count)
{
    return std::find(ids, ids + count, ID) != ids + count;
}

void SelectWholeDocument(RURWin* w)
{
    w->selStart = 0;
    w->selEnd = w->editList->length;
    if (w->editList->channels == 2)
        w->selChannel = 2;
    UpdateWindow(currRURWin, false);
}

// The registry's names are Mac Roman, as the menus show them; messages are UTF-8.
std::string Utf8Name(const char* name)
{
    return platform::graphics::MacRomanToUTF8(reinterpret_cast<const unsigned char*>(name), std::strlen(name));
}

void Say(const std::string& text)
{
    ErrMessText(text.c_str(), 0);
}

} // namespace

void APM_SetRunHooks(const APMRunHooks& hooks)
{
    // The hooks are copied, and either member may be null: each call in this file tests its
    // pointer first.
    TheProcessing().run.sHooks = hooks;
}

void APM_Do(int32_t ID, const char* name, int16_t flag)
{
    ProcessDescriptor* d = Find(ID, name);
    if (!d)
        return;
    if (RURWin* w = RUR_FrontDocument())
    {
        // These processes lose even a partial selection. The widening happens before Settings
        // runs, and nothing here puts the old selection back if Settings cancels.
        if (Listed(d->ID, kWholeDocumentIDs, std::size(kWholeDocumentIDs)))
            SelectWholeDocument(w);
        if (std::abs(w->selEnd - w->selStart) == 0 && d->kind == kRegistryDSP &&
            !Listed(d->ID, kKeepInsertionPointIDs, std::size(kKeepInsertionPointIDs)))
            SelectWholeDocument(w);
    }
    if (d->kind == kRegistryMenuCommand)
    {
        // The ID splits into menu and item: 0x00810003 is item 3 of menu 129. With no document
        // open the command is sent even if its item is disabled.
        MenuRef menu = GetMenuHandle(MenuID(d->ID >> 16));
        const bool enabled = menu && IsMenuItemEnabled(menu, MenuItemIndex(d->ID & 0xFFFF));
        if ((enabled || numRURWin <= 0) && TheProcessing().run.sHooks.doCommand)
            TheProcessing().run.sHooks.doCommand(d->ID);
        else
            SysBeep(200);
        return;
    }
    if (APM_DoSettings(ID, name) == 0)
        APM_DoExecute(ID, name, flag);
}

int16_t APM_DoSettings(int32_t ID, const char* name)
{
    ProcessDescriptor* d = Find(ID, name);
    if (!d)
        return -1;
    return d->settingsFunction ? d->settingsFunction(d) : 0;
}

int16_t APM_DoExecute(int32_t ID, const char* name, int16_t)
{
    ProcessDescriptor* d = Find(ID, name);
    if (!d)
        return -1;
    // Unlike APM_Do, this path does not look at whether the menu item is enabled.
    if (d->kind == kRegistryMenuCommand)
        return TheProcessing().run.sHooks.doCommand ? int16_t(TheProcessing().run.sHooks.doCommand(d->ID))
                                                    : -1;
    if (!d->executeFunction)
        return -1;
    if (TheProcessing().run.sHooks.activateToolbarItem)
        TheProcessing().run.sHooks.activateToolbarItem(d->ID, 4);
    const int16_t result = d->executeFunction(d);
    if (TheProcessing().run.sHooks.activateToolbarItem)
        TheProcessing().run.sHooks.activateToolbarItem(d->ID, 1);
    return result;
}

Ptr APM_NewWorkBuffer(Size* bytes)
{
    Size size = kWorkBufferBytes;
    Ptr buffer = nullptr;
    // Allocation comes before the size test, so 512 bytes is really tried: at most eleven
    // attempts, 524,288 halved ten times.
    while (!(buffer = ZephNewPtr(size)) && size > kLastWorkBufferBytes)
        size /= 2;
    *bytes = buffer ? size : 0;
    return buffer;
}

int16_t APM_RunWorkLoop(const APMWorkLoop& loop)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
        return 0;
    const std::string name = Utf8Name(loop.name);
    // The selection's ends may be stored in either order; everything below needs start <= end.
    const int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);

    Size bufferBytes = 0;
    Ptr buffer = APM_NewWorkBuffer(&bufferBytes);
    if (!buffer)
    {
        Say(kOutOfMemory);
        return -1;
    }
    const int16_t slot = APM_MakeWorkspace(w, 0, -1, -2, w->bits);
    if (slot < 0)
    {
        Say(loop.noWorkspaceMessage
                ? std::string(loop.noWorkspaceMessage)
                : "Unable to perform " + name + ".  All scratch disks may be full, or the process may have been canceled.");
        ZephDisposePtr(buffer);
        return -1;
    }
    RURFile* workspace = &availRUR[slot];
    const int16_t channels = std::max<int16_t>(w->editList->channels, 1);
    const bool stereo = channels == 2;
    // Samples take two or four bytes in the buffer, so 24-bit stereo has 8-byte frames and a full
    // buffer holds 65,536 of them; 16-bit stereo holds 131,072.
    const int32_t frameBytes = channels * (w->bits <= 16 ? 2 : 4);
    const int32_t blockFrames = int32_t(bufferBytes / frameBytes);

    // The overview of the new audio is taken from the blocks as they are written, so the acceptance
    // need not read the workspace back; without the memory for it the acceptance computes it.
    const bool overview = w->bits > 8 && APM_MakeWorkspaceOverview(w, workspace);

    const char* progressTitle = loop.progressTitle ? loop.progressTitle : loop.name;
    Str255 title;
    // A Pascal string keeps its length in the first byte, hence the cut at 255.
    title[0] = uint8_t(std::min<size_t>(std::strlen(progressTitle), 255));
    std::memcpy(title + 1, progressTitle, title[0]);
    APM_ProgressInitiate(1, workspace->frames, kProgressInterval, title, false);
    bool finished = true;
    for (int32_t done = 0; done < workspace->frames;)
    {
        const int32_t block = std::min(blockFrames, workspace->frames - done);
        Ptr source = nullptr;
        const int32_t got =
            AAM_GetSample(w, start + done, stereo ? 2 : 0, w->editList, 0, -1, -1, block, &source, nullptr, false);
        // A read that delivers nothing is a failure, not a block of no frames: going on would loop for ever.
        if (got <= 0 || !source)
        {
            Say(kDiskError);
            finished = false;
            break;
        }
        // A read may deliver less than was asked for. The loop advances by what came, and the cap
        // keeps the kernel within the work buffer.
        const int32_t frames = std::min(got, block);
        loop.kernel(frames, stereo, source, buffer, done, workspace->frames, w->bits, loop.context);
        // Only whole blocks are placed here; the order of frames inside one is the kernel's. With
        // 100,000 frames and blocks of 65,536, the first lands at 34,464 and the remaining 34,464
        // frames land at 0.
        const int32_t at = loop.backwards ? workspace->frames - done - frames : done;
        // 24-bit samples are summarised and packed for the writer in one pass over the block.
        bool written = false;
        if (overview && RUR_WriterPacks24(workspace))
        {
            // The buffer is packed in place, so from here it must go to the packed writer; the
            // next kernel call refills it.
            RUR_ReduxAddWrittenAndPack(workspace, buffer, at, frames);
            written = RUR_WritePackedRURSamps(workspace, at, frames, buffer);
        }
        else
        {
            if (overview)
                RUR_ReduxAddWritten(workspace, buffer, at, frames);
            written = RUR_WriteRURSamps(workspace, at, frames, buffer);
        }
        if (!written)
        {
            Say(kDiskError);
            finished = false;
            break;
        }
        done += frames;
        // A result of 2 means the user cancelled, which gets no message. It discards the work even
        // after the last block.
        if (APM_ProgressUpdate(done) == 2)
        {
            finished = false;
            break;
        }
    }
    // Every way out of the loop passes here, so the progress display and buffer are released once,
    // before the workspace is deleted or spliced.
    APM_ProgressFinish();
    ZephDisposePtr(buffer);
    if (!finished)
    {
        APM_DeleteWorkspace(workspace);
        return -1;
    }

    // Kept in a local because the splice holds only a pointer to its text.
    const std::string failed = loop.spliceFailedMessage
                                   ? std::string(loop.spliceFailedMessage)
                                   : name + " could not complete because Zeph™ ran out of memory.";
    return APM_SpliceWithUndo(
        w, workspace,
        APMSplice{Boolean(loop.noBlend), 1, start, end, loop.name, end - start, failed.c_str()});
}

int16_t APM_SpliceWithUndo(RURWin* w, RURFile* workspace, const APMSplice& splice)
{
    // Taken before the splice, so that a failed one can be told from one that had already altered
    // the edit list.
    const int16_t editsBefore = w->editList->editCount;
    const int32_t lengthBefore = w->editList->length;
    if (splice.keepRegions)
        gCCPDontDeleteRML = 1;
    const int16_t accepted =
        APM_AcceptWorkspace(w, workspace, splice.noBlend, splice.mode, -1, -1, splice.start, splice.end);
    // Cleared on success and failure alike, so the flag covers just this one splice.
    gCCPDontDeleteRML = 0;
    if (accepted == 0)
    {
        RUR_WinMakeUndoable(w, splice.undoName, splice.start, splice.undoFrames, true);
        return 0;
    }
    Say(splice.failedMessage);
    // A difference in either value means the document has changed, so the workspace is kept and
    // the undo step recorded; it is deleted only when both match.
    if (w->editList->editCount != editsBefore || w->editList->length != lengthBefore)
        RUR_WinMakeUndoable(w, splice.undoName, splice.start, splice.undoFrames, true);
    else
        APM_DeleteWorkspace(workspace);
    return -1;
}
