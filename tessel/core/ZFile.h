#pragma once
// A file named by a URL: its data fork read and written through the File Manager, big-endian
// integers, copies, exchanges and temporary files. Always held through boost::shared_ptr<ZFile>.
// Every call reaches the file system at once; the position is the fork's own. Errors are
// ZExceptions with code -1; lookups that may find nothing answer false.
// Thread: one thread at a time per object; two objects for one file are independent.

#include "platform/cf/CFURL.h"
#include "platform/files/files.h"
#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace orvel
{

class ZFiletype;

// 1 read, 2 write, 3 read and write; 0 is what a closed file reports.
typedef long zfilemode;

class ZFile
{
public:
    // A placeholder without a URL, for a dialog to replace with the chosen file.
    ZFile();
    // Keeps its own reference to url; nothing is created or opened.
    explicit ZFile(CFURLRef url);
    // Names the same URL; the copy is closed, mode 0, no file type.
    ZFile(const ZFile& other);
    ZFile& operator=(const ZFile&) = delete;
    // Closes an open file; never deletes it, also not a temporary one.
    virtual ~ZFile();

    virtual zfilemode Mode() const;
    // Stores the mode only: the open fork keeps its permission.
    virtual void SetMode(zfilemode mode);
    virtual void SetIsTemporary(bool temporary);
    // False for a folder, a missing file and a name in a missing folder.
    virtual bool Exists() const;
    virtual bool IsOpened() const;
    // The open fork's reference number; 0 when not open.
    virtual int16_t Handle();
    virtual ZString Filename() const;
    virtual ZString Path() const;
    // The extension without the dot; empty when there is none or no URL.
    virtual ZString Ext() const;
    // True when both URLs are written alike, character for character.
    virtual bool PathEquivalent(boost::shared_ptr<ZFile> other);
    // The URL, not retained for the caller; false without one.
    virtual bool GetUrl(CFURLRef& url) const;
    virtual void SetUrl(FSRef ref);
    // The file's specification; for a missing file in an existing folder, the one it would have.
    virtual bool GetFSSpec(FSSpec* spec) const;
    // False when the file does not exist.
    virtual bool GetFSRef(FSRef* ref) const;
    // Opens the data fork; creates a missing file only when create is true. Mode 2 empties the file.
    // An open file answers true only for its own mode; another permission is refused (false).
    // Throws for a mode other than 1, 2 or 3.
    virtual bool Open(zfilemode mode, bool create);
    virtual void Close();
    // An open file is unlinked all the same; false when there was nothing to delete.
    virtual bool Delete();
    virtual void Rename(ZString name);
    virtual int64_t Size() const;
    virtual void Seek(int64_t position);
    virtual int64_t CurrentPos() const;
    // Reads exactly count bytes; the end of the file before that throws.
    virtual uint32_t Read(void* buffer, uint32_t count);
    virtual uint32_t ReadInt32(long& value);
    // Returns the bytes read (0, 1 or 2); the end of the file is not an error.
    virtual uint32_t ReadInt16(short& value);
    virtual uint32_t Write(const void* buffer, uint32_t count);
    // Report by their count, never by an exception.
    virtual uint32_t WriteInt32(long value);
    virtual uint32_t WriteInt16(short value);
    // Does nothing: every write has already reached the file system.
    virtual void Flush();
    // Type codes decide when both are set; otherwise the extension, compared exactly.
    virtual bool IsFileType(boost::shared_ptr<ZFiletype> type) const;
    // Stores the type and writes its code into the file's Finder information when the file exists.
    virtual void SetFileType(boost::shared_ptr<ZFiletype> type);
    virtual boost::shared_ptr<ZFiletype> FileType() const;
    // Copies the data fork, the resource fork and the Finder information onto destination.
    virtual bool CopyFileTo(boost::shared_ptr<ZFile> destination, bool unused);
    // Exchanges the contents of the two files, each keeping its name; both end closed.
    virtual bool MoveFileTo(boost::shared_ptr<ZFile> destination, bool unused);
    // Swaps the contents of the two files through a temporary file. When a step fails, what was
    // done is undone and the answer is false; the temporary file is kept (it holds this file's
    // former contents) only when undoing failed too.
    virtual bool ExchangeFileData(boost::shared_ptr<ZFile> other);

    // A new empty, closed file "ZTempFileXXXXXX.<extension>" in the temporary folder, marked
    // temporary; null when the folder cannot be had. Throws when no unique file can be made.
    static boost::shared_ptr<ZFile> CreateTempFile(const ZString& extension);
    // Returns a null pointer and does nothing else, whatever the arguments.
    static boost::shared_ptr<ZFile> CreateTempFile(boost::shared_ptr<ZString>, boost::shared_ptr<ZString>,
                                                   boost::shared_ptr<ZString>);
    // The per-user folder of temporary files; empty when it cannot be made. The first call in a
    // process empties it when no other process is using it: what is left there belongs to programs
    // that have ended. Applications call it at start-up.
    static std::string TemporaryFolder();

protected:
    // The URL's absolute path; empty without a URL.
    std::string AbsolutePath() const;
    // Grows the open file to length bytes when it is shorter (the new bytes read as zeros).
    void ExtendTo(int64_t length);

    int16_t mForkRef = 0;
    zfilemode mMode = 0;
    boost::shared_ptr<ZFiletype> mFileType;
    bool mTemporary = false;
    CFURLRef mUrl = nullptr;
    // The permission the fork was opened with (fsRdPerm, fsWrPerm or fsRdWrPerm); 0 when closed.
    int8_t mPermission = 0;
};

// Puts a file's stored mode back at the end of a scope.
class StFileMode
{
public:
    explicit StFileMode(boost::shared_ptr<ZFile> file);
    ~StFileMode();
    StFileMode(const StFileMode&) = delete;
    StFileMode& operator=(const StFileMode&) = delete;

private:
    boost::shared_ptr<ZFile> mFile;
    zfilemode mSavedMode;
};

} // namespace orvel
