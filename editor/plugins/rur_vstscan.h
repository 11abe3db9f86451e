#pragma once
// The VST 2 plug-ins found at start-up and the insert-slot menus that offer them.
// The plug-in folders are those Linux hosts know: the folders of VST_PATH (colon-separated) when it
// is set, otherwise ~/.vst, /usr/local/lib/vst and /usr/lib/vst; then the application's own folder
// Contents/Plug-ins/VST. A plug-in is a shared object ending ".so" or a bundle folder ending ".vst"
// that holds Contents/x86_64-linux/<name>.so; any other folder becomes a submenu. Each file not yet
// in the scan cache is examined in a child process (`zeph-vst-probe`) with a time limit, so a
// plug-in that crashes or hangs while it loads cannot take the editor down; the results are kept in
// the user's cache folder, keyed by path, size and modification time. A file that fails is named in
// one message when it is first found and is never offered.
// Thread: main thread only.

#include "platform/toolbox/Menus.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxVSTPlugs = 512;
constexpr int kVSTSlots = 5;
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

// What examining one file found. Only a file that crashes or hangs while it loads is reported; a
// file that loads but is no usable VST 2 effect (a helper library, too many inputs) is quietly not
// offered; when the examining program cannot be started the file is neither offered nor cached.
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
// most timeLimitMs, then killed. The results are in the order of libraries.
std::vector<VSTProbeResult> RUR_ProbeVSTFiles(const std::string& probe,
                                              const std::vector<std::string>& libraries, int32_t timeLimitMs);

// Allocates the table (once), resets it and scans the folders into the slot menus (items appended to
// each) and the maker menus (names beginning "ORVEL"); count menus of each. The files that crashed
// or hung for the first time are added to newlyFailed. Result: the number of plug-ins registered.
int16_t RUR_BuildVSTMenus(const VSTScanOptions& options, MenuRef slotMenus[], MenuRef makerMenus[],
                          int16_t count, std::vector<std::string>* newlyFailed);

// Start-up: scans with the options (RUR_DefaultVSTScanOptions at a real start) into the five slot and
// maker menus of the menu bar, whose resources begin with "None" and a separator, and reports the
// files that crashed or hung for the first time in one message.
void RUR_MakeRarezeroMenus(const VSTScanOptions& options);

// Appends one plug-in item to each of count menus, with the command ID (i << 16) | gNumVSTPlugs.
void RUR_AddNewVSTPlugInToMenus(MenuRef menus[], ConstStr255Param name, int16_t count);

// True when the length-prefixed name begins with "ORVEL".
bool NameContainsORVEL(ConstStr255Param name);

// Frees the table (quit).
void RUR_FreeVSTTable();
