#pragma once
// The File Manager calls our code makes, over POSIX files. A volume is a mounted file system, a
// directory ID names a folder on it (2 is the volume's root), and an FSSpec names an item by volume,
// parent folder and name. Data forks are the files themselves; resource forks and Finder information
// (type, creator, flags) live in the file's extended attributes, or in the user's cache where the file
// system refuses those. Only a file whose format keeps its data in the resource fork (Sound Designer
// II, System 7 sound, a resource file), or one that came with a sidecar, has an AppleDouble sidecar
// "._name" beside it, the form Mac files take on other file systems, so it moves to a Mac whole.
// Asynchronous reads and writes run on one I/O thread, in the order they were issued, and call their
// completion routines there; ioResult stays 1 while a request is queued.
// Thread: the synchronous calls from any thread; completion routines run on the I/O thread.

#include "platform/base/MacTypes.h"

#include <atomic>

constexpr OSErr dirFulErr = -33;
constexpr OSErr dskFulErr = -34;
constexpr OSErr nsvErr = -35;
constexpr OSErr ioErr = -36;
constexpr OSErr bdNamErr = -37;
constexpr OSErr fnOpnErr = -38;
constexpr OSErr eofErr = -39;
constexpr OSErr posErr = -40;
constexpr OSErr tmfoErr = -42;
constexpr OSErr fnfErr = -43;
constexpr OSErr wPrErr = -44;
constexpr OSErr fLckdErr = -45;
constexpr OSErr vLckdErr = -46;
constexpr OSErr fBsyErr = -47;
constexpr OSErr dupFNErr = -48;
constexpr OSErr opWrErr = -49;
constexpr OSErr rfNumErr = -51;
constexpr OSErr permErr = -54;
constexpr OSErr wrPermErr = -61;
constexpr OSErr dirNFErr = -120;
constexpr OSErr afpAccessDenied = -5000;
constexpr OSErr notAFileErr = -1302;

// Open permissions.
constexpr int8_t fsCurPerm = 0;
constexpr int8_t fsRdPerm = 1;
constexpr int8_t fsWrPerm = 2;
constexpr int8_t fsRdWrPerm = 3;
constexpr int8_t fsRdWrShPerm = 4;

// Positioning modes; noCacheMask may be added to ask for a read that bypasses the cache.
constexpr int16_t fsAtMark = 0;
constexpr int16_t fsFromStart = 1;
constexpr int16_t fsFromLEOF = 2;
constexpr int16_t fsFromMark = 3;
constexpr int16_t noCacheMask = 0x0020;

constexpr int32_t fsRtParID = 1; // the parent of every volume's root
constexpr int32_t fsRtDirID = 2; // a volume's root folder

// Finder flags we read or write.
constexpr uint16_t kIsInvisible = 0x4000;
constexpr uint16_t kIsAlias = 0x8000;

// Catalog attribute bits (ioFlAttrib).
constexpr int8_t kioFlAttribLockedMask = 0x01;
constexpr int8_t kioFlAttribDirMask = 0x10;

struct FSSpec
{
    int16_t vRefNum;
    int32_t parID;
    Str63 name;
};

// An item by identity: a node of the process's catalog of paths (see FSPathMakeRef).
struct FSRef
{
    uint32_t node;
    uint8_t hidden[76];
};

struct HFSUniStr255
{
    uint16_t length;
    uint16_t unicode[255];
};

struct FInfo
{
    OSType fdType;
    OSType fdCreator;
    uint16_t fdFlags;
    Point fdLocation;
    int16_t fdFldr;
};

struct ParamBlockRec;
typedef ParamBlockRec* ParmBlkPtr;
typedef void (*IOCompletionProcPtr)(ParmBlkPtr paramBlock);
typedef IOCompletionProcPtr IOCompletionUPP;

inline IOCompletionUPP NewIOCompletionUPP(IOCompletionProcPtr proc)
{
    return proc;
}
inline void DisposeIOCompletionUPP(IOCompletionUPP) {}

