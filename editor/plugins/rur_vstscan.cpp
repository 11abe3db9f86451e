#include "editor/plugins/rur_vstscan.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_utils.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/plugins_upcalls.h"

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
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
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
        if (!(fields >> e.size >> e.mtime >> verdict) || fields.get() != '\t' ||
            !std::getline(fields, path) || path.empty() || (verdict != "ok" && verdict != "failed"))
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
        good =
            good && std::fprintf(f, "%lld\t%lld\t%s\t%s\n", static_cast<long long>(e.size),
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

// The shared object of a plug-in bundle: the folder's Contents/x86_64-linux/<name>.so (the folder's
// name without ".vst"), else the first shared object there by name; empty when the folder is no
// bundle. A bundle is one plug-in, never a submenu, whatever its binary is called.
fs::path BundleLibrary(const fs::path& folder)
{
    std::error_code error;
    const fs::path binaries = folder / "Contents" / "x86_64-linux";
    if (!fs::is_directory(binaries, error))
        return {};
    std::string stem = folder.filename().string();
    if (EndsWith(stem, ".vst"))
        stem.resize(stem.size() - 4);
    if (const fs::path named = binaries / (stem + ".so"); fs::is_regular_file(named, error))
        return named;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(binaries, error), end; !error && it != end; it.increment(error))
        if (EndsWith(it->path().filename().string(), ".so") && it->is_regular_file(error))
            found.push_back(it->path());
    return found.empty() ? fs::path() : *std::min_element(found.begin(), found.end());
}

// The first menu ID from kVSTSubMenuFirstID upwards that no menu in the list has.
int16_t NewVSTMenuID()
{
    for (int id = kVSTSubMenuFirstID; id < 32000; ++id)
        if (!GetMenuHandle(MenuID(id)))
            return int16_t(id);
    return 0;
}

// The examinations of one run on their own thread: its inputs and results, which the main thread
// reads only once done is set (or the thread is joined).
struct Worker
{
    VSTScanOptions options;
    std::vector<fs::path> folders;
    std::map<std::string, CacheEntry> cache; // read at the first pass, renewed by the worker
    std::vector<std::string> newlyFailed;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

// Where the walk meets a file or folder: the plug-in folder's position in the list of folders, then
// the path inside it, compared name by name as the walk goes (each folder's items in name order).
struct WalkPlace
{
    size_t folder = 0;
    fs::path path;
    bool operator<(const WalkPlace& other) const
    {
        return folder != other.folder ? folder < other.folder : path < other.path;
    }
};

// The run's scan between its passes (main thread): the menus the first pass filled, the libraries
// registered, the submenus kept for folders, and the worker. Ending the program stops and joins a
// worker still running.
struct ScanState
{
    std::vector<MenuRef> slotMenus, makerMenus;
    std::vector<fs::path> folders;
    std::set<std::string> seen; // libraries registered (a folder may be reached twice)
    // The submenus a folder (by its canonical path) has in each slot menu, so a later pass adds to them.
    std::map<std::string, std::vector<MenuRef>> folderMenus;
    // How many items the slot and maker menus held before the scan ("None" and a separator).
    std::map<MenuRef, MenuItemIndex> fixedItems;
    // The place in the walk of each item the scan put in a menu, in the menu's order: the plug-in
    // folder's position in the list and the path inside it.
    std::map<MenuRef, std::vector<WalkPlace>> places;
    std::unique_ptr<Worker> worker;

