// The scan of the installed LV2 plug-ins into unit components, and the shared URI map.

#include "platform/audiounit/lv2_world.h"

#include "platform/audiounit/AudioUnit.h"
#include "platform/cf/CFString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/worker/worker.h>
#include <map>
#include <mutex>
#include <serd/serd.h>
#include <set>
#include <sstream>
#include <unistd.h>
#include <unordered_map>

namespace platform::audiounit
{
namespace
{

// The features an instance is given (or that need nothing from us), so a plug-in may require them.
const char* const kProvidedFeatures[] = {
    LV2_URID__map,           LV2_URID__unmap, LV2_OPTIONS__options,        LV2_BUF_SIZE__boundedBlockLength,
    LV2_WORKER__schedule,    LV2_LOG__log,    LV2_STATE__loadDefaultState, LV2_CORE__hardRTCapable,
    LV2_CORE__inPlaceBroken, // our input and output buffers are never the same
    LV2_CORE__isLive,
};

// Ids are positions in uris plus one, so the first URI mapped gets 1 and 0 stays free to mean no
// URI. Nothing is ever erased. uris must stay a deque: appending to one leaves its strings where
// they are, and UnmapUri hands out pointers into them that are used after the lock is gone.
struct UridTable
{
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // uris[id - 1]
};

// Built on the first call, which the language makes once even when threads race to it, so mapping
// works however early it is asked for.
UridTable& Urids()
{
    static UridTable table;
    return table;
}

// Gives the id of a URI, adding it when it is new; a null URI gives 0. The handle is ignored
// because the whole program shares one table. It takes a mutex and may allocate.
LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri)
{
    if (!uri)
        return 0;
    UridTable& t = Urids();
    std::lock_guard lock(t.mutex);
    // The next id is worked out before the insertion and dropped if the URI is already known. With
    // two URIs in the table a new one gets 3, and its text is then appended at uris[2], which
    // keeps both containers in step.
    auto [it, added] = t.ids.try_emplace(uri, LV2_URID(t.uris.size() + 1));
    if (added)
        t.uris.emplace_back(uri);
    return it->second;
}

const char* UnmapUri(LV2_URID_Unmap_Handle, LV2_URID urid)
{
    UridTable& t = Urids();
    std::lock_guard lock(t.mutex);
    // Id 0 and ids not handed out yet give null. The pointer returned stays good after unlocking,
    // since entries are neither moved nor removed.
    return urid >= 1 && urid <= t.uris.size() ? t.uris[urid - 1].c_str() : nullptr;
}

LV2_URID_Map sMap{nullptr, &MapUri};
LV2_URID_Unmap sUnmap{nullptr, &UnmapUri};

// Parses one Turtle file without keeping anything: empty when it parses, else what is wrong.
std::string TurtleProblem(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "cannot read " + std::filesystem::path(path).filename().string();
    std::string message;
    // All the sinks are null, so what is parsed is dropped and only the status and the error text
    // matter. The message is passed here and again to the error sink below.
    SerdReader* reader = serd_reader_new(SERD_TURTLE, &message, nullptr, nullptr, nullptr, nullptr, nullptr);
    serd_reader_set_error_sink(
        reader,
        [](void* handle, const SerdError* error) -> SerdStatus
        {
            auto* text = static_cast<std::string*>(handle);
            // Only the first error is kept, as later ones are often just its consequences.
            // Returning success says that the error was handled; the verdict comes from the status
            // of the read.
            if (!text->empty())
                return SERD_SUCCESS;
            char what[240];
            va_list args;
            // The error carries a pointer to an argument list, and formatting consumes a list, so
            // a copy is used and ended here.
            va_copy(args, *error->args);
            std::vsnprintf(what, sizeof what, error->fmt, args);
            va_end(args);
            std::string line(what);
            // Trailing newlines and spaces go, because the text is put inside brackets in a
            // one-line message.
            while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
                line.pop_back();
            *text = "line " + std::to_string(error->line) + ": " + line;
            return SERD_SUCCESS;
        },
        &message);
    const std::string name = std::filesystem::path(path).filename().string();
    const SerdStatus status =
        serd_reader_read_file_handle(reader, file, reinterpret_cast<const uint8_t*>(name.c_str()));
    serd_reader_free(reader);
    std::fclose(file);
    if (status == SERD_SUCCESS)
        return {};
    // A read can fail without the error sink being called. The result must still not be empty,
    // since callers take an empty string to mean that the file parses.
    if (message.empty())
        message = "unreadable Turtle";
    return "bad Turtle in " + name + " (" + message + ")";
}

// Copies the text out of a node. Null gives an empty string, so a property that a plug-in lacks
// can be passed straight in.
std::string NodeText(const LilvNode* node)
{
    return node ? lilv_node_as_string(node) : std::string();
}

// A node from lilv that the caller owns, freed on leaving.
struct OwnedNode
{
    // May be null, when lilv found nothing; freeing null does nothing, so callers test the node
    // only before they look inside it.
    LilvNode* node;
    explicit OwnedNode(LilvNode* n) : node(n) {}
    ~OwnedNode() { lilv_node_free(node); }
    // Two copies would free the same node twice, so copying is ruled out.
    OwnedNode(const OwnedNode&) = delete;
    OwnedNode& operator=(const OwnedNode&) = delete;
    std::string Text() const { return NodeText(node); }
};

// Turns a file URI into a path. The result is empty for a null node, a node that is not a URI and
// a URI that is not a local file, so callers have one test for all of these.
std::string FilePath(const LilvNode* uri)
{
    if (!uri || !lilv_node_is_uri(uri))
        return {};
    char* path = lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr);
    std::string result = path ? path : "";
    // lilv allocated the path, so lilv must release it, after the text has been copied.
    lilv_free(path);
    return result;
}

