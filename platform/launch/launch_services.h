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

// False when the text is not a URL this layer hands on (an absolute URL with a scheme of letters,
// digits, '+', '-' or '.', no control characters or spaces, not starting with '-') or the program
// cannot be started.
bool OpenURL(const std::string& url);

// The URLs opened under the headless backend, oldest first; the call empties the record.
std::vector<std::string> TakeOpenedURLs();

} // namespace platform::launch
