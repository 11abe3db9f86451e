// Exporting regions dragged to a folder: the queue that the drop fills and the main loop empties, each
// region written as an AIFF file of its own under a name claimed in the folder.
#include "editor/windows/rur_region_export.h"

#include "editor/common/dialog_utils.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_win_open.h"
#include "platform/cf/CFString.h"
#include "platform/mp/timing.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr OSType kCreatorZeph = 0x76655641; // 'veVA'

struct ExportRecord
{
    uint32_t serial; // the document's serial when queued
    int16_t regionID;
    FSSpec spec;
};
std::vector<ExportRecord> gExports;

} // namespace

void RUR_ExportFileName(const char* regionName, char* out)
{
    const std::string text = regionName ? regionName : "";
    std::vector<char> name(text.c_str(), text.c_str() + text.size() + 1);
    MakeNameFSFriendly(name.data());
    std::strcpy(out, name[0] ? name.data() : "Region");
}

void StartExportRegionThread(int16_t document, int16_t regionID, const FSSpec* spec)
{
    if (document < 0 || document >= numRURWin || !spec || gExports.size() >= 32767)
        return;
    gExports.push_back(ExportRecord{gafmWin[document].serial, regionID, *spec});
    TheFileFormats().save.gNumExportParms = int16_t(gExports.size());
}

namespace
{

// The folder's path and the leaf of a specification.
bool SplitSpec(const FSSpec& spec, std::string* folder, std::string* leaf)
{
    FSSpec folderSpec{};
    FSRef ref;
    uint8_t path[2048];
    if (FSMakeFSSpec(spec.vRefNum, spec.parID, nullptr, &folderSpec) != noErr ||
        FSpMakeFSRef(&folderSpec, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return false;
    *folder = reinterpret_cast<const char*>(path);
    *leaf = std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    return !leaf->empty();
}

void ExportRegionWorker(const ExportRecord& record)
{
    int16_t document = -1;
    for (int16_t d = 0; d < numRURWin; ++d)
        if (gafmWin[d].serial == record.serial)
            document = d;
    if (document < 0)
        return; // the document closed since the drop
    RURWin* w = &gafmWin[document];
    int32_t start = 0, end = 0;
    if (record.regionID == -1)
        end = w->editList ? w->editList->length - 1 : -1;
    else
    {
        const int16_t r = RUR_FindRegion(w, record.regionID);
        const int16_t s = r >= 0 ? FindMarker(w, w->regions[r].startMarkerID) : -1;
        const int16_t e = r >= 0 ? FindMarker(w, w->regions[r].endMarkerID) : -1;
        if (s < 0 || e < 0)
            return;
        start = w->markers[s].position;
        end = w->markers[e].position;
    }
    w->selStart = start;
    w->selEnd = end;
    if (end <= start)
        return;
    ChangeCurrRURWin(document);
    if (CCP_Copy(w) != 0 || !CCP.file)
        return;
    const int16_t channels = w->editList ? w->editList->channels : 1;
    const int16_t made = RUR_WinNewRecord(true);
    if (made < 0)
        return;
    RURWin* clip = &gafmWin[made];
    w = &gafmWin[document];
    clip->editList->channels = channels;
    clip->hidden = 1;
    clip->fileType = kRURFileAIFF;
    autoCenter = 1;
    const int16_t pasted = CCP_Paste(clip, 0, 0, 0);
    autoCenter = 0;
    FSSpec target{};
    std::string path;
    if (pasted == -1 || !RUR_ClaimExportFile(record.spec, &target, &path))
    {
        RUR_WinKillRecord(made);
        return;
    }
    CFStringRef name = RUR_CreateStringWithName(target.name);
    RUR_SetDisplayName(clip, platform::cf::ToUTF8(name));
    Boolean saved = RUR_SaveFile(clip, 1, kRURFileAIFF, name, target, false);
    CFRelease(name);
    if (saved)
    {
        FInfo info{};
        if (FSpGetFInfo(&target, &info) == noErr)
        {
            info.fdType = 0x41494646;
            info.fdCreator = kCreatorZeph;
            FSpSetFInfo(&target, &info);
        }
    }
    else
        ::unlink(path.c_str()); // only the empty file claimed above
    // The clip's document goes in every case; a failed save has told the user why.
    RUR_WinKillRecord(made);
}

} // namespace

void EmptyExportParms()
{
    const int16_t front = currRURWin;
    const uint32_t frontSerial = front >= 0 && front < numRURWin ? gafmWin[front].serial : 0;
    // Wait while the drag still adds records.
    for (size_t count = gExports.size();;)
    {
        const uint32_t until = TickCount() + 10;
        while (TickCount() < until)
            RUR_TaskManager();
        if (gExports.size() == count)
            break;
        count = gExports.size();
    }
    static const unsigned char kTitle[] = "\x10Writing clips...";
    const std::vector<ExportRecord> records = gExports;
    APM_ProgressInitiate(0, int32_t(records.size()), 1, kTitle, true);
    for (size_t i = 0; i < records.size(); ++i)
    {
        ExportRegionWorker(records[i]);
        APM_ProgressUpdate(int32_t(i));
    }
    APM_ProgressFinish();
    gExports.clear();
    TheFileFormats().save.gNumExportParms = 0;
    for (int16_t d = 0; d < numRURWin; ++d)
        if (gafmWin[d].serial == frontSerial)
        {
            ChangeCurrRURWin(d);
            if (gafmWin[d].window)
                SelectWindow(gafmWin[d].window);
        }
}

bool RUR_ClaimExportFile(const FSSpec& wanted, FSSpec* claimed, std::string* claimedPath)
{
    std::string folder, leaf;
    if (!SplitSpec(wanted, &folder, &leaf))
        return false;
    for (long n = 0; n < 100000; ++n)
    {
        std::string name = leaf;
        if (n > 0)
            name += "." + std::to_string(n);
        if (name.size() > 255) // the longest name Linux gives a file
            return false;
        std::string posix = name;
        for (char& c : posix)
            if (c == '/')
                c = ':';
        const std::string path = (folder == "/" ? std::string() : folder) + "/" + posix;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        ::close(fd);
        Str255 p;
        p[0] = uint8_t(name.size());
        std::memcpy(p + 1, name.data(), name.size());
        if (FSMakeFSSpec(wanted.vRefNum, wanted.parID, p, claimed) != noErr)
        {
            ::unlink(path.c_str());
            return false;
        }
        *claimedPath = path;
        return true;
    }
    return false;
}
