#pragma once
// Whether a thread of this process carries a name (/proc/self/task/*/comm): the driver host names its
// deferred-switch thread "driver task" and the driver bundle its dummy clock "driver clock".

#include <filesystem>
#include <fstream>
#include <string>

namespace startup_threads
{

inline bool Named(const std::string& name)
{
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
    {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

} // namespace startup_threads
