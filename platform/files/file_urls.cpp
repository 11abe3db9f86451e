/*
 * Goes from file reference to POSIX path to CFString to URL, asking the disk whether the item is a
 * folder.
 */
#include "platform/files/file_urls.h"

#include "platform/cf/CFString.h"

#include <string>
#include <sys/stat.h>

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef)
{
    uint8_t path[4096];
    if (!fsRef || FSRefMakePath(fsRef, path, sizeof path) != noErr)
        return nullptr;
    std::string p = reinterpret_cast<const char*>(path);
    struct stat st;
    // When stat fails the item counts as no folder, and the URL is still made.
    const bool folder = stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    CFStringRef s = platform::cf::MakeStringFromUTF8(p);
    CFURLRef url = CFURLCreateWithFileSystemPath(allocator, s, kCFURLPOSIXPathStyle, folder);
    CFRelease(s);
    return url;
}
