// Files named by URLs over the File Manager. Paths are absolute POSIX paths in UTF-8; Mac names are
// the same bytes, with a POSIX ':' shown as '/'.

#include "tessel/core/ZFile.h"

#include "platform/base/byte_order.h"
#include "tessel/core/ZFiletype.h"
#include "tessel/core/ZThrow.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvel
{

namespace
{

constexpr uint32_t kCopyBlockBytes = 131072;
// In bytes, without the closing NUL, which CreateTempFile adds after checking the length.
constexpr size_t kMaxTempPath = 511;

// The folder part of a path: "/a/b" gives "/a", while "/a" and a path without a slash give "/".
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The part after the last slash. A path that ends in a slash gives an empty name, which MacName
// refuses.
std::string LeafOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Mac name of at most maxLength bytes; false when it is longer.
bool MacName(const std::string& posixName, size_t maxLength, unsigned char* out)
{
    if (posixName.empty() || posixName.size() > maxLength)
        return false;
    // A Pascal string: the length byte comes first and no NUL follows, so out needs maxLength + 1
    // bytes.
    out[0] = uint8_t(posixName.size());
    for (size_t i = 0; i < posixName.size(); i++)
        out[i + 1] = posixName[i] == ':' ? '/' : uint8_t(posixName[i]);
    return true;
}

// Succeeds only for an item that exists, since an FSRef cannot name a missing one. GetFSSpec
// relies on this to tell the two cases apart.
bool RefForPath(const std::string& path, FSRef* ref, Boolean* isDirectory = nullptr)
{
    return !path.empty() &&
           FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), ref, isDirectory) == noErr;
}

// The catalog's ID of an existing folder.
bool FolderIDOf(const std::string& folder, int16_t* vRefNum, int32_t* dirID)
{
    FSRef ref;
    Boolean isDirectory = false;
    if (!RefForPath(folder, &ref, &isDirectory) || !isDirectory)
        return false;
    FSSpec self;
    if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &self, nullptr) != noErr)
        return false;
    *vRefNum = self.vRefNum;
    // The root folder of a volume has no real parent to search, but its own ID is a fixed
    // constant.
    if (self.parID == fsRtParID)
    {
        *dirID = fsRtDirID;
        return true;
    }
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = self.name;
    pb.dirInfo.ioVRefNum = self.vRefNum;
    // On entry this is the ID of the parent, in which the name is looked up; the call replaces it
    // with the folder's own ID, which is what the caller needs.
    pb.dirInfo.ioDrDirID = self.parID;
    // Index 0 asks for the item by name and parent ID instead of by its place in a listing.
    pb.dirInfo.ioFDirIndex = 0;
    if (PBGetCatInfoSync(&pb) != noErr || !(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask))
        return false;
    *dirID = pb.dirInfo.ioDrDirID;
    return true;
}

// The caller owns the result and must release it. Null when the path is not valid UTF-8 or no URL
// can be made.
CFURLRef UrlForPath(const std::string& path)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    if (!text)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    return url;
}

// Takes over the reference that a CFURLCopy call returns and releases it once the ZString is
// built; null becomes an empty string.
ZString Adopt(CFStringRef text)
{
    if (!text)
        return ZString("");
    ZString result(text, -1);
    CFRelease(text);
    return result;
}

// Gives 0 for a mode other than 1, 2 or 3, which Open takes as a mode it cannot grant.
int8_t PermissionFor(zfilemode mode)
{
    switch (mode)
    {
    case 1:
        return fsRdPerm;
    case 2:
        return fsWrPerm;
    case 3:
        return fsRdWrPerm;
    default:
        return 0;
    }
}

// Empties the folder of everything but the lock file and sub-folders.
void EmptyFolder(const std::string& folder, const char* keep)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Names are gathered first and removed after closedir, because deleting entries during a
    // readdir pass can disturb the listing.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            std::strcmp(entry->d_name, keep) != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        struct stat st;
        // lstat looks at a symbolic link itself, so a link to a folder is unlinked like a file and
        // its target is left alone.
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(path.c_str());
    }
}

