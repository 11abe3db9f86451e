// The scan of the installed LV2 plug-ins into unit components, and the shared URI map.

#include "platform/audiounit/lv2_world.h"

#include "platform/audiounit/AudioUnit.h"
#include "platform/cf/CFString.h"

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
#include <serd/serd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace platform::audiounit
{
namespace
{

// The features an instance is given (or that need nothing from us), so a plug-in may require them.
const char* const kProvidedFeatures[] = {
    LV2_URID__map,
    LV2_URID__unmap,
    LV2_OPTIONS__options,
    LV2_BUF_SIZE__boundedBlockLength,
    LV2_WORKER__schedule,
    LV2_LOG__log,
    LV2_STATE__loadDefaultState,
    LV2_CORE__hardRTCapable,
    LV2_CORE__inPlaceBroken, // our input and output buffers are never the same
    LV2_CORE__isLive,
};

struct UridTable
{
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // uris[id - 1]
};

UridTable& Urids()
{
    static UridTable table;
    return table;
}

LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri)
{
    if (!uri)
        return 0;
    UridTable& t = Urids();
    std::lock_guard lock(t.mutex);
    auto [it, added] = t.ids.try_emplace(uri, LV2_URID(t.uris.size() + 1));
    if (added)
        t.uris.emplace_back(uri);
    return it->second;
}

const char* UnmapUri(LV2_URID_Unmap_Handle, LV2_URID urid)
{
    UridTable& t = Urids();
    std::lock_guard lock(t.mutex);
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
    SerdReader* reader = serd_reader_new(SERD_TURTLE, &message, nullptr, nullptr, nullptr, nullptr, nullptr);
    serd_reader_set_error_sink(
        reader,
        [](void* handle, const SerdError* error) -> SerdStatus {
            auto* text = static_cast<std::string*>(handle);
            if (!text->empty())
                return SERD_SUCCESS;
            char what[240];
            va_list args;
            va_copy(args, *error->args);
            std::vsnprintf(what, sizeof what, error->fmt, args);
            va_end(args);
            std::string line(what);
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
    if (message.empty())
        message = "unreadable Turtle";
    return "bad Turtle in " + name + " (" + message + ")";
}

std::string NodeText(const LilvNode* node) { return node ? lilv_node_as_string(node) : std::string(); }

// A node from lilv that the caller owns, freed on leaving.
struct OwnedNode
{
    LilvNode* node;
    explicit OwnedNode(LilvNode* n) : node(n) {}
    ~OwnedNode() { lilv_node_free(node); }
    OwnedNode(const OwnedNode&) = delete;
    OwnedNode& operator=(const OwnedNode&) = delete;
    std::string Text() const { return NodeText(node); }
};

std::string FilePath(const LilvNode* uri)
{
    if (!uri || !lilv_node_is_uri(uri))
        return {};
    char* path = lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr);
    std::string result = path ? path : "";
    lilv_free(path);
    return result;
}

std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

uint32_t UnitCode(const std::string& unitUri)
{
    static const std::map<std::string, uint32_t> kUnits = {
        {LV2_UNITS__db, kAudioUnitParameterUnit_Decibels},   {LV2_UNITS__hz, kAudioUnitParameterUnit_Hertz},
        {LV2_UNITS__s, kAudioUnitParameterUnit_Seconds},     {LV2_UNITS__ms, kAudioUnitParameterUnit_Milliseconds},
        {LV2_UNITS__pc, kAudioUnitParameterUnit_Percent},
    };
    const auto it = kUnits.find(unitUri);
    return it == kUnits.end() ? kAudioUnitParameterUnit_Generic : it->second;
}

// URI nodes made once and kept for the program's life.
const LilvNode* WorldNode(LilvWorld* world, const char* uri)
{
    static std::mutex mutex;
    static auto& nodes = *new std::map<std::string, LilvNode*>; // never freed, as the world is not
    std::lock_guard lock(mutex);
    auto it = nodes.find(uri);
    if (it == nodes.end())
        it = nodes.emplace(uri, lilv_new_uri(world, uri)).first;
    return it->second;
}

// What a unit needs of its control and atom ports only once it is opened: names, ranges, properties,
// units, named values and buffer sizes. The scan leaves them out, as they are most of its cost.
void DescribeDetails(LilvWorld* world, UnitEntry* entry)
{
    const LilvPlugin* plugin = entry->plugin;
    const auto node = [&](const char* uri) { return WorldNode(world, uri); };
    const uint32_t count = uint32_t(entry->ports.size());
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (uint32_t i = 0; i < count; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        PortInfo& info = entry->ports[i];
        OwnedNode portName(lilv_port_get_name(plugin, port));
        info.name = portName.Text().empty() ? info.symbol : portName.Text();
        info.minimum = minimum[i];
        info.maximum = maximum[i];
        info.defaultValue = defaults[i];
        if (info.kind == PortKind::AtomIn || info.kind == PortKind::AtomOut)
        {
            info.atomCapacity = 8192;
            OwnedNode size(lilv_port_get(plugin, port, node(LV2_RESIZE_PORT__minimumSize)));
            if (size.node && lilv_node_is_int(size.node))
                info.atomCapacity =
                    std::clamp<uint32_t>(uint32_t(std::max(0, lilv_node_as_int(size.node))), 8192, 1u << 24);
        }
        if (info.kind != PortKind::ControlIn && info.kind != PortKind::ControlOut)
            continue;
        const auto has = [&](const char* property) { return lilv_port_has_property(plugin, port, node(property)); };
        info.toggled = has(LV2_CORE__toggled);
        info.integer = has(LV2_CORE__integer);
        info.enumeration = has(LV2_CORE__enumeration);
        info.logarithmic = has(LV2_PORT_PROPS__logarithmic);
        info.scaledBySampleRate = has(LV2_CORE__sampleRate);
        OwnedNode unit(lilv_port_get(plugin, port, node(LV2_UNITS__unit)));
        if (unit.node && lilv_node_is_uri(unit.node))
            info.unit = UnitCode(unit.Text());
        if (unit.node && info.unit == kAudioUnitParameterUnit_Generic)
        {
            OwnedNode symbol(lilv_world_get(world, unit.node, node(LV2_UNITS__symbol), nullptr));
            info.unitSymbol = symbol.Text();
        }
        if (info.toggled)
            info.unit = kAudioUnitParameterUnit_Boolean;
        else if (info.enumeration)
            info.unit = kAudioUnitParameterUnit_Indexed;
        if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port))
        {
            LILV_FOREACH(scale_points, k, points)
            {
                const LilvScalePoint* point = lilv_scale_points_get(points, k);
                const LilvNode* value = lilv_scale_point_get_value(point);
                if (lilv_node_is_float(value) || lilv_node_is_int(value))
                    info.scalePoints.emplace_back(lilv_node_as_float(value), NodeText(lilv_scale_point_get_label(point)));
            }
            lilv_scale_points_free(points);
            std::sort(info.scalePoints.begin(), info.scalePoints.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
        }
    }
}

class Scanner
{
public:
    explicit Scanner(World& w) : mWorld(w), mLilv(w.world) {}

    void Run()
    {
        LoadBundles();
        lilv_world_load_specifications(mLilv);
        lilv_world_load_plugin_classes(mLilv);
        const LilvPlugins* plugins = lilv_world_get_all_plugins(mLilv);
        // First every plug-in's files, so that a damaged bundle loses all of its plug-ins.
        LILV_FOREACH(plugins, i, plugins)
            CheckFiles(lilv_plugins_get(plugins, i));
        for (const auto& [bundle, problem] : mDamaged)
            mWorld.problems.push_back(bundle + ": damaged bundle, skipped: " + problem);
        LILV_FOREACH(plugins, i, plugins)
        {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
            if (!mDamaged.count(BundleOf(plugin)))
                Describe(plugin);
        }
    }

private:
    void LoadBundles()
    {
        std::set<std::filesystem::path> seen;
        for (const std::string& folder : SearchFolders())
        {
            std::error_code error;
            std::vector<std::filesystem::path> bundles;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (entry.is_directory(error) && std::filesystem::exists(entry.path() / "manifest.ttl", error))
                    bundles.push_back(entry.path());
            std::sort(bundles.begin(), bundles.end());
            for (const auto& bundle : bundles)
            {
                const auto real = std::filesystem::weakly_canonical(bundle, error);
                if (!seen.insert(real).second)
                    continue;
                if (std::string problem = TurtleProblem((bundle / "manifest.ttl").string()); !problem.empty())
                {
                    mDamaged[bundle.string()] = problem;
                    continue;
                }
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

    void CheckFiles(const LilvPlugin* plugin)
    {
        const std::string bundle = BundleOf(plugin);
        if (mDamaged.count(bundle))
            return;
        const LilvNodes* data = lilv_plugin_get_data_uris(plugin);
        LILV_FOREACH(nodes, i, data)
        {
            const std::string path = FilePath(lilv_nodes_get(data, i));
            if (path.empty())
                continue;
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
            mDamaged[bundle] = "the plug-in binary " +
                               (binary.empty() ? std::string("is not named")
                                               : std::filesystem::path(binary).filename().string() + " is missing");
    }

    void LeaveOut(const std::string& who, const std::string& why)
    {
        mWorld.problems.push_back(who + ": left out: " + why);
    }

    void Describe(const LilvPlugin* plugin)
    {
        const std::string uri = NodeText(lilv_plugin_get_uri(plugin));
        if (!lilv_plugin_verify(plugin))
        {
            LeaveOut(uri, "its description is incomplete");
            return;
        }
        OwnedNode name(lilv_plugin_get_name(plugin));
        OwnedNode author(lilv_plugin_get_author_name(plugin));
        std::string maker = author.Text();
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
            if (missing.empty() && std::none_of(std::begin(kProvidedFeatures), std::end(kProvidedFeatures),
                                                [&](const char* f) { return feature == f; }))
                missing = feature;
        }
        lilv_nodes_free(required);
        if (!missing.empty())
        {
            LeaveOut(who, "needs the feature " + missing + ", which Zeph does not provide");
            return;
        }

        auto entry = std::make_unique<UnitEntry>();
        entry->plugin = plugin;
        entry->uri = uri;
        if (!DescribePorts(plugin, entry.get(), who))
            return;
        entry->hasWorker = lilv_plugin_has_extension_data(plugin, Node(LV2_WORKER__interface));
        entry->hasState = lilv_plugin_has_extension_data(plugin, Node(LV2_STATE__interface));
        entry->loadDefaultState = lilv_plugin_has_feature(plugin, Node(LV2_STATE__loadDefaultState));
        if (lilv_plugin_has_latency(plugin))
            entry->latencyPort = long(lilv_plugin_get_latency_port_index(plugin));

        const std::string classUri = NodeText(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin)));
        OSType type = kAudioUnitType_Effect;
        const bool midiIn = std::any_of(entry->ports.begin(), entry->ports.end(), [](const PortInfo& p) { return p.midi; });
        if (classUri == LV2_CORE__InstrumentPlugin || (entry->mainInputs.empty() && !entry->mainOutputs.empty() && midiIn))
            type = kAudioUnitType_MusicDevice;
        else if (classUri == LV2_CORE_PREFIX "MIDIPlugin" || midiIn)
            type = kAudioUnitType_MusicEffect;
        entry->description = {type, CodeOf(uri), CodeOf(maker.empty() ? "Unknown" : maker), 0, 0};
        entry->name = UnitName(maker, name.Text());
        mWorld.units.push_back(entry.release());
    }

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
            const auto has = [&](const char* property) { return lilv_port_has_property(plugin, port, Node(property)); };
            const auto is = [&](const char* kind) { return lilv_port_is_a(plugin, port, Node(kind)); };
            const bool input = is(LV2_CORE__InputPort);
            const bool output = is(LV2_CORE__OutputPort);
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
            if (info.kind == PortKind::Unconnected && !has(LV2_CORE__connectionOptional))
            {
                LeaveOut(who, "its port \"" + info.symbol + "\" is of a kind Zeph does not connect");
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
};

} // namespace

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
        if (end > start)
            folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

uint32_t CodeOf(const std::string& text)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash ? hash : 1;
}

std::string UnitName(const std::string& maker, const std::string& model)
{
    const auto toMacRoman = [](const std::string& utf8) {
        std::string out;
        for (size_t i = 0; i < utf8.size();)
        {
            const unsigned char lead = static_cast<unsigned char>(utf8[i]);
            const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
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
            i += valid ? size_t(length) : 1;
        }
        return out;
    };
    std::string makerText = toMacRoman(maker.empty() ? "Unknown" : maker);
    std::replace(makerText.begin(), makerText.end(), ':', '-');
    std::string name = makerText + ": " + toMacRoman(model.empty() ? "Unknown" : model);
    if (name.size() > 255)
        name.resize(255);
    return name;
}

World& TheWorld()
{
    static World* world = [] {
        auto* w = new World;
        w->world = lilv_world_new();
        Scanner(*w).Run();
        for (UnitEntry* unit : w->units)
            unit->source = UnitSource();
        w->genericView.source = UnitSource();
        w->genericView.description = {kAudioUnitCarbonViewComponentType, kAUCarbonViewSubType_Generic,
                                      kAudioUnitManufacturer_Apple, 0, 0};
        w->genericView.name = "Zeph: Generic View";
        return w;
    }();
    return *world;
}

void EnsureDetails(UnitEntry* entry)
{
    std::call_once(entry->detailsOnce, [&] { DescribeDetails(TheWorld().world, entry); });
}

LV2_URID_Map* UridMap() { return &sMap; }
LV2_URID_Unmap* UridUnmap() { return &sUnmap; }
LV2_URID Map(const char* uri) { return MapUri(nullptr, uri); }

} // namespace platform::audiounit
