#include "editor/formats/rur_save_temporary.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_leftovers.h"
#include "platform/files/files.h"
#include "platform/mp/timing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A file's path, for the permission calls the File Manager has no words for.
std::string PathOf(const FSSpec& spec)
{
    FSRef ref;
    uint8_t path[1024];
    if (FSpMakeFSRef(&spec, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    return reinterpret_cast<const char*>(path);
}

// A fresh temporary file beside the target. A leftover one is never reused: it may be the only
// copy of audio from a save whose final step failed.
// While the new audio is written, the temporary file is no more open to others than the file it
// will replace: a private document's new contents are never readable by anyone else, not even for
// the length of the save. (The exchange then gives the name its own permissions back.)
void RestrictLikeTarget(const FSSpec& temp, const FSSpec& target)
{
    const std::string tempPath = PathOf(temp), targetPath = PathOf(target);
    struct stat st;
    if (tempPath.empty() || targetPath.empty() || ::stat(targetPath.c_str(), &st) != 0)
        return;
    struct stat now;
    if (::stat(tempPath.c_str(), &now) == 0)
        ::chmod(tempPath.c_str(), (now.st_mode & st.st_mode & 0777) | S_IRUSR | S_IWUSR);
}

bool CreateTemporary(const FSSpec& target, OSType creator, OSType type, FSSpec* temp)
{
    const uint32_t base = TickCount();
    for (uint32_t n = 0; n < 1000; ++n)
    {
        char text[64];
        std::snprintf(text, sizeof text, "ZephSaveTEMP.%lu", static_cast<unsigned long>(base + n));
        Str255 name;
        name[0] = uint8_t(std::strlen(text));
        std::memcpy(name + 1, text, name[0]);
        FSClearLastPosixError();
        const OSErr made = FSMakeFSSpec(target.vRefNum, target.parID, name, temp);
        if (made == noErr)
            continue; // taken
        if (made != fnfErr)
        {
            RUR_ReportCannotWriteThere(RUR_WholeFileName(target), FSLastPosixError(), made,
                                       kNotSavedDocument);
            return false;
        }
        FSClearLastPosixError();
        const OSErr err = FSpCreate(temp, creator, type, 0);
        if (err == dupFNErr)
            continue;
        if (err != noErr)
        {
            // The folder takes no new file (not writable, a read-only file system, no longer a folder):
            // said with the file's name and the system's reason, and nothing is written.
            RUR_ReportCannotWriteThere(RUR_WholeFileName(target), FSLastPosixError(), err, kNotSavedDocument);
            return false;
        }
        RUR_NoteSaveTemporary(*temp); // removed at the next start should this run end mid-save
        return true;
    }
    FileErrorText(dupFNErr, "Creating new file.");
    return false;
}

// Puts the complete temporary file in the target's place in one step: an exchange with an existing
// file (whose old contents then go with the temporary name), or a rename onto a name that is free.
// A rename onto an existing name is an error, never a success.
OSErr ReplaceTarget(const FSSpec& temp, const FSSpec& target)
{
    FInfo info;
    const OSErr exists = FSpGetFInfo(&target, &info);
    if (exists == noErr)
    {
        const OSErr err = FSpExchangeFiles(&temp, &target);
        if (err != noErr)
            return err;
        // Records open on the target go on reading the old audio, which now has the temporary
        // name: they take that name and delete the file when they close.
        bool adopted = false;
        for (int i = 0; availRUR && i < kRURFileCount; ++i)
            if (availRUR[i].dataRef != 0 && availRUR[i].spec.vRefNum == target.vRefNum &&
                availRUR[i].spec.parID == target.parID && availRUR[i].spec.name[0] == target.name[0] &&
                std::memcmp(availRUR[i].spec.name + 1, target.name + 1, target.name[0]) == 0)
            {
                availRUR[i].spec = temp;
                availRUR[i].temporary = 1;
                adopted = true;
            }
        // Adopted, the old audio stays noted: it is deleted when its records close, or at the next
        // start should this run end first.
        if (!adopted)
        {
            FileErrorText(FSpDeleteOwnFile(&temp), "Deleting temporary file from save exchange.");
            RUR_ForgetSaveTemporary(temp);
        }
        return noErr;
    }
    if (exists != fnfErr)
        return exists;
    const OSErr renamed = FSpRename(&temp, target.name);
    if (renamed == noErr)
        RUR_ForgetSaveTemporary(temp);
    return renamed;
}

} // namespace

// Whether the target exists and is locked (read-only): such a file is never replaced, not even by
// a process whose permissions would let it.
bool RUR_TargetLocked(const FSSpec& target)
{
    Str255 name;
    std::memcpy(name, target.name, size_t(target.name[0]) + 1);
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = target.vRefNum;
    pb.hFileInfo.ioDirID = target.parID;
    if (PBGetCatInfoSync(&pb) != noErr)
        return false;
    if (pb.hFileInfo.ioFlAttrib & kioFlAttribLockedMask)
        return true;
    // A file this user may not write (another user's) is read-only here too: replacing it through
    // its folder would take it from its owner.
    const std::string path = PathOf(target);
    return !path.empty() && ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

// Whether the target's name is a folder's: no file is saved under it, and the user is told so by
// name before anything is written (the finished file could not take a folder's place, and its audio
// would be left under a temporary name).
bool RUR_RefuseFolderTarget(const FSSpec& target)
{
    const std::string path = PathOf(target);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    ErrMessText(("\"" + RUR_WholeFileName(target) +
                 "\" is a folder, so Zeph™ cannot save the audio document under its name.  Please choose "
                 "another name.")
                    .c_str(),
                0);
    return true;
}

void RUR_ReportCannotWriteThere(const std::string& name, int posixError, OSErr error, const char* notDone)
{
    if (posixError == 0)
        posixError = error == dirNFErr    ? ENOTDIR
                     : error == permErr   ? EACCES
                     : error == wrPermErr ? EROFS
                     : error == fnfErr    ? ENOENT
                     : error == dskFulErr ? ENOSPC
                     : error == bdNamErr  ? ENAMETOOLONG
                                          : EIO;
    ErrMessText(("Zeph\xE2\x84\xA2 could not write \"" + name + "\" there: " + std::strerror(posixError) +
                 ".  " + (notDone ? notDone : kNotSavedDocument) + "; please choose another folder.")
                    .c_str(),
                0);
}

void RUR_ReportKeptTemporary(const FSSpec& target, const FSSpec& temp, OSErr error, int posixError)
{
    std::string reason;
    if (posixError != 0)
        reason = std::strerror(posixError);
    else if (error == notAFileErr)
        reason = "it is not a plain file (a link or a folder, say), which a saved file cannot replace";
    else if (error == fLckdErr)
        reason = "the file is locked";
    else
        reason = std::strerror(error == permErr || error == afpAccessDenied ? EPERM
                               : error == wrPermErr                         ? EROFS
                               : error == dskFulErr                         ? ENOSPC
                                                                            : EIO);
    ErrMessText(("Zeph\xE2\x84\xA2 could not replace \"" + RUR_WholeFileName(target) +
                 "\" with the saved audio: " + reason + ".  " +
                 RUR_FormatErrorText(kFormatSaveKeptTemporary) + "\"" + RUR_WholeFileName(temp) +
                 "\" in the same folder.")
                    .c_str(),
                0);
}

bool RUR_CreateSaveTemporary(const FSSpec& target, OSType creator, OSType type, FSSpec* temp)
{
    if (!CreateTemporary(target, creator, type, temp))
        return false;
    RestrictLikeTarget(*temp, target);
    return true;
}

OSErr RUR_ReplaceWithTemporary(const FSSpec& temp, const FSSpec& target)
{
    return ReplaceTarget(temp, target);
}

void RUR_DiscardSaveTemporary(const FSSpec& temp)
{
    FSpDelete(&temp);
    RUR_ForgetSaveTemporary(temp);
}

OSErr RUR_WriteFileReplacing(const FSSpec& target, const void* bytes, size_t size, OSType type,
                             OSType creator)
{
    if (size > size_t(INT32_MAX))
        return paramErr;
    FSSpec temp{};
    OSErr err = dupFNErr;
    for (uint32_t n = 0, base = TickCount(); n < 1000 && err == dupFNErr; ++n)
    {
        char text[64];
        std::snprintf(text, sizeof text, "ZephSaveTEMP.%lu", static_cast<unsigned long>(base + n));
        Str255 name;
        PStrFromUTF8(text, name);
        const OSErr made = FSMakeFSSpec(target.vRefNum, target.parID, name, &temp);
        if (made == noErr)
            continue; // taken
        if (made != fnfErr)
            return made;
        err = FSpCreate(&temp, creator, type, 0);
    }
    if (err != noErr)
        return err;
    RUR_NoteSaveTemporary(temp);
    int16_t ref = 0;
    err = FSpOpenDF(&temp, fsRdWrPerm, &ref);
    if (err == noErr)
    {
        int32_t count = int32_t(size);
        err = FSWrite(ref, &count, bytes);
        if (err == noErr && count != int32_t(size))
            err = dskFulErr;
        if (err == noErr)
            err = SetEOF(ref, int64_t(size));
        if (err == noErr)
            err = FSFlushFork(ref);
        const OSErr closed = FSClose(ref);
        if (err == noErr)
            err = closed;
    }
    if (err == noErr)
    {
        FInfo old{};
        const bool existed = FSpGetFInfo(&target, &old) == noErr;
        err = existed ? FSpExchangeFiles(&temp, &target) : FSpRename(&temp, target.name);
        if (err == noErr)
        {
            if (existed)
                FSpDelete(&temp);
            RUR_ForgetSaveTemporary(temp);
            FInfo info{};
            if (FSpGetFInfo(&target, &info) == noErr)
            {
                info.fdType = type;
                info.fdCreator = existed && old.fdCreator ? old.fdCreator : creator;
                FSpSetFInfo(&target, &info);
            }
            return noErr;
        }
    }
    FSpDelete(&temp);
    RUR_ForgetSaveTemporary(temp);
    return err;
}
