#include "editor/plugins/rur_vstscan.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_utils.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

VSTPlugInRecord* gVSTPlugIns = nullptr;
int16_t gNumVSTPlugs = 0;
int16_t gNUBIXMenuItemNumber = 0;

namespace
{

namespace fs = std::filesystem;

constexpr int16_t kSlotMenuIDs[kVSTSlots] = {158, 159, 161, 162, 163};
constexpr int16_t kMakerMenuIDs[kVSTSlots] = {180, 181, 182, 183, 184};

// One cached verdict: the file's size and modification time when it was examined, and the outcome.
struct CacheEntry
{
    int64_t size = 0;
    int64_t mtime = 0;
    bool ok = false;
};

// The cache file: one line per file, "size<TAB>mtime<TAB>ok|failed<TAB>path".
std::map<std::string, CacheEntry> ReadCache(const std::string& file)
{
    std::map<std::string, CacheEntry> cache;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        CacheEntry e;
        std::string verdict, path;
        if (!(fields >> e.size >> e.mtime >> verdict) || fields.get() != '\t' || !std::getline(fields, path) ||
            path.empty() || (verdict != "ok" && verdict != "failed"))
            continue; // a damaged line only costs a new examination
        e.ok = verdict == "ok";
        cache[path] = e;
    }
    return cache;
}

// Written to a temporary file in the same folder and renamed over the old one.
void WriteCache(const std::string& file, const std::map<std::string, CacheEntry>& cache)
{
    std::error_code error;
    fs::create_directories(fs::path(file).parent_path(), error);
    const std::string temporary = file + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return;
    bool good = true;
    for (const auto& [path, e] : cache)
        good = good && std::fprintf(f, "%lld\t%lld\t%s\t%s\n", static_cast<long long>(e.size),
                                    static_cast<long long>(e.mtime), e.ok ? "ok" : "failed", path.c_str()) > 0;
    good = std::fflush(f) == 0 && good;
    good = fsync(fileno(f)) == 0 && good;
    good = std::fclose(f) == 0 && good;
    if (!good || std::rename(temporary.c_str(), file.c_str()) != 0)
        std::remove(temporary.c_str());
}

bool StatOf(const std::string& path, int64_t* size, int64_t* mtime)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    *size = int64_t(st.st_size);
    *mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The first menu ID from kVSTSubMenuFirstID upwards that no menu in the list has.
int16_t NewMenuID()
{
    for (int id = kVSTSubMenuFirstID; id < 32000; ++id)
        if (!GetMenuHandle(MenuID(id)))
            return int16_t(id);
    return 0;
}

struct Scan
{
    const VSTScanOptions& options;
    std::map<std::string, CacheEntry>& cache;
    std::vector<std::string>* newlyFailed;
    bool cacheChanged = false;
    std::set<std::string> seen; // libraries already registered (a folder may be reached twice)

    // Whether the library may be offered: from the cache while the file is unchanged, else examined.
    bool Usable(const std::string& library)
    {
        int64_t size = 0, mtime = 0;
        if (!StatOf(library, &size, &mtime))
            return false;
        auto it = cache.find(library);
        if (it != cache.end() && it->second.size == size && it->second.mtime == mtime)
            return it->second.ok;
        const VSTProbeResult r = RUR_ProbeVSTFile(options.probe, library, options.timeLimitMs);
        cache[library] = CacheEntry{size, mtime, r.ok};
        cacheChanged = true;
        if (!r.ok && newlyFailed)
            newlyFailed->push_back(library + " (" + r.reason + ")");
        return r.ok;
    }

    // Registers the library under the name and adds its item to the chosen menus; false when the
    // table is full or the library is not usable.
    bool Register(const std::string& library, const std::string& name, MenuRef slotMenus[], MenuRef makerMenus[],
                  int16_t count)
    {
        if (gNumVSTPlugs >= kMaxVSTPlugs || seen.count(library) || !Usable(library))
            return false;
        seen.insert(library);
        VSTPlugInRecord& r = gVSTPlugIns[gNumVSTPlugs];
        r = VSTPlugInRecord{};
        r.library = library;
        PStrFromUTF8(name.c_str(), r.displayName);
        RUR_AddNewVSTPlugInToMenus(NameContainsORVEL(r.displayName) ? makerMenus : slotMenus, r.displayName, count);
        ++gNumVSTPlugs;
        return true;
    }

