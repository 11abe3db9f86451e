#include "editor/shell/rur_script.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "platform/files/files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

const char* const kRURUserGuideScript =
    "tell application \"Finder\"\r"
    "\tactivate\r"
    "\topen file \"Library:Documentation:Orvel:Zeph 5 Documentation:Zeph 5.0 User's Guide.pdf\" of startup disk\r"
    "end tell\r";

namespace
{

// The text with every run of white space (line ends of either system among them) made one space and
// none at either end: a script is recognised whatever its line ends and indentation.
std::string Normalised(const char* text)
{
    std::string out;
    bool space = false;
    for (const char* p = text; *p; ++p)
    {
        if (std::isspace(static_cast<unsigned char>(*p)))
        {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += *p;
    }
    return out;
}

bool IsFile(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The absolute folders of installed data, in the order they are searched.
std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size())
    {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string dir = list.substr(start, end - start);
        start = end + 1;
        // Only absolute folders: a relative one would depend on wherever the program was started.
        if (dir.empty() || dir[0] != '/')
            continue;
        if (dir.back() != '/')
            dir += '/';
        folders.push_back(dir);
    }
    return folders;
}

// The installed user's guide: the first folder of installed data that holds it, or "".
std::string UserGuide()
{
    for (const std::string& dir : DataFolders())
        if (IsFile(dir + kRURUserGuidePath))
            return dir + kRURUserGuidePath;
    return {};
}

bool IsUserGuideScript(const char* source)
{
    return source && Normalised(source) == Normalised(kRURUserGuideScript);
}

} // namespace

void DisplayErrorInScript()
{
    ErrMessText("Zeph™ was unable to perform requested action because of an unknown script error.", 0);
}

std::vector<std::string> RUR_ScriptCommand(const char* source)
{
    if (!IsUserGuideScript(source))
        return {};
    const std::string guide = UserGuide();
    if (guide.empty())
        return {};
    return {"xdg-open", guide};
}

int32_t RUR_PerformScript(const char* source)
{
    const std::vector<std::string> command = RUR_ScriptCommand(source);
    if (command.empty() && IsUserGuideScript(source))
    {
        // The guide's script is this program's own: when its file is missing, say so and where it was
        // looked for, not that some script failed.
        std::string where;
        const std::vector<std::string> folders = DataFolders();
        for (size_t i = 0; i < folders.size(); ++i)
            where += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + RUR_Quoted(folders[i]);
        ErrMessText(("The Zeph User's Guide is not installed on this computer: no " +
                     RUR_Quoted(kRURUserGuidePath) + " in " + (where.empty() ? "any data folder" : where) +
                     ".")
                        .c_str(),
                    0);
        return -1;
    }
    if (command.empty())
    {
        DisplayErrorInScript();
        return -1;
    }
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failed != 0)
    {
        ErrMessText(failed == ENOENT ? "No PDF viewer could be started: xdg-open is not installed."
                                     : "No PDF viewer could be started: xdg-open could not be run.",
                    0);
        return -1;
    }
    // The viewer may stay open as long as the person reads; the child is reaped off this thread so
    // that the program goes on and leaves no zombie.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return 0;
}
