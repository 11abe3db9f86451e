// Special folders on the XDG paths and volumes as the mounted file systems.

#include "files_internal.h"
#include "platform/files/provided_volumes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mntent.h>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::files
{

namespace
{

// Finds the user's special folders and describes the mounted volumes. FindFolder turns a folder
// type into a path built from the environment, makes the folder when that is called for, and hands
// back the catalog's volume reference and folder ID instead of the path. PBXGetVolInfoSync rereads
// the mount table on each indexed call, numbers the storage volumes first and the provided volumes
// after them, and fills in sizes, flags and name. FlushVol goes from a reference number back to a
// root path and syncs the file system there.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return (home && home[0] == '/') ? std::string(home) : std::string("/");
}

// An XDG variable counts only when it holds an absolute path, as the XDG rules say.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    return HomeFolder() + "/" + fallbackUnderHome;
}

// Works upward until it meets something that exists, then makes the missing folders on the way
// back down. With only /home/u present, /home/u/.local/share makes .local first and share second.
// Each new folder gets mode 0700, less the umask; folders already there keep their modes. False
// when a path that exists is not a folder.
bool MakeFolders(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (path != "/" && !MakeFolders(ParentPath(path)))
        return false;
    // EEXIST counts as success because another process or thread may make the same folder between
    // the stat above and this call.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool IsStorageFileSystem(const std::string& type, const std::string& dir)
{
    static const std::set<std::string> kNotStorage = {
        "proc",       "sysfs",     "devpts",      "cgroup", "cgroup2",    "mqueue",   "devtmpfs",
        "securityfs", "debugfs",   "tracefs",     "pstore", "bpf",        "autofs",   "fusectl",
        "configfs",   "hugetlbfs", "binfmt_misc", "nsfs",   "rpc_pipefs", "efivarfs", "selinuxfs"};
    if (kNotStorage.count(type))
        return false;
    // rfind from position 0 is a prefix test. It also drops mounts whose type is not in the list,
    // such as a tmpfs on /dev/shm.
    return dir.rfind("/proc", 0) != 0 && dir.rfind("/sys", 0) != 0 && dir.rfind("/dev", 0) != 0;
}

// File systems whose files live on another machine.
bool IsNetworkFileSystem(const std::string& type)
{
    static const std::set<std::string> kNetwork = {
        "nfs",  "nfs4",      "cifs",   "smb3",       "smbfs", "ncpfs",       "afs",   "9p",
        "ceph", "glusterfs", "lustre", "fuse.sshfs", "sshfs", "fuse.davfs2", "davfs", "fuse.rclone"};
    return kNetwork.count(type) != 0;
}

// The type of the file system mounted at root, from the last mount there; empty when none is.
std::string MountType(const std::string& root)
{
    std::string type;
    FILE* mounts = setmntent("/proc/self/mounts", "r");
    if (!mounts)
        return type;
    // The loop runs on past a match: a later mount on the same folder covers the earlier one, so
    // the last type is the one in effect.
    while (mntent* m = getmntent(mounts))
        if (root == m->mnt_dir)
            type = m->mnt_type;
    endmntent(mounts);
    return type;
}

// The mounted file systems that can hold files, one per device, in mount order.
std::vector<std::string> StorageVolumes()
{
    std::vector<std::string> roots;
    std::set<dev_t> seen;
    FILE* mounts = setmntent("/proc/self/mounts", "r");
    // Without a mount table the root folder still counts as the one volume, so index 1 keeps
    // working.
    if (!mounts)
        return {"/"};
    while (mntent* m = getmntent(mounts))
    {
        if (!IsStorageFileSystem(m->mnt_type, m->mnt_dir))
            continue;
        struct stat st;
        // The device is recorded last, only for a folder that passed the other tests. A second
        // mount of the same device, such as a bind mount, fails the insert and is skipped.
        if (stat(m->mnt_dir, &st) != 0 || !S_ISDIR(st.st_mode) || !seen.insert(st.st_dev).second)
            continue;
        roots.push_back(m->mnt_dir);
    }
    endmntent(mounts);
    return roots;
}

} // namespace

std::string UserCacheFolder()
{
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

bool MakeFolderPath(const std::string& path)
{
    return MakeFolders(path);
}

} // namespace platform::files

using namespace platform::files;

