/*
 * SetUp creates the folder and then asks it for the volume and directory numbers that Spec needs,
 * so neither is usable in a test's constructor. Spec names an item for the file calls, PathOf the
 * same item for the host system.
 */
#pragma once
// A fresh folder under the temporary folder for one test, removed with everything in it afterwards,
// and helpers to name items in it.

#include "platform/files/files.h"
#include "tests/support/scratch_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mScratch.emplace("zeph-files");
        mPath = mScratch->Path();
        ASSERT_TRUE(mScratch->CatalogIDs(&mVRefNum, &mDirID));
    }

    void TearDown() override { mScratch.reset(); }

    // Copies the name into a Pascal string, whose length byte allows at most 255 characters.
    // fnfErr is accepted because tests also name files they have yet to create.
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

    void WriteFile(const char* name, const std::string& bytes) { mScratch->WriteFile(name, bytes); }

    std::string ReadFile(const std::string& path) { return ScratchFolder::ReadPath(path); }

    std::optional<ScratchFolder> mScratch;
    std::string mPath;
    int16_t mVRefNum = 0;
    int32_t mDirID = 0;
};