// Drops trailing slashes but leaves the root as it is: "/a/b.lv2/" becomes "/a/b.lv2" and "/"
// stays "/". Bundle URIs end in a slash while the scan's maps are keyed by folders without one, so
// both must be brought to the same form.
std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Maps an LV2 unit URI to the unit code of a parameter. A unit outside the table becomes generic,
// which is also the sign for DescribeDetails to look up the unit's own symbol.
uint32_t UnitCode(const std::string& unitUri)
{
    static const std::map<std::string, uint32_t> kUnits = {
        {LV2_UNITS__db, kAudioUnitParameterUnit_Decibels},
        {LV2_UNITS__hz, kAudioUnitParameterUnit_Hertz},
        {LV2_UNITS__s, kAudioUnitParameterUnit_Seconds},
        {LV2_UNITS__ms, kAudioUnitParameterUnit_Milliseconds},
        {LV2_UNITS__pc, kAudioUnitParameterUnit_Percent},
    };
    const auto it = kUnits.find(unitUri);
    return it == kUnits.end() ? kAudioUnitParameterUnit_Generic : it->second;
}

// URI nodes made once for each world and kept while it lives (a node belongs to the world that made it).
struct WorldNodes
{
    std::mutex mutex;
    // The world is part of the key because the same URI needs a separate node in each world.
    std::map<std::pair<LilvWorld*, std::string>, LilvNode*> nodes;
};

WorldNodes& TheWorldNodes()
{
    static auto* nodes = new WorldNodes; // never freed, as the program's world is not
    return *nodes;
}

// Returns the world's node for a URI, making it on first use. The caller only borrows it and must
// not free it; FreeWorld does that. The lock covers both search and insertion, so two threads
// cannot make the same node twice.
const LilvNode* WorldNode(LilvWorld* world, const char* uri)
{
    WorldNodes& w = TheWorldNodes();
    std::lock_guard lock(w.mutex);
    auto it = w.nodes.find({world, uri});
    if (it == w.nodes.end())
        it = w.nodes.emplace(std::pair{world, std::string(uri)}, lilv_new_uri(world, uri)).first;
    return it->second;
}

// What a unit needs of its control and atom ports only once it is opened: names, ranges, properties,
// units, named values and buffer sizes. The scan leaves them out, as they are most of its cost.
void DescribeDetails(LilvWorld* world, UnitEntry* entry)
{
    const LilvPlugin* plugin = entry->plugin;
    const auto node = [&](const char* uri) { return WorldNode(world, uri); };
    const uint32_t count = uint32_t(entry->ports.size());
    // lilv writes one float for each port of the plug-in into these arrays, so entry->ports must
    // already have exactly one element per port, in lilv's order. A value that the description
    // does not give comes back as NaN.
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (uint32_t i = 0; i < count; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        PortInfo& info = entry->ports[i];
        OwnedNode portName(lilv_port_get_name(plugin, port));
        // A port without a name is shown under its symbol.
        info.name = portName.Text().empty() ? info.symbol : portName.Text();
        info.minimum = minimum[i];
        info.maximum = maximum[i];
        info.defaultValue = defaults[i];
        if (info.kind == PortKind::AtomIn || info.kind == PortKind::AtomOut)
        {
            // The size asked for is held between 8192 bytes and 16 MiB: 100 becomes 8192 and
            // 100000 stays. A negative number is raised to 0 before the cast, as -1 would
            // otherwise turn into a huge unsigned value and end up as 16 MiB.
            info.atomCapacity = 8192;
            OwnedNode size(lilv_port_get(plugin, port, node(LV2_RESIZE_PORT__minimumSize)));
            if (size.node && lilv_node_is_int(size.node))
                info.atomCapacity =
                    std::clamp<uint32_t>(uint32_t(std::max(0, lilv_node_as_int(size.node))), 8192, 1u << 24);
        }
        // Everything below concerns parameters, so audio, CV and atom ports stop here.
        if (info.kind != PortKind::ControlIn && info.kind != PortKind::ControlOut)
            continue;
        const auto has = [&](const char* property)
        { return lilv_port_has_property(plugin, port, node(property)); };
        info.toggled = has(LV2_CORE__toggled);
        info.integer = has(LV2_CORE__integer);
        info.enumeration = has(LV2_CORE__enumeration);
        info.logarithmic = has(LV2_PORT_PROPS__logarithmic);
        info.scaledBySampleRate = has(LV2_CORE__sampleRate);
        OwnedNode unit(lilv_port_get(plugin, port, node(LV2_UNITS__unit)));
        if (unit.node && lilv_node_is_uri(unit.node))
            info.unit = UnitCode(unit.Text());
        // A unit with no code of its own is shown by the symbol in its description. The text stays
        // empty when there is none.
        if (unit.node && info.unit == kAudioUnitParameterUnit_Generic)
        {
            OwnedNode symbol(lilv_world_get(world, unit.node, node(LV2_UNITS__symbol), nullptr));
            info.unitSymbol = symbol.Text();
        }
        // These two override any unit found above, and toggled wins when a port is marked as both.
        // The symbol read above is left in place.
        if (info.toggled)
            info.unit = kAudioUnitParameterUnit_Boolean;
        else if (info.enumeration)
            info.unit = kAudioUnitParameterUnit_Indexed;
        // lilv returns null when the port has no named values. A collection that it does return
        // belongs to us and is freed after the loop.
        if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port))
        {
            LILV_FOREACH(scale_points, k, points)
            {
                const LilvScalePoint* point = lilv_scale_points_get(points, k);
                const LilvNode* value = lilv_scale_point_get_value(point);
                // Named values that are not numbers are passed over, since a parameter could not
                // be set to them.
                if (lilv_node_is_float(value) || lilv_node_is_int(value))
                    info.scalePoints.emplace_back(lilv_node_as_float(value),
                                                  NodeText(lilv_scale_point_get_label(point)));
            }
            lilv_scale_points_free(points);
            // Sorted by value, so that the list runs upwards whatever order the description had.
            std::sort(info.scalePoints.begin(), info.scalePoints.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
        }
    }
}

