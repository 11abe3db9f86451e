#pragma once
// The one scratch folder the test fixtures build on: a fresh folder under /tmp for one test, removed
// with everything in it when the object goes, with helpers to name, write and read files in it.

#include "platform/files/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

class ScratchFolder
{
public:
    // The folder is /tmp/<prefix>-XXXXXX.
    explicit ScratchFolder(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        mPath = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string PathOf(const std::string& name) const { return mPath + "/" + name; }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }

    // The whole file in one read (empty when it cannot be opened): a stream iterator goes byte by byte,
    // which under the sanitizers costs seconds for a file of a few megabytes.
    static std::string ReadPath(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in)
            return {};
        std::string bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)), '\0');
        in.seekg(0);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(size_t(in.gcount()));
        return bytes;
    }

    // The folder's volume and directory ID, for the File Manager's calls; false when it cannot see it.
    bool CatalogIDs(int16_t* vRefNum, int32_t* dirID) const
    {
        FSRef ref;
        Boolean isDir = false;
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(mPath.c_str()), &ref, &isDir) != noErr || !isDir)
            return false;
        FSSpec self;
        if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &self, nullptr) != noErr)
            return false;
        CInfoPBRec pb{};
        pb.dirInfo.ioNamePtr = self.name;
        pb.dirInfo.ioVRefNum = self.vRefNum;
        pb.dirInfo.ioDrDirID = self.parID;
        pb.dirInfo.ioFDirIndex = 0;
        if (PBGetCatInfoSync(&pb) != noErr)
            return false;
        *vRefNum = self.vRefNum;
        *dirID = pb.dirInfo.ioDrDirID;
        return true;
    }

private:
    std::string mPath;
};
