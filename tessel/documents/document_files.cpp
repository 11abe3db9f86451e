#include "tessel/documents/document_files.h"

#include "platform/cf/CFURL.h"
#include "tessel/core/ZThrow.h"
#include "tessel/macos/ZFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel
{

namespace
{

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error)
{
    const std::string text = what + " " + path + ": " + std::strerror(error);
    ZTHROW(-1, text.c_str());
}

} // namespace

std::string DocumentFilePath(const boost::shared_ptr<ZFile>& file)
{
    CFURLRef url = nullptr;
    char path[PATH_MAX];
    if (!file || !file->GetUrl(url) || !url ||
        !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<uint8_t*>(path), sizeof path))
        ZTHROW(-1, "The file has no location.");
    return path;
}

std::string ReadDocumentFile(const std::string& path, size_t limit)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("Cannot open", path, errno);
    std::string contents;
    char block[65536];
    for (;;)
    {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            const int error = errno;
            close(fd);
            Fail("Cannot read", path, error);
        }
        if (n == 0)
            break;
        if (contents.size() + size_t(n) > limit)
        {
            close(fd);
            ZTHROW(-1, "The file is too large.");
        }
        contents.append(block, size_t(n));
    }
    close(fd);
    return contents;
}

void ReplaceDocumentFile(const std::string& path, const std::string& contents)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        Fail("Cannot create a temporary file for", path, errno);
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat old;
    if (stat(path.c_str(), &old) == 0)
        fchmod(fd, old.st_mode & 07777);
    else
    {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    size_t written = 0;
    int error = 0;
    while (written < contents.size())
    {
        const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += size_t(n);
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error)
    {
        std::remove(temporary.c_str());
        Fail("Cannot save", path, error);
    }
}

} // namespace orvel