// ---- The scan's cache ----
// Reading every plug-in's description takes lilv seconds, so what the scan found is kept per bundle in
// a file under the user's cache folder (one per search path), with a stamp of the bundle's files (names,
// sizes, times). A bundle whose stamp is unchanged is described from the file: lilv then reads only its
// manifest, and a plug-in's own description when it is opened.

struct CachedUnit
{
    // ports holds the port list in the compact form of PortsText, and PortsFromText turns it back
    // into PortInfo records. Names, ranges and units are not kept here; EnsureDetails reads them
    // from the plug-in's description.
    std::string uri, maker, name, ports;
    OSType type = 0, subtype = 0, manufacturer = 0;
    bool worker = false, state = false, loadDefaultState = false;
    long latencyPort = -1;
};

// What one bundle contributed to the scan. A damaged bundle has no units and no left-out plug-ins,
// because Run skips its plug-ins before describing them.
struct CachedBundle
{
    std::string stamp;
    std::string damaged;                        // the bundle's problem, or empty
    std::map<std::string, CachedUnit> units;    // by URI
    std::map<std::string, std::string> leftOut; // URI -> its problem
};

using ScanCache = std::map<std::string, CachedBundle>; // by bundle folder

// Keeps a value on one line and in one field of the cache: a tab becomes a backslash and "t", a
// newline a backslash and "n". The backslash itself is doubled so that Unescape can tell a real
// one from an escape.
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\\'   ? std::string("\\\\")
               : c == '\t' ? std::string("\\t")
               : c == '\n' ? std::string("\\n")
                           : std::string(1, c);
    return out;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        // Any character other than "t" and "n" stands for itself, which is how a doubled backslash
        // becomes one again.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    return out;
}

// Splits a cache line at its tabs. Unescaping comes after the split, so a tab inside a value
// cannot cut it in two. An empty line still gives one empty field, so ReadCache may look at the
// first field without a check.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t tab = line.find('\t', start);
        fields.push_back(
            Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// ReadCache wants this exact first line and otherwise ignores the file. Change it whenever the
// lines, the port letters or the meaning of a field change, so that files written before are
// dropped and the bundles are scanned again.
constexpr const char* kCacheHeader = "zeph-lv2-units 2";

// Names the cache file for the present search path. The result is empty when neither variable
// holds an absolute path, and Run then scans without reading or writing a cache.
std::string CacheFile()
{
    std::string folder;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        folder = cache;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        folder = std::string(home) + "/.cache";
    else
        return {};
    std::string path;
    // The folders go into the file name as a hash, in their order, so runs with different search
    // paths do not overwrite each other's results.
    for (const std::string& f : SearchFolders())
        path += f + ":";
    char name[64];
    std::snprintf(name, sizeof name, "/Zeph/lv2-units-%08x.txt", unsigned(CodeOf(path)));
    return folder + name;
}

// The stamp of a bundle: every file in it with its size and time of change.
std::string BundleStamp(const std::filesystem::path& bundle)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(bundle, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (!it->is_regular_file(error))
            continue;
        const auto size = it->file_size(error);
        const auto time = it->last_write_time(error).time_since_epoch().count();
        files.push_back(std::filesystem::relative(it->path(), bundle, error).string() + "|" +
                        std::to_string(size) + "|" + std::to_string(time));
    }
    // Directories are listed in no fixed order; without sorting, an unchanged bundle could get a
    // new stamp and be scanned again.
    std::sort(files.begin(), files.end());
    uint64_t hash = 1469598103934665603ull;
    // The ";" ends each file's text, so the end of one entry and the start of the next cannot run
    // together. The stamp is the hash as 16 hex digits, a dash and the number of files.
    for (const std::string& f : files)
        for (const unsigned char c : f + ";")
            hash = (hash ^ c) * 1099511628211ull;
    char text[32];
    std::snprintf(text, sizeof text, "%016llx-%zu", static_cast<unsigned long long>(hash), files.size());
    return text;
}

ScanCache ReadCache(const std::string& path)
{
    ScanCache cache;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A missing file fails here too, and so counts as an empty cache.
    if (!std::getline(in, line) || line != kCacheHeader)
        return {};
    // The B line sets the bundle that the D, L and U lines after it belong to. The pointer stays
    // good while more bundles are added, because a std::map does not move its elements.
    CachedBundle* bundle = nullptr;
    while (std::getline(in, line))
    {
        const std::vector<std::string> f = Fields(line);
        if (f[0] == "B" && f.size() == 3)
        {
            bundle = &cache[f[1]];
            bundle->stamp = f[2];
        }
        else if (!bundle)
            return {};
        else if (f[0] == "D" && f.size() == 2)
            bundle->damaged = f[1];
        else if (f[0] == "L" && f.size() == 3)
            bundle->leftOut[f[1]] = f[2];
        else if (f[0] == "U" && f.size() == 11)
        {
            // The eleven fields are the tag, the URI, three codes in decimal, maker, name, flags,
            // latency port, a fixed dash and the ports. Field 9 is that dash and is not read. The
            // order must match the U line in WriteCache.
            CachedUnit u;
            u.uri = f[1];
            u.type = OSType(std::strtoul(f[2].c_str(), nullptr, 10));
            u.subtype = OSType(std::strtoul(f[3].c_str(), nullptr, 10));
            u.manufacturer = OSType(std::strtoul(f[4].c_str(), nullptr, 10));
            u.maker = f[5];
            u.name = f[6];
            // The flags are the letters w, s and d, each there only when it is true, followed by a
            // dash: "ws-" is a unit with a worker and state, and "-" is one with none of the
            // three.
            u.worker = f[7].find('w') != std::string::npos;
            u.state = f[7].find('s') != std::string::npos;
            u.loadDefaultState = f[7].find('d') != std::string::npos;
            u.latencyPort = std::strtol(f[8].c_str(), nullptr, 10);
            u.ports = f[10];
            bundle->units[u.uri] = u;
        }
        else
            return {}; // a file we do not understand is not used
    }
    return cache;
}

