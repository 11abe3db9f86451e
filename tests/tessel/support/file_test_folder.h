/*
 * SetUp makes the scratch folder and keeps its path, which the name-based helpers prepend to reach
 * files inside it. FileAt and ReadPath take full paths and need no fixture state. ThrownText is
 * separate and turns a thrown ZException into text a test can compare.
 */
#pragma once
// A fresh folder for one file test, removed with everything in it afterwards, and file objects for
// names in it.

#include "platform/cf/CFURL.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZFile.h"
#include "tests/support/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <iterator>
#include <string>

class FileTestFolder : public ::testing::Test
{
public:
    static boost::shared_ptr<orvel::ZFile> FileAt(const std::string& path, bool isDirectory = false)
    {
        CFURLRef url = platform::cf::MakeFileURL(path, isDirectory);
        boost::shared_ptr<orvel::ZFile> file(new orvel::ZFile(url));
        // Gives up this function's own reference, only after the constructor has used the URL.
        CFRelease(url);
        return file;
    }

protected:
    void SetUp() override
    {
        // A derived fixture that overrides SetUp must call this first, since WriteFile
        // dereferences mScratch and PathOf needs mPath.
        mScratch.emplace("zeph-zfile");
        mPath = mScratch->Path();
    }

    void TearDown() override { mScratch.reset(); }

    std::string PathOf(const std::string& name) const { return mPath + "/" + name; }

    boost::shared_ptr<orvel::ZFile> File(const std::string& name) const { return FileAt(PathOf(name)); }

    void WriteFile(const std::string& name, const std::string& bytes) const { mScratch->WriteFile(name, bytes); }

    static std::string ReadPath(const std::string& path) { return ScratchFolder::ReadPath(path); }

    std::string ReadFile(const std::string& name) const { return ReadPath(PathOf(name)); }

    bool Present(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

    std::optional<ScratchFolder> mScratch;
    std::string mPath;
};

// The text of the ZException that body throws, or "no exception".
template <typename Body> std::string ThrownText(Body body)
{
    try
    {
        // Only ZException is turned into text; other exceptions pass through to the caller.
        body();
    }
    catch (const orvel::ZException& e)
    {
        orvel::Zboost_char_array text(e.Message());
        // The result is copied into a string before the array goes out of scope, and a null
        // message gives an empty string.
        return text.get() ? text.get() : "";
    }
    return "no exception";
}
