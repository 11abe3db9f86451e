// The import: a playlist file's header and event names into the server's attribute dictionary.

#include "platform/cf/CFArray.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFURL.h"
#include "playlist_importer.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// A playlist file opened read-only, read at any offset.
class FilePlaylistSource : public importer::PlaylistSource
{
public:
    explicit FilePlaylistSource(const std::string& path)
    {
        // Only a regular file: a folder has no data to read, and a FIFO would block the server.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            return;
        mSize = std::filesystem::file_size(path, error);
        if (!error)
            mFile.open(path, std::ios::binary);
    }

    bool IsOpen() const { return mFile.is_open(); }
    uint64_t Size() const override { return mSize; }
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) override
    {
        mFile.clear();
        mFile.seekg(std::streamoff(offset));
        mFile.read(reinterpret_cast<char*>(buffer), std::streamsize(count));
        return size_t(mFile.gcount()) == count;
    }

private:
    std::ifstream mFile;
    uint64_t mSize = 0;
};

void AddNumber(CFMutableDictionaryRef attributes, CFStringRef key, CFNumberType type, const void* value)
{
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, type, value);
    CFDictionaryAddValue(attributes, key, number);
    CFRelease(number);
}

// ExtractPlaylistMetaData, with the reason a file was refused.
importer::PlaylistError ExtractPlaylist(importer::PlaylistSource& fork, CFMutableDictionaryRef attributes)
{
    importer::PlaylistSummary summary;
    const importer::PlaylistError error = importer::ReadPlaylistSummary(fork, summary);
    if (error != importer::PlaylistError::kNone)
        return error;

    AddNumber(attributes, kPlaylistNumEventsKey, kCFNumberSInt16Type, &summary.eventCount);
    AddNumber(attributes, kMDItemAudioSampleRate, kCFNumberSInt32Type, &summary.sampleRate);

    CFMutableArrayRef names = nullptr;
    for (const std::string& bytes : summary.eventNames)
    {
        // The reader stopped each name at its first zero byte, so it is a C string.
        CFStringRef name =
            CFStringCreateWithCString(kCFAllocatorDefault, bytes.c_str(), kCFStringEncodingMacRoman);
        if (!name)
            continue;
        if (!names)
            names = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        CFArrayAppendValue(names, name);
        CFRelease(name);
    }
    if (names)
    {
        CFDictionaryAddValue(attributes, kPlaylistEventNameKey, names);
        CFRelease(names);
    }
    return importer::PlaylistError::kNone;
}

} // namespace

Boolean ExtractPlaylistMetaData(importer::PlaylistSource& fork, CFMutableDictionaryRef attributes)
{
    return ExtractPlaylist(fork, attributes) == importer::PlaylistError::kNone;
}

Boolean GetMetadataForFile(void* thisInterface, CFMutableDictionaryRef attributes, CFStringRef contentTypeUTI,
                           CFStringRef pathToFile)
{
    CFURLRef url =
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, pathToFile, kCFURLPOSIXPathStyle, false);
    if (!url)
        return false;

    char path[PATH_MAX];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<uint8_t*>(path), sizeof path))
    {
        CFRelease(url);
        return false;
    }
    FilePlaylistSource fork(path);
    if (!fork.IsOpen())
    {
        CFRelease(url);
        return false;
    }

    const importer::PlaylistError error = ExtractPlaylist(fork, attributes);
    const Boolean result = error == importer::PlaylistError::kNone;
    if (result)
    {
        // The album is the file's name without its extension.
        CFStringRef component = CFURLCopyLastPathComponent(url);
        CFMutableStringRef album = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, component);
        CFStringTrim(album, CFSTR(".zpl"));
        CFDictionaryAddValue(attributes, kMDItemAlbum, album);
        CFRelease(component);
        CFRelease(album);
    }
    else
        // The server's log is where a user looks for why a file was not indexed.
        std::fprintf(stderr, "PlaylistImporter: %s: %s\n", path, importer::PlaylistErrorMessage(error));
    CFRelease(url);
    return result;
}
