/*
 * Finds and deletes temporary files that ended runs of the program left on disk. Scratch files
 * need no record, because their names carry the id of the process that made them; save and burn
 * temporaries are listed, with that id, in a text journal inside a private cache folder. Noting or
 * forgetting a temporary reads the whole journal from disk and writes it back, so no list stays in
 * memory between calls. The sweep goes through the journal and then the scratch folders, passing
 * over whatever belongs to a process that still runs.
 */
#include "editor/documents/rur_leftovers.h"

#include "editor/documents/rur.h"
#include "editor/documents/rur_scratch.h"
#include "platform/files/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr char kCacheSubfolder[] = "Zeph";
constexpr char kJournalName[] = "Save temporaries";
// RUR_ScratchFileName builds names from this prefix and RUR_ScratchFileOwner recognises them by
// it, so scratch files made under an earlier prefix would no longer be swept.
constexpr char kScratchPrefix[] = "RUR.temp";
constexpr char kSavePrefix[] = "ZephSaveTEMP.";

std::string NameOf(const unsigned char* pstr)
{
    return std::string(reinterpret_cast<const char*>(pstr + 1), pstr[0]);
}

// The path of a file whether or not it exists (yet, or still): its folder's path and its name.
std::string PathOfSpec(const FSSpec& spec)
{
    // The folder is resolved, not the file itself, because an FSRef can be made only for something
    // that exists. An empty result means the folder could not be resolved, and callers must test
    // for it.
    FSSpec folder;
    FSRef ref;
    uint8_t path[1024];
    if (FSMakeFSSpec(spec.vRefNum, spec.parID, reinterpret_cast<const unsigned char*>("\0"), &folder) !=
            noErr ||
        FSpMakeFSRef(&folder, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    std::string out = reinterpret_cast<const char*>(path);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out + NameOf(spec.name);
}

// Unlike PathOfSpec, this fails for a file that is no longer there.
bool SpecOfPath(const std::string& path, FSSpec* spec)
{
    FSRef ref;
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr &&
           FSGetCatalogInfo(&ref, 0, nullptr, nullptr, spec, nullptr) == noErr;
}

struct JournalEntry
{
    pid_t pid;
    std::string path;
};

// Splits each line at its first tab, so a path may itself contain tabs. A line without a leading
// positive number is skipped, and a journal that cannot be opened gives an empty list.
std::vector<JournalEntry> ReadJournal(const std::string& journal)
{
    std::vector<JournalEntry> entries;
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);)
    {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(line.c_str(), &end, 10);
        // The number must end exactly at the tab: "812", tab, path is taken, while "812x", tab,
        // path is dropped.
        if (end != line.c_str() + tab || pid <= 0)
            continue;
        entries.push_back({pid_t(pid), line.substr(tab + 1)});
    }
    return entries;
}

void WriteJournal(const std::string& journal, const std::vector<JournalEntry>& entries)
{
    if (entries.empty())
    {
        std::remove(journal.c_str());
        return;
    }
    // The list goes into a side file that is then renamed over the journal, replacing it in one
    // step. The inner block closes the stream first, so its buffered text is written out before
    // the rename.
    const std::string part = journal + ".new";
    {
        std::ofstream out(part, std::ios::trunc);
        for (const JournalEntry& e : entries)
            out << e.pid << '\t' << e.path << '\n';
        if (!out)
            return;
    }
    std::rename(part.c_str(), journal.c_str());
}

// Deletes the scratch files of ended runs in one folder; the number deleted.
int SweepScratchFolder(int16_t vRefNum, int32_t dirID)
{
    std::vector<FSSpec> stale;
    for (const RURFolderFile& file : RUR_PlainFilesIn(vRefNum, dirID))
    {
        const pid_t owner = RUR_ScratchFileOwner(NameOf(file.name));
        FSSpec spec;
        // An owner of 0 means the name is not a scratch name, so other files in the folder are
        // left alone.
        if (owner > 0 && !RUR_ProcessRuns(owner) && FSMakeFSSpec(vRefNum, dirID, file.name, &spec) == noErr)
            stale.push_back(spec);
    }
    int removed = 0;
    for (const FSSpec& spec : stale)
        removed += FSpDelete(&spec) == noErr ? 1 : 0;
    return removed;
}