// Writes the cache to a temporary file beside it, then puts it in place, so that a failed write
// leaves the old one.
void WriteCache(const std::string& path, const ScanCache& cache)
{
    std::error_code error;
    // An error here is not looked at, because opening the file below fails as well if the folder
    // could not be made.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // The temporary file is in the same folder, and so on the same file system, which lets rename
    // replace the old cache in one step.
    const std::string temporary = path + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    // Without a cache the next scan is only slower, so failing to write one is not reported.
    if (!out)
        return;
    std::string text = std::string(kCacheHeader) + "\n";
    for (const auto& [folder, bundle] : cache)
    {
        text += "B\t" + Escape(folder) + "\t" + Escape(bundle.stamp) + "\n";
        if (!bundle.damaged.empty())
            text += "D\t" + Escape(bundle.damaged) + "\n";
        for (const auto& [uri, problem] : bundle.leftOut)
            text += "L\t" + Escape(uri) + "\t" + Escape(problem) + "\n";
        for (const auto& [uri, u] : bundle.units)
            text += "U\t" + Escape(uri) + "\t" + std::to_string(u.type) + "\t" + std::to_string(u.subtype) +
                    "\t" + std::to_string(u.manufacturer) + "\t" + Escape(u.maker) + "\t" + Escape(u.name) +
                    "\t" + (u.worker ? "w" : "") + (u.state ? "s" : "") + (u.loadDefaultState ? "d" : "") +
                    "-\t" + std::to_string(u.latencyPort) + "\t-\t" + Escape(u.ports) + "\n";
    }
    // The data is forced to disk before the rename. Otherwise a crash could leave the final name
    // on a file whose contents never arrived.
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                         std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    std::fclose(out);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

// A unit's ports in one word each: its kind, 'm' for MIDI, 'p' for the host's time, ':' and its symbol.
const char kKinds[] = "IOScCvVtTu"; // in the order of PortKind

// Writes the ports in index order, since a port's place in the text is its index. A port "gain"
// without flags gives its kind letter and ":gain". Spaces can divide the words because an LV2
// symbol is written like a C identifier and holds none.
std::string PortsText(const UnitEntry& entry)
{
    std::string text;
    for (const PortInfo& p : entry.ports)
    {
        if (!text.empty())
            text += ' ';
        // The kind's numeric value picks the letter, so the letters must follow the order of
        // PortKind and a new kind needs a letter too.
        text += kKinds[size_t(p.kind)];
        if (p.midi)
            text += 'm';
        if (p.timePosition)
            text += 'p';
        text += ':' + p.symbol;
    }
    return text;
}

// The reverse of PortsText: appends one port per word and rebuilds the lists of main inputs and
// outputs. On false the entry may be partly filled, so the caller must throw it away. An empty
// text is a unit without ports.
bool PortsFromText(const std::string& text, UnitEntry* entry)
{
    std::istringstream words(text);
    std::string word;
    while (words >> word)
    {
        const size_t colon = word.find(':');
        const char* kind = std::strchr(kKinds, word[0]);
        // strchr also finds the zero that ends the letters, so a word starting with a zero byte
        // needs the last test.
        if (colon == std::string::npos || !kind || !*kind)
            return false;
        PortInfo info;
        info.kind = PortKind(kind - kKinds);
        // A flag counts only in front of the colon. For a symbol "mix" without flags the colon is
        // at 1 and the first "m" at 2, so the port is not taken for MIDI. This works because
        // neither flag letter is also a kind letter.
        info.midi = word.find('m') < colon;
        info.timePosition = word.find('p') < colon;
        info.symbol = word.substr(colon + 1);
        info.name = info.symbol;
        // Taken before the port is appended, so it is the index this port will have, the same as
        // in lilv.
        const uint32_t index = uint32_t(entry->ports.size());
        if (info.kind == PortKind::AudioIn)
            entry->mainInputs.push_back(index);
        else if (info.kind == PortKind::AudioOut)
            entry->mainOutputs.push_back(index);
        entry->ports.push_back(info);
    }
    return true;
}

// Why the plug-in binary cannot be loaded into this program, read from its header without running
// any of its code; empty when it is a shared library for this processor.
std::string BinaryProblem(const std::string& binary)
{
    const std::string name = std::filesystem::path(binary).filename().string();
    std::ifstream in(binary, std::ios::binary);
    if (!in)
        return "the plug-in binary " + name + " cannot be read";
    Elf64_Ehdr header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    // A file shorter than the header makes the read fail, but the count still tells an empty file
    // from one that is merely too short.
    const std::streamsize got = in.gcount();
    if (got == 0)
        return "the plug-in binary " + name + " is empty";
    if (got < std::streamsize(sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_type != ET_DYN)
        return "the plug-in binary " + name + " is not a shared library";
    // The class must match the pointer size of this program. The fields tested sit at the same
    // offsets in 32-bit and 64-bit headers, so a 32-bit library can be recognised through the
    // 64-bit structure.
    constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if defined(__x86_64__)
    constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr uint16_t kMachine = EM_AARCH64;
#else
    // On other processors the machine is compared with itself, so only the class is tested.
    const uint16_t kMachine = header.e_machine;
#endif
    if (header.e_ident[EI_CLASS] != kClass || header.e_machine != kMachine)
        return "the plug-in binary " + name + " is built for another processor";
    return {};
}

// Fills a World from the search folders. Bundles are first loaded or matched with the cache, then
// the files of changed ones are checked, and only then is each plug-in described or taken from the
// cache. Every bundle is keyed by its folder without a trailing slash, and mNew collects what the
// next run may reuse.
class Scanner
{
public:
    explicit Scanner(World& w) : mWorld(w), mLilv(w.world) {}

    void Run()
    {
        const std::string cacheFile = CacheFile();
        if (!cacheFile.empty())
            mOld = ReadCache(cacheFile);
        LoadBundles();
        // Specifications and plug-in classes are themselves described in bundles, so they can be
        // loaded only after LoadBundles has told lilv which bundles exist.
        lilv_world_load_specifications(mLilv);
        lilv_world_load_plugin_classes(mLilv);
        const LilvPlugins* plugins = lilv_world_get_all_plugins(mLilv);
        // First every plug-in's files, so that a damaged bundle loses all of its plug-ins.
        LILV_FOREACH(plugins, i, plugins)
        {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
            // An unchanged stamp means the same files as last time, so their check is not
            // repeated.
            if (!Cached(BundleOf(plugin)))
                CheckFiles(plugin);
        }
        // This covers damage found now and damage remembered from the cache. Both are listed among
        // the problems, but only the first kind counts as new. The cache keeps the bare problem,
        // and the bundle's name is put in front again here.
        for (const auto& [bundle, problem] : mDamaged)
        {
            mWorld.problems.push_back(bundle + ": damaged bundle, skipped: " + problem);
            if (!mCached.count(bundle))
                mWorld.newProblems.push_back(mWorld.problems.back());
            // The test keeps the subscript from adding a bundle that LoadBundles never listed,
            // which would have no stamp.
            if (mNew.count(bundle))
                mNew[bundle].damaged = problem;
        }
        LILV_FOREACH(plugins, i, plugins)
        {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
            const std::string bundle = BundleOf(plugin);
            if (mDamaged.count(bundle))
                continue;
            // A plug-in that its cached bundle does not know, or whose ports cannot be read back,
            // is described afresh, and Remember then marks the cache as changed.
            if (const CachedBundle* cached = Cached(bundle); !cached || !FromCache(plugin, *cached))
                Describe(plugin);
        }
        // New and altered bundles set mChanged. A bundle that was only removed does not, but it
        // leaves the old cache larger than the new one, so the sizes are compared too.
        if (!cacheFile.empty() && (mChanged || mOld.size() != mNew.size()))
            WriteCache(cacheFile, mNew);
    }

private:
    void LoadBundles()
    {
        // Holds resolved paths, so a bundle reached through a symbolic link or through two search
        // folders is loaded once. The earliest search folder wins.
        std::set<std::filesystem::path> seen;
        for (const std::string& folder : SearchFolders())
        {
            std::error_code error;
            std::vector<std::filesystem::path> bundles;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (entry.is_directory(error) &&
                    std::filesystem::exists(entry.path() / "manifest.ttl", error))
                    bundles.push_back(entry.path());
            // Gives the same order on every run, whatever order the file system lists the folders
            // in.
            std::sort(bundles.begin(), bundles.end());
            for (const auto& bundle : bundles)
            {
                const auto real = std::filesystem::weakly_canonical(bundle, error);
                if (!seen.insert(real).second)
                    continue;
                const std::string stamp = BundleStamp(bundle);
                const auto old = mOld.find(bundle.string());
                if (old != mOld.end() && old->second.stamp == stamp)
                {
                    mNew[bundle.string()] = old->second;
                    mCached.insert(bundle.string());
                    // A bundle known to be damaged is not loaded into lilv at all, so none of its
                    // plug-ins appear in the list that Run walks.
                    if (!old->second.damaged.empty())
                    {
                        mDamaged[bundle.string()] = old->second.damaged;
                        continue;
                    }
                }
                else
                {
                    mChanged = true;
                    mNew[bundle.string()].stamp = stamp;
                }
                // A manifest that is new or changed is parsed here before lilv sees it. One that
                // does not parse costs only its own bundle.
                if (!mCached.count(bundle.string()))
                    if (std::string problem = TurtleProblem((bundle / "manifest.ttl").string());
                        !problem.empty())
                    {
                        mDamaged[bundle.string()] = problem;
                        continue;
                    }
                // The slash at the end matters: relative names in the manifest are resolved
                // against this URI, and without it they would point beside the bundle instead of
                // inside it.
                LilvNode* uri = lilv_new_file_uri(mLilv, nullptr, (bundle.string() + "/").c_str());
                lilv_world_load_bundle(mLilv, uri);
                lilv_node_free(uri);
            }
        }
    }

    std::string BundleOf(const LilvPlugin* plugin) const
    {
        return WithoutSlash(FilePath(lilv_plugin_get_bundle_uri(plugin)));
    }

    // Returns null unless the bundle's stamp matched. LoadBundles fills mNew before it adds a
    // folder to mCached, so the lookup cannot fail.
    const CachedBundle* Cached(const std::string& bundle) const
    {
        return mCached.count(bundle) ? &mNew.at(bundle) : nullptr;
    }

    // Describes a plug-in of an unchanged bundle as the cache has it; false when the cache does not know it.
    bool FromCache(const LilvPlugin* plugin, const CachedBundle& bundle)
    {
        const std::string uri = NodeText(lilv_plugin_get_uri(plugin));
        // A plug-in left out last time is still left out. Its message is stored complete, so it is
        // listed again as it stands, but not as a new problem. True here means dealt with, not
        // that a unit was added.
        if (const auto out = bundle.leftOut.find(uri); out != bundle.leftOut.end())
        {
            mWorld.problems.push_back(out->second);
            return true;
        }
        const auto it = bundle.units.find(uri);
        if (it == bundle.units.end())
            return false;
        const CachedUnit& u = it->second;
        auto entry = std::make_unique<UnitEntry>();
        entry->plugin = plugin;
        entry->uri = uri;
        if (!PortsFromText(u.ports, entry.get()))
            return false;
        entry->description = {u.type, u.subtype, u.manufacturer, 0, 0};
        entry->name = u.name;
        entry->hasWorker = u.worker;
        entry->hasState = u.state;
        entry->loadDefaultState = u.loadDefaultState;
        entry->latencyPort = u.latencyPort;
        // The world takes over the entry, and FreeWorld deletes it.
        mWorld.units.push_back(entry.release());
        return true;
    }

    // Keeps what the scan found of a plug-in for the cache.
    void Remember(const LilvPlugin* plugin, const UnitEntry* entry, const std::string& maker,
                  const std::string& problem)
    {
        // A plug-in whose bundle LoadBundles did not list has no stamp to be checked against next
        // time, so it is not kept.
        const auto it = mNew.find(BundleOf(plugin));
        if (it == mNew.end())
            return;
        mChanged = true;
        const std::string uri = NodeText(lilv_plugin_get_uri(plugin));
        // No entry means that the plug-in was left out, and then only the reason is stored.
        if (!entry)
        {
            it->second.leftOut[uri] = problem;
            return;
        }
        CachedUnit& u = it->second.units[uri];
        u.uri = uri;
        u.type = entry->description.componentType;
        u.subtype = entry->description.componentSubType;
        u.manufacturer = entry->description.componentManufacturer;
        u.maker = maker;
        u.name = entry->name;
        u.worker = entry->hasWorker;
        u.state = entry->hasState;
        u.loadDefaultState = entry->loadDefaultState;
        u.latencyPort = entry->latencyPort;
        u.ports = PortsText(*entry);
    }

    // Checks the Turtle files and the binary of one plug-in and records the first problem against
    // its whole bundle. Nothing is loaded or run for this.
    void CheckFiles(const LilvPlugin* plugin)
    {
        const std::string bundle = BundleOf(plugin);
        if (mDamaged.count(bundle))
            return;
        // This list belongs to the plug-in and must not be freed, unlike the list of required
        // features in Describe.
        const LilvNodes* data = lilv_plugin_get_data_uris(plugin);
        LILV_FOREACH(nodes, i, data)
        {
            const std::string path = FilePath(lilv_nodes_get(data, i));
            if (path.empty())
                continue;
            // Plug-ins of one bundle often share files, so each file is parsed once and its
            // result, good or bad, is kept by path.
            auto known = mParsed.find(path);
            if (known == mParsed.end())
                known = mParsed.emplace(path, TurtleProblem(path)).first;
            if (!known->second.empty())
            {
                mDamaged[bundle] = known->second;
                return;
            }
        }
        const std::string binary = FilePath(lilv_plugin_get_library_uri(plugin));
        std::error_code error;
        if (binary.empty() || !std::filesystem::is_regular_file(binary, error))
            mDamaged[bundle] =
                "the plug-in binary " +
                (binary.empty() ? std::string("is not named")
                                : std::filesystem::path(binary).filename().string() + " is missing");
        else if (std::string problem = BinaryProblem(binary); !problem.empty())
            mDamaged[bundle] = problem; // a library that cannot load is not offered
    }

    // Reports a plug-in that will not be offered and stores the finished message, so that
    // FromCache can repeat it word for word on later runs.
    void LeaveOut(const LilvPlugin* plugin, const std::string& who, const std::string& why)
    {
        mWorld.problems.push_back(who + ": left out: " + why);
        mWorld.newProblems.push_back(mWorld.problems.back());
        Remember(plugin, nullptr, {}, mWorld.problems.back());
    }

    // Reads a plug-in's description and either adds a unit or leaves the plug-in out with a
    // reason. Both results go through Remember, so a later run with an unchanged bundle can skip
    // this work.
    void Describe(const LilvPlugin* plugin)
    {
        const std::string uri = NodeText(lilv_plugin_get_uri(plugin));
        if (!lilv_plugin_verify(plugin))
        {
            LeaveOut(plugin, uri, "its description is incomplete");
            return;
        }
        OwnedNode name(lilv_plugin_get_name(plugin));
        OwnedNode author(lilv_plugin_get_author_name(plugin));
        std::string maker = author.Text();
        // The author's name is preferred, then the name of the project the plug-in belongs to. If
        // both are missing the maker stays empty here and becomes "Unknown" where the code and the
        // name are made.
        if (maker.empty())
        {
            OwnedNode project(lilv_plugin_get_project(plugin));
            if (project.node)
            {
                OwnedNode doapName(lilv_new_uri(mLilv, "http://usefulinc.com/ns/doap#name"));
                OwnedNode projectName(lilv_world_get(mLilv, project.node, doapName.node, nullptr));
                maker = projectName.Text();
            }
        }
        const std::string who = name.Text().empty() ? uri : name.Text() + " (" + uri + ")";

        std::string missing;
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        LILV_FOREACH(nodes, i, required)
        {
            const std::string feature = NodeText(lilv_nodes_get(required, i));
            // Only the first feature that we lack is named in the message; one is enough to leave
            // the plug-in out.
            if (missing.empty() && std::none_of(std::begin(kProvidedFeatures), std::end(kProvidedFeatures),
                                                [&](const char* f) { return feature == f; }))
                missing = feature;
        }
        lilv_nodes_free(required);
        if (!missing.empty())
        {
            LeaveOut(plugin, who, "needs the feature " + missing + ", which Zeph does not provide");
            return;
        }

        auto entry = std::make_unique<UnitEntry>();
        entry->plugin = plugin;
        entry->uri = uri;
        // DescribePorts has already reported and remembered the reason, so nothing more is done
        // here.
        if (!DescribePorts(plugin, entry.get(), who))
            return;
        entry->hasWorker = lilv_plugin_has_extension_data(plugin, Node(LV2_WORKER__interface));
        entry->hasState = lilv_plugin_has_extension_data(plugin, Node(LV2_STATE__interface));
        entry->loadDefaultState = lilv_plugin_has_feature(plugin, Node(LV2_STATE__loadDefaultState));
        if (lilv_plugin_has_latency(plugin))
            entry->latencyPort = long(lilv_plugin_get_latency_port_index(plugin));

        // The order of the tests below decides the type. Audio in and out with MIDI in gives a
        // music effect, but a music device if the class is instrument. Audio out with only MIDI in
        // is a music device, and audio out with neither input is a generator. What matches no test
        // stays an effect.
        const std::string classUri = NodeText(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin)));
        OSType type = kAudioUnitType_Effect;
        const bool midiIn =
            std::any_of(entry->ports.begin(), entry->ports.end(), [](const PortInfo& p) { return p.midi; });
        const bool audioIn = !entry->mainInputs.empty(), audioOut = !entry->mainOutputs.empty();
        const bool events = std::any_of(
            entry->ports.begin(), entry->ports.end(),
            [](const PortInfo& p) { return p.kind == PortKind::AtomIn || p.kind == PortKind::AtomOut; });
        if (!audioOut && audioIn && !events)
        {
            // An audio plug-in whose sound goes nowhere (a meter, an analyser): no slot can run it.
            LeaveOut(plugin, who, "it has no audio output, so it cannot run as an insert");
            return;
        }
        if (!audioOut)
            type = kAudioUnitType_MIDIProcessor; // MIDI or controls, no sound: not an audio unit of any slot
        else if (!audioIn && !midiIn)
            type = kAudioUnitType_Generator; // sound from nothing, never played: not an insert either
        else if (classUri == LV2_CORE__InstrumentPlugin || (!audioIn && midiIn))
            type = kAudioUnitType_MusicDevice;
        else if (classUri == LV2_CORE_PREFIX "MIDIPlugin" || midiIn)
            type = kAudioUnitType_MusicEffect;
        // The codes depend only on the URI and the maker's text, so a plug-in has the same ones on
        // every scan. A change to CodeOf would give all units new identities.
        entry->description = {type, CodeOf(uri), CodeOf(maker.empty() ? "Unknown" : maker), 0, 0};
        entry->name = UnitName(maker, name.Text());
        Remember(plugin, entry.get(), maker, {});
        mWorld.units.push_back(entry.release());
    }

    // Sorts the ports into kinds by index and lists the main audio ports, leaving side chains out
    // of the main inputs. It returns false once a port rules the plug-in out, after calling
    // LeaveOut.
    bool DescribePorts(const LilvPlugin* plugin, UnitEntry* entry, const std::string& who)
    {
        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        entry->ports.resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            PortInfo& info = entry->ports[i];
            info.symbol = NodeText(lilv_port_get_symbol(plugin, port));
            info.name = info.symbol;
            const auto has = [&](const char* property)
            { return lilv_port_has_property(plugin, port, Node(property)); };
            const auto is = [&](const char* kind) { return lilv_port_is_a(plugin, port, Node(kind)); };
            const bool input = is(LV2_CORE__InputPort);
            const bool output = is(LV2_CORE__OutputPort);
            // True when a port claims to be both input and output, or neither. Its direction is
            // then unknown and it cannot be connected.
            if (input == output)
                info.kind = PortKind::Unconnected;
            else if (is(LV2_CORE__ControlPort))
                info.kind = input ? PortKind::ControlIn : PortKind::ControlOut;
            else if (is(LV2_CORE__AudioPort))
            {
                if (output)
                    info.kind = PortKind::AudioOut, entry->mainOutputs.push_back(i);
                else if (has(LV2_CORE_PREFIX "isSideChain"))
                    info.kind = PortKind::SideChainIn;
                else
                    info.kind = PortKind::AudioIn, entry->mainInputs.push_back(i);
                continue;
            }
            else if (is(LV2_CORE__CVPort))
                info.kind = input ? PortKind::CVIn : PortKind::CVOut;
            else if (is(LV2_ATOM__AtomPort))
            {
                info.kind = input ? PortKind::AtomIn : PortKind::AtomOut;
                info.midi = input && lilv_port_supports_event(plugin, port, Node(LV2_MIDI__MidiEvent));
                info.timePosition = input && lilv_port_supports_event(plugin, port, Node(LV2_TIME__Position));
            }
            else
                info.kind = PortKind::Unconnected;
            // A port that we cannot connect is accepted only if the plug-in says that it may stay
            // unconnected; otherwise the plug-in could not be run correctly.
            if (info.kind == PortKind::Unconnected && !has(LV2_CORE__connectionOptional))
            {
                LeaveOut(plugin, who, "its port \"" + info.symbol + "\" is of a kind Zeph does not connect");
                return false;
            }
        }
        return true;
    }

    const LilvNode* Node(const char* uri) { return WorldNode(mLilv, uri); }

    World& mWorld;
    LilvWorld* mLilv;
    std::map<std::string, std::string> mDamaged; // bundle folder -> its first problem
    std::map<std::string, std::string> mParsed;  // Turtle file -> its problem, empty when none
    ScanCache mOld, mNew;                        // the cache as read, and as it is to be written
    std::set<std::string> mCached;               // bundles described from the cache
    // Set when a bundle is new or has another stamp, and when a plug-in is described afresh. It
    // stays false on a run where nothing differs, and the cache file is then not rewritten unless
    // a bundle has gone.
    bool mChanged = false;
};

} // namespace

