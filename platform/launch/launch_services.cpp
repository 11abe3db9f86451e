/*
 * Checks the form of a URL, then either starts xdg-open on it as a separate process or, under the
 * headless backend, appends it to a record that tests drain. One mutex guards that record and the
 * outcome tests set, while the live path touches neither.
 */
#include "platform/launch/launch_services.h"

#include "platform/base/backend_choice.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform::launch
{

namespace
{

std::mutex sLock;
std::vector<std::string> sOpened;
OpenOutcome sHeadlessOutcome = OpenOutcome::opened;

bool Headless()
{
    return ChosenBackend() == BackendChoice::Headless;
}

// The scheme is the part before the first colon and must start with a letter, so "-x:y" is refused
// and cannot reach xdg-open as an option. In "mailto:a" the colon is at 6, and characters 0 to 5
// are checked.
bool IsHandableURL(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == 0 || colon == std::string::npos || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (size_t i = 0; i < colon; i++)
    {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // This pass covers the whole text, including what follows the colon. Bytes above 0x7F pass.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

} // namespace

OpenOutcome OpenURLWithOutcome(const std::string& url)
{
    if (!IsHandableURL(url))
        return OpenOutcome::notAURL;
    if (Headless())
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (sHeadlessOutcome != OpenOutcome::opened)
            return sHeadlessOutcome;
        sOpened.push_back(url);
        return OpenOutcome::opened;
    }
    // The URL is one argument of its own; no shell sees it.
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child;
    // posix_spawnp returns the error number itself instead of setting errno, so the result is
    // compared directly.
    if (const int failed = posix_spawnp(&child, program, nullptr, nullptr, argv, environ); failed != 0)
        return failed == ENOENT ? OpenOutcome::noOpener : OpenOutcome::cannotStart;
    // xdg-open hands the URL on and ends quickly; reap it off this thread so it leaves no zombie.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return OpenOutcome::opened;
}

bool OpenURL(const std::string& url)
{
    return OpenURLWithOutcome(url) == OpenOutcome::opened;
}

void SetHeadlessOpenOutcome(OpenOutcome outcome)
{
    std::lock_guard<std::mutex> lock(sLock);
    sHeadlessOutcome = outcome;
}

std::vector<std::string> TakeOpenedURLs()
{
    std::lock_guard<std::mutex> lock(sLock);
    std::vector<std::string> opened;
    // Swapping under the lock takes and empties the record in one step, so no URL recorded
    // meanwhile is lost.
    opened.swap(sOpened);
    return opened;
}

} // namespace platform::launch