    // Stops the worker (its children killed) and drops its results.
    void StopWorker()
    {
        if (!worker)
            return;
        worker->stop.store(true);
        if (worker->thread.joinable())
            worker->thread.join();
        worker.reset();
    }
    ~ScanState() { StopWorker(); }
};

ScanState sScan;

// A new item with the text in the menu, where the walk meets its file or folder: so a plug-in found
// while the program runs (its examination ended after the first pass) stands where the next start,
// which offers it at once, puts it. The item's index.
MenuItemIndex NewScanItem(MenuRef menu, ConstStr255Param text, const WalkPlace& place)
{
    const auto fixed = sScan.fixedItems.find(menu);
    const MenuItemIndex first = fixed != sScan.fixedItems.end() ? fixed->second : 0;
    std::vector<WalkPlace>& places = sScan.places[menu];
    const size_t at = size_t(std::upper_bound(places.begin(), places.end(), place) - places.begin());
    places.insert(places.begin() + ptrdiff_t(at), place);
    const MenuItemIndex after = MenuItemIndex(first + at);
    // A placeholder first, then the text, so that menu metacharacters in the name show as text.
    InsertMenuItem(menu,
                   reinterpret_cast<const uint8_t*>("\x01"
                                                    "A"),
                   after);
    SetMenuItemText(menu, MenuItemIndex(after + 1), text);
    return MenuItemIndex(after + 1);
}

// While the worker examines new files, each slot menu ends with this item, disabled, so that a menu
// of only the cached plug-ins (or of none) is not taken for all there are.
constexpr char kScanningText[] = "Scanning plug-ins...";

void ShowScanning(bool shown)
{
    Str255 text{};
    text[0] = uint8_t(sizeof kScanningText - 1);
    std::memcpy(text + 1, kScanningText, text[0]);
    for (MenuRef menu : sScan.slotMenus)
    {
        if (!menu)
            continue;
        const MenuItemIndex last = MenuItemIndex(CountMenuItems(menu));
        Str255 lastText{};
        if (last > 0)
            GetMenuItemText(menu, last, lastText);
        const bool there = last > 0 && std::memcmp(lastText, text, size_t(text[0]) + 1) == 0;
        if (shown && !there)
        {
            // A placeholder first, then the text, so that the dots are not read as metacharacters.
            AppendMenu(menu, reinterpret_cast<const uint8_t*>("\x01"
                                                             "A"));
            SetMenuItemText(menu, MenuItemIndex(last + 1), text);
            DisableMenuItem(menu, MenuItemIndex(last + 1));
        }
        else if (!shown && there)
            DeleteMenuItem(menu, last);
    }
}

// Takes a scan item out of the menu again.
void DeleteScanItem(MenuRef menu, MenuItemIndex item)
{
    const auto fixed = sScan.fixedItems.find(menu);
    const MenuItemIndex first = fixed != sScan.fixedItems.end() ? fixed->second : 0;
    std::vector<WalkPlace>& places = sScan.places[menu];
    if (item > first && size_t(item - first) <= places.size())
        places.erase(places.begin() + ptrdiff_t(item - first - 1));
    DeleteMenuItem(menu, item);
}

// One plug-in item in each of count menus, with the command ID (i << 16) | gNumVSTPlugs.
void AddPlugInItems(MenuRef menus[], ConstStr255Param name, int16_t count, const WalkPlace& place)
{
    for (int16_t i = 0; i < count; ++i)
    {
        const MenuItemIndex item = NewScanItem(menus[i], name, place);
        // The matrix host: the text after the first word and one space is "Nubix".
        const uint8_t* space = static_cast<const uint8_t*>(std::memchr(name + 1, ' ', name[0]));
        if (space && (name + 1 + name[0]) - (space + 1) == 5 && std::memcmp(space + 1, "Nubix", 5) == 0)
            gNUBIXMenuItemNumber = int16_t(item);
        SetMenuItemCommandID(menus[i], item, (MenuCommand(i) << 16) | MenuCommand(gNumVSTPlugs));
    }
}

// One walk over the folders, registering every usable library that is not registered yet.
struct Walk
{
    const std::map<std::string, CacheEntry>& cache;
    size_t root = 0;               // the plug-in folder walked, its position in the list
    fs::path rootPath;             // and its path
    std::set<std::string> entered; // folders already walked: a link back to a folder ends there

