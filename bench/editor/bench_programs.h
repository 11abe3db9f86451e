#pragma once

// Processor time for the editor's benchmarks that measure Zeph beside another program (sox, lame):
// this process's own, and a program's run to its end, its own children included.

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench
{

inline double Milliseconds(const timeval& t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

inline double CpuMilliseconds(const rusage& r)
{
    return Milliseconds(r.ru_utime) + Milliseconds(r.ru_stime);
}

// User and system time this process has used so far.
inline double ProcessCpuMilliseconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return CpuMilliseconds(r);
}

// Runs a program found on PATH with its standard error sent to /dev/null, waits for it and adds the
// processor time it used (with that of the children it waited for) to *cpu. Its exit status, or -1
// when it could not be run or did not exit.
inline int RunProgram(const std::vector<std::string>& args, double* cpu)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (rc != 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    *cpu += CpuMilliseconds(usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace bench