// A non-empty LV2_PATH replaces the built-in folders altogether. The order returned is the order
// of precedence, since LoadBundles keeps the first copy of a bundle.
std::vector<std::string> SearchFolders()
{
    std::string path;
    if (const char* set = std::getenv("LV2_PATH"); set && *set)
        path = set;
    else
    {
        const char* home = std::getenv("HOME");
        path = (home && *home ? std::string(home) + "/.lv2:" : std::string()) +
               "/usr/local/lib/lv2:/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2";
    }
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = std::min(path.find(':', start), path.size());
        // Empty parts are skipped: "a::b" gives "a" and "b". The search for a colon is capped at
        // the length of the path, so the last part needs no colon after it.
        if (end > start)
            folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// The 32-bit FNV-1a hash of the bytes. It never returns 0, which in a component description means
// any value; a hash of 0 becomes 1. It names the cache file as well as the units.
uint32_t CodeOf(const std::string& text)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash ? hash : 1;
}

// Builds the "Maker: Model" name in Mac Roman, one byte for each character. Text that is not valid
// UTF-8, or that has no Mac Roman form, becomes question marks instead of failing.
std::string UnitName(const std::string& maker, const std::string& model)
{
    const auto toMacRoman = [](const std::string& utf8)
    {
        std::string out;
        for (size_t i = 0; i < utf8.size();)
        {
            const unsigned char lead = static_cast<unsigned char>(utf8[i]);
            // The top bits of the first byte give the length of the sequence. A stray continuation
            // byte also gets length 1 and is refused below, because a single byte must be under
            // 0x80.
            const int length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 1;
            // Keeps the payload bits of the first byte. For C3 A9 the length is 2, C3 & 1F is 3,
            // and adding the low six bits of A9 gives 0xE9, an accented e.
            uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
            bool valid = length == 1 ? lead < 0x80 : i + size_t(length) <= utf8.size();
            for (int k = 1; valid && k < length; ++k)
            {
                const unsigned char next = static_cast<unsigned char>(utf8[i + size_t(k)]);
                valid = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            uint8_t byte = '?';
            if (valid && code < 0x10000 && !platform::cf::UnicodeToMacRoman(UniChar(code), &byte))
                byte = '?';
            else if (!valid || code >= 0x10000)
                byte = '?';
            out.push_back(char(byte));
            // After a bad sequence only one byte is skipped, so reading picks up again at the next
            // character that is valid.
            i += valid ? size_t(length) : 1;
        }
        return out;
    };
    std::string makerText = toMacRoman(maker.empty() ? "Unknown" : maker);
    // A colon divides maker from model, so colons in the maker's own name are replaced; the first
    // one in the result is then the divider.
    std::replace(makerText.begin(), makerText.end(), ':', '-');
    std::string name = makerText + ": " + toMacRoman(model.empty() ? "Unknown" : model);
    // 255 bytes is the most that a Pascal string can hold. The text is already one byte per
    // character, so the cut cannot split one.
    if (name.size() > 255)
        name.resize(255);
    return name;
}

// Makes a new world and scans into it; the caller owns the result and gives it back with
// FreeWorld. The two view components are set up apart from the scanned units, so they are there
// even when no plug-in is found.
World* ScanWorld()
{
    auto* w = new World;
    w->world = lilv_world_new();
    Scanner(*w).Run();
    for (UnitEntry* unit : w->units)
        unit->source = UnitSource();
    w->genericView.description = {kAudioUnitCarbonViewComponentType, kAUCarbonViewSubType_Generic,
                                  kAudioUnitManufacturer_Apple, 0, 0};
    w->genericView.name = "Zeph: Generic View";
    w->genericView.source = UnitSource();
    w->ownView.description = {kAudioUnitCarbonViewComponentType, kAUCarbonViewSubType_PluginInterface,
                              kAudioUnitManufacturer_Zeph, 0, 0};
    w->ownView.name = "Zeph: Plug-in Interface";
    w->ownView.source = UnitSource();
    return w;
}

// Frees a world with its units and nodes. The nodes go first, while their lilv world still exists.
// They must also leave the shared map, or a later world allocated at the same address would be
// given freed nodes. No pointer to a unit may be used afterwards.
void FreeWorld(World* world)
{
    {
        WorldNodes& w = TheWorldNodes();
        std::lock_guard lock(w.mutex);
        for (auto it = w.nodes.begin(); it != w.nodes.end();)
            if (it->first.first == world->world)
            {
                lilv_node_free(it->second);
                it = w.nodes.erase(it);
            }
            else
                ++it;
    }
    for (UnitEntry* unit : world->units)
        delete unit;
    lilv_world_free(world->world);
    delete world;
}

namespace
{

// Set once TheWorld's scan has ended.
std::atomic<bool> sWorldScanned{false};

} // namespace

// The first call runs the scan, which can take seconds, and other threads that call meanwhile wait
// for it. Setting the flag again on later calls changes nothing.
World& TheWorld()
{
    static World* world = ScanWorld();
    sWorldScanned.store(true, std::memory_order_release);
    return *world;
}

// Lets a caller find out whether TheWorld would return at once, without starting the scan. The
// acquire pairs with the release in TheWorld, so a thread that sees true also sees the finished
// world.
bool WorldScanned()
{
    return sWorldScanned.load(std::memory_order_acquire);
}

// Fills in the port details on first need, once for each entry even when threads race. It reads
// through TheWorld's lilv world, so the entry must come from that world and not from a separate
// ScanWorld.
void EnsureDetails(UnitEntry* entry)
{
    std::call_once(entry->detailsOnce, [&] { DescribeDetails(TheWorld().world, entry); });
}

// Returns the one shared map, which the caller must not free. Ids from here, from Map and from a
// plug-in's own mapping all come from the same table and can be compared.
LV2_URID_Map* UridMap()
{
    return &sMap;
}
LV2_URID_Unmap* UridUnmap()
{
    return &sUnmap;
}
LV2_URID Map(const char* uri)
{
    return MapUri(nullptr, uri);
}

} // namespace platform::audiounit
