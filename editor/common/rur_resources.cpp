/*
 * Builds a resource file from a folder tree and opens the application's own resources for reading.
 * The tree has one folder per four-character type, holding files named by resource ID. The writer
 * creates and opens an empty resource file, lets the loader fill it, then updates and closes it.
 * The loader adds to whichever resource file is current, so one must be open for writing before it
 * is called.
 */
#include "editor/common/rur_resources.h"

#include "platform/base/byte_order.h"
#include "platform/cf/CFBundle.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

// The path must name an existing file, because FSPathMakeRef fails otherwise.
bool SpecForPath(const std::string& path, FSSpec* spec)
{
    FSRef ref;
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr &&
           FSGetCatalogInfo(&ref, 0, nullptr, nullptr, spec, nullptr) == noErr;
}

} // namespace

bool RUR_AddResourcesFromFolder(const std::string& folder, std::string* error)
{
    std::error_code ec;
    for (const auto& type : std::filesystem::directory_iterator(folder, ec))
    {
        std::string t = type.path().filename().string();
        // Entries that are not folders with a four-byte name are skipped without an error.
        if (!type.is_directory() || t.size() != 4)
            continue;
        for (const auto& file : std::filesystem::directory_iterator(type.path()))
        {
            std::string stem = file.path().stem().string();
            char* end = nullptr;
            long id = std::strtol(stem.c_str(), &end, 10);
            // The whole stem must be a number that fits 16 bits: "128.bin" gives 128, while
            // "12a.bin" leaves end at 'a' and is refused.
            if (stem.empty() || *end || id < -32768 || id > 32767)
            {
                *error = "not a resource ID: " + file.path().string();
                return false;
            }
            std::ifstream in(file.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            if (!in.good() && !in.eof())
            {
                *error = "cannot read " + file.path().string();
                return false;
            }
            Handle h = NewHandle(Size(bytes.size()));
            if (!h)
            {
                *error = "out of memory";
                return false;
            }
            if (!bytes.empty())
                std::memcpy(*h, bytes.data(), bytes.size());
            // Packs the name with its first byte highest, so "snd " becomes 0x736E6420. The
            // uint8_t casts keep bytes above 0x7F from sign-extending.
            uint32_t code = uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                            uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
            // Once added, the handle belongs to the resource file, so it is not disposed here.
            AddResource(h, code, int16_t(id), nullptr);
            if (ResError() != noErr)
            {
                *error = "cannot add " + file.path().string();
                return false;
            }
        }
    }
    // A folder that cannot be opened gives an empty iteration, so its error is seen only here.
    if (ec)
    {
        *error = "cannot list " + folder;
        return false;
    }
    return true;
}

bool RUR_WriteResourceFile(const std::string& folder, const std::string& path, std::string* error)
{
    std::filesystem::path p(path);
    std::error_code ec;
    std::filesystem::remove(p, ec);
    // The sidecar goes too, or old resources could remain: for out/a.rsrc it is out/._a.rsrc.
    std::filesystem::remove(p.parent_path() / ("._" + p.filename().string()), ec);
    std::ofstream(path).close();
    FSSpec spec;
    if (!SpecForPath(path, &spec))
    {
        *error = "cannot create " + path;
        return false;
    }
    // Typed as a resource file, its fork lives in a sidecar beside it, so the file can be copied
    // into a bundle or installed with it.
    FInfo info{};
    info.fdType = platform::FourCC("rsrc");
    FSpSetFInfo(&spec, &info);
    FSpCreateResFile(&spec, 0, info.fdType, 0);
    // Opening also makes this the current resource file, which the loader relies on.
    int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    if (ref <= 0)
    {
        *error = "cannot open " + path + " for its resources";
        return false;
    }
    bool ok = RUR_AddResourcesFromFolder(folder, error);
    UpdateResFile(ref);
    // Testing ok first keeps the loader's own error message.
    if (ok && ResError() != noErr)
    {
        *error = "cannot write " + path;
        ok = false;
    }
    CloseResFile(ref);
    return ok;
}

// A non-empty environment path wins over the bundle's file. Returns 0 on failure; otherwise the
// file stays open and current.
int16_t RUR_OpenAppResources()
{
    std::string path;
    if (const char* env = std::getenv("ZEPH_RESOURCES"); env && *env)
        path = env;
    else if (CFBundleRef bundle = CFBundleGetMainBundle())
        path = bundle->ResourcePath("Zeph.rsrc");
    FSSpec spec;
    if (path.empty() || !SpecForPath(path, &spec))
        return 0;
    int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    if (ref <= 0)
        return 0;
    UseResFile(ref);
    return ref;
}
