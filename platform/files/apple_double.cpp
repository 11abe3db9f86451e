// The AppleDouble sidecar "._name" that carries the Finder information and resource fork of a file
// whose format keeps its data in the fork (NeedsSidecar), or of one that arrived with a sidecar, on a
// file system without forks; other files keep theirs as kept_data.cpp does. Version 2 as the Mac
// writes it: a 26-byte header (magic, version, 16 filler bytes, entry count), 12-byte entry
// descriptors (ID, offset, length), then the entries. We write Finder information first and the
// resource fork last, so the fork can grow in place; files a Mac wrote (whose Finder information
// entry may carry extended attributes after its 32 bytes) are read as they are and rewritten in that
// shape only when their fork must grow.

#include "files_internal.h"
#include "platform/base/byte_order.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files
{

namespace
{

constexpr size_t kHeaderSize = 26;
constexpr size_t kEntrySize = 12;
constexpr size_t kMaxEntries = 64;
const char kFiller[17] = "Mac OS X        ";

bool ReadAll(int fd, std::vector<uint8_t>* bytes)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    bytes->resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes->size())
    {
        const ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size, off_t at)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = pwrite(fd, bytes + done, size - done, at + off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void EncodeFinderInfo(const FInfo& info, uint8_t* p)
{
    WriteBE32(p, info.fdType);
    WriteBE32(p + 4, info.fdCreator);
    WriteBE16(p + 8, info.fdFlags);
    WriteBE16(p + 10, uint16_t(info.fdLocation.v));
    WriteBE16(p + 12, uint16_t(info.fdLocation.h));
    WriteBE16(p + 14, uint16_t(info.fdFldr));
}

void DecodeFinderInfo(const uint8_t* p, FInfo* info)
{
    info->fdType = ReadBE32(p);
    info->fdCreator = ReadBE32(p + 4);
    info->fdFlags = ReadBE16(p + 8);
    info->fdLocation.v = int16_t(ReadBE16(p + 10));
    info->fdLocation.h = int16_t(ReadBE16(p + 12));
    info->fdFldr = int16_t(ReadBE16(p + 14));
}

// Writes a complete sidecar in our shape: Finder information, then the resource fork.
bool WriteSidecar(int fd, const std::vector<uint8_t>& finderInfo, const uint8_t* fork, size_t forkLength)
{
    const size_t fiOffset = kHeaderSize + 2 * kEntrySize;
    const size_t rfOffset = fiOffset + finderInfo.size();
    std::vector<uint8_t> out(rfOffset + forkLength);
    WriteBE32(&out[0], kAppleDoubleMagic);
    WriteBE32(&out[4], kAppleDoubleVersion2);
    std::memcpy(&out[8], kFiller, 16);
    WriteBE16(&out[24], 2);
    WriteBE32(&out[26], kEntryFinderInfo);
    WriteBE32(&out[30], uint32_t(fiOffset));
    WriteBE32(&out[34], uint32_t(finderInfo.size()));
    WriteBE32(&out[38], kEntryResourceFork);
    WriteBE32(&out[42], uint32_t(rfOffset));
    WriteBE32(&out[46], uint32_t(forkLength));
    std::memcpy(&out[fiOffset], finderInfo.data(), finderInfo.size());
    if (forkLength)
        std::memcpy(&out[rfOffset], fork, forkLength);
    return WriteAll(fd, out.data(), out.size(), 0) && ftruncate(fd, off_t(out.size())) == 0;
}

} // namespace

bool ParseAppleDouble(const uint8_t* bytes, size_t size, uint64_t fileSize, AppleDoubleLayout* layout)
{
    *layout = AppleDoubleLayout();
    if (size < kHeaderSize || ReadBE32(bytes) != kAppleDoubleMagic ||
        ReadBE32(bytes, 4) != kAppleDoubleVersion2)
        return false;
    const size_t count = ReadBE16(bytes, 24);
    if (count > kMaxEntries || kHeaderSize + count * kEntrySize > size)
        return false;
    uint64_t lastEnd = 0;
    uint32_t lastID = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = kHeaderSize + i * kEntrySize;
        const uint32_t id = ReadBE32(bytes, at);
        const uint32_t offset = ReadBE32(bytes, at + 4);
        const uint32_t length = ReadBE32(bytes, at + 8);
        if (uint64_t(offset) + length > fileSize || offset < kHeaderSize + count * kEntrySize)
            return false;
        if (id == kEntryFinderInfo)
        {
            if (length < kFinderInfoSize)
                return false;
            layout->hasFinderInfo = true;
            layout->finderInfoOffset = offset;
            layout->finderInfoLength = length;
        }
        else if (id == kEntryResourceFork)
        {
            layout->hasResourceFork = true;
            layout->resourceOffset = offset;
            layout->resourceLength = length;
            layout->resourceLengthField = uint32_t(at + 8);
        }
        if (uint64_t(offset) + length >= lastEnd)
        {
            lastEnd = uint64_t(offset) + length;
            lastID = id;
        }
    }
    layout->resourceIsLast = layout->hasResourceFork && lastID == kEntryResourceFork &&
                             uint64_t(layout->resourceOffset) + layout->resourceLength == fileSize;
    return true;
}

