// The table of provided volumes and the catalog calls on their root folders. The File Manager's
// public calls turn here first when a volume reference number names a provided volume.

#include "platform/files/provided_volumes.h"

#include "files_internal.h"

#include <array>
#include <cstring>
#include <mutex>

namespace platform::files
{

namespace
{

constexpr size_t kMaxProvided = 8;
// Provided volumes take reference numbers well below those of the storage volumes (-1, -2, ...).
constexpr int16_t kFirstProvidedRef = -1000;

// A slot's position is its volume's identity: slot i answers to reference number -1000 - i. A null
// slot is free, and the lock guards them all.
struct ProvidedTable
{
    std::mutex lock;
    std::array<std::shared_ptr<VolumeProvider>, kMaxProvided> volumes;
};

ProvidedTable& Table()
{
    static ProvidedTable table;
    return table;
}

// The catalog's own ID for an entry of a provided root folder (never a folder ID).
constexpr int32_t kFirstEntryID = 1000;

} // namespace

// Gives the numbers in slot order and skips free slots: with slots 0 and 2 taken the list is
// -1000, -1002. It is a snapshot, which a later mount or unmount does not update.
std::vector<int16_t> ProvidedVolumeRefs()
{
    ProvidedTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    std::vector<int16_t> refs;
    for (size_t i = 0; i < kMaxProvided; ++i)
        if (t.volumes[i])
            refs.push_back(int16_t(kFirstProvidedRef - int(i)));
    return refs;
}

int ProvidedEntryIndex(const VolumeProvider& provider, const unsigned char* name)
{
    if (!name)
        return -1;
    // The wanted name is a length byte and that many characters, so each entry's UTF-8 name is
    // converted before the exact comparison. When two entries convert to the same name, the lower
    // index wins.
    const std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
    for (size_t i = 0; i < provider.Count(); ++i)
        if (MacNameFromPosix(provider.EntryName(i)) == wanted)
            return int(i);
    return -1;
}

OSErr ProvidedCatInfo(const std::shared_ptr<VolumeProvider>& provider, CInfoPBRec* pb)
{
    HFileInfo& f = pb->hFileInfo;
    if (f.ioDirID != fsRtDirID && f.ioDirID != 0)
        return dirNFErr;
    const int16_t vRefNum = f.ioVRefNum;
    if (f.ioFDirIndex < 0)
    {
        DirInfo& d = pb->dirInfo;
        if (d.ioNamePtr)
            CopyToPString(MacNameFromPosix(provider->Name()), d.ioNamePtr, 63);
        d.ioFlAttrib = kioFlAttribDirMask | kioFlAttribLockedMask;
        d.ioDrDirID = fsRtDirID;
        d.ioDrParID = fsRtParID;
        std::memset(&d.ioDrUsrWds, 0, sizeof d.ioDrUsrWds);
        d.ioDrNmFls = int64_t(provider->Count());
        d.ioDrCrDat = d.ioDrMdDat = 0;
        return noErr;
    }
    // A positive index counts from 1, so 3 means entry 2, and one past the end gives fnfErr. Zero
    // looks up by name, where a null name gives fnfErr too.
    int index;
    if (f.ioFDirIndex > 0)
        index = size_t(f.ioFDirIndex) <= provider->Count() ? f.ioFDirIndex - 1 : -1;
    else
        index = ProvidedEntryIndex(*provider, f.ioNamePtr);
    if (index < 0)
        return fnfErr;
    if (f.ioNamePtr && f.ioFDirIndex > 0)
        CopyToPString(MacNameFromPosix(provider->EntryName(size_t(index))), f.ioNamePtr, 63);
    f.ioVRefNum = vRefNum;
    f.ioFlAttrib = kioFlAttribLockedMask;
    // This overwrites the folder ID the caller passed in: one stepping through the indexes must
    // put back 0 or the root's ID before the next call, or it gets dirNFErr.
    f.ioDirID = kFirstEntryID + index;
    f.ioFlFndrInfo = provider->EntryInfo(size_t(index));
    f.ioFlParID = fsRtDirID;
    f.ioFlLgLen = provider->EntryLength(size_t(index));
    f.ioFlRLgLen = 0;
    f.ioFlCrDat = f.ioFlMdDat = 0;
    return noErr;
}

} // namespace platform::files

namespace platform::files
{

int16_t MountProvidedVolume(std::shared_ptr<VolumeProvider> provider)
{
    if (!provider)
        return 0;
    ProvidedTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (size_t i = 0; i < kMaxProvided; ++i)
        if (!t.volumes[i])
        {
            t.volumes[i] = std::move(provider);
            return int16_t(kFirstProvidedRef - int(i));
        }
    return 0;
}

OSErr UnmountProvidedVolume(int16_t vRefNum)
{
    // ProvidedVolume takes the table's lock itself and std::mutex is not recursive, so this call
    // must come before the lock below. A provider found here also proves the slot index in range.
    std::shared_ptr<VolumeProvider> provider = ProvidedVolume(vRefNum);
    if (!provider)
        return nsvErr;
    if (ProviderInUse(provider.get()))
        return fBsyErr;
    ProvidedTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.volumes[size_t(kFirstProvidedRef - vRefNum)].reset();
    return noErr;
}

std::shared_ptr<VolumeProvider> ProvidedVolume(int16_t vRefNum)
{
    // Undoes the numbering: -1003 gives slot 3, while a storage volume's -1 gives -999 and is
    // turned away.
    const int index = kFirstProvidedRef - int(vRefNum);
    if (index < 0 || index >= int(kMaxProvided))
        return nullptr;
    ProvidedTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    // The caller's share keeps the provider alive even if the volume is unmounted meanwhile.
    return t.volumes[size_t(index)];
}

} // namespace platform::files
