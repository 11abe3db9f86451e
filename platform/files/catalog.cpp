// The catalog: volumes, folder IDs, item nodes, FSSpec and FSRef over POSIX paths, catalog
// enumeration, Finder information, creating, deleting, renaming and exchanging items.

#include "files_internal.h"
#include "platform/base/mac_time.h"
#include "platform/base/utf8_cut.h"
#include "platform/files/provided_volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files
{

namespace
{

// A mounted file system as the catalog numbers it: its device and the folder it is mounted on.
struct Volume
{
    // Compared with `st_dev` to tell whether a path lies on this volume.
    dev_t device;
    std::string root;
};

// Every table of the catalog under one lock; the calls are short.
struct Catalog
{
    // Not recursive: a function that holds it must not call another one that takes it, such as
    // NodeFor or VolumeRefFor. VolumeRefLocked exists for callers that hold it already.
    std::mutex lock;
    // Only appended to, because a volume's reference number is worked out from its index: index 0
    // is -1, index 1 is -2.
    std::vector<Volume> volumes;
    // The reverse of `folders`; FolderID adds to both under one hold of the lock, so they agree.
    std::map<std::string, int32_t> folderIDs;
    std::vector<std::string> folders; // index = ID - kFirstFolderID
    // The reverse of `nodes`. Nodes count from 1, which leaves 0 free to mean no item.
    std::map<std::string, uint32_t> nodeIDs;
    std::vector<std::string> nodes; // index = node - 1
};

// IDs handed out start above 0 and the reserved root IDs, which FolderPath treats specially.
constexpr int32_t kFirstFolderID = 16;

Catalog& TheCatalog()
{
    // Built on the first call, so the tables are ready even for a caller that runs during static
    // initialisation.
    static Catalog catalog;
    return catalog;
}

// Climbs from `path` as long as the parent is on the same device. With a disk mounted on
// /mnt/disk, /mnt/disk/a/b climbs to /mnt/disk and stops there, because /mnt is on another device.
// A parent that cannot be examined also ends the climb.
std::string FindMountRoot(const std::string& path, dev_t device)
{
    std::string current = path;
    while (current != "/")
    {
        std::string parent = ParentPath(current);
        struct stat st;
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

// The caller holds the catalog's lock. Gives a negative reference number, or 0 when the path
// cannot be examined; a device seen for the first time is added as a new volume.
int16_t VolumeRefLocked(Catalog& c, const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    for (size_t i = 0; i < c.volumes.size(); ++i)
        if (c.volumes[i].device == st.st_dev)
            return int16_t(-int(i) - 1);
    c.volumes.push_back({st.st_dev, FindMountRoot(path, st.st_dev)});
    // The new volume is the last one, so its size-based number agrees with the loop above: the
    // third volume has index 2 and gets -3.
    return int16_t(-int(c.volumes.size()));
}

} // namespace

namespace
{
// One per thread, so a failure on one thread does not overwrite the detail another is about to
// read.
thread_local int tLastPosixError = 0;
}

int LastPosixError()
{
    return tLastPosixError;
}

void ClearLastPosixError()
{
    tLastPosixError = 0;
}

// Besides translating, this records the errno for LastPosixError, since several errors share one
// OSErr and the rest fall to ioErr. Pass errno before any other call can change it.
OSErr ErrnoToOSErr(int error)
{
    // Translating 0 leaves the last recorded error in place; only ClearLastPosixError resets it.
    if (error != 0)
        tLastPosixError = error;
    switch (error)
    {
    case 0:
        return noErr;
    case ENOENT:
        return fnfErr;
    case ENOTDIR:
        return dirNFErr;
    case EEXIST:
    // What rmdir reports for a folder that still has entries; DeleteItem passes it on as dupFNErr.
    case ENOTEMPTY:
        return dupFNErr;
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    case EACCES:
    case EPERM:
        return permErr;
    case EROFS:
        return wrPermErr;
    case EBUSY:
    case ETXTBSY:
        return fBsyErr;
    case EMFILE:
    case ENFILE:
        return tmfoErr;
    case EISDIR:
        return notAFileErr;
    case ENAMETOOLONG:
        return bdNamErr;
    case EBADF:
        return rfNumErr;
    default:
        return ioErr;
    }
}

// Turns a Pascal string into a POSIX leaf name by swapping the separators: the Mac name "a/b"
// becomes "a:b" on disk. `out` is written only on success.
OSErr PosixNameFromMac(const unsigned char* pstr, std::string* out)
{
    if (!pstr || pstr[0] == 0)
        return bdNamErr;
    std::string name(reinterpret_cast<const char*>(pstr + 1), pstr[0]);
    // These would name the folder itself or its parent instead of an item in it.
    if (name == "." || name == "..")
        return bdNamErr;
    for (char& ch : name)
    {
        // A colon separates folders on the Mac and so cannot be in a name; a zero byte would cut
        // the path short in the POSIX calls.
        if (ch == ':' || ch == '\0')
            return bdNamErr;
        if (ch == '/')
            ch = ':';
    }
    *out = name;
    return noErr;
}

// The reverse of PosixNameFromMac. A POSIX leaf cannot contain a slash, so each slash in the
// result stands for exactly one colon on disk.
std::string MacNameFromPosix(const std::string& name)
{
    std::string mac = name;
    std::replace(mac.begin(), mac.end(), ':', '/');
    return mac;
}

// `out` needs room for `maxLength` + 1 bytes, and `maxLength` may be at most 255 to fit the length
// byte. Longer text is cut by bytes, so callers shorten names with CatalogName first where the cut
// matters.
void CopyToPString(const std::string& text, unsigned char* out, size_t maxLength)
{
    const size_t n = std::min(text.size(), maxLength);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// Names up to 63 bytes stay as they are; longer ones are cut and marked with their node, so that
// two long names with the same beginning stay distinct. For node 42 and a name ending in ".txt"
// the suffix is "#0000002A.txt", 13 bytes, which leaves up to 50 bytes of the name.
std::string CatalogName(const std::string& macName, uint32_t node)
{
    if (macName.size() <= 63)
        return macName;
    const size_t dot = macName.find_last_of('.');
    std::string extension;
    // A dot at the very start does not begin an extension, and one longer than 16 bytes with its
    // dot is dropped, so room for the name's beginning remains.
    if (dot != std::string::npos && dot > 0 && macName.size() - dot <= 16)
        extension = macName.substr(dot);
    // Holds the '#', eight hex digits and the terminator.
    char id[10];
    std::snprintf(id, sizeof id, "#%08X", unsigned(node));
    const std::string suffix = id + extension;
    return macName.substr(0, platform::UTF8PrefixLength(macName, 63 - suffix.size())) + suffix;
}

namespace
{

// The node a catalog form names, when `macName` has that form and names an item of `folder`.
bool NodeOfCatalogName(const std::string& folder, const std::string& macName, std::string* path)
{
    // A catalog form is at most 63 bytes, fewer when its cut fell inside a character.
    if (macName.size() > 63 || macName.size() < 63 - 3 - 9 - 15)
        return false;
    // Tries each '#' from the right, because the extension or the name's own text may contain one
    // too.
    for (size_t hash = macName.find_last_of('#'); hash != std::string::npos && hash > 0;
         hash = macName.find_last_of('#', hash - 1))
    {
        if (hash + 9 > macName.size())
            continue;
        const std::string digits = macName.substr(hash + 1, 8);
        // Only upper case digits, as CatalogName writes them.
        if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            continue;
        const uint32_t node = uint32_t(std::strtoul(digits.c_str(), nullptr, 16));
        std::string candidate;
        // The node must be known to this process and its item must lie in this very folder; the
        // paths are compared as text.
        if (!PathOfNode(node, &candidate) || ParentPath(candidate) != folder)
            continue;
        // Builds the form again from the candidate and compares it whole, so that a real name that
        // merely looks like a catalog form is not taken for another item.
        if (CatalogName(MacNameFromPosix(LeafName(candidate)), node) == macName)
        {
            *path = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

// Gives the name on disk for a name from a Mac caller. A catalog form is turned back into the long
// name it was cut from; anything else, including a form whose node is not known, is used
// literally. The item need not exist.
OSErr LeafFromMac(const std::string& folder, const unsigned char* pstr, std::string* leaf)
{
    OSErr err = PosixNameFromMac(pstr, leaf);
    if (err != noErr)
        return err;
    std::string path;
    if (NodeOfCatalogName(folder, MacNameFromPosix(*leaf), &path))
        *leaf = LeafName(path);
    return noErr;
}

// "/a/b" gives "/a"; "/a", "/" and a name without a slash give "/". A trailing slash is not
// stripped, so callers pass paths without one.
std::string ParentPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Empty for "/", which is why SpecFromPath gives that root a name of its own.
std::string LeafName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/docs/a.txt" gives "/docs/._a.txt". The name is two bytes longer than the file's, which matters
// near the file system's limit on names.
std::string SidecarPath(const std::string& path)
{
    return ParentPath(path) + "/._" + LeafName(path);
}

// Takes the lock, so it must not be called while holding it. 0 means the path could not be
// examined.
int16_t VolumeRefFor(const std::string& path)
{
    Catalog& c = TheCatalog();
    std::lock_guard<std::mutex> hold(c.lock);
    return VolumeRefLocked(c, path);
}

std::string VolumeRoot(int16_t vRefNum)
{
    Catalog& c = TheCatalog();
    std::lock_guard<std::mutex> hold(c.lock);
    // Undoes the numbering of VolumeRefLocked: -1 is index 0. A `vRefNum` of 0 or above gives a
    // negative index and so an empty string, which callers turn into nsvErr.
    const int index = -int(vRefNum) - 1;
    if (index < 0 || index >= int(c.volumes.size()))
        return std::string();
    return c.volumes[size_t(index)].root;
}

// Gives the same ID for the same path as long as the process runs. IDs belong to path text, so a
// renamed folder gets a new one, and the old ID still leads to the old path.
int32_t FolderID(const std::string& path)
{
    Catalog& c = TheCatalog();
    std::lock_guard<std::mutex> hold(c.lock);
    const int16_t v = VolumeRefLocked(c, path);
    // A volume's root has the fixed ID and is not entered in the table; FolderPath finds it
    // through the volume instead.
    if (v != 0 && c.volumes[size_t(-v - 1)].root == path)
        return fsRtDirID;
    auto it = c.folderIDs.find(path);
    if (it != c.folderIDs.end())
        return it->second;
    // Taken before the push, so the ID matches the index the path is about to get: the first
    // folder is 16 at index 0.
    const int32_t id = kFirstFolderID + int32_t(c.folders.size());
    c.folders.push_back(path);
    c.folderIDs[path] = id;
    return id;
}

// Both numbers 0 mean the current folder; `dirID` 0 with a volume means that volume's root. For an
// ID from the table `vRefNum` is not looked at, since the ID alone gives the whole path. The
// folder's existence is not checked here.
OSErr FolderPath(int16_t vRefNum, int32_t dirID, std::string* path)
{
    if (dirID == 0 && vRefNum == 0)
    {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return ErrnoToOSErr(errno);
        *path = cwd;
        return noErr;
    }
    if (dirID == fsRtDirID || dirID == 0)
    {
        if (vRefNum == 0)
        {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd))
                return ErrnoToOSErr(errno);
            // The root is asked for without a volume, so the volume of the current folder is used.
            vRefNum = VolumeRefFor(cwd);
        }
        std::string root = VolumeRoot(vRefNum);
        if (root.empty())
            return nsvErr;
        *path = root;
        return noErr;
    }
    // Locked only from here on: VolumeRefFor and VolumeRoot above take the same lock themselves.
    Catalog& c = TheCatalog();
    std::lock_guard<std::mutex> hold(c.lock);
    // In 64 bits, so that a very negative `dirID` cannot overflow the subtraction and passes as a
    // plain negative index.
    const int64_t index = int64_t(dirID) - kFirstFolderID;
    if (index < 0 || index >= int64_t(c.folders.size()))
        return dirNFErr;
    *path = c.folders[size_t(index)];
    return noErr;
}

// Numbers a path, not the file behind it: if the file is replaced, its node names the new one. The
// path need not exist, so FSMakeFSSpec can number an item that is yet to be created.
uint32_t NodeFor(const std::string& path)
{
    Catalog& c = TheCatalog();
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.nodeIDs.find(path);
    if (it != c.nodeIDs.end())
        return it->second;
    c.nodes.push_back(path);
    // The size after the push is the 1-based number; PathOfNode takes the 1 off again.
    const uint32_t node = uint32_t(c.nodes.size());
    c.nodeIDs[path] = node;
    return node;
}

// Success means only that the node was handed out, not that the item is still there; callers that
// care examine the path afterwards.
bool PathOfNode(uint32_t node, std::string* path)
{
    Catalog& c = TheCatalog();
    std::lock_guard<std::mutex> hold(c.lock);
    if (node == 0 || node > c.nodes.size())
        return false;
    *path = c.nodes[node - 1];
    return true;
}

// Works out the path without looking for the item, so that FSpCreate and FSpDirCreate can use it
// for a name that does not exist yet.
OSErr SpecPath(const FSSpec* spec, std::string* path)
{
    if (!spec)
        return paramErr;
    if (ProvidedVolume(spec->vRefNum))
        return vLckdErr; // no path: the calls that reach here would change or move the item
    // A parent of fsRtParID means the volume's root itself; the name in the spec is then not
    // looked at.
    if (spec->parID == fsRtParID)
    {
        std::string root = VolumeRoot(spec->vRefNum);
        if (root.empty())
            return nsvErr;
        *path = root;
        return noErr;
    }
    std::string folder, name;
    OSErr err = FolderPath(spec->vRefNum, spec->parID, &folder);
    if (err != noErr)
        return err;
    if ((err = LeafFromMac(folder, spec->name, &name)) != noErr)
        return err;
    *path = (folder == "/" ? std::string() : folder) + "/" + name;
    return noErr;
}

// The reverse of SpecPath. The path must exist, because the volume is found by examining it.
OSErr SpecFromPath(const std::string& path, FSSpec* spec)
{
    std::memset(spec, 0, sizeof *spec);
    spec->vRefNum = VolumeRefFor(path);
    if (spec->vRefNum == 0)
        return fnfErr;
    const std::string root = VolumeRoot(spec->vRefNum);
    if (path == root)
    {
        spec->parID = fsRtParID;
        // The leaf of "/" is empty, and a spec's name must not be.
        CopyToPString(MacNameFromPosix(root == "/" ? std::string("Root") : LeafName(root)), spec->name, 63);
        return noErr;
    }
    const std::string leaf = MacNameFromPosix(LeafName(path));
    if (leaf.size() > 255)
        return bdNamErr;
    spec->parID = FolderID(ParentPath(path));
    // NodeFor also enters the path in the table, which is what lets LeafFromMac find the long name
    // again from a cut one.
    CopyToPString(CatalogName(leaf, NodeFor(path)), spec->name, 63);
    return noErr;
}

FSFileStamp StampOf(const struct stat& st)
{
    FSFileStamp stamp{};
    stamp.device = uint64_t(st.st_dev);
    stamp.node = uint64_t(st.st_ino);
    stamp.length = int64_t(st.st_size);
    // Widened to 64 bits before multiplying, as nanoseconds since 1970 far exceed 32 bits.
    stamp.modifiedNanoseconds = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return stamp;
}

} // namespace platform::files

using namespace platform::files;

int FSLastPosixError()
{
    return LastPosixError();
}

void FSClearLastPosixError()
{
    ClearLastPosixError();
}

// For a missing item the spec is still filled in and fnfErr returned, so the caller can hand that
// spec to FSpCreate. Other errors do not promise a usable spec.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param name, FSSpec* spec)
{
    if (!spec)
        return paramErr;
    if (std::shared_ptr<VolumeProvider> provider = ProvidedVolume(vRefNum))
    {
        // A provided volume has one folder, its root.
        std::memset(spec, 0, sizeof *spec);
        spec->vRefNum = vRefNum;
        if (!name || name[0] == 0)
        {
            if (dirID != fsRtDirID && dirID != 0)
                return dirNFErr;
            spec->parID = fsRtParID;
            CopyToPString(MacNameFromPosix(provider->Name()), spec->name, 63);
            return noErr;
        }
        if (dirID != fsRtDirID && dirID != 0)
            return dirNFErr;
        // The spec's name holds 63 bytes after its length byte; this check keeps the copy below
        // within it.
        if (name[0] > 63)
            return bdNamErr;
        spec->parID = fsRtDirID;
        std::memcpy(spec->name, name, size_t(name[0]) + 1);
        return ProvidedEntryIndex(*provider, name) >= 0 ? noErr : fnfErr;
    }
    std::string folder;
    OSErr err = FolderPath(vRefNum, dirID, &folder);
    if (err != noErr)
        return err;
    struct stat st;
    // Folder IDs outlive their folders, so a known ID may lead to a path that is gone or is no
    // longer a folder.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return dirNFErr;
    if (!name || name[0] == 0)
        return SpecFromPath(folder, spec); // the folder itself
    std::string leaf;
    if ((err = LeafFromMac(folder, name, &leaf)) != noErr)
        return err;
    std::memset(spec, 0, sizeof *spec);
    spec->vRefNum = VolumeRefFor(folder);
    spec->parID = FolderID(folder);
    const std::string path = (folder == "/" ? std::string() : folder) + "/" + leaf;
    CopyToPString(CatalogName(MacNameFromPosix(leaf), NodeFor(path)), spec->name, 63);
    // Comes after the spec is complete, for the fnfErr case. A link counts as present even when
    // its target is missing.
    if (lstat(path.c_str(), &st) != 0)
        return fnfErr;
    return noErr;
}

// The reference is to the item itself, so a link is not followed, unlike in FSPathMakeRef. The
// item must exist.
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref)
{
    std::string path;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    std::memset(ref, 0, sizeof *ref);
    ref->node = NodeFor(path);
    return noErr;
}

// Links and dot parts are resolved first, so different spellings of one path give the same node.
// Every part of the path must exist.
OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory)
{
    if (!path || !ref)
        return paramErr;
    char resolved[PATH_MAX];
    if (!realpath(reinterpret_cast<const char*>(path), resolved))
        return ErrnoToOSErr(errno);
    struct stat st;
    if (stat(resolved, &st) != 0)
        return ErrnoToOSErr(errno);
    std::memset(ref, 0, sizeof *ref);
    ref->node = NodeFor(resolved);
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

// Gives the path stored for the node without checking that the item is still there. The buffer
// must hold the terminator too; bdNamErr when it does not.
OSErr FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize)
{
    std::string p;
    if (!ref || !path || !PathOfNode(ref->node, &p))
        return paramErr;
    if (p.size() + 1 > maxPathSize)
        return bdNamErr;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}

namespace
{

// UTF-8 to UTF-16 for names; a byte that does not start a valid sequence becomes U+FFFD.
void Utf16FromUtf8(const std::string& s, HFSUniStr255* out)
{
    out->length = 0;
    size_t i = 0;
    auto put = [out](uint16_t u)
    {
        // Units past the 255 that the structure holds are dropped.
        if (out->length < 255)
            out->unicode[out->length++] = u;
    };
    while (i < s.size())
    {
        const uint8_t b = uint8_t(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80)
            cp = b;
        else if ((b & 0xE0) == 0xC0)
            len = 2, cp = b & 0x1F;
        else if ((b & 0xF0) == 0xE0)
            len = 3, cp = b & 0x0F;
        else if ((b & 0xF8) == 0xF0)
            len = 4, cp = b & 0x07;
        if (len > 1)
        {
            // Checked before the loop reads ahead, so a sequence cut off by the end of the string
            // is not read past it.
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k)
            {
                const uint8_t c = uint8_t(s[i + k]);
                ok = (c & 0xC0) == 0x80;
                // Each following byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 =
                // 0xE9.
                cp = (cp << 6) | (c & 0x3F);
            }
            // Only the first byte is consumed, so decoding resumes at the next one and a valid
            // character there is not lost.
            if (!ok)
                cp = 0xFFFD, len = 1;
        }
        i += len;
        if (cp >= 0x10000)
        {
            // Code points past 16 bits take two units: 0x1F600 leaves 0xF600, which gives D83D and
            // DE00.
            cp -= 0x10000;
            put(uint16_t(0xD800 + (cp >> 10)));
            put(uint16_t(0xDC00 + (cp & 0x3FF)));
        }
        else
            put(uint16_t(cp));
    }
}

} // namespace

// Each output is optional and filled only when its pointer is given. An error from the spec comes
// after the name was already written.
OSErr FSGetCatalogInfo(const FSRef* ref, uint32_t whichInfo, void* catalogInfo, HFSUniStr255* outName,
                       FSSpec* fsSpec, FSRef* parentRef)
{
    std::string path;
    if (!ref || !PathOfNode(ref->node, &path))
        return paramErr;
    if (whichInfo != 0 || catalogInfo)
        return paramErr; // no catalog fields are asked by our code
    struct stat st;
    // A node keeps its path after the item is deleted, so this is where a stale reference is
    // noticed.
    if (lstat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    if (outName)
        Utf16FromUtf8(MacNameFromPosix(LeafName(path)), outName);
    if (fsSpec)
    {
        OSErr err = SpecFromPath(path, fsSpec);
        if (err != noErr)
            return err;
    }
    if (parentRef)
    {
        std::memset(parentRef, 0, sizeof *parentRef);
        parentRef->node = NodeFor(ParentPath(path));
    }
    return noErr;
}

OSErr FSpMakePath(const FSSpec* spec, uint8_t* path, uint32_t maxPathSize)
{
    std::string whole;
    const OSErr err = SpecPath(spec, &whole);
    if (err != noErr)
        return err;
    if (!path || whole.size() + 1 > maxPathSize)
        return bdNamErr;
    std::memcpy(path, whole.c_str(), whole.size() + 1);
    return noErr;
}

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode)
{
    std::string path;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    // O_EXCL makes an existing name fail with dupFNErr. It also means the file is ours, so
    // removing it below cannot destroy someone else's.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return ErrnoToOSErr(errno);
    close(fd);
    FInfo info{};
    info.fdType = fileType;
    info.fdCreator = creator;
    if ((err = WriteFinderInfo(path, info)) != noErr)
    {
        // A file without its type and creator is not left behind.
        unlink(path.c_str());
        return err;
    }
    return noErr;
}

OSErr FSpDirCreate(const FSSpec* spec, ScriptCode, int32_t* createdDirID)
{
    std::string path;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    if (mkdir(path.c_str(), 0777) != 0)
        return ErrnoToOSErr(errno);
    if (createdDirID)
        *createdDirID = FolderID(path);
    return noErr;
}

namespace
{

// Whether another process has the file's data fork open: its open fork holds a shared lock on it.
bool OpenElsewhere(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO from stalling the open, and O_NOFOLLOW refuses a link.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Asks for an exclusive lock without waiting; a shared lock held through another open makes
    // that fail with EWOULDBLOCK. A lock that is granted goes away with the close below.
    const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return busy;
}

} // namespace

namespace
{

// Folders are removed only when empty. For a regular file, `busyWhenOpenElsewhere` chooses whether
// a lock held by another process also refuses the deletion; files this program has open are
// refused either way.
OSErr DeleteItem(const FSSpec* spec, bool busyWhenOpenElsewhere)
{
    std::string path;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    if (S_ISDIR(st.st_mode))
        return rmdir(path.c_str()) == 0 ? noErr : ErrnoToOSErr(errno);
    // The program's own open files are busy, as they are on the Mac; a link is removed itself, never
    // what it points at.
    if (S_ISREG(st.st_mode) &&
        (IsOpen(st.st_dev, st.st_ino) || (busyWhenOpenElsewhere && OpenElsewhere(path))))
        return fBsyErr;
    // What the cache keeps about the file goes with its last name (its attributes go with it anyway).
    const int kept = S_ISREG(st.st_mode) && st.st_nlink == 1
                         ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
                         : -1;
    if (unlink(path.c_str()) != 0)
    {
        // close may change errno, so it is saved first.
        const int saved = errno;
        if (kept >= 0)
            close(kept);
        return ErrnoToOSErr(saved);
    }
    if (kept >= 0)
    {
        // Done through the descriptor opened before the unlink, as the name is gone now, and only
        // once the unlink has succeeded.
        ForgetKeptEntry(kept);
        close(kept);
    }
    // The result is ignored, since many files have no sidecar.
    unlink(SidecarPath(path).c_str());
    return noErr;
}

} // namespace

OSErr FSpDelete(const FSSpec* spec)
{
    return DeleteItem(spec, true);
}

// Leaves out the check for locks held by other processes; a file open in this program is still
// fBsyErr.
OSErr FSpDeleteOwnFile(const FSSpec* spec)
{
    return DeleteItem(spec, false);
}

OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName)
{
    std::string path, leaf;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    if ((err = LeafFromMac(ParentPath(path), newName, &leaf)) != noErr)
        return err;
    const std::string target = ParentPath(path) + "/" + leaf;
    struct stat st;
    // rename would silently replace an existing item, so the name is checked first. Renaming an
    // item to its present name gives dupFNErr as well.
    if (lstat(target.c_str(), &st) == 0)
        return dupFNErr;
    if (rename(path.c_str(), target.c_str()) != 0)
        return ErrnoToOSErr(errno);
    // The sidecar (resource fork and Finder information) goes with its file or the rename fails: a
    // name too long for the sidecar's own (two bytes longer) must not leave the file without its
    // resources and the sidecar under the old name.
    if (access(SidecarPath(path).c_str(), F_OK) == 0 &&
        rename(SidecarPath(path).c_str(), SidecarPath(target).c_str()) != 0)
    {
        const int saved = errno;
        // Puts the file back under its old name, beside the sidecar that did not move.
        rename(target.c_str(), path.c_str());
        return ErrnoToOSErr(saved);
    }
    return noErr;
}

// Swaps the contents behind two names while `dest` keeps its owner and permissions. The order is:
// tighten permissions, swap the files, restore `dest`, then move the sidecars; a failure with the
// sidecars swaps the files back.
OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest)
{
    std::string a, b;
    OSErr err = SpecPath(source, &a);
    if (err == noErr)
        err = SpecPath(dest, &b);
    if (err != noErr)
        return err;
    struct stat sa, sb;
    if (lstat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0)
        return fnfErr;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return notAFileErr;
    if (sa.st_dev != sb.st_dev)
        return paramErr; // the Mac exchanges files on one volume only
    // A file its owner may not write counts as locked, as it does in FillCatInfo.
    if (!(sa.st_mode & S_IWUSR) || !(sb.st_mode & S_IWUSR))
        return fLckdErr;
    // The contents of a private file must never be readable by others, not even for a moment: the
    // data that takes the name first gets the stricter of the two permissions, then its own.
    const mode_t strict = (sa.st_mode & sb.st_mode) & 07777;
    // With modes 0644 and 0600 the stricter is 0600, so the data from `a` is already private when
    // it appears under `b`.
    chmod(a.c_str(), strict);
    // One atomic step: at no moment is either name missing or half written.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    {
        const int saved = errno;
        chmod(a.c_str(), sa.st_mode & 07777);
        return ErrnoToOSErr(saved);
    }
    // Each name keeps its owner and permissions. Where the owner cannot be given back (another user's
    // file saved by this one) the group is kept when it may be, and set-id bits are never carried
    // over to a new owner.
    const auto keep = [](const std::string& path, const struct stat& was)
    {
        mode_t mode = was.st_mode & 07777;
        if (lchown(path.c_str(), was.st_uid, was.st_gid) != 0)
        {
            // Keeps only the ordinary permission bits, without set-id and sticky.
            mode &= 0777;
            if (lchown(path.c_str(), uid_t(-1), was.st_gid) != 0)
                mode &= ~mode_t(0070); // another group: it gets none of what the file's group had
        }
        // Last, because changing the owner can clear set-id bits, and because the wider mode
        // should apply only once the owner is settled.
        chmod(path.c_str(), mode);
    };
    // After the swap `b` names the file that was `a`, so it gets the owner and mode recorded for
    // `b` before the swap.
    keep(b, sb);
    // The contents that went to the other name keep the stricter permissions, never wider ones.
    chmod(a.c_str(), strict);
    const std::string sideA = SidecarPath(a), sideB = SidecarPath(b);
    const bool hasA = access(sideA.c_str(), F_OK) == 0, hasB = access(sideB.c_str(), F_OK) == 0;
    int rc = 0;
    if (hasA && hasB)
        rc = renameat2(AT_FDCWD, sideA.c_str(), AT_FDCWD, sideB.c_str(), RENAME_EXCHANGE);
    else if (hasA)
        rc = rename(sideA.c_str(), sideB.c_str());
    else if (hasB)
        rc = rename(sideB.c_str(), sideA.c_str());
    if (rc != 0)
    {
        const int saved = errno;
        // The files swapped back carry the changes made above, so both names get their recorded
        // owner and mode again.
        renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); // put the data back
        keep(b, sb);
        keep(a, sa);
        return ErrnoToOSErr(saved);
    }
    // The sidecar holds the resource fork and Finder information: as private as its file.
    if (access(sideB.c_str(), F_OK) == 0)
        chmod(sideB.c_str(), sb.st_mode & 0666);
    return noErr;
}

