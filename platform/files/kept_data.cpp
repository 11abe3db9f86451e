// What the File Manager keeps about a file that has no sidecar: its Finder information and resource
// fork. They go into the file's extended attributes where the file system takes them (the attributes
// belong to the file itself, so they follow it through renames and exchanges); a file system that
// refuses them, or refuses one as too large (ext4 takes about 4 KB a file), gets them in the user's
// cache folder instead, one entry a file under Zeph/Kept.
//
// A cache entry is named by the file's device and inode: a save writes a temporary file with its
// resources and exchanges it with the old one, so what was kept about the new contents is found under
// the name they end up with, and what was kept about the old contents goes with them to the temporary
// name and is forgotten when that is deleted. A name-based key (a hash of the path with size and
// modification time) would lose the data at every save. An inode may be used again by a file made
// after ours was deleted behind our back, so an entry also records the file's birth time where the
// file system gives one, and an entry whose birth time does not match is ignored.
//
// Entry layout, big-endian: "ZKPT", version 1, birth seconds (8 bytes), birth nanoseconds (4), flags
// (4: 1 = Finder information, 2 = resource fork), 32 bytes of Finder information, the fork's length
// (4) and the fork. Anything else is ignored as damaged. Entries are written to a temporary name and
// renamed into place, so a failed write leaves the old entry whole. Reading an entry marks it used
// (its modification time); entries unused for 90 days, such as those of files deleted by other
// programs, are removed the first time the process stores one.

#include "files_internal.h"
#include "platform/base/byte_order.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::files
{

namespace
{

constexpr const char* kFinderInfoAttribute = "user.zeph.finder-info";
constexpr const char* kResourceForkAttribute = "user.zeph.resource-fork";
constexpr uint32_t kEntryMagic = 0x5A4B5054; // 'ZKPT'
constexpr uint32_t kEntryVersion = 1;
constexpr size_t kEntryHeader = 4 + 4 + 8 + 4 + 4 + kFinderInfoSize + 4;
constexpr uint32_t kHasFinderInfo = 1, kHasFork = 2;
constexpr size_t kMaxFork = 16 * 1024 * 1024; // the resource map's offsets are 24-bit: 16 MB at most
constexpr uint32_t kMaxForkLength = uint32_t(kMaxFork);

constexpr time_t kUnusedEntryLifetime = 90 * 24 * 60 * 60;

std::atomic<bool> sAttributesRefused{false};
std::once_flag sPruned;

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    int64_t birthSeconds = 0;
    uint32_t birthNanoseconds = 0;
};

bool IdentityOf(int fd, Identity* id)
{
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0)
        return false;
    id->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id->inode = ino_t(sx.stx_ino);
    if (sx.stx_mask & STATX_BTIME)
    {
        id->birthSeconds = sx.stx_btime.tv_sec;
        id->birthNanoseconds = sx.stx_btime.tv_nsec;
    }
    return true;
}

std::string KeptFolder()
{
    return UserCacheFolder() + "/Zeph/Kept";
}

std::string EntryPath(const Identity& id)
{
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx", static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.inode));
    return KeptFolder() + name;
}

struct Entry
{
    bool hasFinderInfo = false;
    uint8_t finderInfo[kFinderInfoSize] = {};
    bool hasFork = false;
    std::vector<uint8_t> fork;
};

// The entry kept for the file; false when there is none or it is damaged or belongs to an older file
// that had the same inode.
bool LoadEntry(const Identity& id, Entry* entry)
{
    *entry = Entry();
    const int fd = open(EntryPath(id).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    std::vector<uint8_t> bytes;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) >= kEntryHeader &&
              size_t(st.st_size) <= kEntryHeader + kMaxFork;
    if (ok)
    {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size())
        {
            const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
    }
    if (ok)
        futimens(fd, nullptr); // used now: kept for another 90 days
    close(fd);
    if (!ok || ReadBE32(bytes.data()) != kEntryMagic || ReadBE32(bytes.data(), 4) != kEntryVersion)
        return false;
    const int64_t birthSeconds = int64_t(ReadBE64(bytes.data() + 8));
    const uint32_t birthNanoseconds = ReadBE32(bytes.data(), 16);
    if (birthSeconds != id.birthSeconds || birthNanoseconds != id.birthNanoseconds)
        return false;
    const uint32_t flags = ReadBE32(bytes.data(), 20);
    const uint32_t forkLength = ReadBE32(bytes.data(), 24 + kFinderInfoSize);
    if ((flags & ~(kHasFinderInfo | kHasFork)) != 0 || kEntryHeader + size_t(forkLength) != bytes.size())
        return false;
    entry->hasFinderInfo = flags & kHasFinderInfo;
    std::memcpy(entry->finderInfo, bytes.data() + 24, kFinderInfoSize);
    entry->hasFork = flags & kHasFork;
    entry->fork.assign(bytes.begin() + kEntryHeader, bytes.end());
    return true;
}

