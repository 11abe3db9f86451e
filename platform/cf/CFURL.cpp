/*
 * Makes file URLs from paths and answers questions about them by string work on the stored path.
 * The functions here that make a URL pass its path through NormalisePath first, since the
 * constructor stores what it is given and the later lookups expect no trailing slash. A relative
 * path also records the working folder at that moment, so a later change of folder does not alter
 * what the URL resolves to.
 */
#include "CFURL.h"

#include <cstring>
#include <unistd.h>

namespace platform::cf
{

// Collapses repeated slashes and drops a trailing one, so that equal paths compare equal.
std::string NormalisePath(const std::string& path)
{
    std::string result;
    for (char c : path)
    {
        if (c == '/' && !result.empty() && result.back() == '/')
            continue;
        result += c;
    }
    // The size test keeps the root: "//" has collapsed to "/" by now and must not become empty.
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

namespace
{

std::string WorkingFolder()
{
    std::string buffer(4096, '\0');
    if (!getcwd(buffer.data(), buffer.size()))
        return "/";
    // getcwd ends its text with a zero, so the unused rest of the 4096 bytes is cut off here.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::string LastComponent(const std::string& path)
{
    // Without this case the root would give an empty name, as nothing follows its only slash.
    if (path == "/")
        return path;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CFURL::CFURL(std::string path, bool isDirectory, std::string base)
    : CFObject(kURLTypeID), mPath(std::move(path)), mIsDirectory(isDirectory), mBase(std::move(base))
{
}

std::string CFURL::AbsolutePath() const
{
    if (mBase.empty())
        return mPath;
    // A root base already ends in a slash, so adding another would give "//name".
    return mBase == "/" ? "/" + mPath : mBase + "/" + mPath;
}

bool CFURL::Equals(const CFObject& other) const
{
    // The cast is unchecked: other must already be known to be a CFURL.
    const auto& url = static_cast<const CFURL&>(other);
    return mPath == url.mPath && mIsDirectory == url.mIsDirectory && mBase == url.mBase;
}

CFHashCode CFURL::Hash() const
{
    // Hashing the path alone still gives equal URLs equal hashes; URLs differing only in base or
    // folder flag merely collide.
    return std::hash<std::string>()(mPath);
}

CFURL* MakeFileURL(const std::string& path, bool isDirectory)
{
    if (path.empty())
        return nullptr;
    std::string normal = NormalisePath(path);
    // normal has a first character, because path is not empty and NormalisePath always keeps its
    // first character. An empty base marks the path as absolute.
    std::string base = normal.front() == '/' ? std::string() : WorkingFolder();
    return new CFURL(std::move(normal), isDirectory, std::move(base));
}

} // namespace platform::cf

using platform::cf::CFURL;

CFTypeID CFURLGetTypeID()
{
    return platform::cf::kURLTypeID;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
    if (!filePath || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    return platform::cf::MakeFileURL(platform::cf::ToUTF8(filePath), isDirectory);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle)
{
    if (!anURL || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    return platform::cf::MakeStringFromUTF8(anURL->Path());
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, uint8_t* buffer,
                                         CFIndex maxBufLen)
{
    if (!url || !buffer || maxBufLen <= 0)
        return false;
    std::string path = resolveAgainstBase ? url->AbsolutePath() : url->Path();
    // Equality fails too, as the ending zero needs a byte: "/tmp" needs a maxBufLen of at least 5.
    if (CFIndex(path.size()) >= maxBufLen)
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory)
{
    if (!url || !pathComponent)
        return nullptr;
    std::string component = platform::cf::ToUTF8(pathComponent);
    // Extra slashes in the component are harmless, as the result is normalised below: "/a" with
    // "/b/" gives "/a/b", and an empty component gives "/a" again.
    std::string path = url->Path() == "/" ? "/" + component : url->Path() + "/" + component;
    // The new URL stays relative to the same folder as the old one.
    return new CFURL(platform::cf::NormalisePath(path), isDirectory, url->Base());
}

CFStringRef CFURLCopyPathExtension(CFURLRef url)
{
    if (!url)
        return nullptr;
    std::string name = platform::cf::LastComponent(url->Path());
    size_t dot = name.rfind('.');
    // So ".profile" and "name." have no extension, while "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return nullptr;
    return platform::cf::MakeStringFromUTF8(name.substr(dot + 1));
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url)
{
    if (!url)
        return nullptr;
    return platform::cf::MakeStringFromUTF8(platform::cf::LastComponent(url->Path()));
}