    // One folder and its subfolders; the number of plug-ins registered.
    int Folder(const fs::path& folder, MenuRef slotMenus[], MenuRef makerMenus[], int16_t count)
    {
        std::error_code error;
        std::vector<fs::directory_entry> items;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            items.push_back(*it);
        std::sort(items.begin(), items.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        int found = 0;
        for (const fs::directory_entry& item : items)
        {
            const std::string name = item.path().filename().string();
            if (name.empty() || name[0] == '.')
                continue;
            if (item.is_directory(error))
            {
                const fs::path bundled = item.path() / "Contents" / "x86_64-linux" /
                                         (name.substr(0, name.size() - (EndsWith(name, ".vst") ? 4 : 0)) + ".so");
                if (EndsWith(name, ".vst") && fs::is_regular_file(bundled, error))
                {
                    // A bundle shows its name without ".vst".
                    found += Register(bundled.string(), name.substr(0, name.size() - 4), slotMenus, makerMenus, count);
                    continue;
                }
                if (name.find("HALion") != std::string::npos)
                    continue;
                found += SubFolder(item.path(), name, slotMenus, makerMenus, count);
            }
            else if (item.is_regular_file(error) && EndsWith(name, ".so"))
                found += Register(item.path().string(), name.substr(0, name.size() - 3), slotMenus, makerMenus, count);
        }
        return found;
    }

    // A folder inside a plug-in folder: an item with a submenu in each slot menu; the maker menus
    // stay flat. The items go again when the folder holds no plug-in.
    int SubFolder(const fs::path& folder, const std::string& name, MenuRef slotMenus[], MenuRef makerMenus[],
                  int16_t count)
    {
        MenuRef sub[kVSTSlots] = {};
        MenuItemIndex items[kVSTSlots] = {};
        Str255 text, title;
        PStrFromUTF8(name.c_str(), text);
        PStrFromUTF8("Sub Menu", title);
        for (int16_t i = 0; i < count; ++i)
        {
            AppendMenu(slotMenus[i], reinterpret_cast<const uint8_t*>("\x01" "A"));
            items[i] = CountMenuItems(slotMenus[i]);
            SetMenuItemText(slotMenus[i], items[i], text);
            const int16_t id = NewMenuID();
            sub[i] = NewMenu(MenuID(id), title);
            InsertMenu(sub[i], hierMenu);
            SetMenuItemHierarchicalID(slotMenus[i], items[i], MenuID(id));
        }
        const int found = Folder(folder, sub, makerMenus, count);
        if (found == 0)
            for (int16_t i = 0; i < count; ++i)
            {
                DeleteMenuItem(slotMenus[i], items[i]);
                DeleteMenu(GetMenuID(sub[i]));
                DisposeMenu(sub[i]);
            }
        return found;
    }
};

// The directory of the running executable.
fs::path ExecutableFolder()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

VSTScanOptions RUR_DefaultVSTScanOptions()
{
    VSTScanOptions o;
    const char* home = std::getenv("HOME");
    if (const char* path = std::getenv("VST_PATH"); path && *path)
    {
        std::string list = path, folder;
        std::istringstream parts(list);
        while (std::getline(parts, folder, ':'))
            if (!folder.empty())
                o.folders.push_back(folder);
    }
    else
    {
        if (home && *home)
            o.folders.push_back(std::string(home) + "/.vst");
        o.folders.push_back("/usr/local/lib/vst");
        o.folders.push_back("/usr/lib/vst");
    }
    const fs::path exe = ExecutableFolder();
    o.folders.push_back((exe.parent_path() / "Plug-ins" / "VST").string());
    o.probe = (exe / "zeph-vst-probe").string();
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        o.cacheFile = std::string(cache) + "/Zeph/vst-scan.txt";
    else if (home && *home)
        o.cacheFile = std::string(home) + "/.cache/Zeph/vst-scan.txt";
    return o;
}

VSTProbeResult RUR_ProbeVSTFile(const std::string& probe, const std::string& library, int32_t timeLimitMs)
{
    VSTProbeResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        result.reason = "no pipe";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The path goes to the program as one argument; it never passes through a shell.
    std::string programArg = probe, libraryArg = library;
    char* argv[] = {programArg.data(), libraryArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        result.reason = "the examining program did not start";
        return result;
    }
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string output;
    int status = 0;
    bool exited = false;
    timespec began;
    clock_gettime(CLOCK_MONOTONIC, &began);
    for (;;)
    {
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 && output.size() < 4096)
            output.append(buffer, size_t(n));
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR))
        {
            exited = w == pid;
            break;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t elapsedMs = (now.tv_sec - began.tv_sec) * 1000 + (now.tv_nsec - began.tv_nsec) / 1000000;
        if (elapsedMs > timeLimitMs)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(pipeFds[0]);
            result.reason = "it did not finish loading in time";
            return result;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 && output.size() < 4096)
        output.append(buffer, size_t(n));
    close(pipeFds[0]);
    if (exited && WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.rfind("ok", 0) == 0)
        result.ok = true;
    else if (exited && WIFSIGNALED(status))
        result.reason = std::string("it crashed while loading (") + strsignal(WTERMSIG(status)) + ")";
    else
    {
        const size_t end = output.find('\n');
        result.reason = output.empty() ? "it is not a VST 2 plug-in" : output.substr(0, end);
    }
    return result;
}