// The length of the fork the entry holds, from its header alone (-1 when there is no valid entry).
int64_t EntryForkLength(const Identity& id)
{
    const int fd = open(EntryPath(id).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    uint8_t header[kEntryHeader];
    const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    close(fd);
    if (!read || ReadBE32(header) != kEntryMagic || ReadBE32(header, 4) != kEntryVersion ||
        int64_t(ReadBE64(header + 8)) != id.birthSeconds || ReadBE32(header, 16) != id.birthNanoseconds)
        return -1;
    const uint32_t flags = ReadBE32(header, 20);
    const uint32_t forkLength = ReadBE32(header, 24 + kFinderInfoSize);
    if ((flags & ~(kHasFinderInfo | kHasFork)) != 0 || forkLength > kMaxForkLength ||
        uint64_t(st.st_size) != kEntryHeader + uint64_t(forkLength))
        return -1;
    return (flags & kHasFork) ? int64_t(forkLength) : 0;
}

// Writes the entry under a temporary name and renames it into place; an entry with nothing in it is
// removed.
OSErr StoreEntry(const Identity& id, const Entry& entry)
{
    const std::string path = EntryPath(id);
    if (!entry.hasFinderInfo && !entry.hasFork)
        return unlink(path.c_str()) == 0 || errno == ENOENT ? noErr : ErrnoToOSErr(errno);
    if (entry.fork.size() > kMaxFork)
        return dskFulErr;
    std::call_once(sPruned, [] { PruneKeptEntries(time(nullptr)); });
    if (!MakeFolderPath(KeptFolder()))
        return ErrnoToOSErr(errno);
    std::vector<uint8_t> bytes(kEntryHeader + entry.fork.size());
    WriteBE32(bytes.data(), kEntryMagic);
    WriteBE32(bytes.data() + 4, kEntryVersion);
    WriteBE64(bytes.data() + 8, uint64_t(id.birthSeconds));
    WriteBE32(bytes.data() + 16, id.birthNanoseconds);
    WriteBE32(bytes.data() + 20, (entry.hasFinderInfo ? kHasFinderInfo : 0) | (entry.hasFork ? kHasFork : 0));
    std::memcpy(bytes.data() + 24, entry.finderInfo, kFinderInfoSize);
    WriteBE32(bytes.data() + 24 + kFinderInfoSize, uint32_t(entry.fork.size()));
    if (!entry.fork.empty())
        std::memcpy(bytes.data() + kEntryHeader, entry.fork.data(), entry.fork.size());
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // 0600: what is kept is as private as it gets
    if (fd < 0)
        return ErrnoToOSErr(errno);
    size_t done = 0;
    int failure = 0;
    while (done < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
        {
            failure = n == 0 ? ENOSPC : errno;
            break;
        }
        done += size_t(n);
    }
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure != 0)
    {
        unlink(temp.c_str());
        return ErrnoToOSErr(failure);
    }
    return noErr;
}

// Reads one attribute: 1 with its bytes, 0 when the file has none, -1 when the file system refuses
// attributes (look in the cache then).
int GetAttribute(int fd, const char* name, std::vector<uint8_t>* value)
{
    if (sAttributesRefused.load(std::memory_order_relaxed))
        return -1;
    for (;;)
    {
        const ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? 0 : -1;
        value->resize(size_t(size));
        const ssize_t got = fgetxattr(fd, name, value->data(), value->size());
        if (got >= 0)
        {
            value->resize(size_t(got));
            return 1;
        }
        if (errno != ERANGE) // ERANGE: it grew between the two calls; ask again
            return errno == ENODATA ? 0 : -1;
    }
}

bool SetAttribute(int fd, const char* name, const std::vector<uint8_t>& value)
{
    if (sAttributesRefused.load(std::memory_order_relaxed))
        return false;
    return fsetxattr(fd, name, value.data(), value.size(), 0) == 0;
}

void RemoveAttribute(int fd, const char* name)
{
    if (!sAttributesRefused.load(std::memory_order_relaxed))
        fremovexattr(fd, name);
}

// Stores one item: in the attribute when the file system takes it, else in the cache entry; the other
// place forgets it, so that an older copy is never read in its stead.
OSErr KeepItem(int fd, const char* attribute, const std::vector<uint8_t>& value, bool isFork)
{
    Identity id;
    if (!IdentityOf(fd, &id))
        return ErrnoToOSErr(errno);
    Entry entry;
    const bool hadEntry = LoadEntry(id, &entry);
    bool& has = isFork ? entry.hasFork : entry.hasFinderInfo;
    if (value.empty())
    {
        RemoveAttribute(fd, attribute);
        if (!hadEntry || !has)
            return noErr;
        has = false;
        entry.fork.clear();
        return StoreEntry(id, entry);
    }
    if (SetAttribute(fd, attribute, value))
    {
        if (!hadEntry || !has)
            return noErr;
        has = false;
        if (isFork)
            entry.fork.clear();
        return StoreEntry(id, entry);
    }
    RemoveAttribute(fd, attribute);
    has = true;
    if (isFork)
        entry.fork = value;
    else
        std::memcpy(entry.finderInfo, value.data(), kFinderInfoSize);
    return StoreEntry(id, entry);
}

