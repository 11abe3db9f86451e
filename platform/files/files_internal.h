#pragma once
// What the parts of the File Manager share: the catalog of volumes, folders and items, name
// conversion, the AppleDouble sidecar, and the table of open forks.

#include "files.h"
#include "platform/files/file_stamps.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform::files
{

OSErr ErrnoToOSErr(int error);
// The error number the last ErrnoToOSErr of this thread was given (0 before any).
int LastPosixError();
void ClearLastPosixError();

// Mac names and POSIX names: the same bytes (UTF-8), except that a POSIX ':' shows as '/' in a Mac
// name, as the Mac shows it. A Mac name that is empty, ".", "..", holds ':' or NUL, or is longer than
// 255 bytes is refused (bdNamErr), so a path built from a name never leaves its folder.
OSErr PosixNameFromMac(const unsigned char* pstr, std::string* out);
std::string MacNameFromPosix(const std::string& name);
void CopyToPString(const std::string& text, unsigned char* out, size_t maxLength);
// A Linux name runs to 255 bytes, a catalog name (an FSSpec's, a catalog record's) to 63. A longer
// Mac name is carried in its catalog form: its first bytes cut on a character boundary, '#', the
// item's node in eight hex digits and the name's extension, 63 bytes in all. The form names that one
// item only; LeafFromMac turns it back into the item's own name, so every call that takes an FSSpec
// reaches the file under its whole name, and the long name comes back through an FSRef.
std::string CatalogName(const std::string& macName, uint32_t node);
// The POSIX leaf a Mac name stands for in `folder`: the name itself, or the whole name of the item
// whose catalog form it is. The same refusals as PosixNameFromMac.
OSErr LeafFromMac(const std::string& folder, const unsigned char* pstr, std::string* leaf);

// The catalog. Folder IDs and item nodes are handed out per process, keyed by path.
OSErr FolderPath(int16_t vRefNum, int32_t dirID, std::string* path);
int32_t FolderID(const std::string& path);
int16_t VolumeRefFor(const std::string& path);
std::string VolumeRoot(int16_t vRefNum);
OSErr SpecPath(const FSSpec* spec, std::string* path);
OSErr SpecFromPath(const std::string& path, FSSpec* spec);
uint32_t NodeFor(const std::string& path);
bool PathOfNode(uint32_t node, std::string* path);

std::string ParentPath(const std::string& path);
std::string LeafName(const std::string& path);
std::string SidecarPath(const std::string& path);

// The AppleDouble sidecar ("._name"): version 2, entries of Finder information (ID 9) and the
// resource fork (ID 2).
struct AppleDoubleLayout
{
    bool hasFinderInfo = false;
    uint32_t finderInfoOffset = 0;
    uint32_t finderInfoLength = 0;
    bool hasResourceFork = false;
    uint32_t resourceOffset = 0;
    uint32_t resourceLength = 0;
    uint32_t resourceLengthField = 0; // where the entry's length is stored in the header
    bool resourceIsLast = false;      // the fork can grow in place
};

constexpr uint32_t kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kAppleDoubleVersion2 = 0x00020000;
constexpr uint32_t kEntryResourceFork = 2;
constexpr uint32_t kEntryFinderInfo = 9;
constexpr uint32_t kFinderInfoSize = 32;

// Parses a sidecar's header from its bytes; false for anything that is not a well-formed version 2
// header whose entries lie inside the file.
bool ParseAppleDouble(const uint8_t* bytes, size_t size, uint64_t fileSize, AppleDoubleLayout* layout);
OSErr ReadFinderInfo(const std::string& path, FInfo* info);
OSErr WriteFinderInfo(const std::string& path, const FInfo& info);
// Makes sure the sidecar exists and has the resource fork as its last entry, so that it can grow.
OSErr PrepareSidecarForWriting(const std::string& path, AppleDoubleLayout* layout);
OSErr LoadSidecarLayout(const std::string& path, AppleDoubleLayout* layout);

// What is kept about a file without a sidecar (kept_data.cpp): its Finder information (the 32 bytes
// of the sidecar's entry) and resource fork, in its extended attributes or else in the user's cache.
// The Fd forms take a descriptor of the file itself. A missing or damaged item reads as none.
bool NeedsSidecar(OSType fileType);
bool HasSidecar(const std::string& path);
bool KeptFinderInfo(const std::string& path, uint8_t bytes[kFinderInfoSize]);
OSErr KeepFinderInfo(const std::string& path, const uint8_t bytes[kFinderInfoSize]);
void KeptResourceFork(const std::string& path, std::vector<uint8_t>* fork);
void KeptResourceForkFd(int fd, std::vector<uint8_t>* fork);
int64_t KeptResourceForkLength(const std::string& path);
// Stores the fork; an empty one is forgotten.
OSErr KeepResourceForkFd(int fd, const std::vector<uint8_t>& fork);
// Forgets everything kept about the file (once its contents have moved into a sidecar).
void ForgetKeptData(const std::string& path);
// Forgets the cache entry of the file (before its last name goes; its attributes go with it).
void ForgetKeptEntry(int fd);
// The resource fork's length, from the sidecar when the file has one, else from what is kept.
int64_t ResourceForkLength(const std::string& path);
// Removes the cache entries not used for 90 days before now (done once a process by itself).
void PruneKeptEntries(time_t now);
// A seam for tests: the file system is taken to refuse extended attributes, as some do.
void SetExtendedAttributesRefused(bool refused);

// The user's cache folder (XDG) and a folder made with its parents, private to the user.
std::string UserCacheFolder();
bool MakeFolderPath(const std::string& path);

// A file's stamp (FSFileStamp) from what stat gave.
FSFileStamp StampOf(const struct stat& st);

// Open forks.
bool IsOpen(dev_t device, ino_t inode);
OSErr OpenFork(const FSSpec* spec, bool resource, int8_t permission, int16_t* refNum);

// Provided volumes (provided_volumes.h): the mounted ones' reference numbers in order, an entry of a
// provider's root folder by Mac name (-1 when none), the catalog information of the root folder or
// one of its entries (pb->hFileInfo.ioVRefNum names the volume), and whether a file of a provider is
// open.
class VolumeProvider;
std::vector<int16_t> ProvidedVolumeRefs();
int ProvidedEntryIndex(const VolumeProvider& provider, const unsigned char* name);
OSErr ProvidedCatInfo(const std::shared_ptr<VolumeProvider>& provider, CInfoPBRec* pb);
bool ProviderInUse(const VolumeProvider* provider);

} // namespace platform::files
