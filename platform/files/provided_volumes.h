#pragma once
// Volumes that are not mounted file systems: a read-only root folder of files whose bytes a provider
// reads on demand (an audio CD in a drive, or a disc image the user opened, shows this way). They
// take part in the volume list (PBXGetVolInfoSync by index, after the storage volumes), in
// FSMakeFSSpec, PBGetCatInfoSync and FSpGetFInfo on their root folder (ID 2), and in opening, reading
// (synchronously and asynchronously) and closing data forks. Their files have empty resource forks;
// every call that would change them answers vLckdErr or wrPermErr.
// Thread: mounting and unmounting on the main thread; the provider's Read runs on whichever thread
// reads (the I/O thread for asynchronous requests) and serialises itself.

#include "platform/files/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::files
{

class VolumeProvider
{
public:
    virtual ~VolumeProvider() = default;
    // The volume's name in UTF-8, and the file-system ID PBXGetVolInfoSync reports for it.
    virtual std::string Name() const = 0;
    virtual int16_t FileSystemID() const = 0;
    // The root folder's entries, in the order the catalog lists them (index 0 is the first).
    virtual size_t Count() const = 0;
    virtual std::string EntryName(size_t index) const = 0; // UTF-8, at most 63 bytes
    virtual int64_t EntryLength(size_t index) const = 0;
    virtual FInfo EntryInfo(size_t index) const = 0;
    // Reads up to count bytes of the entry from offset into buffer and says how many in *actual:
    // noErr when all were read, eofErr when the entry ended first, or the error that stopped the read.
    virtual OSErr Read(size_t index, int64_t offset, int32_t count, void* buffer, int32_t* actual) = 0;
};

// Makes the provider's volume known; its reference number, or 0 when eight are mounted already.
int16_t MountProvidedVolume(std::shared_ptr<VolumeProvider> provider);
// Forgets the volume: fBsyErr while one of its files is open, nsvErr for no such volume.
OSErr UnmountProvidedVolume(int16_t vRefNum);
// The provider behind a volume reference number, or null when it names no provided volume.
std::shared_ptr<VolumeProvider> ProvidedVolume(int16_t vRefNum);

} // namespace platform::files
