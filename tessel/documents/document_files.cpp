/*
 * Turns a chosen file into a path, reads a file whole into memory, and saves by replacing the
 * target. The path string from DocumentFilePath is what the read and the save take. No state is
 * kept between calls, and failures leave as exceptions through Fail or ZTHROW.
 */
#include "tessel/documents/document_files.h"

#include "platform/base/replace_file.h"
#include "platform/cf/CFURL.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZFile.h"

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
            // close may change errno, so the error of the read is kept before the descriptor is
            // closed.
            const int error = errno;
            close(fd);
            Fail("Cannot read", path, error);
        }
        if (n == 0)
            break;
        // Tested before appending, so contents stays within limit: with a limit of 100, 90 bytes
        // held and 20 just read throw, while a file of exactly 100 bytes passes.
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
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    mode_t mode;
    struct stat old;
    if (stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    else
    {
        // umask can only be read by setting it, so the second call puts the old mask back; a mask
        // of 022 gives a new file 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (const int error = platform::ReplaceFileContents(path, contents, mode))
        Fail("Cannot save", path, error);
}

} // namespace orvel
