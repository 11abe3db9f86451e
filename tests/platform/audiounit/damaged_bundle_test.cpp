// Damaged bundles on the LV2 search path (a description that does not parse, a binary that is missing
// or cannot be loaded) are skipped, one message each, and plug-ins that need what the layer does not
// give or that no insert can run are left out with their reasons, while the good ones beside them are listed.
// Its own executable: the path is read once, at the first search of the process.

#include "tests/platform/audiounit/unit_rig.h"
#include "tests/support/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace
{

const char kPrefixes[] = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                         "@prefix doap: <http://usefulinc.com/ns/doap#> .\n";

std::string ManifestEntry(const std::string& uri, const std::string& binary, const std::string& data)
{
    return "<" + uri + "> a lv2:Plugin ; lv2:binary <" + binary + "> ; rdfs:seeAlso <" + data + "> .\n";
}

// A complete description of a one-port plug-in.
std::string Description(const std::string& uri)
{
    return std::string(kPrefixes) + "<" + uri +
           "> a lv2:Plugin ; doap:name \"Test\" ;\n"
           "  lv2:port [ a lv2:AudioPort , lv2:OutputPort ; lv2:index 0 ; lv2:symbol \"out\" ; lv2:name "
           "\"Out\" ] .\n";
}

void MakeBundle(const ScratchFolder& root, const std::string& name,
                const std::map<std::string, std::string>& files)
{
    std::filesystem::create_directory(root.PathOf(name));
    for (const auto& [file, text] : files)
        root.WriteFile(name + "/" + file, text);
}

} // namespace

