#pragma once
// The installed LV2 plug-ins, loaded once into one lilv world, as components: the scan checks each
// bundle (its Turtle files parse, its binaries exist), leaves out plug-ins that need a feature we do not
// give or have ports we cannot connect, and describes the rest. Also the URI map every instance
// shares. Not for code outside platform/audiounit.

#include "platform/sound/component_record.h"

#include <cstdint>
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>
#include <mutex>
#include <string>
#include <vector>

namespace platform::audiounit
{

// The view that shows a unit's own interface: 'auvw', 'lv2u', 'Zeph'.
constexpr OSType kAUCarbonViewSubType_PluginInterface = 0x6C763275;
constexpr OSType kAudioUnitManufacturer_Zeph = 0x5A657068;

// How a port is connected.
enum class PortKind : uint8_t
{
    AudioIn,
    AudioOut,
    SideChainIn, // an audio input fed silence
    ControlIn,
    ControlOut,
    CVIn,
    CVOut,
    AtomIn,
    AtomOut,
    Unconnected // an optional port of a kind we do not connect
};

struct PortInfo
{
    PortKind kind = PortKind::Unconnected;
    std::string symbol;
    // The rest is filled in by EnsureDetails.
    std::string name;
    float minimum = 0, maximum = 0, defaultValue = 0; // as the plug-in gives them (NaN where it gives none)
    bool toggled = false, integer = false, enumeration = false, logarithmic = false,
         scaledBySampleRate = false;
    bool midi = false;         // an atom input that takes MIDI events
    bool timePosition = false; // an atom input that takes the host's tempo and transport
    uint32_t atomCapacity = 0; // bytes, for atom ports
    uint32_t unit = 0;         // AudioUnitParameterUnit
    std::string unitSymbol;    // for a unit we have no code for
    std::vector<std::pair<float, std::string>> scalePoints; // named values, by value
};

// One unit: its component record and what an instance needs to know of the plug-in.
struct UnitEntry : ComponentRecord
{
    const LilvPlugin* plugin = nullptr;
    std::string uri;
    std::vector<PortInfo> ports;
    std::vector<uint32_t> mainInputs, mainOutputs; // audio port indexes, in order
    long latencyPort = -1;
    bool hasWorker = false;
    bool hasState = false;
    bool loadDefaultState = false;
    std::once_flag detailsOnce;
    // The plug-in's own interface that can be embedded in an X11 window (its URI empty when it has
    // none), found by FindEmbeddableInterface on the first call.
    struct Interface
    {
        std::string uri, typeUri, bundlePath, binaryPath;
    } ui;
    bool uiLooked = false;
};

struct World
{
    LilvWorld* world = nullptr;
    std::vector<UnitEntry*> units; // sorted as found, stable for the program's life
    ComponentRecord genericView;
    // The view that shows a unit's own interface (units that have one list it as their view).
    ComponentRecord ownView;
    std::vector<std::string> problems;
    std::vector<std::string> newProblems; // those met in bundles not described from the cache
};

// The Component Manager source of the units and the generic view (audio_unit.cpp).
const platform::sound::ComponentSource* UnitSource();

// A new world with its own scan of the search path as it is now (using and renewing the scan's cache).
// The program has one (TheWorld), never freed; tests compare others and free them (FreeWorld), when
// no unit of theirs is open.
World* ScanWorld();
void FreeWorld(World* world);

// The world, scanned on the first call (from any thread; later calls wait for the first).
World& TheWorld();
// Whether TheWorld's scan has ended; never waits. Any thread.
bool WorldScanned();

// Fills in the details of the unit's ports (names, ranges, properties) on the first call. Main thread.
void EnsureDetails(UnitEntry* entry);

// The unit's own interface that suil can embed in an X11 window (an X11 UI, or one suil wraps into
// X11); null when it has none. Main thread.
const UnitEntry::Interface* FindEmbeddableInterface(UnitEntry* entry);

// The URI map all instances share (thread-safe; takes a lock).
LV2_URID_Map* UridMap();
LV2_URID_Unmap* UridUnmap();
LV2_URID Map(const char* uri);

// The folders searched: LV2_PATH when set, else the usual ones.
// The scan's cache is kept under $XDG_CACHE_HOME (or ~/.cache) in Zeph/, the one cache folder of the program,
// one file per search path.
std::vector<std::string> SearchFolders();

// A 32-bit code from a text (FNV-1a), never zero (zero matches any value in a search).
uint32_t CodeOf(const std::string& text);
// "Maker: Model" in Mac Roman, at most 255 bytes: an empty maker or model is "Unknown", a colon in the
// maker becomes a hyphen (the name is split at its first colon), characters Mac Roman lacks are "?".
std::string UnitName(const std::string& maker, const std::string& model);

} // namespace platform::audiounit