// The volume argument is ignored: the folder type alone picks the path, and the volume reference
// is worked out from that path. Both results are written only once the path is known to be a
// folder; an unknown type gives fnfErr.
OSErr FindFolder(int16_t, OSType folderType, Boolean createFolder, int16_t* foundVRefNum, int32_t* foundDirID)
{
    if (!foundVRefNum || !foundDirID)
        return paramErr;
    std::string path;
    // Folders a Mac account always has: a fresh account here may not have them yet, and a caller that
    // asks without kCreateFolder still expects to find them.
    bool alwaysThere = true;
    switch (folderType)
    {
    case kPreferencesFolderType:
        path = XdgFolder("XDG_CONFIG_HOME", ".config");
        break;
    case kApplicationSupportFolderType:
        path = XdgFolder("XDG_DATA_HOME", ".local/share");
        break;
    case kCachedDataFolderType:
        path = XdgFolder("XDG_CACHE_HOME", ".cache");
        break;
    case kTemporaryFolderType:
    {
        const char* tmp = std::getenv("TMPDIR");
        path = (tmp && tmp[0] == '/') ? tmp : "/tmp";
        break;
    }
    case kCurrentUserFolderType:
        path = HomeFolder();
        break;
    case kDesktopFolderType:
        path = HomeFolder() + "/Desktop";
        alwaysThere = false;
        break;
    case kDocumentsFolderType:
        path = HomeFolder() + "/Documents";
        alwaysThere = false;
        break;
    case kColorSyncProfilesFolderType:
        // The shared colour profiles of the system, where the free desktops keep them; never made here.
        path = "/usr/share/color/icc";
        alwaysThere = false;
        createFolder = false;
        break;
    default:
        return fnfErr;
    }
    // The caller's flag decides only for Desktop and Documents; the profiles folder has cleared
    // both values, and the other types are made regardless.
    createFolder = createFolder || alwaysThere;
    // Folder IDs are keyed by path, so a TMPDIR of "/tmp/" must become "/tmp" to get the same ID.
    // The size test keeps "/" itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        if (!createFolder)
            return fnfErr;
        if (!MakeFolders(path))
            return ErrnoToOSErr(errno);
    }
    else if (!S_ISDIR(st.st_mode))
        return dirNFErr;
    *foundVRefNum = VolumeRefFor(path);
    *foundDirID = FolderID(path);
    return noErr;
}

// A positive ioVolIndex selects by position and sets ioVRefNum; zero or a negative index selects
// by the ioVRefNum passed in. An index is good only for the mounts of the moment, since the list
// is rebuilt on each call.
OSErr PBXGetVolInfoSync(XVolumeParam* pb)
{
    if (!pb)
        return paramErr;
    std::string root;
    if (pb->ioVolIndex > 0)
    {
        const std::vector<std::string> roots = StorageVolumes();
        if (size_t(pb->ioVolIndex) > roots.size())
        {
            // The provided volumes follow the storage volumes.
            const std::vector<int16_t> provided = ProvidedVolumeRefs();
            // With 3 storage volumes, index 5 gives 5 - 3 - 1 = 1, the second provided volume.
            const size_t at = size_t(pb->ioVolIndex) - roots.size() - 1;
            if (at >= provided.size())
                return nsvErr;
            pb->ioVRefNum = provided[at];
            // A zero index sends the nested call down the reference number branch; left positive,
            // it would come back here again. The caller's index is put back afterwards, so a loop
            // over indexes can go on counting.
            pb->ioVolIndex = 0;
            const OSErr err = PBXGetVolInfoSync(pb);
            pb->ioVolIndex = int16_t(roots.size() + at + 1);
            return err;
        }
        root = roots[size_t(pb->ioVolIndex) - 1];
        pb->ioVRefNum = VolumeRefFor(root);
        root = VolumeRoot(pb->ioVRefNum);
    }
    else if (std::shared_ptr<VolumeProvider> provider = ProvidedVolume(pb->ioVRefNum))
    {
        // A provided volume is reported as full and locked: its size is the sum of its entries'
        // lengths, with nothing free.
        uint64_t total = 0;
        for (size_t i = 0; i < provider->Count(); ++i)
            total += uint64_t(provider->EntryLength(i));
        pb->ioVTotalBytes = total;
        pb->ioVFreeBytes = 0;
        pb->ioVBlkSiz = 2048;
        pb->ioVAtrb = kVolumeHardwareLocked;
        pb->ioVFSID = provider->FileSystemID();
        if (pb->ioNamePtr)
            CopyToPString(MacNameFromPosix(provider->Name()), pb->ioNamePtr, 27);
        return noErr;
    }
    else
    {
        root = VolumeRoot(pb->ioVRefNum);
        if (root.empty())
            return nsvErr;
    }
    struct statvfs vfs;
    if (statvfs(root.c_str(), &vfs) != 0)
        return ErrnoToOSErr(errno);
    // Block counts are in units of f_frsize, so 1000 blocks of 4096 give 4,096,000 bytes. The free
    // figure uses f_bavail, which leaves out blocks reserved for privileged users.
    pb->ioVTotalBytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    pb->ioVFreeBytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    pb->ioVBlkSiz = uint32_t(vfs.f_frsize);
    pb->ioVAtrb = (vfs.f_flag & ST_RDONLY) ? kVolumeHardwareLocked : 0;
    pb->ioVFSID = IsNetworkFileSystem(MountType(root)) ? kNetworkVolumeFSID : 0;
    if (pb->ioNamePtr)
        CopyToPString(MacNameFromPosix(root == "/" ? std::string("Root") : LeafName(root)), pb->ioNamePtr,
                      27);
    return noErr;
}

OSErr FlushVol(ConstStr63Param, int16_t vRefNum)
{
    const std::string root = VolumeRoot(vRefNum);
    if (root.empty())
        return nsvErr;
    // syncfs accepts any descriptor on the file system, so opening the root folder for reading is
    // enough, even to flush other files' writes.
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoToOSErr(errno);
    const int rc = syncfs(fd);
    close(fd);
    return rc == 0 ? noErr : ErrnoToOSErr(errno);
}