// Drops this process's entry for `path` from the journal, rewriting it only when there was one.
void ForgetJournalEntry(const std::string& journal, const std::string& path)
{
    // Both id and path must match, so another process's entry for the same path stays. A path
    // noted twice loses both entries.
    std::vector<JournalEntry> entries = ReadJournal(journal);
    std::vector<JournalEntry> kept;
    for (const JournalEntry& e : entries)
        if (!(e.pid == getpid() && e.path == path))
            kept.push_back(e);
    if (kept.size() != entries.size())
        WriteJournal(journal, kept);
}

} // namespace

bool RUR_CacheFolder(int16_t* vRefNum, int32_t* dirID, std::string* path)
{
    int16_t cacheVol = 0;
    int32_t cacheDir = 0;
    if (FindFolder(kOnSystemDisk, kCachedDataFolderType, kCreateFolder, &cacheVol, &cacheDir) != noErr)
        return false;
    Str255 name;
    name[0] = uint8_t(std::strlen(kCacheSubfolder));
    std::memcpy(name + 1, kCacheSubfolder, name[0]);
    FSSpec spec;
    OSErr err = FSMakeFSSpec(cacheVol, cacheDir, name, &spec);
    int32_t made = 0;
    // After fnfErr the spec is still filled in, which lets the missing folder be created from it.
    if (err == fnfErr)
        err = FSpDirCreate(&spec, 0, &made);
    if (err != noErr)
        return false;
    // The folder holds scratch copies of the user's audio: the user's alone, made so or found so.
    RUR_KeepPrivate(spec, true);
    // The spec holds just the parent's id. This lookup by name replaces ioDrDirID with the
    // folder's own id, and the attribute test refuses a plain file of that name.
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = spec.name;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    pb.dirInfo.ioDrDirID = spec.parID;
    if (PBGetCatInfoSync(&pb) != noErr || !(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask))
        return false;
    *vRefNum = spec.vRefNum;
    *dirID = pb.dirInfo.ioDrDirID;
    if (path)
        *path = PathOfSpec(spec);
    return true;
}

// Looks with lstat, so a symbolic link is judged as itself and refused as neither folder nor
// regular file. Items of another user are refused too; a mode that already fits is not set again.
bool RUR_KeepPrivate(const FSSpec& spec, bool folder)
{
    const std::string path = PathOfSpec(spec);
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return false;
    const mode_t mode = folder ? S_IRWXU : S_IRUSR | S_IWUSR;
    return (st.st_mode & 07777) == mode || ::chmod(path.c_str(), mode) == 0;
}

// Process 812 with serial 3 gives "RUR.temp812.3".
std::string RUR_ScratchFileName(uint32_t serial)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%ld.%lu", kScratchPrefix, long(getpid()),
                  static_cast<unsigned long>(serial));
    return name;
}

// Returns 0 for names that do not fit the pattern exactly: "RUR.temp812.3" gives 812, but
// "RUR.temp812.3.aif" gives 0.
pid_t RUR_ScratchFileOwner(const std::string& name)
{
    const size_t prefix = std::strlen(kScratchPrefix);
    if (name.compare(0, prefix, kScratchPrefix) != 0)
        return 0;
    const size_t dot = name.find('.', prefix);
    // At most nine digits are accepted, which keeps the id within a 32-bit pid_t.
    if (dot == std::string::npos || dot == prefix || dot + 1 == name.size() || dot - prefix > 9)
        return 0;
    for (size_t i = prefix; i < name.size(); ++i)
        if (i != dot && (name[i] < '0' || name[i] > '9'))
            return 0;
    return pid_t(std::strtol(name.c_str() + prefix, nullptr, 10));
}