// Follows a link and stamps the file it leads to. The stamp is cleared before the lookup, so a
// failure there leaves zeros rather than old values.
OSErr FSpGetFileStamp(const FSSpec* spec, FSFileStamp* stamp)
{
    if (!spec || !stamp)
        return paramErr;
    *stamp = FSFileStamp{};
    if (ProvidedVolume(spec->vRefNum))
        return paramErr;
    std::string path;
    const OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    *stamp = platform::files::StampOf(st);
    return noErr;
}

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* info)
{
    if (spec)
        if (std::shared_ptr<VolumeProvider> provider = ProvidedVolume(spec->vRefNum))
        {
            // A provided volume has entries only directly in its root, so any other parent cannot
            // match.
            const int index = spec->parID == fsRtDirID ? ProvidedEntryIndex(*provider, spec->name) : -1;
            if (spec->parID == fsRtParID)
                return notAFileErr;
            if (index < 0)
                return fnfErr;
            *info = provider->EntryInfo(size_t(index));
            return noErr;
        }
    std::string path;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    if (S_ISDIR(st.st_mode))
        return notAFileErr;
    if ((err = ReadFinderInfo(path, info)) != noErr)
        return err;
    // Links are shown to callers as aliases; the flag is added to the answer and not stored.
    if (S_ISLNK(st.st_mode))
        info->fdFlags |= kIsAlias;
    return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* info)
{
    std::string path;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    // Folders and links are refused; only a regular file has its Finder information written.
    if (!S_ISREG(st.st_mode))
        return notAFileErr;
    return WriteFinderInfo(path, *info);
}