// The file opened only to reach its attributes and identity: -1 for anything but a regular file.
int OpenForKeeping(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

void PruneKeptEntries(time_t now)
{
    DIR* folder = opendir(KeptFolder().c_str());
    if (!folder)
        return;
    while (const dirent* e = readdir(folder))
    {
        struct stat st;
        if (e->d_name[0] != '.' && fstatat(dirfd(folder), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime + kUnusedEntryLifetime < now)
            unlinkat(dirfd(folder), e->d_name, 0);
    }
    closedir(folder);
}

void SetExtendedAttributesRefused(bool refused)
{
    sAttributesRefused.store(refused, std::memory_order_relaxed);
}

bool NeedsSidecar(OSType fileType)
{
    // Sound Designer II and System 7 sounds keep their audio's description or the audio itself in
    // the resource fork, and a resource file is nothing but its fork: without the sidecar they would
    // not survive a copy to another machine.
    return fileType == 0x53643266     // 'Sd2f'
           || fileType == 0x7366696C  // 'sfil'
           || fileType == 0x72737263; // 'rsrc'
}

bool HasSidecar(const std::string& path)
{
    struct stat st;
    return lstat(SidecarPath(path).c_str(), &st) == 0;
}

bool KeptFinderInfoFd(int fd, uint8_t bytes[kFinderInfoSize])
{
    std::vector<uint8_t> value;
    const int got = GetAttribute(fd, kFinderInfoAttribute, &value);
    if (got == 1 && value.size() == kFinderInfoSize)
    {
        std::memcpy(bytes, value.data(), kFinderInfoSize);
        return true;
    }
    Identity id;
    Entry entry;
    if (!IdentityOf(fd, &id) || !LoadEntry(id, &entry) || !entry.hasFinderInfo)
        return false;
    std::memcpy(bytes, entry.finderInfo, kFinderInfoSize);
    return true;
}

bool KeptFinderInfo(const std::string& path, uint8_t bytes[kFinderInfoSize])
{
    const int fd = OpenForKeeping(path);
    if (fd < 0)
        return false;
    const bool found = KeptFinderInfoFd(fd, bytes);
    close(fd);
    return found;
}

OSErr KeepFinderInfo(const std::string& path, const uint8_t bytes[kFinderInfoSize])
{
    const int fd = OpenForKeeping(path);
    if (fd < 0)
        return ErrnoToOSErr(errno);
    const OSErr err =
        KeepItem(fd, kFinderInfoAttribute, std::vector<uint8_t>(bytes, bytes + kFinderInfoSize), false);
    close(fd);
    return err;
}

void KeptResourceForkFd(int fd, std::vector<uint8_t>* fork)
{
    fork->clear();
    if (GetAttribute(fd, kResourceForkAttribute, fork) == 1 && fork->size() <= kMaxFork)
        return;
    fork->clear();
    Identity id;
    Entry entry;
    if (IdentityOf(fd, &id) && LoadEntry(id, &entry) && entry.hasFork)
        fork->swap(entry.fork);
}

void KeptResourceFork(const std::string& path, std::vector<uint8_t>* fork)
{
    fork->clear();
    const int fd = OpenForKeeping(path);
    if (fd < 0)
        return;
    KeptResourceForkFd(fd, fork);
    close(fd);
}

OSErr KeepResourceForkFd(int fd, const std::vector<uint8_t>& fork)
{
    return KeepItem(fd, kResourceForkAttribute, fork, true);
}

int64_t KeptResourceForkLength(const std::string& path)
{
    const int fd = OpenForKeeping(path);
    if (fd < 0)
        return 0;
    int64_t length = -1;
    if (!sAttributesRefused.load(std::memory_order_relaxed))
    {
        const ssize_t size = fgetxattr(fd, kResourceForkAttribute, nullptr, 0);
        if (size >= 0 && size_t(size) <= kMaxFork)
            length = size;
    }
    Identity id;
    if (length < 0 && IdentityOf(fd, &id))
        length = EntryForkLength(id);
    close(fd);
    return std::max<int64_t>(length, 0);
}

void ForgetKeptData(const std::string& path)
{
    const int fd = OpenForKeeping(path);
    if (fd < 0)
        return;
    RemoveAttribute(fd, kFinderInfoAttribute);
    RemoveAttribute(fd, kResourceForkAttribute);
    ForgetKeptEntry(fd);
    close(fd);
}

void ForgetKeptEntry(int fd)
{
    Identity id;
    if (IdentityOf(fd, &id))
    {
        Entry entry;
        if (LoadEntry(id, &entry))
            unlink(EntryPath(id).c_str());
    }
}

} // namespace platform::files