    WalkPlace PlaceOf(const fs::path& item) const
    {
        return WalkPlace{root, item.lexically_relative(rootPath)};
    }

    // Whether the library may be offered: the cache's verdict while the file is unchanged.
    bool Usable(const std::string& library)
    {
        int64_t size = 0, mtime = 0;
        std::error_code error;
        const std::string file = fs::canonical(library, error).string();
        if (error || !StatOf(file, &size, &mtime))
            return false;
        auto it = cache.find(file);
        return it != cache.end() && it->second.size == size && it->second.mtime == mtime && it->second.ok;
    }

    // Registers the library under the name and adds its item to the chosen menus; false when the
    // table is full or the library is already registered or not usable.
    bool Register(const std::string& library, const fs::path& item, const std::string& name,
                  MenuRef slotMenus[], MenuRef makerMenus[], int16_t count)
    {
        if (gNumVSTPlugs >= kMaxVSTPlugs || sScan.seen.count(library) || !Usable(library))
            return false;
        sScan.seen.insert(library);
        VSTPlugInRecord& r = gVSTPlugIns[gNumVSTPlugs];
        r = VSTPlugInRecord{};
        r.library = library;
        PStrFromUTF8(name.c_str(), r.displayName);
        AddPlugInItems(NameContainsORVEL(r.displayName) ? makerMenus : slotMenus, r.displayName, count,
                       PlaceOf(item));
        ++gNumVSTPlugs;
        return true;
    }

    // One folder and its subfolders; the number of plug-ins registered.
    int Folder(const fs::path& folder, MenuRef slotMenus[], MenuRef makerMenus[], int16_t count)
    {
        std::error_code error;
        const fs::path canonical = fs::canonical(folder, error);
        if (error || !entered.insert(canonical.string()).second)
            return 0;
        std::vector<fs::directory_entry> items;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            items.push_back(*it);
        std::sort(items.begin(), items.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b)
                  { return a.path() < b.path(); });
        int found = 0;
        for (const fs::directory_entry& item : items)
        {
            const std::string name = item.path().filename().string();
            if (name.empty() || name[0] == '.')
                continue;
            if (item.is_directory(error))
            {
                if (const fs::path bundled = BundleLibrary(item.path()); !bundled.empty())
                {
                    // A bundle shows its name without ".vst".
                    found += Register(bundled.string(), item.path(),
                                      name.substr(0, name.size() - (EndsWith(name, ".vst") ? 4 : 0)),
                                      slotMenus, makerMenus, count);
                    continue;
                }
                if (name.find("HALion") != std::string::npos)
                    continue;
                found += SubFolder(item.path(), name, slotMenus, makerMenus, count);
            }
            else if (item.is_regular_file(error) && EndsWith(name, ".so"))
                found += Register(item.path().string(), item.path(), name.substr(0, name.size() - 3),
                                  slotMenus, makerMenus, count);
        }
        return found;
    }

    // A folder inside a plug-in folder: an item with a submenu in each slot menu; the maker menus
    // stay flat. The items go again when the folder holds no plug-in; once it holds one its submenus
    // are kept, and a later pass adds to them.
    int SubFolder(const fs::path& folder, const std::string& name, MenuRef slotMenus[], MenuRef makerMenus[],
                  int16_t count)
    {
        std::error_code error;
        const std::string key = fs::canonical(folder, error).string();
        if (error)
            return 0;
        if (auto kept = sScan.folderMenus.find(key); kept != sScan.folderMenus.end())
            return Folder(folder, kept->second.data(), makerMenus, count);
        MenuRef sub[kVSTSlots] = {};
        MenuItemIndex items[kVSTSlots] = {};
        Str255 text, title;
        PStrFromUTF8(name.c_str(), text);
        PStrFromUTF8("Sub Menu", title);
        for (int16_t i = 0; i < count; ++i)
        {
            items[i] = NewScanItem(slotMenus[i], text, PlaceOf(folder));
            const int16_t id = NewVSTMenuID();
            sub[i] = NewMenu(MenuID(id), title);
            InsertMenu(sub[i], hierMenu);
            SetMenuItemHierarchicalID(slotMenus[i], items[i], MenuID(id));
        }
        const int found = Folder(folder, sub, makerMenus, count);
        if (found == 0)
            for (int16_t i = 0; i < count; ++i)
            {
                DeleteScanItem(slotMenus[i], items[i]);
                sScan.places.erase(sub[i]);
                DeleteMenu(GetMenuID(sub[i]));
                DisposeMenu(sub[i]);
            }
        else
            sScan.folderMenus[key].assign(sub, sub + count);
        return found;
    }
};

