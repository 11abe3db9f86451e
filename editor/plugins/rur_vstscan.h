#pragma once
// The VST 2 plug-ins found at start-up and the insert-slot menus that offer them.
// The plug-in folders are those Linux hosts know: the folders of VST_PATH (colon-separated) when it
// is set, otherwise ~/.vst, /usr/local/lib/vst and /usr/lib/vst; then the application's own folder
// Contents/Plug-ins/VST. A plug-in is a shared object ending ".so" or a bundle folder
// (its name ending ".vst" or not) that holds a shared object in Contents/x86_64-linux, <name>.so
// when there is one; any other folder becomes a submenu. Each file not yet
// in the scan cache is examined in a child process (`zeph-vst-probe`) with a time limit, so a
// plug-in that crashes or hangs while it loads cannot take the editor down; the results are kept in
// the user's cache folder, keyed by path, size and modification time. A file that fails is named in
// one message when it is first found (and again only once it changed) and is never offered.
// The scan runs in two passes so that start-up never waits for the examinations: the first offers at
// once what the cache already vouches for, then a worker thread examines the new and changed files
// and writes the cache, and the main thread appends what became usable when the worker is done
// (RUR_FinishVSTMenus, RUR_ServePlugInScans). Table indexes and command IDs never change during a
// run: the second pass only appends.
// Thread: main thread only, except the worker, which touches neither the table nor the menus.

#include "editor/plugins/rur_insert_slots.h"
#include "editor/plugins/rur_plugreports.h"
#include "platform/toolbox/Menus.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxVSTPlugs = 512;
// The first menu ID a folder's submenu may get.
constexpr int16_t kVSTSubMenuFirstID = 2400;

// One plug-in found by the scan.
struct VSTPlugInRecord
{
    std::string library;    // the shared object to load
    Str255 displayName;     // the menu text
    Str255 productName;     // never written by the editor; compared at playback preparation
    void* handle = nullptr; // the loaded shared object, kept once loaded
};

extern VSTPlugInRecord* gVSTPlugIns; // kMaxVSTPlugs entries, null before start-up
extern int16_t gNumVSTPlugs;
// The Nubix test's item number in the slot menus, 0 when none.
extern int16_t gNUBIXMenuItemNumber;

struct VSTScanOptions
{
    std::vector<std::string> folders; // scanned in order; a missing folder is skipped
    std::string probe;                // the examining program
    std::string cacheFile;            // the scan cache; empty keeps no cache
    int32_t timeLimitMs = 10000;      // per file
};

// The folders, probe and cache of this run, from the environment and the running executable.
VSTScanOptions RUR_DefaultVSTScanOptions();

// What examining one file found. A file that crashes or hangs while it loads, or loads but is no
// usable VST 2 effect (more than 16 inputs or outputs, no effect made), is reported; a library with
// no VST 2 entry at all (a helper library) is quietly not offered; when the examining program cannot
// be started the file is neither offered nor cached.
enum class VSTVerdict : uint8_t
{
    ok,
    notUsable,
    crashed,
    hung,
    unexamined
};
struct VSTProbeResult
{
    VSTVerdict verdict = VSTVerdict::unexamined;
    std::string reason;
};
// Examines the shared objects in child processes, at most four at a time; each child is given at
// most timeLimitMs, then killed. The results are in the order of libraries. Once *stop is set (any
// thread) no further child starts and those still running are killed and waited for; their files,
// and those never started, stay unexamined. Any thread.
std::vector<VSTProbeResult> RUR_ProbeVSTFiles(const std::string& probe,
                                              const std::vector<std::string>& libraries, int32_t timeLimitMs,
                                              const std::atomic<bool>* stop = nullptr);

// The first pass: allocates the table (once), resets it and registers into the slot menus (items
// appended to each) and the maker menus (names beginning "ORVEL"), count menus of each, every file
// whose cached verdict is usable and that has not changed since; then starts the worker that examines
// the new and changed files. A worker of an earlier call is stopped first and its results dropped.
// Result: the number of plug-ins registered.
int16_t RUR_BeginVSTMenus(const VSTScanOptions& options, MenuRef slotMenus[], MenuRef makerMenus[],
                          int16_t count);
// The second pass, once the worker has finished (with wait, after waiting for it): appends the plug-ins
// it made usable to the first pass's menus, each with the next table index, into the submenus the first
// pass made for their folders; adds the files that crashed or hung for the first time to newlyFailed,
// sorted. True when this call merged the worker's results; false while it runs or when there is none.
bool RUR_FinishVSTMenus(bool wait, std::vector<std::string>* newlyFailed);
// Both passes, waiting for the examinations. Result: the number of plug-ins registered.
int16_t RUR_BuildVSTMenus(const VSTScanOptions& options, MenuRef slotMenus[], MenuRef makerMenus[],
                          int16_t count, std::vector<std::string>* newlyFailed);

// Start-up: the first pass with the options (RUR_DefaultVSTScanOptions at a real start) into the five
// slot and maker menus of the menu bar, whose resources begin with "None" and a separator, and the
// Audio Units' scan (APM_ScanForAU); neither waits for its examinations.
void RUR_MakeRarezeroMenus(const VSTScanOptions& options);
// The main loop's poll: completes the start-up scans that have finished since (with wait, after waiting
// for them), the VST plug-ins' second pass with one message naming the files that crashed or hung, and
// the Audio Unit menus. True when neither scan is left to complete. The scans' reports of what they
// could not offer are shown only when report is true; until then they are kept (RUR_QueuePlugInReport)
// for a later call, so that the main loop can hold a modal report back while the person is busy.
bool RUR_ServePlugInScans(bool wait = false, bool report = true);
// Shows the waiting reports, oldest first, and forgets them.
void RUR_ShowPlugInReports();

// The plug-ins a scan could not offer, each named once when its file is new or changed: one line
// each, "path (why)". RUR_ReportPlugInsNotOffered shows the heading and the lines in one alert when
// they fit by file name, else, with their folders, through the show installed by the dialogs layer
// (PluginsUpcalls::Dialogs, a scrolling text dialog); without one, as many as an alert holds and how
// many more there are.
void RUR_ReportPlugInsNotOffered(const char* heading, const std::vector<std::string>& lines,
                                 bool byFileName = true);
// The report's text: the heading, then a line each, by file name when shortNames.
std::string RUR_PlugInReportText(const char* heading, const std::vector<std::string>& lines, bool shortNames);

// Appends one plug-in item to each of count menus, with the command ID (i << 16) | gNumVSTPlugs.
void RUR_AddNewVSTPlugInToMenus(MenuRef menus[], ConstStr255Param name, int16_t count);

// True when the length-prefixed name begins with "ORVEL".
bool NameContainsORVEL(ConstStr255Param name);

// Frees the table (quit). A worker still examining is stopped (its children killed) and waited for.
void RUR_FreeVSTTable();