TEST(UnitScanDamaged, SkipsEachDamagedBundleWithOneMessageAndEachPlugInItCannotServeWithItsReason)
{
    ScratchFolder root("unit-bundles");
    // A manifest that does not parse.
    MakeBundle(
        root, "bad-manifest.lv2",
        {{"manifest.ttl", std::string(kPrefixes) + "<urn:zeph-test:a> a lv2:Plugin ;; lv2:binary <a.so {\n"},
         {"a.so", "x"}});
    // Two plug-ins, one of whose descriptions does not parse: the whole bundle goes.
    MakeBundle(
        root, "bad-data.lv2",
        {
            {"manifest.ttl", std::string(kPrefixes) + ManifestEntry("urn:zeph-test:b1", "b.so", "b1.ttl") +
                                 ManifestEntry("urn:zeph-test:b2", "b.so", "b2.ttl")},
            {"b1.ttl", Description("urn:zeph-test:b1")},
            {"b2.ttl", std::string(kPrefixes) + "<urn:zeph-test:b2> a lv2:Plugin ;\n  doap:name \"Broken\n"},
        });
    // A sound description whose binary is not there.
    MakeBundle(root, "missing-binary.lv2",
               {{"manifest.ttl", std::string(kPrefixes) + ManifestEntry("urn:zeph-test:c", "c.so", "c.ttl")},
                {"c.ttl", Description("urn:zeph-test:c")}});
    // Sound bundles whose plug-ins need what we do not give: left out, each with its reason.
    MakeBundle(
        root, "needs-feature.lv2",
        {{"manifest.ttl", std::string(kPrefixes) + ManifestEntry("urn:zeph-test:d", "d.so", "d.ttl")},
         {"d.ttl", std::string(kPrefixes) +
                       "<urn:zeph-test:d> a lv2:Plugin ; doap:name \"Needy\" ;\n"
                       "  lv2:requiredFeature <urn:zeph-test:feature> ;\n"
                       "  lv2:port [ a lv2:AudioPort , lv2:OutputPort ; lv2:index 0 ; lv2:symbol \"out\" ;"
                       " lv2:name \"Out\" ] .\n"}});
    MakeBundle(
        root, "odd-port.lv2",
        {{"manifest.ttl", std::string(kPrefixes) + ManifestEntry("urn:zeph-test:e", "e.so", "e.ttl")},
         {"e.ttl", std::string(kPrefixes) +
                       "<urn:zeph-test:e> a lv2:Plugin ; doap:name \"Odd\" ;\n"
                       "  lv2:port [ a lv2:Port , lv2:InputPort , <urn:zeph-test:PortKind> ; lv2:index 0 ;"
                       " lv2:symbol \"odd\" ; lv2:name \"Odd\" ] .\n"}});
    // An audio plug-in with no audio output: no insert can run it.
    MakeBundle(
        root, "no-output.lv2",
        {{"manifest.ttl", std::string(kPrefixes) + ManifestEntry("urn:zeph-test:g", "g.so", "g.ttl")},
         {"g.ttl", std::string(kPrefixes) +
                       "<urn:zeph-test:g> a lv2:Plugin ; doap:name \"Meter\" ;\n"
                       "  lv2:port [ a lv2:AudioPort , lv2:InputPort ; lv2:index 0 ; lv2:symbol \"in\" ;"
                       " lv2:name \"In\" ] .\n"}});
    // Their binaries are shared libraries (of another plug-in: the scan only reads their headers).
    const char* const kLibrary = "/usr/lib/lv2/nodelay.lv2/nodelay.so";
    std::filesystem::create_symlink(kLibrary, root.PathOf("needs-feature.lv2/d.so"));
    std::filesystem::create_symlink(kLibrary, root.PathOf("odd-port.lv2/e.so"));
    std::filesystem::create_symlink(kLibrary, root.PathOf("no-output.lv2/g.so"));
    std::filesystem::create_symlink(kLibrary, root.PathOf("bad-data.lv2/b.so"));
    // Sound descriptions whose binaries cannot be loaded: empty, a text file, another processor's.
    for (const auto& [bundle, binary] : std::map<std::string, std::string>{
             {"empty-binary.lv2", ""},
             {"text-binary.lv2", "not a library\n"},
             {"foreign-binary.lv2", std::string("\x7f"
                                                "ELF\x01\x01\x01",
                                                7) +
                                        std::string(9, '\0') + std::string("\x03\x00\x28\x00", 4) +
                                        std::string(44, '\0')}})
    {
        const std::string uri = "urn:zeph-test:" + bundle;
        MakeBundle(root, bundle,
                   {{"manifest.ttl", std::string(kPrefixes) + ManifestEntry(uri, "f.so", "f.ttl")},
                    {"f.ttl", Description(uri)},
                    {"f.so", binary}});
    }
    // A good bundle beside them.
    std::filesystem::create_directory_symlink("/usr/lib/lv2/nodelay.lv2", root.PathOf("nodelay.lv2"));
    ASSERT_EQ(setenv("LV2_PATH", root.Path().c_str(), 1), 0);

    // A search for other components (the sound compressors) does not scan: no cache is written yet.
    const std::string cacheFolder = std::string(std::getenv("XDG_CACHE_HOME")) + "/Zeph";
    ComponentDescription compressors{kSoundCompressor, 0, 0, 0, 0};
    int found = 0;
    for (Component c = FindNextComponent(nullptr, &compressors); c; c = FindNextComponent(c, &compressors))
        ++found;
    EXPECT_EQ(found, 8);
    EXPECT_FALSE(std::filesystem::exists(cacheFolder));
    // Asking whether the scan has ended neither starts it nor waits for it.
    EXPECT_FALSE(platform::audiounit::ScanFinished());
    EXPECT_FALSE(std::filesystem::exists(cacheFolder));

    EXPECT_NE(unit_rig::FindUnit("http://gareus.org/oss/lv2/nodelay"), nullptr);
    EXPECT_TRUE(platform::audiounit::ScanFinished());
    for (const char* uri :
         {"urn:zeph-test:a", "urn:zeph-test:b1", "urn:zeph-test:b2", "urn:zeph-test:c", "urn:zeph-test:d",
          "urn:zeph-test:e", "urn:zeph-test:g", "urn:zeph-test:empty-binary.lv2",
          "urn:zeph-test:text-binary.lv2", "urn:zeph-test:foreign-binary.lv2"})
        EXPECT_EQ(unit_rig::FindUnit(uri), nullptr) << uri;

    EXPECT_TRUE(std::filesystem::exists(cacheFolder));
    const std::vector<std::string> problems = platform::audiounit::ScanProblems();
    const std::vector<std::string> expected = {
        root.PathOf("bad-data.lv2") + ": damaged bundle, skipped: bad Turtle in b2.ttl (line 5: ",
        root.PathOf("bad-manifest.lv2") + ": damaged bundle, skipped: bad Turtle in manifest.ttl (line 4: ",
        root.PathOf("empty-binary.lv2") + ": damaged bundle, skipped: the plug-in binary f.so is empty",
        root.PathOf("foreign-binary.lv2") +
            ": damaged bundle, skipped: the plug-in binary f.so is built for another processor",
        root.PathOf("missing-binary.lv2") + ": damaged bundle, skipped: the plug-in binary c.so is missing",
        root.PathOf("text-binary.lv2") +
            ": damaged bundle, skipped: the plug-in binary f.so is not a shared library",
        "Needy (urn:zeph-test:d): left out: needs the feature urn:zeph-test:feature, which Zeph does not "
        "provide",
        "Odd (urn:zeph-test:e): left out: its port \"odd\" is of a kind Zeph does not connect",
        "Meter (urn:zeph-test:g): left out: it has no audio output, so it cannot run as an insert",
    };
    ASSERT_EQ(problems.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(problems[i].substr(0, expected[i].size()), expected[i]) << problems[i];
}