// With no name the spec is the folder itself, and the answer is notAFileErr.
OSErr HGetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param name, FInfo* info)
{
    FSSpec spec;
    OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
    return err == noErr ? FSpGetFInfo(&spec, info) : err;
}

OSErr HSetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param name, const FInfo* info)
{
    FSSpec spec;
    OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
    return err == noErr ? FSpSetFInfo(&spec, info) : err;
}

namespace
{

// The entries of a folder as the catalog lists them: sorted by name, without the sidecars.
OSErr ListFolder(const std::string& folder, std::vector<std::string>* names)
{
    DIR* d = opendir(folder.c_str());
    // A folder that has gone is dirNFErr here, where ErrnoToOSErr would say fnfErr.
    if (!d)
        return errno == ENOENT ? dirNFErr : ErrnoToOSErr(errno);
    while (dirent* e = readdir(d))
    {
        const std::string n = e->d_name;
        if (n == "." || n == ".." || n.rfind("._", 0) == 0)
            continue;
        names->push_back(n);
    }
    closedir(d);
    // readdir promises no order; sorting gives an unchanged folder the same index for each item on
    // every call.
    std::sort(names->begin(), names->end());
    return noErr;
}

// Fills the file or folder form of the block, depending on `st`, which must come from lstat so
// that links can be told apart. The name is written only if the caller gave a buffer, which needs
// 64 bytes.
void FillCatInfo(const std::string& path, const struct stat& st, CInfoPBRec* pb)
{
    HFileInfo& f = pb->hFileInfo;
    if (f.ioNamePtr)
    {
        // Too long for a catalog name: its catalog form, which names this item and no other.
        CopyToPString(CatalogName(MacNameFromPosix(LeafName(path)), NodeFor(path)), f.ioNamePtr, 63);
    }
    f.ioFlAttrib = 0;
    f.ioVRefNum = VolumeRefFor(path);
    if (S_ISDIR(st.st_mode))
    {
        DirInfo& d = pb->dirInfo;
        d.ioFlAttrib = kioFlAttribDirMask;
        d.ioDrDirID = FolderID(path);
        d.ioDrParID = d.ioDrDirID == fsRtDirID ? fsRtParID : FolderID(ParentPath(path));
        std::memset(&d.ioDrUsrWds, 0, sizeof d.ioDrUsrWds);
        std::vector<std::string> names;
        // A folder that cannot be read is reported with a count of 0, not as an error.
        ListFolder(path, &names);
        d.ioDrNmFls = int64_t(names.size());
        // The creation date is filled from `st_ctime`, the time of the last status change.
        d.ioDrCrDat = platform::MacLocalSeconds(st.st_ctime);
        d.ioDrMdDat = platform::MacLocalSeconds(st.st_mtime);
        return;
    }
    // This overwrites the folder ID the caller passed in, so a caller stepping through a folder
    // must set `ioDirID` again before each call.
    f.ioDirID = int32_t(NodeFor(path));
    f.ioFlParID = FolderID(ParentPath(path));
    std::memset(&f.ioFlFndrInfo, 0, sizeof f.ioFlFndrInfo);
    ReadFinderInfo(path, &f.ioFlFndrInfo);
    if (S_ISLNK(st.st_mode))
        f.ioFlFndrInfo.fdFlags |= kIsAlias;
    if (!(st.st_mode & S_IWUSR))
        f.ioFlAttrib |= kioFlAttribLockedMask;
    // The size of a link is the length of its target's path, not of any data, so 0 is reported.
    f.ioFlLgLen = S_ISLNK(st.st_mode) ? 0 : int64_t(st.st_size);
    f.ioFlRLgLen = S_ISREG(st.st_mode) ? ResourceForkLength(path) : 0;
    f.ioFlCrDat = platform::MacLocalSeconds(st.st_ctime);
    f.ioFlMdDat = platform::MacLocalSeconds(st.st_mtime);
}

} // namespace