// Walks every folder of the run's scan into its menus, each item where the walk meets it: the
// plug-in folders in their order, each folder's items in name order.
void WalkFolders(const std::map<std::string, CacheEntry>& cache)
{
    Walk walk{cache, 0, {}, {}};
    const int16_t count = int16_t(sScan.slotMenus.size());
    for (size_t k = 0; k < sScan.folders.size(); ++k)
    {
        walk.root = k;
        walk.rootPath = sScan.folders[k];
        walk.Folder(sScan.folders[k], sScan.slotMenus.data(), sScan.makerMenus.data(), count);
    }
}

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

namespace
{

struct Child
{
    size_t which = 0;
    pid_t pid = 0;
    int fd = -1;
    std::string output;
    int64_t began = 0;
};

int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Drain(Child& c)
{
    char buffer[256];
    ssize_t n;
    while ((n = read(c.fd, buffer, sizeof buffer)) > 0)
        if (c.output.size() < 4096)
            c.output.append(buffer, size_t(n));
}

// Starts the examining program for one library; false when it cannot be started.
bool Start(const std::string& probe, const std::string& library, Child* child)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The path goes to the program as one argument; it never passes through a shell.
    std::string programArg = probe, libraryArg = library;
    char* argv[] = {programArg.data(), libraryArg.data(), nullptr};
    const int spawned = posix_spawn(&child->pid, probe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return false;
    }
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    child->fd = pipeFds[0];
    child->began = NowMs();
    return true;
}

VSTProbeResult Verdict(Child& c, int status)
{
    Drain(c);
    close(c.fd);
    VSTProbeResult r;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && c.output.rfind("ok", 0) == 0)
        r.verdict = VSTVerdict::ok;
    else if (WIFSIGNALED(status))
    {
        r.verdict = VSTVerdict::crashed;
        r.reason = std::string("it crashed while loading (") + strsignal(WTERMSIG(status)) + ")";
    }
    else
    {
        r.verdict = VSTVerdict::notUsable;
        r.reason = c.output.substr(0, c.output.find('\n'));
    }
    return r;
}

} // namespace

