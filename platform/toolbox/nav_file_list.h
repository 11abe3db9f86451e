#pragma once
// The file dialogs' model of a folder, apart from the dialogs: the items a folder lists and the paths
// it is built from. Not for code above platform/.

#include <functional>
#include <string>
#include <vector>

namespace platform::toolbox
{

struct NavEntry
{
    std::string name; // the POSIX name
    bool folder = false;
};

std::string JoinPath(const std::string& folder, const std::string& name);
// The folder a folder lies in; "/" for the root.
std::string ParentFolder(const std::string& folder);
bool IsFolderPath(const std::string& path);

// The items of a folder as a file dialog lists them, by name without regard to case: dot files only
// with showInvisible, AppleDouble sidecars ("._name") never, folders only with foldersOnly, and of the
// rest those `keep` passes (given the item's path and whether it is a folder).
std::vector<NavEntry> ListFolder(const std::string& folder, bool showInvisible, bool foldersOnly,
                                 const std::function<bool(const std::string& path, bool folder)>& keep);

} // namespace platform::toolbox
