#pragma once
// A fresh folder under the temporary folder for one test, removed with everything in it afterwards,
// and helpers to name items in it.

#include "platform/files/files.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zeph-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mPath = pattern;
        FSRef ref;
        Boolean isDir = false;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(mPath.c_str()), &ref, &isDir), noErr);
        ASSERT_TRUE(isDir);
        FSSpec self;
        ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &self, nullptr), noErr);
        CInfoPBRec pb{};
        pb.dirInfo.ioNamePtr = self.name;
        pb.dirInfo.ioVRefNum = self.vRefNum;
        pb.dirInfo.ioDrDirID = self.parID;
        pb.dirInfo.ioFDirIndex = 0;
        ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
        mVRefNum = self.vRefNum;
        mDirID = pb.dirInfo.ioDrDirID;
    }

    void TearDown() override { std::filesystem::remove_all(mPath); }

    FSSpec Spec(const char* name)
    {
        unsigned char p[256];
        p[0] = uint8_t(std::strlen(name));
        std::memcpy(p + 1, name, p[0]);
        FSSpec spec{};
        const OSErr err = FSMakeFSSpec(mVRefNum, mDirID, p, &spec);
        EXPECT_TRUE(err == noErr || err == fnfErr) << err;
        return spec;
    }

    std::string PathOf(const char* name) const { return mPath + "/" + name; }

    void WriteFile(const char* name, const std::string& bytes)
    {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }

    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mPath;
    int16_t mVRefNum = 0;
    int32_t mDirID = 0;
};