// `ioFDirIndex` chooses the item: negative for the folder itself, 0 for the item named by
// `ioNamePtr`, and from 1 up for a position in the sorted listing.
OSErr PBGetCatInfoSync(CInfoPBRec* pb)
{
    if (!pb)
        return paramErr;
    HFileInfo& f = pb->hFileInfo;
    if (std::shared_ptr<VolumeProvider> provider = ProvidedVolume(f.ioVRefNum))
        return ProvidedCatInfo(provider, pb);
    std::string folder;
    OSErr err = FolderPath(f.ioVRefNum, f.ioDirID, &folder);
    if (err != noErr)
        return err;
    std::string path;
    if (f.ioFDirIndex < 0)
        path = folder;
    else if (f.ioFDirIndex == 0)
    {
        std::string leaf;
        if ((err = LeafFromMac(folder, f.ioNamePtr, &leaf)) != noErr)
            return err;
        path = (folder == "/" ? std::string() : folder) + "/" + leaf;
    }
    else
    {
        std::vector<std::string> names;
        // The folder is listed afresh on each call, so items added or deleted between calls shift
        // the positions after them.
        if ((err = ListFolder(folder, &names)) != noErr)
            return err;
        // Going past the last item is how a caller counting up from 1 learns that the folder is
        // finished.
        if (size_t(f.ioFDirIndex) > names.size())
            return fnfErr;
        path = (folder == "/" ? std::string() : folder) + "/" + names[size_t(f.ioFDirIndex) - 1];
    }
    // Links are described, never followed.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    FillCatInfo(path, st, pb);
    return noErr;
}
