#pragma once
// Core Foundation URLs for files: a POSIX path, marked as naming a folder or not. A relative path is
// kept as given and resolved against the working folder of the moment the URL was made.
// Thread: any (a URL never changes once made).

#include "CFBase.h"
#include "CFString.h"

#include <string>

typedef CFIndex CFURLPathStyle;

enum : CFURLPathStyle
{
    kCFURLPOSIXPathStyle = 0,
};

namespace platform::cf
{

// A file URL: the path as given (without a trailing slash) and, for a relative path, the folder it
// is relative to.
class CFURL final : public CFObject
{
public:
    CFURL(std::string path, bool isDirectory, std::string base);

    const std::string& Path() const { return mPath; }
    bool IsDirectory() const { return mIsDirectory; }
    const std::string& Base() const { return mBase; }
    // The path resolved against the base: always absolute.
    std::string AbsolutePath() const;

    bool Equals(const CFObject& other) const override;
    CFHashCode Hash() const override;

private:
    std::string mPath;
    bool mIsDirectory;
    std::string mBase; // empty for an absolute path
};

// The path with repeated slashes collapsed and no trailing slash (except for "/").
std::string NormalisePath(const std::string& path);

// A new file URL for a path in the file system's bytes (UTF-8 here); null for an empty path.
// A relative path is resolved against the current working folder.
CFURL* MakeFileURL(const std::string& path, bool isDirectory);

} // namespace platform::cf

typedef const platform::cf::CFURL* CFURLRef;

CFTypeID CFURLGetTypeID();

// Null for an empty path or a path style other than POSIX.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
// The path as it was given (relative paths stay relative), without a trailing slash except for "/".
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
// Writes the path, zero-terminated, into buffer; resolveAgainstBase makes a relative path absolute.
// False when it does not fit in maxBufLen bytes.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, uint8_t* buffer,
                                         CFIndex maxBufLen);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory);
// The text after the last full stop of the last path component; null when there is none (no full
// stop, a name that only starts with one, or one at the very end).
CFStringRef CFURLCopyPathExtension(CFURLRef url);
// The last component of the path ("/" for the root).
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