// Copies one open fork onto another from its start, in blocks; false at the first failure.
bool CopyFork(int16_t from, int16_t to, std::vector<uint8_t>& buffer)
{
    int64_t length = 0;
    if (GetEOF(from, &length) != noErr || SetEOF(to, length) != noErr ||
        SetFPos(from, fsFromStart, 0) != noErr || SetFPos(to, fsFromStart, 0) != noErr)
        return false;
    for (;;)
    {
        int32_t count = int32_t(buffer.size());
        const OSErr readErr = FSRead(from, &count, buffer.data());
        if (readErr != noErr && readErr != eofErr)
            return false;
        // The last read can return bytes together with eofErr, so the write comes before the end
        // test. With blocks of 131072, a fork of 300000 bytes arrives as 131072, 131072 and then
        // 37856 with eofErr.
        if (count > 0 && FSWrite(to, &count, buffer.data()) != noErr)
            return false;
        if (readErr == eofErr)
            return true;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and naming

ZFile::ZFile() = default;

// Takes its own reference to the URL; the caller keeps, and still has to release, the one it
// holds.
ZFile::ZFile(CFURLRef url) : mUrl(url ? static_cast<CFURLRef>(CFRetain(url)) : nullptr) {}

// Only the URL is shared. The copy starts closed, with no fork, mode or file type taken from
// other, so each object closes just the fork it opened itself.
ZFile::ZFile(const ZFile& other) : mUrl(other.mUrl ? static_cast<CFURLRef>(CFRetain(other.mUrl)) : nullptr) {}

ZFile::~ZFile()
{
    // Calls the File Manager directly because Close throws on failure, which a destructor must not
    // do.
    if (mForkRef != 0)
        FSClose(mForkRef);
    if (mUrl)
        CFRelease(mUrl);
}

// Reports 0 for a closed file whatever mMode holds, since SetMode and a failed Open can leave a
// value there.
zfilemode ZFile::Mode() const
{
    return mForkRef != 0 ? mMode : 0;
}

// Changes the recorded mode only. An open fork keeps the permission it was opened with, and Write
// checks that permission, not the mode.
void ZFile::SetMode(zfilemode mode)
{
    mMode = mode;
}

void ZFile::SetIsTemporary(bool temporary)
{
    mTemporary = temporary;
}

bool ZFile::IsOpened() const
{
    return mForkRef != 0;
}

int16_t ZFile::Handle()
{
    return mForkRef;
}

// Resolves a relative URL against its base, unlike Path. Empty without a URL or when the path does
// not fit in PATH_MAX bytes; the lookups below then fail.
std::string ZFile::AbsolutePath() const
{
    if (!mUrl)
        return {};
    char path[PATH_MAX];
    if (!CFURLGetFileSystemRepresentation(mUrl, true, reinterpret_cast<uint8_t*>(path), sizeof path))
        return {};
    return path;
}

ZString ZFile::Filename() const
{
    return mUrl ? Adopt(CFURLCopyLastPathComponent(mUrl)) : ZString("");
}

ZString ZFile::Path() const
{
    return mUrl ? Adopt(CFURLCopyFileSystemPath(mUrl, kCFURLPOSIXPathStyle)) : ZString("");
}

ZString ZFile::Ext() const
{
    return mUrl ? Adopt(CFURLCopyPathExtension(mUrl)) : ZString("");
}

// Compares the two URLs, not catalog entries. A file without a URL equals nothing, not even
// another one without a URL.
bool ZFile::PathEquivalent(boost::shared_ptr<ZFile> other)
{
    if (!other || !mUrl || !other->mUrl)
        return false;
    return mUrl->Path() == other->mUrl->Path() && mUrl->Base() == other->mUrl->Base() &&
           mUrl->IsDirectory() == other->mUrl->IsDirectory();
}

// Lends the reference without retaining it: the caller must not release it, and must retain it to
// use it beyond the next SetUrl or the end of this object. Without a URL, url is left alone.
bool ZFile::GetUrl(CFURLRef& url) const
{
    if (!mUrl)
        return false;
    url = mUrl;
    return true;
}

void ZFile::SetUrl(FSRef ref)
{
    char path[PATH_MAX];
    if (FSRefMakePath(&ref, reinterpret_cast<uint8_t*>(path), sizeof path) != noErr)
        return;
    CFURLRef url = UrlForPath(path);
    if (!url)
        return;
    // The old URL is released only once the new one exists, so a failure above leaves the file
    // named as before.
    if (mUrl)
        CFRelease(mUrl);
    mUrl = url;
}

bool ZFile::GetFSRef(FSRef* ref) const
{
    return RefForPath(AbsolutePath(), ref);
}

// Works for a file that exists and for one about to be created, which is why Open can pass the
// result to FSpCreate. For a missing file the folder must exist and the name must fit in 63 bytes.
bool ZFile::GetFSSpec(FSSpec* spec) const
{
    const std::string path = AbsolutePath();
    if (path.empty())
        return false;
    FSRef ref;
    if (RefForPath(path, &ref))
        return FSGetCatalogInfo(&ref, 0, nullptr, nullptr, spec, nullptr) == noErr;
    // A file that does not exist yet: its folder and its name.
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    unsigned char name[64];
    if (!FolderIDOf(ParentOf(path), &vRefNum, &dirID) || !MacName(LeafOf(path), 63, name))
        return false;
    // fnfErr is a success here: the spec is filled in and names a file that is not there yet.
    const OSErr err = FSMakeFSSpec(vRefNum, dirID, name, spec);
    return err == noErr || err == fnfErr;
}

bool ZFile::Exists() const
{
    FSSpec spec;
    if (!GetFSSpec(&spec))
        return false;
    FInfo info;
    // The listed codes mean that the file cannot be reached; success and any other error both
    // count as existing.
    switch (FSpGetFInfo(&spec, &info))
    {
    case bdNamErr:
    case -53: // volume off line
    case -56: // no such drive
    case dirNFErr:
    case -124: // volume gone
    case notAFileErr:
    case fnfErr:
        return false;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------------------------------
// Opening, closing, deleting and renaming

bool ZFile::Open(zfilemode mode, bool create)
{
    const int8_t permission = PermissionFor(mode);
    if (mForkRef != 0)
    {
        // The fork keeps the permission it was opened with, so only the same mode can be granted.
        if (permission == 0 || permission != mPermission)
            return false;
        // Nothing else happens on a second Open in the same mode: the position stays, and mode 2
        // does not empty the file again. The mode is set afresh because SetMode may have changed
        // it.
        mMode = mode;
        return true;
    }
    mMode = mode;
    FSSpec spec;
    if (!GetFSSpec(&spec))
        return false;
    if (create)
        FSpCreate(&spec, 0, 0, 0); // an existing file stays as it is
    if (permission == 0)
        ZTHROW(-1, "Unexepected Open Mode");
    int16_t ref = 0;
    if (FSpOpenDF(&spec, permission, &ref) != noErr)
        return false;
    // Writing replaces the file: what the caller writes is the whole file.
    if (mode == 2 && SetEOF(ref, 0) != noErr)
    {
        // The fork is not yet stored in mForkRef, so neither Close nor the destructor would close
        // it.
        FSClose(ref);
        return false;
    }
    // Set only after every step has worked, because a nonzero mForkRef is what marks the file as
    // open.
    mForkRef = ref;
    mPermission = permission;
    return true;
}

void ZFile::Close()
{
    // Closing a closed file does nothing, so callers such as ExchangeFileData need not check
    // first.
    if (mForkRef == 0)
        return;
    if (FSClose(mForkRef) != noErr)
        ZTHROW(-1, "Unable to close file");
    mForkRef = 0;
    mMode = 0;
    mPermission = 0;
}

bool ZFile::Delete()
{
    FSRef ref;
    FSSpec spec;
    if (!GetFSRef(&ref) || !GetFSSpec(&spec))
        return false;
    OSErr err = FSpDelete(&spec);
    // The File Manager will not delete a file that is open. unlink removes the name at once, and
    // forks already open go on working until they are closed.
    if (err == fBsyErr)
    {
        const std::string path = AbsolutePath();
        err = path.size() < 1024 && unlink(path.c_str()) == 0 ? noErr : OSErr(ioErr);
    }
    return err == noErr;
}

void ZFile::Rename(ZString name)
{
    FSRef ref;
    FSSpec spec;
    unsigned char newName[256];
    std::string utf8;
    if (CFStringRef chars = name)
    {
        // Room for the longest UTF-8 form of the name plus the NUL. If the conversion fails, utf8
        // stays empty and MacName refuses it below.
        std::vector<char> bytes(
            size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(chars), kCFStringEncodingUTF8)) + 1);
        if (CFStringGetCString(chars, bytes.data(), CFIndex(bytes.size()), kCFStringEncodingUTF8))
            utf8 = bytes.data();
    }
    // A '/' would split the name into folders, so it is refused, while a ':' passes and MacName
    // stores it as '/'. The tests run from left to right, so FSpRename is reached only when the
    // others have passed.
    if (!GetFSRef(&ref) || !GetFSSpec(&spec) || utf8.find('/') != std::string::npos ||
        !MacName(utf8, 255, newName) || FSpRename(&spec, newName) != noErr)
        ZTHROW(-1, "Problem changing file name");
    // mUrl still holds the old name, so the new path is built from its folder and the new leaf,
    // then looked up to set the URL.
    FSRef renamed;
    if (RefForPath(ParentOf(AbsolutePath()) + "/" + utf8, &renamed))
        SetUrl(renamed);
}

// ---------------------------------------------------------------------------------------------------
// Position, reading and writing

int64_t ZFile::Size() const
{
    int64_t length = 0;
    if (mForkRef == 0 || GetEOF(mForkRef, &length) != noErr)
        ZTHROW(-1, "Cannot get source file size");
    return length;
}

void ZFile::Seek(int64_t position)
{
    if (mForkRef == 0 || SetFPos(mForkRef, fsFromStart, position) != noErr)
        ZTHROW(-1, "Error Setting file position using Seek()");
}

// Unlike Size and Seek, this does not throw on a closed file but returns 0.
int64_t ZFile::CurrentPos() const
{
    int64_t position = 0;
    if (mForkRef != 0)
        GetFPos(mForkRef, &position);
    return position;
}

// Only ever lengthens the fork. ZBufferedFile::Flush calls it before seeking, because SetFPos
// refuses a position past the end.
void ZFile::ExtendTo(int64_t length)
{
    int64_t now = 0;
    if (mForkRef != 0 && GetEOF(mForkRef, &now) == noErr && now < length)
        SetEOF(mForkRef, length);
}

uint32_t ZFile::Read(void* buffer, uint32_t count)
{
    if (mForkRef == 0 || mMode == 2 || mPermission == fsWrPerm)
        ZTHROW(-1, "File not open for Reading");
    // FSRead takes a signed count and overwrites it with the number of bytes moved. The size test
    // below comes before the call, so a count that turned negative here is never used.
    int32_t actual = int32_t(count);
    // Reaching the end early gives eofErr and therefore throws, so a caller must not ask for more
    // bytes than remain.
    if (count > uint32_t(INT32_MAX) || FSRead(mForkRef, &actual, buffer) != noErr)
        ZTHROW(-1, "Problem reading value from ZFile");
    return uint32_t(actual);
}

uint32_t ZFile::ReadInt32(long& value)
{
    if (mForkRef == 0)
        ZTHROW(-1, "File not open for Reading");
    uint8_t bytes[4];
    int32_t actual = 4;
    if (FSRead(mForkRef, &actual, bytes) != noErr)
        ZTHROW(-1, "Problem reading Int32 from ZFile");
    // Stored big-endian. The cast to int32_t carries the sign into a wider long: FF FF FF FE gives
    // -2, not 4294967294.
    value = long(int32_t(platform::ReadBE32(bytes)));
    return 4;
}

uint32_t ZFile::ReadInt16(short& value)
{
    if (mForkRef == 0)
        ZTHROW(-1, "File not open for Reading");
    uint8_t bytes[2];
    int32_t actual = 2;
    // The result is judged by the byte count, not the error code: near the end of the file this
    // returns 0 or 1 and leaves value alone, where ReadInt32 throws.
    FSRead(mForkRef, &actual, bytes);
    if (actual == 2)
        value = short(int16_t(platform::ReadBE16(bytes)));
    return uint32_t(actual);
}

uint32_t ZFile::Write(const void* buffer, uint32_t count)
{
    int32_t actual = int32_t(count);
    if (mForkRef == 0 || mPermission == fsRdPerm || count > uint32_t(INT32_MAX) ||
        FSWrite(mForkRef, &actual, buffer) != noErr)
        ZTHROW(-1, "Error writing data to file");
    return uint32_t(actual);
}

// Keeps the low 32 bits of value, big-endian. Failure does not throw as in Write; it shows as a
// return below 4, and a closed file gives 0.
uint32_t ZFile::WriteInt32(long value)
{
    uint8_t bytes[4];
    platform::WriteBE32(bytes, uint32_t(int32_t(value)));
    int32_t actual = 4;
    if (mForkRef == 0 || FSWrite(mForkRef, &actual, bytes) != noErr)
        return mForkRef == 0 ? 0 : uint32_t(actual);
    return uint32_t(actual);
}

uint32_t ZFile::WriteInt16(short value)
{
    uint8_t bytes[2];
    platform::WriteBE16(bytes, uint16_t(int16_t(value)));
    int32_t actual = 2;
    if (mForkRef == 0)
        return 0;
    FSWrite(mForkRef, &actual, bytes);
    return uint32_t(actual);
}

// Nothing is held back in this class, since its writes go straight to FSWrite; ZBufferedFile
// overrides this to write out its window.
void ZFile::Flush() {}

// ---------------------------------------------------------------------------------------------------
// File types

bool ZFile::IsFileType(boost::shared_ptr<ZFiletype> type) const
{
    if (!type)
        return false;
    FSSpec spec;
    FInfo info;
    // A missing code on either side says nothing, so then the extension decides.
    if (type->mactype != 0 && GetFSSpec(&spec) && FSpGetFInfo(&spec, &info) == noErr && info.fdType != 0 &&
        info.fdType == type->mactype)
        return true;
    if (!type->winext || !type->winext[0])
        return false;
    // Ext has no leading dot, so winext must be given without one too.
    return Ext().IsEqual(ZString(type->winext));
}

void ZFile::SetFileType(boost::shared_ptr<ZFiletype> type)
{
    // The type is remembered even when the file does not exist yet; the Finder information is
    // changed only for a file that does.
    mFileType = type;
    FSRef ref;
    FSSpec spec;
    FInfo info;
    if (!type || !GetFSRef(&ref) || !GetFSSpec(&spec) || FSpGetFInfo(&spec, &info) != noErr)
        return;
    // The information was read first and only the type is replaced, so the creator and flags are
    // written back as they were.
    info.fdType = type->mactype;
    FSpSetFInfo(&spec, &info);
}

boost::shared_ptr<ZFiletype> ZFile::FileType() const
{
    return mFileType;
}

// ---------------------------------------------------------------------------------------------------
// Copies and exchanges

bool ZFile::CopyFileTo(boost::shared_ptr<ZFile> destination, bool)
{
    std::vector<uint8_t> buffer(kCopyBlockBytes);
    const bool wasOpen = IsOpened();
    Open(1, false);
    // Kept so that a source the caller already had open gets its position back after the copy.
    const int64_t position = CurrentPos();
    destination->Open(2, true);

    int64_t length = 0;
    if (mForkRef == 0 || GetEOF(mForkRef, &length) != noErr)
        ZTHROW(-1, "Cannot get source file size");
    const int16_t to = destination->Handle();
    // Setting the full length before copying makes a lack of space show up here, before data is
    // written.
    if (to == 0 || SetEOF(to, length) != noErr)
        ZTHROW(-1, "Cannot set destination file size");
    if (SetFPos(mForkRef, fsFromStart, 0) != noErr)
        ZTHROW(-1, "Cannot set source file position");
    if (SetFPos(to, fsFromStart, 0) != noErr)
        ZTHROW(-1, "Cannot set destination file position");
    for (;;)
    {
        int32_t count = int32_t(kCopyBlockBytes);
        const OSErr readErr = FSRead(mForkRef, &count, buffer.data());
        // Written before the end test, because the final short block arrives together with eofErr.
        if (count > 0 && FSWrite(to, &count, buffer.data()) != noErr)
            ZTHROW(-1, "Error copying data to desination file");
        if (readErr == eofErr)
            break;
        if (readErr != noErr)
            ZTHROW(-1, "Error reading data from source file");
    }

    // The resource fork, when the source has one; failures here are not reported.
    FSSpec from, into;
    if (GetFSSpec(&from) && destination->GetFSSpec(&into))
    {
        int16_t fromFork = 0, intoFork = 0;
        int64_t forkLength = 0;
        if (FSpOpenRF(&from, fsRdPerm, &fromFork) == noErr)
        {
            if (GetEOF(fromFork, &forkLength) == noErr && forkLength > 0 &&
                FSpOpenRF(&into, fsWrPerm, &intoFork) == noErr)
            {
                CopyFork(fromFork, intoFork, buffer);
                FSClose(intoFork);
            }
            FSClose(fromFork);
        }
    }

    SetFPos(mForkRef, fsFromStart, position);
    // Closes the source only if this call opened it. The destination is closed in either case.
    if (!wasOpen)
        Close();
    destination->Close();

    // Type, creator and Finder flags are not part of either fork, so they are copied separately
    // once the destination is closed.
    FInfo info;
    if (GetFSSpec(&from) && destination->GetFSSpec(&into) && FSpGetFInfo(&from, &info) == noErr)
        FSpSetFInfo(&into, &info);
    return true;
}

bool ZFile::MoveFileTo(boost::shared_ptr<ZFile> destination, bool)
{
    if (!destination)
        return false;
    // Both files are closed before the exchange, which also lets a buffered file write out its
    // window first.
    destination->Close();
    Close();
    FSRef ref;
    FSSpec from, into;
    if (!GetFSRef(&ref) || !GetFSSpec(&from))
        ZTHROW(-1, "Cannot access source file specification");
    // The destination has to exist already, since GetFSRef fails for a missing file and an
    // exchange needs two.
    if (!destination->GetFSRef(&ref) || !destination->GetFSSpec(&into))
        ZTHROW(-1, "Cannot access destination file specification");
    if (FSpExchangeFiles(&from, &into) != noErr)
        ZTHROW(-1, "File move operation failed");
    return true;
}

namespace
{

// Puts the contents of from into to: by exchange where the file system allows it (from then holds
// what to held), else by copy. False when neither worked; both files end closed.
bool Transfer(const boost::shared_ptr<ZFile>& from, const boost::shared_ptr<ZFile>& to)
{
    // MoveFileTo reports a refused exchange by throwing, so the exception is swallowed here and
    // the copy is tried instead.
    try
    {
        if (from->MoveFileTo(to, false))
            return true;
    }
    catch (const ZException&)
    {
    }
    bool copied = false;
    try
    {
        copied = from->CopyFileTo(to, false);
    }
    catch (const ZException&)
    {
    }
    // A copy that threw part way leaves its files open; closing them lets the next step, which may
    // be an undo, open them afresh.
    try
    {
        from->Close();
        to->Close();
    }
    catch (const ZException&)
    {
    }
    return copied;
}

} // namespace

bool ZFile::ExchangeFileData(boost::shared_ptr<ZFile> other)
{
    if (!other)
        return false;
    Close();
    other->Close();
    boost::shared_ptr<ZFile> temporary = CreateTempFile(Ext());
    if (!temporary)
        return false;
    temporary->Close();
    // Plain ZFile objects on the same URLs do the work, so the caller's own objects stay closed
    // throughout.
    const boost::shared_ptr<ZFile> self(new ZFile(*this));
    const boost::shared_ptr<ZFile> theOther(new ZFile(*other));

    // This file's contents are parked in the temporary file, the other's move here, and the parked
    // contents go to the other. Each undo works on contents alone, so it does not matter whether a
    // step exchanged or copied.
    if (!Transfer(self, temporary))
    {
        temporary->Delete();
        return false;
    }
    bool undone = true;
    // Say this file held A and the other B, with A now parked. If B cannot move here, A goes back
    // from the temporary file. If B moved but A cannot reach the other file, B is sent back first
    // and then A, as this file has to give up B before it takes A again.
    if (!Transfer(theOther, self))
        undone = Transfer(boost::shared_ptr<ZFile>(new ZFile(*temporary)), self);
    else if (!Transfer(boost::shared_ptr<ZFile>(new ZFile(*temporary)), theOther))
        undone = Transfer(self, theOther) && Transfer(boost::shared_ptr<ZFile>(new ZFile(*temporary)), self);
    else
    {
        temporary->Delete();
        return true;
    }
    // The temporary file holds this file's former contents until they are back in place.
    if (undone)
        temporary->Delete();
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Temporary files

std::string ZFile::TemporaryFolder()
{
    // Worked out once per process and then shared by every caller. If a step fails the string
    // stays empty for the life of the process, and CreateTempFile returns null.
    static std::once_flag once;
    static std::string folder;
    std::call_once(
        once,
        []
        {
            int16_t vRefNum = 0;
            int32_t dirID = 0;
            FSSpec spec;
            FSRef ref;
            char base[PATH_MAX];
            if (FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID) != noErr ||
                FSMakeFSSpec(vRefNum, dirID, nullptr, &spec) != noErr || FSpMakeFSRef(&spec, &ref) != noErr ||
                FSRefMakePath(&ref, reinterpret_cast<uint8_t*>(base), sizeof base) != noErr)
                return;
            char name[64];
            std::snprintf(name, sizeof name, "/TesselTemporaryItems-%lu",
                          static_cast<unsigned long>(geteuid()));
            // With a base of "/" nothing goes in front of name, which brings its own slash, so the
            // path does not start with two.
            const std::string path = std::string(std::strcmp(base, "/") == 0 ? "" : base) + name;
            // The result is not needed: the folder may be there from an earlier run, and the lstat
            // below decides whether it can be used.
            mkdir(path.c_str(), 0700);
            // The folder lies in a place every user can write to: it must be ours and real.
            struct stat st;
            if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
                return;
            // mkdir leaves an existing folder's permissions alone, so they are set again for the
            // owner only.
            chmod(path.c_str(), 0700);
            // Every process that makes temporary files holds a shared lock for its life;
            // the one that finds no other holder empties the folder first.
            const char* lockName = ".lock";
            // The descriptor is deliberately never closed, because the lock lasts only as long as
            // it is open. O_CLOEXEC keeps programs started by this process from holding the lock
            // on.
            const int lock =
                open((path + "/" + lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (lock < 0)
                return;
            // The exclusive lock is granted without waiting only when no other process holds a
            // shared one, so files still in use by another process are not removed.
            if (flock(lock, LOCK_EX | LOCK_NB) == 0)
                EmptyFolder(path, lockName);
            // Turns the lock into a shared one, so that further processes can join while none of
            // them can empty the folder.
            flock(lock, LOCK_SH);
            // Assigned last, so a nonempty string means that each step above succeeded.
            folder = path;
        });
    return folder;
}

boost::shared_ptr<ZFile> ZFile::CreateTempFile(const ZString& extension)
{
    const std::string folder = TemporaryFolder();
    if (folder.empty())
        return {};
    // The dot is part of the suffix: "txt" gives a name like ZTempFile, six characters, then
    // ".txt". A null extension leaves a name that ends in the dot.
    std::string suffix = ".";
    if (CFStringRef text = extension)
    {
        std::vector<char> bytes(
            size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8)) + 1);
        if (!CFStringGetCString(text, bytes.data(), CFIndex(bytes.size()), kCFStringEncodingUTF8))
            ZTHROW(-1, "Unable to create temporary file");
        suffix += bytes.data();
    }
    std::string pattern = folder + "/ZTempFileXXXXXX" + suffix;
    // The name must stay a name in the folder.
    if (pattern.size() > kMaxTempPath || suffix.find('/') != std::string::npos)
        ZTHROW(-1, "Unable to create temporary file");
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // Replaces the six X characters in place and creates the file in the same step, so two callers
    // cannot get one name. The suffix length tells it how many bytes after the X characters to
    // leave alone.
    const int fd = mkstemps(path.data(), int(suffix.size()));
    if (fd < 1)
        ZTHROW(-1, "Unable to create temporary file");
    // Only the file on disk is wanted; the ZFile starts closed and opens its own fork through the
    // URL.
    close(fd);
    CFURLRef url = UrlForPath(path.data());
    if (!url)
        ZTHROW(-1, "Unable to create temporary file");
    boost::shared_ptr<ZFile> file(new ZFile(url));
    // The ZFile retained the URL, so the reference made here has to be given up.
    CFRelease(url);
    file->SetIsTemporary(true);
    return file;
}

boost::shared_ptr<ZFile> ZFile::CreateTempFile(boost::shared_ptr<ZString>, boost::shared_ptr<ZString>,
                                               boost::shared_ptr<ZString>)
{
    return {};
}

// ---------------------------------------------------------------------------------------------------

StFileMode::StFileMode(boost::shared_ptr<ZFile> file) : mFile(file), mSavedMode(file ? file->Mode() : 0) {}

// Puts back the recorded mode without opening or closing anything. If the file was closed in the
// meantime, Mode goes on answering 0.
StFileMode::~StFileMode()
{
    if (mFile)
        mFile->SetMode(mSavedMode);
}

} // namespace orvel