std::vector<VSTProbeResult> RUR_ProbeVSTFiles(const std::string& probe,
                                              const std::vector<std::string>& libraries, int32_t timeLimitMs,
                                              const std::atomic<bool>* stop)
{
    constexpr size_t kAtOnce = 4;
    std::vector<VSTProbeResult> results(libraries.size());
    std::vector<Child> running;
    size_t next = 0;
    while (next < libraries.size() || !running.empty())
    {
        if (stop && stop->load())
        {
            // Stopped: the children still examining go, and their files stay unexamined.
            for (Child& c : running)
            {
                kill(c.pid, SIGKILL);
                int status = 0;
                while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR)
                {
                }
                close(c.fd);
            }
            break;
        }
        while (next < libraries.size() && running.size() < kAtOnce)
        {
            Child c;
            c.which = next;
            if (Start(probe, libraries[next], &c))
                running.push_back(c);
            else
                results[next].reason = "the examining program did not start";
            ++next;
        }
        for (size_t i = 0; i < running.size();)
        {
            Child& c = running[i];
            Drain(c);
            int status = 0;
            const pid_t w = waitpid(c.pid, &status, WNOHANG);
            if (w == c.pid)
                results[c.which] = Verdict(c, status);
            else if (w < 0 && errno != EINTR)
            {
                close(c.fd);
                results[c.which].reason = "the examining program was lost";
            }
            else if (NowMs() - c.began > timeLimitMs)
            {
                kill(c.pid, SIGKILL);
                waitpid(c.pid, &status, 0);
                close(c.fd);
                results[c.which] = VSTProbeResult{VSTVerdict::hung, "it did not finish loading in time"};
            }
            else
            {
                ++i;
                continue;
            }
            running.erase(running.begin() + long(i));
        }
        if (!running.empty())
        {
            const timespec pause{0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    return results;
}

bool NameContainsORVEL(ConstStr255Param name)
{
    return name[0] >= 5 && std::memcmp(name + 1, "ORVEL", 5) == 0;
}

void RUR_AddNewVSTPlugInToMenus(MenuRef menus[], ConstStr255Param name, int16_t count)
{
    AddPlugInItems(menus, name, count, WalkPlace{std::numeric_limits<size_t>::max(), {}}); // at the end
}

namespace
{

// What the examining program says of a library with no VST 2 entry.
constexpr const char* kNoEntry = "it has no VST 2 entry";

// The worker: finds every shared object of the folders that is new or changed since the cache was
// written, examines them several at a time, and writes the renewed cache. A stop ends the walk and the
// examinations early; the verdicts already had are kept.
void ExamineNewFiles(Worker& w)
{
    std::vector<std::string> pending;
    std::vector<std::pair<int64_t, int64_t>> stats;
    for (const fs::path& folder : w.folders)
    {
        std::error_code error;
        std::set<fs::path> walked{folder};
        constexpr auto kFollow =
            fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
        for (fs::recursive_directory_iterator it(folder, kFollow, error), end;
             !error && it != end && !w.stop.load(); it.increment(error))
        {
            const std::string name = it->path().filename().string();
            if (it->is_directory(error) && (name.find("HALion") != std::string::npos ||
                                            !walked.insert(fs::canonical(it->path(), error)).second))
                it.disable_recursion_pending(); // skipped, or reached before through a link
            int64_t size = 0, mtime = 0;
            if (!EndsWith(name, ".so") || name[0] == '.' || !it->is_regular_file(error) ||
                !StatOf(it->path().string(), &size, &mtime))
                continue;
            // Verdicts belong to the file itself: a file reached through several links is examined once.
            const std::string file = fs::canonical(it->path(), error).string();
            if (error)
                continue;
            auto c = w.cache.find(file);
            if ((c == w.cache.end() || c->second.size != size || c->second.mtime != mtime) &&
                std::find(pending.begin(), pending.end(), file) == pending.end())
            {
                pending.push_back(file);
                stats.emplace_back(size, mtime);
            }
        }
    }
    const std::vector<VSTProbeResult> verdicts =
        RUR_ProbeVSTFiles(w.options.probe, pending, w.options.timeLimitMs, &w.stop);
    bool cacheChanged = false;
    for (size_t i = 0; i < pending.size(); ++i)
    {
        const VSTProbeResult& r = verdicts[i];
        if (r.verdict == VSTVerdict::unexamined)
            continue; // asked again at the next start
        if (r.verdict == VSTVerdict::hung)
        {
            // A time limit reached may be the machine's load rather than the plug-in: named now, not
            // cached, so the next start examines it again. A crash or a refusal stays cached until the
            // file changes.
            w.newlyFailed.push_back(pending[i] + " (" + r.reason + ")");
            cacheChanged = w.cache.erase(pending[i]) > 0 || cacheChanged;
            continue;
        }
        w.cache[pending[i]] = CacheEntry{stats[i].first, stats[i].second, r.verdict == VSTVerdict::ok};
        cacheChanged = true;
        // Every plug-in that cannot be offered is named once, when its file is new or changed; a
        // library with no VST 2 entry at all is no plug-in (a helper library) and is not named.
        if (r.verdict == VSTVerdict::crashed ||
            (r.verdict == VSTVerdict::notUsable && r.reason != kNoEntry))
            w.newlyFailed.push_back(pending[i] + " (" +
                                    (r.reason.empty() ? std::string("it could not be examined") : r.reason) +
                                    ")");
    }
    if (cacheChanged && !w.options.cacheFile.empty())
        WriteCache(w.options.cacheFile, w.cache);
}

} // namespace

int16_t RUR_BeginVSTMenus(const VSTScanOptions& options, MenuRef slotMenus[], MenuRef makerMenus[],
                          int16_t count)
{
    sScan.StopWorker();
    ShowScanning(false);
    if (!gVSTPlugIns)
        gVSTPlugIns = new (std::nothrow) VSTPlugInRecord[kMaxVSTPlugs];
    if (!gVSTPlugIns)
        return 0;
    gNumVSTPlugs = 0;
    count = std::clamp<int16_t>(count, 0, kVSTSlots);
    sScan.slotMenus.assign(slotMenus, slotMenus + count);
    sScan.makerMenus.assign(makerMenus, makerMenus + count);
    sScan.seen.clear();
    sScan.folderMenus.clear();
    sScan.fixedItems.clear();
    sScan.places.clear();
    for (int16_t i = 0; i < count; ++i)
        for (MenuRef m : {slotMenus[i], makerMenus[i]})
            sScan.fixedItems[m] = CountMenuItems(m);
    sScan.folders.clear();
    std::set<std::string> scanned;
    for (const std::string& folder : options.folders)
    {
        std::error_code error;
        const fs::path canonical = fs::canonical(folder, error);
        if (!error && fs::is_directory(canonical, error) && scanned.insert(canonical.string()).second)
            sScan.folders.push_back(canonical);
    }
    auto worker = std::make_unique<Worker>();
    worker->options = options;
    worker->folders = sScan.folders;
    if (!options.cacheFile.empty())
        worker->cache = ReadCache(options.cacheFile);
    WalkFolders(worker->cache);
    // The worker owns its inputs from here on; the main thread looks at them again once it is done.
    // Without a thread to be had, the examinations run here and now.
    Worker* w = worker.get();
    auto examine = [w]
    {
        ExamineNewFiles(*w);
        w->done.store(true, std::memory_order_release);
    };
    try
    {
        w->thread = std::thread(examine);
        ShowScanning(true);
    }
    catch (const std::system_error&)
    {
        examine();
    }
    sScan.worker = std::move(worker);
    return gNumVSTPlugs;
}

bool RUR_FinishVSTMenus(bool wait, std::vector<std::string>* newlyFailed)
{
    if (!sScan.worker || (!wait && !sScan.worker->done.load(std::memory_order_acquire)))
        return false;
    if (sScan.worker->thread.joinable())
        sScan.worker->thread.join();
    const std::unique_ptr<Worker> w = std::move(sScan.worker);
    ShowScanning(false);
    if (gVSTPlugIns)
        WalkFolders(w->cache);
    if (newlyFailed)
    {
        newlyFailed->insert(newlyFailed->end(), w->newlyFailed.begin(), w->newlyFailed.end());
        std::sort(newlyFailed->begin(), newlyFailed->end());
    }
    return true;
}

int16_t RUR_BuildVSTMenus(const VSTScanOptions& options, MenuRef slotMenus[], MenuRef makerMenus[],
                          int16_t count, std::vector<std::string>* newlyFailed)
{
    RUR_BeginVSTMenus(options, slotMenus, makerMenus, count);
    RUR_FinishVSTMenus(true, newlyFailed);
    return gNumVSTPlugs;
}

void RUR_MakeRarezeroMenus(const VSTScanOptions& options)
{
    MenuRef slots[kVSTSlots], makers[kVSTSlots];
    for (int i = 0; i < kVSTSlots; ++i)
    {
        slots[i] = RUR_Menu(kSlotMenuIDs[i]);
        makers[i] = RUR_Menu(kMakerMenuIDs[i]);
        if (!slots[i] || !makers[i])
            return;
    }
    RUR_BeginVSTMenus(options, slots, makers, kVSTSlots);
    if (!gVSTPlugIns)
    {
        ErrMessText(
            "Zeph was unable to allocate enough memory to support VST plug-ins.  Try increasing application "
            "size from the Finder and restarting Zeph.",
            0);
        return;
    }
    // Then the Audio Units into the slots' Audio Unit menus, as soon as their scan has ended.
    APM_ScanForAU();
}

bool RUR_ServePlugInScans(bool wait, bool report)
{
    std::vector<std::string> failed;
    if (RUR_FinishVSTMenus(wait, &failed))
        RUR_QueuePlugInReport("These VST plug-ins could not be opened and are not offered:", failed, true);
    const bool auListed = APM_ServeAUScan(wait);
    if (report)
        RUR_ShowPlugInReports();
    return !sScan.worker && auListed;
}

void RUR_ShowPlugInReports()
{
    // Taken out first: a report's dialog runs the idle pump, which may serve the scans again.
    for (const PlugInReport& r : RUR_TakePlugInReports())
        RUR_ReportPlugInsNotOffered(r.heading.c_str(), r.lines, r.byFileName);
}

std::string RUR_PlugInReportText(const char* heading, const std::vector<std::string>& lines, bool shortNames)
{
    std::string text = heading;
    for (const std::string& line : lines)
    {
        // "folder/file (it ...)": in short, the file and why (the folders' names may hold " (" too).
        const size_t why = line.rfind(" (it ");
        const std::string file = line.substr(0, why);
        text += "\r" + (shortNames ? fs::path(file).filename().string() : file) +
                (why == std::string::npos ? std::string() : line.substr(why));
    }
    return text;
}

void RUR_ReportPlugInsNotOffered(const char* heading, const std::vector<std::string>& lines, bool byFileName)
{
    if (lines.empty())
        return;
    // An alert holds 255 bytes: a list that fits by file name goes there, a longer one, with its
    // folders, into the scrolling text dialog, so that every name can be read.
    const std::string brief = RUR_PlugInReportText(heading, lines, byFileName);
    if (brief.size() < 255)
    {
        ErrMessText(brief.c_str(), 0);
        return;
    }
    const std::string full = RUR_PlugInReportText(heading, lines, false);
    const PlugInReportShow show = ThePluginsUpcalls().dialogs.showReport;
    if (show && show(full.c_str()))
        return;
    // Without the dialog: as many as an alert holds, and how many more there are.
    std::string text = heading;
    size_t shown = 0;
    for (; shown < lines.size(); ++shown)
    {
        const std::string one = RUR_PlugInReportText("", {lines[shown]}, byFileName);
        const std::string more = "\r... and " + std::to_string(lines.size()) + " more.";
        if (text.size() + one.size() + more.size() > 254)
            break;
        text += one;
    }
    if (shown < lines.size())
        text += "\r... and " + std::to_string(lines.size() - shown) + " more.";
    ErrMessText(text.c_str(), 0);
}

void RUR_FreeVSTTable()
{
    const bool scanning = sScan.worker != nullptr;
    sScan.StopWorker();
    if (scanning)
        ShowScanning(false);
    sScan.slotMenus.clear();
    sScan.makerMenus.clear();
    sScan.folders.clear();
    sScan.seen.clear();
    sScan.folderMenus.clear();
    sScan.fixedItems.clear();
    delete[] gVSTPlugIns;
    gVSTPlugIns = nullptr;
    gNumVSTPlugs = 0;
}