bool NameContainsORVEL(ConstStr255Param name)
{
    return name[0] >= 5 && std::memcmp(name + 1, "ORVEL", 5) == 0;
}

void RUR_AddNewVSTPlugInToMenus(MenuRef menus[], ConstStr255Param name, int16_t count)
{
    for (int16_t i = 0; i < count; ++i)
    {
        // A placeholder first, then the text, so that menu metacharacters in the name show as text.
        AppendMenu(menus[i], reinterpret_cast<const uint8_t*>("\x01" "A"));
        const MenuItemIndex item = CountMenuItems(menus[i]);
        SetMenuItemText(menus[i], item, name);
        // The matrix host: the text after the first word and one space is "Nubix".
        const uint8_t* space = static_cast<const uint8_t*>(std::memchr(name + 1, ' ', name[0]));
        if (space && (name + 1 + name[0]) - (space + 1) == 5 && std::memcmp(space + 1, "Nubix", 5) == 0)
            gNUBIXMenuItemNumber = int16_t(item);
        SetMenuItemCommandID(menus[i], item, (MenuCommand(i) << 16) | MenuCommand(gNumVSTPlugs));
    }
}

int16_t RUR_BuildVSTMenus(const VSTScanOptions& options, MenuRef slotMenus[], MenuRef makerMenus[], int16_t count,
                          std::vector<std::string>* newlyFailed)
{
    if (!gVSTPlugIns)
        gVSTPlugIns = new (std::nothrow) VSTPlugInRecord[kMaxVSTPlugs];
    if (!gVSTPlugIns)
        return 0;
    gNumVSTPlugs = 0;
    std::map<std::string, CacheEntry> cache;
    if (!options.cacheFile.empty())
        cache = ReadCache(options.cacheFile);
    Scan scan{options, cache, newlyFailed, false, {}};
    std::set<std::string> scanned;
    for (const std::string& folder : options.folders)
    {
        std::error_code error;
        const fs::path canonical = fs::canonical(folder, error);
        if (error || !fs::is_directory(canonical, error) || !scanned.insert(canonical.string()).second)
            continue;
        scan.Folder(canonical, slotMenus, makerMenus, count);
    }
    if (scan.cacheChanged && !options.cacheFile.empty())
        WriteCache(options.cacheFile, cache);
    return gNumVSTPlugs;
}

void RUR_MakeRarezeroMenus()
{
    MenuRef slots[kVSTSlots], makers[kVSTSlots];
    for (int i = 0; i < kVSTSlots; ++i)
    {
        slots[i] = RUR_Menu(kSlotMenuIDs[i]);
        makers[i] = RUR_Menu(kMakerMenuIDs[i]);
        if (!slots[i] || !makers[i])
            return;
    }
    // The menus' resources already begin with "None" and a separator.
    std::vector<std::string> failed;
    RUR_BuildVSTMenus(RUR_DefaultVSTScanOptions(), slots, makers, kVSTSlots, &failed);
    if (!gVSTPlugIns)
    {
        ErrMessText("Zeph was unable to allocate enough memory to support VST plug-ins.  Try increasing application "
                    "size from the Finder and restarting Zeph.",
                    0);
        return;
    }
    if (!failed.empty())
    {
        std::string text = "These VST plug-ins could not be opened and are not offered:";
        for (const std::string& f : failed)
            text += "\r" + f;
        ErrMessText(text.c_str(), 0);
    }
}

void RUR_FreeVSTTable()
{
    delete[] gVSTPlugIns;
    gVSTPlugIns = nullptr;
    gNumVSTPlugs = 0;
}
