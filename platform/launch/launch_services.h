#pragma once
// Opening a URL with the user's default application for its scheme, as Launch Services does on the
// Mac: xdg-open is started with posix_spawn (never through a shell) and not waited for. Under the
// headless backend (ZEPH_BACKEND=headless, platform/base/backend_choice.h) nothing is started; the URL
// is recorded for tests instead.
// Thread: any.

#include <string>
#include <vector>

namespace platform::launch
{

// What an attempt to open a URL came to.
enum class OpenOutcome
{
    opened,      // xdg-open was started with the URL (under the headless backend: recorded)
    notAURL,     // the text is not a URL this layer hands on
    noOpener,    // xdg-open is not installed (not found on the PATH)
    cannotStart, // xdg-open is there but could not be started
};

// Opens the URL: notAURL unless it is an absolute URL with a scheme of letters, digits, '+', '-' or
// '.', no control characters or spaces, not starting with '-'. xdg-open is not waited for, so what it
// does with the URL afterwards (finds no browser, say) is not known here.
OpenOutcome OpenURLWithOutcome(const std::string& url);
// True when OpenURLWithOutcome opened it.
bool OpenURL(const std::string& url);

// The URLs opened under the headless backend, oldest first; the call empties the record.
std::vector<std::string> TakeOpenedURLs();
// Under the headless backend, the outcome of the opens that follow, for tests of what a caller says
// when no browser can be started: anything but opened records nothing and comes to that outcome
// (a text that is not a URL is still notAURL). opened, the default, records them again.
void SetHeadlessOpenOutcome(OpenOutcome outcome);

} // namespace platform::launch
