// The scan's cache: a scan from the cache finds what a scan of the plug-ins' descriptions found, and a
// bundle whose files change is read afresh.

#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

using platform::audiounit::PortInfo;
using platform::audiounit::UnitEntry;
using platform::audiounit::World;

// What a new scan finds, in words, for comparing two scans.
std::vector<std::string> Found(std::vector<std::string>* unitName = nullptr)
{
    World* scanned = platform::audiounit::ScanWorld();
    const World& world = *scanned;
    std::vector<std::string> lines = world.problems;
    for (const UnitEntry* u : world.units)
    {
        std::string line = u->uri + " | " + u->name + " | " + std::to_string(u->description.componentType) + " " +
                           std::to_string(u->description.componentSubType) + " " +
                           std::to_string(u->description.componentManufacturer) + " | latency " +
                           std::to_string(u->latencyPort) + (u->hasWorker ? " worker" : "") +
                           (u->hasState ? " state" : "") + (u->loadDefaultState ? " default" : "") + " |";
        for (const PortInfo& p : u->ports)
            line += " " + std::to_string(int(p.kind)) + (p.midi ? "m" : "") + (p.timePosition ? "p" : "") + p.symbol;
        for (uint32_t i : u->mainInputs)
            line += " in" + std::to_string(i);
        for (uint32_t i : u->mainOutputs)
            line += " out" + std::to_string(i);
        lines.push_back(line);
        if (unitName && u->uri == "urn:zeph-test:unit")
            unitName->push_back(u->name);
    }
    platform::audiounit::FreeWorld(scanned);
    return lines;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(UnitScanCache, FindsWhatTheDescriptionsGiveAndRereadsAChangedBundle)
{
    // A search path of its own: a copy of the test plug-in's bundle, a damaged bundle, and two of the
    // system's bundles (with plug-ins that have latency ports, MIDI, atom ports).
    ScratchFolder root("unit-cache-path");
    const std::string ours = root.PathOf("zeph-test-unit.lv2");
    std::filesystem::copy(ZEPH_TEST_UNIT_BUNDLE, ours);
    std::filesystem::create_directory(root.PathOf("broken.lv2"));
    root.WriteFile("broken.lv2/manifest.ttl", "<urn:zeph-test:x> a <urn:y> ;; {\n");
    for (const char* bundle : {"nodelay.lv2", "midifilter.lv2", "fil4.lv2"})
        std::filesystem::create_directory_symlink(std::string("/usr/lib/lv2/") + bundle, root.PathOf(bundle));
    const std::string oldPath = std::getenv("LV2_PATH") ? std::getenv("LV2_PATH") : "";
    ASSERT_EQ(setenv("LV2_PATH", root.Path().c_str(), 1), 0);

    const std::vector<std::string> fresh = Found();
    const std::string cacheFolder = std::string(std::getenv("XDG_CACHE_HOME")) + "/zeph";
    std::string cacheFile;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder))
        if (Read(entry.path()).find(ours) != std::string::npos)
            cacheFile = entry.path();
    ASSERT_FALSE(cacheFile.empty());
    const std::string cacheText = Read(cacheFile);

    // From the cache: the same, and the cache is left as it was.
    EXPECT_EQ(Found(), fresh);
    EXPECT_EQ(Read(cacheFile), cacheText);
    ASSERT_GT(fresh.size(), 5u);
    // The test plug-in (MIDI and time on an atom port) is among them.
    EXPECT_NE(std::find_if(fresh.begin(), fresh.end(),
                           [](const std::string& line) { return line.rfind("urn:zeph-test:unit | ", 0) == 0; }),
              fresh.end());

    // A changed description is read again.
    std::string description = Read(ours + "/test_unit.ttl");
    description.replace(description.find("\"Test Unit\""), 11, "\"Renamed Unit\"");
    std::ofstream(ours + "/test_unit.ttl") << description;
    std::vector<std::string> names;
    Found(&names);
    EXPECT_EQ(names, std::vector<std::string>{"Zeph Tests: Renamed Unit"});
    EXPECT_NE(Read(cacheFile), cacheText);

    // A cache file that is not ours is not used (and the scan still finds everything).
    std::ofstream(cacheFile) << "something else\nB\tx\n";
    std::vector<std::string> again = Found();
    EXPECT_EQ(again.size(), fresh.size());

    setenv("LV2_PATH", oldPath.c_str(), 1);
}
