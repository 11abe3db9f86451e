#pragma once
// Points the user's cache folder ($XDG_CACHE_HOME) at a folder of the test for its lifetime, so the
// editor's scratch files and its journal of save temporaries never land in the real home, and puts
// the old value back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

class CacheFolderOverride
{
public:
    explicit CacheFolderOverride(const std::string& path)
    {
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            mOld = old;
        setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~CacheFolderOverride()
    {
        if (mOld)
            setenv("XDG_CACHE_HOME", mOld->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    CacheFolderOverride(const CacheFolderOverride&) = delete;
    CacheFolderOverride& operator=(const CacheFolderOverride&) = delete;

private:
    std::optional<std::string> mOld;
};
