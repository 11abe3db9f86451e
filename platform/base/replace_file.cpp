/*
 * Carries one error code through write, sync, close and rename: the first failure is kept, the
 * rename is skipped and the temporary is removed.
 */
#include "platform/base/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

int ReplaceFileContents(const std::string& path, std::string_view contents, mode_t mode)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return errno;
    // mkstemp creates the file for its owner only; fchmod, unlike open, ignores the umask.
    fchmod(fd, mode);
    size_t written = 0;
    int error = 0;
    while (written < contents.size())
    {
        const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write returning 0 sets no errno, so EIO stands in.
            error = n < 0 ? errno : EIO;
            break;
        }
        written += size_t(n);
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    // Runs even after a failure, so the descriptor is not leaked.
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error)
        std::remove(temporary.c_str());
    return error;
}

} // namespace platform
