/*
 * Turns a file reply into a batch run, a refusal with a message, or a new record in the document
 * table, chosen mainly by the file's four-character type. The batch and preset tests go by the
 * type the reply came with; only after them is a missing type resolved from the file. Files
 * already open are caught before a header is probed, and a left-channel mono file is offered to
 * the dual-mono import before the plain path. That path takes a document record, then a file
 * record, then one edit joining them, and a failure gives back what was taken before it.
 */
#include "editor/rur_open.h"

#include "editor/aam.h"
#include "editor/dialog_helpers.h"
#include "editor/rur.h"
#include "editor/rur_aq.h"
#include "editor/rur_batch.h"
#include "editor/rur_dualmono.h"
#include "editor/rur_errors.h"
#include "editor/rur_handlers.h"
#include "editor/rur_markers.h"
#include "editor/rur_menus.h"
#include "editor/rur_prefs.h"
#include "editor/rur_utils.h"
#include "editor/rur_win.h"

#include "platform/cf/CFString.h"
#include "platform/toolbox/Cursors.h"

uint8_t gOutOfMemoryError = 0;

namespace
{

// The array bound of five takes a four-character literal with its terminator, so a code of another
// length does not compile.
constexpr OSType Type(const char (&t)[5])
{
    return platform::FourCC(t);
}

// The channel count of a file's header, from a probe opened and closed again; 0 when it cannot be read.
int16_t ProbeChannels(StandardFileReply reply)
{
    // The probe takes a real document record, so the current index is saved here and put back once
    // that record is gone.
    const int16_t front = currRURWin;
    const int16_t index = RUR_WinNewRecord(true);
    if (index < 0)
        return 0;
    const int16_t slot = RUR_New(&reply, &gafmWin[index]);
    int16_t channels = 0;
    if (slot >= 0)
    {
        // The count is copied out before RUR_Kill gives the file record up.
        channels = availRUR[slot].channels;
        RUR_Kill(&availRUR[slot], true);
    }
    RUR_WinKillRecord(index);
    currRURWin = front;
    return channels;
}

} // namespace

std::string RUR_LongNameUTF8(const FSSpec& spec)
{
    std::string out;
    if (CFStringRef name = RUR_GetLongFilenameWithFSSpec(&spec))
    {
        char buffer[1024];
        // A name that does not fit the buffer makes the conversion fail and leaves out empty, so
        // the short name is used below.
        if (CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8))
            out = buffer;
        CFRelease(name);
    }
    if (out.empty())
        out.assign(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    return out;
}

bool RUR_ChannelName(const std::string& name, bool rightChannel, std::string* base)
{
    const char upper = rightChannel ? 'R' : 'L', lower = rightChannel ? 'r' : 'l';
    const size_t L = name.size();
    auto mark = [&](size_t i) { return name[i] == upper || name[i] == lower; };
    // In drums.L, seven characters long, the mark is at index 6 and the dot at 5, so base gets
    // drums.
    if (L >= 2 && mark(L - 1) && name[L - 2] == '.')
    {
        if (base)
            *base = name.substr(0, L - 2);
        return true;
    }
    // In drums.L.aif, eleven characters long, the mark is at 11 - 5 = 6 and its dot at 5, so base
    // is drums again. The length test comes first because L - 6 would wrap on a shorter name.
    if (L >= 6 && name[L - 2] != '.' && mark(L - 5) && name[L - 6] == '.')
    {
        if (base)
            *base = name.substr(0, L - 6);
        return true;
    }
    return false;
}

