// The scan's cache: a scan from the cache finds what a scan of the plug-ins' descriptions found, and a
// bundle whose files change is read afresh.

#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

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
        std::string line = u->uri + " | " + u->name + " | " + std::to_string(u->description.componentType) +
                           " " + std::to_string(u->description.componentSubType) + " " +
                           std::to_string(u->description.componentManufacturer) + " | latency " +
                           std::to_string(u->latencyPort) + (u->hasWorker ? " worker" : "") +
                           (u->hasState ? " state" : "") + (u->loadDefaultState ? " default" : "") + " |";
        for (const PortInfo& p : u->ports)
            line += " " + std::to_string(int(p.kind)) + (p.midi ? "m" : "") + (p.timePosition ? "p" : "") +
                    p.symbol;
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
    const std::string cacheFolder = std::string(std::getenv("XDG_CACHE_HOME")) + "/Zeph";
    std::string cacheFile;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder))
        if (Read(entry.path()).find(ours) != std::string::npos)
            cacheFile = entry.path();
    ASSERT_FALSE(cacheFile.empty());
    // The program's one cache folder is "Zeph", as the editor's own caches use: no second folder by
    // another spelling.
    EXPECT_FALSE(std::filesystem::exists(std::string(std::getenv("XDG_CACHE_HOME")) + "/zeph"));
    const std::string cacheText = Read(cacheFile);

    // From the cache: the same, and the cache is left as it was.
    EXPECT_EQ(Found(), fresh);
    EXPECT_EQ(Read(cacheFile), cacheText);
    ASSERT_GT(fresh.size(), 5u);
    // The test plug-in (MIDI and time on an atom port) is among them.
    EXPECT_NE(std::find_if(fresh.begin(), fresh.end(),
                           [](const std::string& line)
                           { return line.rfind("urn:zeph-test:unit | ", 0) == 0; }),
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

// The problems the scan meets are new at the first scan and again only when their bundle changes: a
// damaged bundle (its manifest cut short) and a plug-in that needs a feature nobody provides are named
// by the first scan, by none of the next while nothing changed, and the damaged bundle again once its
// manifest is changed (still damaged).
TEST(UnitScanCache, AProblemIsNewAtTheFirstScanAndAgainOnlyWhenItsBundleChanged)
{
    ScratchFolder root("unit-cache-problems");
    std::filesystem::create_directory(root.PathOf("broken.lv2"));
    root.WriteFile("broken.lv2/manifest.ttl", "<urn:zeph-test:x> a <urn:y> ;; {\n");
    std::filesystem::create_directory(root.PathOf("needy.lv2"));
    // A real shared library of this processor, so the scan gets past the binary's header to the
    // feature the plug-in needs; nothing in it is run.
    Dl_info libm{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&std::cos)), &libm), 0);
    std::filesystem::copy_file(libm.dli_fname, root.PathOf("needy.lv2/needy.so"));
    root.WriteFile("needy.lv2/manifest.ttl",
                   "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                   "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                   "<urn:zeph-test:needy> a lv2:Plugin ; lv2:binary <needy.so> ; doap:name \"Needy\" ;\n"
                   "    lv2:requiredFeature <urn:zeph-test:unheard-of> .\n");
    const std::string oldPath = std::getenv("LV2_PATH") ? std::getenv("LV2_PATH") : "";
    ASSERT_EQ(setenv("LV2_PATH", root.Path().c_str(), 1), 0);
    struct Scan
    {
        std::vector<std::string> all, fresh;
    };
    const auto scan = []
    {
        World* world = platform::audiounit::ScanWorld();
        Scan s{world->problems, world->newProblems};
        platform::audiounit::FreeWorld(world);
        return s;
    };
    const auto named = [](const std::vector<std::string>& lines, const std::string& what)
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    const Scan first = scan();
    ASSERT_EQ(first.all.size(), 2u) << ::testing::PrintToString(first.all);
    EXPECT_EQ(first.fresh, first.all);
    EXPECT_EQ(named(first.all, "broken.lv2: damaged bundle"), 1);
    EXPECT_EQ(named(first.all, "urn:zeph-test:needy"), 1) << ::testing::PrintToString(first.all);

    const Scan second = scan();
    EXPECT_EQ(second.all, first.all);
    EXPECT_TRUE(second.fresh.empty()) << ::testing::PrintToString(second.fresh);

    root.WriteFile("broken.lv2/manifest.ttl", "<urn:zeph-test:x> a <urn:y> ;; { changed\n");
    const Scan third = scan();
    EXPECT_EQ(third.all.size(), 2u);
    ASSERT_EQ(third.fresh.size(), 1u) << ::testing::PrintToString(third.fresh);
    EXPECT_EQ(named(third.fresh, "broken.lv2: damaged bundle"), 1);
    setenv("LV2_PATH", oldPath.c_str(), 1);
}
