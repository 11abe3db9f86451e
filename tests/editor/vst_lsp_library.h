#pragma once
// The LSP VST package's shared library, which carries the code of every LSP plug-in beside it:
// lsp-plugins-vst2-VERSION.so in the plug-ins' folder. Found at run time so that a new version of the
// installed package does not break the tests that use it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vst_test
{

// The library in `folder` whose version, compared number by number, is highest; empty when there is
// none.
inline std::string FindLSPLibrary(const std::filesystem::path& folder)
{
    const std::string prefix = "lsp-plugins-vst2-", suffix = ".so";
    auto version = [&](const std::string& name)
    {
        std::vector<long> numbers;
        const std::string text = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        for (const char* p = text.c_str(); *p;)
        {
            char* end = nullptr;
            numbers.push_back(std::strtol(p, &end, 10));
            p = *end ? end + 1 : end;
        }
        return numbers;
    };
    std::filesystem::path best;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (best.empty() || version(name) > version(best.filename().string()))
            best = entry.path();
    }
    return best.string();
}

} // namespace vst_test