// One read or write request. ioResult is the busy mark: 1 while the request is queued, then the
// result; the completion routine sees the final result and may set it as it likes.
struct IOParam
{
    IOCompletionUPP ioCompletion = nullptr;
    std::atomic<OSErr> ioResult{0};
    int16_t ioRefNum = 0;
    Ptr ioBuffer = nullptr;
    int32_t ioReqCount = 0;
    int32_t ioActCount = 0;
    int16_t ioPosMode = 0;
    int64_t ioPosOffset = 0;
};

struct ParamBlockRec
{
    IOParam ioParam;
};

// What PBGetCatInfoSync reports of a file (hFileInfo) or a folder (dirInfo). Both views share the
// leading fields; ioFDirIndex > 0 enumerates the folder ioDirID, 0 looks up ioNamePtr in it, and
// < 0 describes the folder ioDirID itself.
struct HFileInfo
{
    StringPtr ioNamePtr;
    int16_t ioVRefNum;
    int16_t ioFDirIndex;
    int8_t ioFlAttrib;
    int32_t ioDirID; // in: the folder; out: the item's own ID
    FInfo ioFlFndrInfo;
    int32_t ioFlParID;
    int64_t ioFlLgLen;
    int64_t ioFlRLgLen;
    uint32_t ioFlCrDat;
    uint32_t ioFlMdDat;
};

struct DirInfo
{
    StringPtr ioNamePtr;
    int16_t ioVRefNum;
    int16_t ioFDirIndex;
    int8_t ioFlAttrib;
    int32_t ioDrDirID;
    FInfo ioDrUsrWds;
    int32_t ioDrParID;
    int64_t ioDrNmFls;
    int64_t ioSpare;
    uint32_t ioDrCrDat;
    uint32_t ioDrMdDat;
};

union CInfoPBRec
{
    HFileInfo hFileInfo;
    DirInfo dirInfo;
};

// Volume information (PBXGetVolInfoSync): ioVolIndex > 0 picks the n-th mounted volume, otherwise
// ioVRefNum names it.
struct XVolumeParam
{
    StringPtr ioNamePtr;
    int16_t ioVRefNum;
    int16_t ioVolIndex;
    uint64_t ioVTotalBytes;
    uint64_t ioVFreeBytes;
    uint32_t ioVBlkSiz;
    uint16_t ioVAtrb; // kVolumeHardwareLocked when the file system is mounted read-only
    int16_t ioVFSID;  // 0 for a local file system, kNetworkVolumeFSID for one reached over a network
};
constexpr uint16_t kVolumeHardwareLocked = 0x0080;
constexpr uint16_t kVolumeSoftwareLocked = 0x8000;
constexpr int16_t kNetworkVolumeFSID = 1;

// Specifications and references.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param name, FSSpec* spec);
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref);
OSErr FSGetCatalogInfo(const FSRef* ref, uint32_t whichInfo, void* catalogInfo, HFSUniStr255* outName,
                       FSSpec* fsSpec, FSRef* parentRef);
OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory);
OSErr FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize);
// The POSIX path an FSSpec names, whether or not the item exists (yet): its folder's path and its
// whole name on the disk (also for a long name the FSSpec carries shortened). bdNamErr when the path does not fit maxPathSize bytes with its terminating zero.
OSErr FSpMakePath(const FSSpec* spec, uint8_t* path, uint32_t maxPathSize);

// Forks.
OSErr FSpOpenDF(const FSSpec* spec, int8_t permission, int16_t* refNum);
OSErr FSpOpenRF(const FSSpec* spec, int8_t permission, int16_t* refNum);
OSErr FSClose(int16_t refNum);
OSErr FSRead(int16_t refNum, int32_t* count, void* buffer);
OSErr FSWrite(int16_t refNum, int32_t* count, const void* buffer);
OSErr SetFPos(int16_t refNum, int16_t posMode, int64_t posOff);
OSErr GetFPos(int16_t refNum, int64_t* filePos);
OSErr GetEOF(int16_t refNum, int64_t* logEOF);
OSErr SetEOF(int16_t refNum, int64_t logEOF);
// Forgets the data written, as the file system sees fit to keep them; here a real fsync.
OSErr FSFlushFork(int16_t refNum);
// Starts writing the given bytes of the fork to the disk without waiting for them, so that a later
// FSFlushFork has less left to wait for. Only a hint: noErr whether or not the system took it.
OSErr FSStartWriteBack(int16_t refNum, int64_t offset, int64_t length);

