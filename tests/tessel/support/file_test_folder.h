#pragma once
// A fresh folder for one file test, removed with everything in it afterwards, and file objects for
// names in it.

#include "platform/cf/CFURL.h"
#include "tessel/core/ZException.h"
#include "tessel/macos/ZFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

class FileTestFolder : public ::testing::Test
{
public:
    static boost::shared_ptr<orvel::ZFile> FileAt(const std::string& path, bool isDirectory = false)
    {
        CFURLRef url = platform::cf::MakeFileURL(path, isDirectory);
        boost::shared_ptr<orvel::ZFile> file(new orvel::ZFile(url));
        CFRelease(url);
        return file;
    }

protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zeph-zfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mPath = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(mPath); }

    std::string PathOf(const std::string& name) const { return mPath + "/" + name; }

    boost::shared_ptr<orvel::ZFile> File(const std::string& name) const { return FileAt(PathOf(name)); }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }

    static std::string ReadPath(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string ReadFile(const std::string& name) const { return ReadPath(PathOf(name)); }

    bool Present(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

    std::string mPath;
};

// The text of the ZException that body throws, or "no exception".
template <typename Body> std::string ThrownText(Body body)
{
    try
    {
        body();
    }
    catch (const orvel::ZException& e)
    {
        orvel::Zboost_char_array text(e.Message());
        return text.get() ? text.get() : "";
    }
    return "no exception";
}