namespace
{

// Opens a sidecar without waiting on it and only when it is a regular file: anything can stand in a
// sidecar's place, and a FIFO there would block the open of its file for ever. -1 (with errno) when
// it cannot be opened or is not a regular file.
int OpenSidecar(const std::string& side, int flags, mode_t mode = 0)
{
    const int fd = open(side.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A new sidecar holds the resource fork and Finder information: it is made as private as its file.
mode_t SidecarMode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0600;
}

} // namespace

OSErr LoadSidecarLayout(const std::string& path, AppleDoubleLayout* layout)
{
    const int fd = OpenSidecar(SidecarPath(path), O_RDONLY);
    if (fd < 0)
        return ErrnoToOSErr(errno);
    struct stat st;
    uint8_t header[kHeaderSize + kMaxEntries * kEntrySize];
    const ssize_t n = fstat(fd, &st) == 0 ? pread(fd, header, sizeof header, 0) : -1;
    close(fd);
    if (n < 0)
        return ioErr;
    return ParseAppleDouble(header, size_t(n), uint64_t(st.st_size), layout) ? noErr : eofErr;
}

OSErr ReadFinderInfo(const std::string& path, FInfo* info)
{
    std::memset(info, 0, sizeof *info);
    if (!HasSidecar(path))
    {
        uint8_t kept[kFinderInfoSize];
        if (KeptFinderInfo(path, kept))
            DecodeFinderInfo(kept, info);
        return noErr;
    }
    AppleDoubleLayout layout;
    if (LoadSidecarLayout(path, &layout) != noErr || !layout.hasFinderInfo)
        return noErr; // a file without a sidecar has no type or creator
    const int fd = OpenSidecar(SidecarPath(path), O_RDONLY);
    if (fd < 0)
        return noErr;
    uint8_t fi[kFinderInfoSize];
    const bool ok = pread(fd, fi, sizeof fi, layout.finderInfoOffset) == ssize_t(sizeof fi);
    close(fd);
    if (ok)
        DecodeFinderInfo(fi, info);
    return noErr;
}

OSErr WriteFinderInfo(const std::string& path, const FInfo& info)
{
    if (!HasSidecar(path) && !NeedsSidecar(info.fdType))
    {
        // Only the first 16 bytes are ours to set; the extended Finder information stays.
        uint8_t kept[kFinderInfoSize] = {};
        KeptFinderInfo(path, kept);
        EncodeFinderInfo(info, kept);
        return KeepFinderInfo(path, kept);
    }
    const std::string side = SidecarPath(path);
    const int fd = OpenSidecar(side, O_RDWR | O_CREAT, SidecarMode(path));
    if (fd < 0)
        return ErrnoToOSErr(errno);
    std::vector<uint8_t> bytes;
    OSErr err = noErr;
    AppleDoubleLayout layout;
    const bool read = ReadAll(fd, &bytes);
    const bool parsed =
        read && !bytes.empty() && ParseAppleDouble(bytes.data(), bytes.size(), bytes.size(), &layout);
    if (!read)
        err = ioErr;
    else if (!bytes.empty() && !parsed)
        err = eofErr; // a sidecar that cannot be parsed may hold a resource fork: it is left alone
    else if (parsed && layout.hasFinderInfo)
    {
        // Only the 32 bytes change; whatever follows them (a Mac's extended attributes) stays.
        uint8_t fi[16];
        EncodeFinderInfo(info, fi);
        if (!WriteAll(fd, fi, sizeof fi, layout.finderInfoOffset))
            err = ioErr;
    }
    else
    {
        std::vector<uint8_t> finderInfo(kFinderInfoSize, 0);
        // A new sidecar takes over what was kept about the file elsewhere.
        std::vector<uint8_t> kept;
        if (bytes.empty())
        {
            KeptFinderInfo(path, finderInfo.data());
            KeptResourceFork(path, &kept);
        }
        EncodeFinderInfo(info, finderInfo.data());
        const uint8_t* fork = layout.hasResourceFork ? bytes.data() + layout.resourceOffset : kept.data();
        const size_t forkLength = layout.hasResourceFork ? layout.resourceLength : kept.size();
        if (!WriteSidecar(fd, finderInfo, forkLength ? fork : nullptr, forkLength))
            err = ioErr;
        else if (bytes.empty())
            ForgetKeptData(path);
    }
    close(fd);
    return err;
}

OSErr PrepareSidecarForWriting(const std::string& path, AppleDoubleLayout* layout)
{
    const std::string side = SidecarPath(path);
    const int fd = OpenSidecar(side, O_RDWR | O_CREAT, SidecarMode(path));
    if (fd < 0)
        return ErrnoToOSErr(errno);
    std::vector<uint8_t> bytes;
    OSErr err = noErr;
    if (!ReadAll(fd, &bytes))
        err = ioErr;
    else
    {
        AppleDoubleLayout old;
        const bool parsed =
            !bytes.empty() && ParseAppleDouble(bytes.data(), bytes.size(), bytes.size(), &old);
        if (!parsed || !old.resourceIsLast)
        {
            if (!bytes.empty() && !parsed)
                err = eofErr; // a damaged sidecar is left alone rather than overwritten
            else
            {
                std::vector<uint8_t> finderInfo(kFinderInfoSize, 0);
                std::vector<uint8_t> kept; // a new sidecar takes over what was kept elsewhere
                if (old.hasFinderInfo)
                    finderInfo.assign(bytes.begin() + old.finderInfoOffset,
                                      bytes.begin() + old.finderInfoOffset + old.finderInfoLength);
                else if (bytes.empty())
                {
                    KeptFinderInfo(path, finderInfo.data());
                    KeptResourceFork(path, &kept);
                }
                const uint8_t* fork = old.hasResourceFork ? bytes.data() + old.resourceOffset : kept.data();
                const size_t forkLength = old.hasResourceFork ? old.resourceLength : kept.size();
                if (!WriteSidecar(fd, finderInfo, forkLength ? fork : nullptr, forkLength))
                    err = ioErr;
                else if (bytes.empty())
                    ForgetKeptData(path);
            }
        }
    }
    close(fd);
    if (err != noErr)
        return err;
    err = LoadSidecarLayout(path, layout);
    if (err == noErr && !layout->resourceIsLast)
        err = ioErr;
    return err;
}

int64_t ResourceForkLength(const std::string& path)
{
    if (HasSidecar(path))
    {
        AppleDoubleLayout layout;
        return LoadSidecarLayout(path, &layout) == noErr && layout.hasResourceFork ? layout.resourceLength
                                                                                   : 0;
    }
    return KeptResourceForkLength(path);
}

} // namespace platform::files