// Parameter-block reads and writes.
OSErr PBReadSync(ParmBlkPtr pb);
OSErr PBWriteSync(ParmBlkPtr pb);
OSErr PBReadAsync(ParmBlkPtr pb);
OSErr PBWriteAsync(ParmBlkPtr pb);
// Waits until every request issued so far has completed (tests and shutdown use it).
void PBWaitAllComplete();
// Gives the thread that runs the asynchronous requests a fixed priority above every time-shared
// thread (platform::mp::SetThreadFixedPriority), for a program whose sound waits on those requests:
// on a machine kept busy the reads then keep up with the sound. 0, or the system's error number when
// it refuses (the thread then stays time-shared).
int PBSetAsyncThreadFixedPriority();

// Items.
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
OSErr FSpDirCreate(const FSSpec* spec, ScriptCode scriptTag, int32_t* createdDirID);
OSErr FSpDelete(const FSSpec* spec);
// Deletes a file this program made and no longer needs (a save's temporary file that holds a file's
// old contents), even while another process has it open: that process goes on with the contents it
// has open, as Linux allows. The program's own open files are still busy (fBsyErr).
OSErr FSpDeleteOwnFile(const FSSpec* spec);
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);
// The system's own error number behind the last failed call of this thread that had one (0 when
// none had), for messages that say what went wrong beyond the Mac code's meaning.
int FSLastPosixError();
// Forgets it, so that the next failure's number is not mistaken for an older one.
void FSClearLastPosixError();
// Swaps the contents (both forks) of two files; each keeps its name and, as catalog information, its
// permissions and (where the process may set it) its owner, so a private file stays private and a
// shared one shared; the contents that leave a name are never left more open than they were. A locked file
// (one without write permission for its owner) is not exchanged: fLckdErr, both files unchanged.
OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest);
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* info);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* info);
OSErr HGetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param name, FInfo* info);
OSErr HSetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param name, const FInfo* info);
OSErr PBGetCatInfoSync(CInfoPBRec* pb);

// Folders and volumes.
constexpr OSType kPreferencesFolderType = 0x70726566;        // 'pref'
constexpr OSType kTemporaryFolderType = 0x74656D70;          // 'temp'
constexpr OSType kApplicationSupportFolderType = 0x61737570; // 'asup'
constexpr OSType kDesktopFolderType = 0x6465736B;            // 'desk'
constexpr OSType kDocumentsFolderType = 0x646F6373;          // 'docs'
constexpr OSType kCurrentUserFolderType = 0x63757372;        // 'cusr'
constexpr OSType kCachedDataFolderType = 0x63616368;         // 'cach'
constexpr OSType kColorSyncProfilesFolderType = 0x70726F66;  // 'prof': the system's colour profiles
constexpr int16_t kOnSystemDisk = -32768;
constexpr int16_t kUserDomain = -32763;
constexpr int16_t kSystemDomain = -32766;
constexpr Boolean kDontCreateFolder = 0;
constexpr Boolean kCreateFolder = 1;
// The folders every account has (preferences, application support, caches, temporary items and the
// home folder) are made when missing whatever createFolder says, as the XDG base-directory rules ask
// of whoever uses them; the Desktop and Documents folders are made only with kCreateFolder; the
// system's colour profiles folder is never made.
OSErr FindFolder(int16_t vRefNum, OSType folderType, Boolean createFolder, int16_t* foundVRefNum,
                 int32_t* foundDirID);
OSErr PBXGetVolInfoSync(XVolumeParam* pb);
OSErr FlushVol(ConstStr63Param volName, int16_t vRefNum);