Boolean OpenAudio(StandardFileReply reply, Boolean addToRecent, void*, Boolean batch)
{
    (void)addToRecent; // the recent-files list comes with the document windows
    gOutOfMemoryError = 0;
    OSType type = reply.sfType;
    if (type == Type("Bscr"))
    {
        const Boolean loaded = LoadBatchFile(true, reply.sfFile);
        DoBatchProcessor();
        if (myMenus[2])
            EnableMenuItem(myMenus[2], 0);
        MaintainMenus(); // a menu whose routines are not built is disabled again
        return loaded;
    }
    if (type == Type("vstS") || type == Type("PRMa"))
    {
        ErrMessText("The document you are opening is a preset file for nubix™.  Load nubix preset files with "
                    "the L and S buttons in nubix.",
                    0);
        return false;
    }
    if (type == Type("????") || type == Type("    ") || type == 0)
    {
        type = ResolveExtensionSuffix(&reply);
        // RUR_New and the dual-mono import get the whole reply, so the resolved type is stored
        // back in it.
        reply.sfType = type;
        SetThemeCursor(kThemeArrowCursor);
    }
    if (type == Type("Play") || type == Type("PlV2") || type == Type("PlV5"))
    {
        ErrMessText("Zeph™ cannot open this playlist: playlists are not part of this version.", 0);
        return false;
    }
    // A dual-mono document also matches on either of its two channel files, so opening one half
    // again selects the pair.
    for (int16_t i = 0; i < numRURWin; ++i)
        if (CompareFSSpec(gafmWin[i].fileSpec, reply.sfFile) ||
            (gafmWin[i].dualMono && (CompareFSSpec(gafmWin[i].leftFile, reply.sfFile) ||
                                     CompareFSSpec(gafmWin[i].rightFile, reply.sfFile))))
        {
            currRURWin = i;
            return false;
        }
    // A mono left-channel file brings in its right partner as one stereo document.
    if (reply.sfGood && autoImportDualMono && RUR_ChannelName(RUR_LongNameUTF8(reply.sfFile), false, nullptr) &&
        ProbeChannels(reply) == 1)
    {
        // Without a partner, or when the import fails, control falls through and the file goes on
        // towards opening alone.
        StandardFileReply right{};
        if (RUR_TryToFindDualMonoPartner(&reply, &right) && DoImportDualMono(&reply, &right))
        {
            MaintainMenus();
            return true;
        }
    }
    const std::string name = RUR_LongNameUTF8(reply.sfFile);
    FInfo info{};
    const bool noFinderType = FSpGetFInfo(&reply.sfFile, &info) == noErr && info.fdType == 0;
    if (type == Type("trak") || (name.size() > 5 && name.compare(name.size() - 5, 5, ".cdda") == 0 && noFinderType))
    {
        ErrMessText("This Macintosh does not have the proper system software installed to import a CD track.", 0);
        return false;
    }

    const int16_t front = currRURWin;
    const int16_t index = RUR_WinNewRecord(batch);
    if (index < 0)
    {
        gOutOfMemoryError = 1;
        return false;
    }
    RURWin* w = &gafmWin[index];
    const int16_t slot = RUR_New(&reply, w);
    if (slot < 0)
    {
        RUR_WinKillRecord(index);
        // The earlier document becomes current again if its index is still valid, otherwise the
        // last one, or -1 when the table is empty. With three records left, a front of 1 stays 1
        // and a front of -1 becomes 2.
        currRURWin = numRURWin > 0 ? (front >= 0 && front < numRURWin ? front : int16_t(numRURWin - 1)) : -1;
        return false;
    }
    RURFile* file = &availRUR[slot];
    // One edit covers the file from frame 0 to its last; the list's length, rate and channels are
    // set separately below.
    const AAMEdit edit{file, 0, file->frames, 0, file->frames};
    if (!AAM_AddEdit(w->editList, &edit, 0))
    {
        RUR_Kill(file, true);
        RUR_WinKillRecord(index);
        currRURWin = front < numRURWin ? front : int16_t(numRURWin - 1);
        gOutOfMemoryError = 1;
        return false;
    }
    w->editList->length = file->frames;
    w->editList->rate = file->rate;
    w->editList->channels = file->channels;
    w->rate = file->rate;
    w->bits = file->bits;
    w->fileSpec = reply.sfFile;
    w->selChannel = file->channels;
    RUR_SortMarkers(w);
    RUR_SortRegions(w);
    w->viewStart = 0;
    w->viewEnd = RUR_ComputeOpenMax(w);
    w->selStart = w->selEnd = 0;
    w->modified = 0;
    currRURWin = index;
    SetThemeCursor(kThemeArrowCursor);
    MaintainMenus();
    return true;
}