bool RUR_ProcessRuns(pid_t pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and just checks the process. An error other than ESRCH, such as
    // lacking permission to signal it, still counts as running, so its files are kept.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

std::string RUR_SaveJournalPath()
{
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    std::string folder;
    if (!RUR_CacheFolder(&vRefNum, &dirID, &folder) || folder.empty())
        return {};
    return folder + "/" + kJournalName;
}

void RUR_NoteSaveTemporary(const FSSpec& temp)
{
    const std::string journal = RUR_SaveJournalPath();
    const std::string path = PathOfSpec(temp);
    // The journal holds one entry a line, so a path with a newline would break into two.
    if (journal.empty() || path.empty() || path.find('\n') != std::string::npos)
        return;
    std::vector<JournalEntry> entries = ReadJournal(journal);
    entries.push_back({getpid(), path});
    WriteJournal(journal, entries);
}

void RUR_ForgetSaveTemporary(const FSSpec& temp)
{
    const std::string journal = RUR_SaveJournalPath();
    const std::string path = PathOfSpec(temp);
    if (journal.empty() || path.empty())
        return;
    ForgetJournalEntry(journal, path);
}

void RUR_NoteBurnTemporary(const std::string& path)
{
    const std::string journal = RUR_SaveJournalPath();
    const size_t slash = path.rfind('/');
    if (journal.empty() || slash == std::string::npos || path.find('\n') != std::string::npos ||
        !RUR_IsBurnTemporaryName(path.substr(slash + 1)))
        return;
    std::vector<JournalEntry> entries = ReadJournal(journal);
    entries.push_back({getpid(), path});
    WriteJournal(journal, entries);
}

void RUR_ForgetBurnTemporary(const std::string& path)
{
    struct stat st;
    const std::string journal = RUR_SaveJournalPath();
    // While something still exists at the path the entry stays, so that a later run can delete it.
    if (journal.empty() || path.empty() || ::lstat(path.c_str(), &st) == 0)
        return;
    ForgetJournalEntry(journal, path);
}

bool RUR_IsBurnTemporaryName(const std::string& leaf)
{
    // ".x.bin.ABCDEF" at the shortest.
    if (leaf.size() < 13 || leaf[0] != '.' || leaf[leaf.size() - 7] != '.')
        return false;
    // In ".x.bin.ABCDEF", 13 characters long, the last dot is at index 6 and the kind is the four
    // characters from index 2.
    const std::string kind = leaf.substr(leaf.size() - 11, 4);
    return kind == ".bin" || kind == ".toc" || kind == ".cue";
}

int RUR_RemoveStaleTemporaries()
{
    int removed = 0;
    const std::string journal = RUR_SaveJournalPath();
    if (!journal.empty())
    {
        std::vector<JournalEntry> kept;
        for (const JournalEntry& e : ReadJournal(journal))
        {
            // Entries of ended processes are not kept, whether or not their file could be deleted.
            if (RUR_ProcessRuns(e.pid))
            {
                kept.push_back(e);
                continue;
            }
            // Only a save temporary or a burn's temporary image is ever deleted from here, whatever the
            // journal says. A burn's image that its burn renamed or removed is no longer there.
            const size_t slash = e.path.rfind('/');
            const std::string leaf = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
            FSSpec spec;
            const bool saveTemporary = leaf.compare(0, std::strlen(kSavePrefix), kSavePrefix) == 0;
            if ((saveTemporary || RUR_IsBurnTemporaryName(leaf)) && SpecOfPath(e.path, &spec) &&
                FSpDelete(&spec) == noErr)
                ++removed;
            // A save temporary's companion ("._" and its name, its resource fork) goes with it, and
            // also when it was left behind alone.
            const std::string companion =
                (slash == std::string::npos ? std::string() : e.path.substr(0, slash + 1)) + "._" + leaf;
            struct stat st;
            if (saveTemporary && slash != std::string::npos && ::lstat(companion.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode) && ::unlink(companion.c_str()) == 0)
                ++removed;
        }
        WriteJournal(journal, kept);
    }
    int16_t cacheVol = 0;
    int32_t cacheDir = 0;
    const bool cache = RUR_CacheFolder(&cacheVol, &cacheDir);
    bool cacheSwept = false;
    for (int i = 0; i < numDrives; ++i)
        if (drives[i].used)
        {
            removed += SweepScratchFolder(drives[i].vRefNum, drives[i].dirID);
            // The cache folder may also be one of the drives' scratch folders; remembering that
            // avoids sweeping it twice.
            cacheSwept =
                cacheSwept || (cache && drives[i].vRefNum == cacheVol && drives[i].dirID == cacheDir);
        }
    if (cache && !cacheSwept)
        removed += SweepScratchFolder(cacheVol, cacheDir);
    return removed;
}
