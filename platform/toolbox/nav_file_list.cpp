/*
 * Turns a folder on disk into the sorted rows of a file dialog, reading it afresh on each call and
 * keeping no state. ListFolder joins each name to the folder's path, asks IsFolderPath what it is,
 * and offers what survives its own tests to the caller's filter before sorting. The path helpers
 * work on text alone.
 */
#include "platform/toolbox/nav_file_list.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

namespace platform::toolbox
{

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentFolder(const std::string& folder)
{
    size_t slash = folder.find_last_of('/');
    // "/a/b" gives "/a"; for "/a" the slash is at 0 and the cut would leave an empty path, hence
    // "/".
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

bool IsFolderPath(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as one; a failed stat answers
    // false.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<NavEntry> ListFolder(const std::string& folder, bool showInvisible, bool foldersOnly,
                                 const std::function<bool(const std::string& path, bool folder)>& keep)
{
    std::vector<NavEntry> entries;
    // A folder that cannot be opened gives an empty list, with no error.
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(dir))
        {
            std::string name = e->d_name;
            // Dot files are invisible; the AppleDouble sidecars ("._name") always are.
            if (name == "." || name == ".." || name.rfind("._", 0) == 0 || (name[0] == '.' && !showInvisible))
                continue;
            std::string path = JoinPath(folder, name);
            bool isFolder = IsFolderPath(path);
            if (foldersOnly && !isFolder)
                continue;
            if (keep(path, isFolder))
                entries.push_back(NavEntry{name, isFolder});
        }
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end(),
              [](const NavEntry& a, const NavEntry& b)
              {
                  std::string x = a.name, y = b.name;
                  std::transform(x.begin(), x.end(), x.begin(), ::tolower);
                  std::transform(y.begin(), y.end(), y.begin(), ::tolower);
                  // Names differing only in case fall back to their exact bytes, so "Readme"
                  // precedes "readme" whatever order readdir gave.
                  return x != y ? x < y : a.name < b.name;
              });
    return entries;
}

} // namespace platform::toolbox
