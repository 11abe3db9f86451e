// Open forks and reading and writing them: the table of reference numbers, synchronous reads and
// writes at the mark, and the I/O thread that serves parameter-block requests in order and calls
// their completion routines. A data fork is the file; a resource fork is a window onto the
// sidecar's resource entry, whose length field is kept up to date as the fork grows, or, for a file
// without a sidecar, a copy in memory of the kept fork (kept_data.cpp) that is stored back when it
// has been written and is flushed or closed.

#include "files_internal.h"
#include "platform/base/byte_order.h"
#include "platform/files/provided_volumes.h"
#include "platform/mp/thread_policy.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::files
{

namespace
{

// One open fork: its descriptor, where the fork lies in it, its length and mark, and who may write.
struct Fork
{
    int fd = -1; // -1: an empty resource fork opened read-only, with no sidecar behind it
    bool resource = false;
    bool writable = false;
    bool exclusive = false;
    int64_t base = 0;
    int64_t length = 0;
    int64_t lengthField = -1;
    int64_t mark = 0;
    dev_t device = 0;
    ino_t inode = 0;
    // A kept resource fork opened for writing: the file itself, where the fork is stored back, and
    // whether it has been written since it was last stored.
    int keptFd = -1;
    std::atomic<bool> dirty{false};
    // A file of a provided volume: the provider reads it, there is no descriptor.
    std::shared_ptr<VolumeProvider> provider;
    size_t entry = 0;
};

constexpr int16_t kMaxForks = 1024;

// All open forks, under one lock. Reads and writes take it only to look up the fork and move the
// mark, so I/O on different forks does not wait for each other.
struct ForkTable
{
    std::mutex lock;
    std::vector<std::shared_ptr<Fork>> forks = std::vector<std::shared_ptr<Fork>>(kMaxForks);
};

ForkTable& Forks()
{
    static ForkTable table;
    return table;
}

std::shared_ptr<Fork> Lookup(int16_t refNum)
{
    ForkTable& t = Forks();
    std::lock_guard<std::mutex> hold(t.lock);
    if (refNum <= 0 || refNum > kMaxForks)
        return nullptr;
    return t.forks[size_t(refNum - 1)];
}

OSErr Position(Fork& f, int16_t posMode, int64_t offset, int64_t* at)
{
    switch (posMode & 3)
    {
    case fsAtMark:
        *at = f.mark;
        break;
    case fsFromStart:
        *at = offset;
        break;
    case fsFromLEOF:
        *at = f.length + offset;
        break;
    default:
        *at = f.mark + offset;
        break;
    }
    return *at < 0 ? posErr : noErr;
}

OSErr ReadAt(const Fork& f, int64_t at, int64_t resourceLength, int32_t count, void* buffer, int32_t* actual)
{
    *actual = 0;
    if (count < 0)
        return paramErr;
    int64_t available = f.resource ? resourceLength - at : count;
    if (!f.resource)
    {
        struct stat st;
        if (fstat(f.fd, &st) != 0)
            return ioErr;
        available = int64_t(st.st_size) - at;
    }
    const int64_t want = std::min<int64_t>(count, std::max<int64_t>(available, 0));
    int64_t done = 0;
    while (done < want)
    {
        const ssize_t n =
            pread(f.fd, static_cast<char*>(buffer) + done, size_t(want - done), off_t(f.base + at + done));
        if (n < 0)
            return ErrnoToOSErr(errno);
        if (n == 0)
            break;
        done += n;
    }
    *actual = int32_t(done);
    return done < count ? eofErr : noErr;
}

OSErr WriteAt(Fork& f, int64_t at, int32_t count, const void* buffer, int32_t* actual)
{
    *actual = 0;
    if (!f.writable)
        return wrPermErr;
    if (count < 0)
        return paramErr;
    int64_t done = 0;
    while (done < count)
    {
        const ssize_t n = pwrite(f.fd, static_cast<const char*>(buffer) + done, size_t(count - done),
                                 off_t(f.base + at + done));
        if (n <= 0)
        {
            // The bytes written before the failure are on disk: say how many, as the File Manager does.
            *actual = int32_t(done);
            return n == 0 ? dskFulErr : ErrnoToOSErr(errno);
        }
        done += n;
    }
    *actual = int32_t(done);
    if (f.resource)
        f.dirty.store(true, std::memory_order_relaxed);
    if (f.resource && at + done > f.length)
    {
        f.length = at + done;
        uint8_t field[4];
        WriteBE32(field, uint32_t(f.length));
        if (f.lengthField >= 0 && pwrite(f.fd, field, 4, off_t(f.lengthField)) != 4)
            return ioErr;
    }
    return noErr;
}

OSErr DoRead(ParmBlkPtr pb)
{
    IOParam& io = pb->ioParam;
    io.ioActCount = 0;
    std::shared_ptr<Fork> f = Lookup(io.ioRefNum);
    if (!f)
        return rfNumErr;
    int64_t at, length;
    {
        std::lock_guard<std::mutex> hold(Forks().lock);
        if (OSErr err = Position(*f, io.ioPosMode, io.ioPosOffset, &at); err != noErr)
            return err;
        length = f->length;
    }
    int32_t actual = 0;
    OSErr err;
    if (f->provider)
        err = io.ioReqCount < 0 ? paramErr
                                : f->provider->Read(f->entry, at, io.ioReqCount, io.ioBuffer, &actual);
    else if (f->fd < 0)
        return io.ioReqCount > 0 ? eofErr : noErr;
    else
        err = ReadAt(*f, at, length, io.ioReqCount, io.ioBuffer, &actual);
    io.ioActCount = actual;
    std::lock_guard<std::mutex> hold(Forks().lock);
    f->mark = at + actual;
    return err;
}

OSErr DoWrite(ParmBlkPtr pb)
{
    IOParam& io = pb->ioParam;
    io.ioActCount = 0;
    std::shared_ptr<Fork> f = Lookup(io.ioRefNum);
    if (!f)
        return rfNumErr;
    std::lock_guard<std::mutex> hold(Forks().lock); // writes may grow the fork: one at a time
    int64_t at;
    if (OSErr err = Position(*f, io.ioPosMode, io.ioPosOffset, &at); err != noErr)
        return err;
    int32_t actual = 0;
    const OSErr err = WriteAt(*f, at, io.ioReqCount, io.ioBuffer, &actual);
    io.ioActCount = actual;
    f->mark = at + actual;
    return err;
}

// The I/O thread: requests run one at a time in the order they were issued. Queuing is lock-free and
// allocates nothing (a fixed ring of slots, each with its sequence number), so the audio side may issue
// its reads; the thread sleeps on a counter that every queuing bumps.
class IoThread
{
public:
    IoThread()
    {
        Forks(); // constructed first, so destroyed after this thread has stopped
        for (size_t i = 0; i < kSlots; ++i)
            mSlots[i].sequence.store(i, std::memory_order_relaxed);
        mThread = std::thread([this] { Run(); });
        pthread_setname_np(mThread.native_handle(), "file requests");
    }

    ~IoThread()
    {
        mStopping.store(true, std::memory_order_release);
        Wake();
        mThread.join();
    }

    void Queue(ParmBlkPtr pb, bool write)
    {
        mPending.fetch_add(1, std::memory_order_acq_rel);
        size_t at = mTail.load(std::memory_order_relaxed);
        for (;;)
        {
            Slot& slot = mSlots[at & (kSlots - 1)];
            const size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - at);
            if (lead == 0)
            {
                if (mTail.compare_exchange_weak(at, at + 1, std::memory_order_relaxed))
                {
                    slot.request = Request{pb, write};
                    slot.sequence.store(at + 1, std::memory_order_release);
                    break;
                }
            }
            else if (lead < 0)
            {
                // Every slot holds a request not yet taken: more than the request pools hold together,
                // so only a caller with requests of its own gets here; it waits for the thread.
                std::this_thread::yield();
                at = mTail.load(std::memory_order_relaxed);
            }
            else
                at = mTail.load(std::memory_order_relaxed);
        }
        Wake();
    }

    int FixPriority() { return platform::mp::SetThreadFixedPriority(mThread.native_handle()); }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> hold(mIdleLock);
        mIdle.wait(hold, [this] { return mPending.load(std::memory_order_acquire) == 0; });
    }

private:
    struct Request
    {
        ParmBlkPtr pb = nullptr;
        bool write = false;
    };
    struct Slot
    {
        std::atomic<size_t> sequence{0};
        Request request;
    };
    static constexpr size_t kSlots = 16384; // a power of two

    void Wake()
    {
        mSignal.fetch_add(1, std::memory_order_release);
        mSignal.notify_one();
    }

    // The oldest request, when one is there (this thread alone takes them).
    bool Take(Request* r)
    {
        Slot& slot = mSlots[mHead & (kSlots - 1)];
        if (slot.sequence.load(std::memory_order_acquire) != mHead + 1)
            return false;
        *r = slot.request;
        slot.sequence.store(mHead + kSlots, std::memory_order_release);
        ++mHead;
        return true;
    }

    void Run()
    {
        for (;;)
        {
            const uint32_t seen = mSignal.load(std::memory_order_acquire);
            Request r;
            if (!Take(&r))
            {
                if (mStopping.load(std::memory_order_acquire))
                    return;
                mSignal.wait(seen, std::memory_order_acquire);
                continue;
            }
            const OSErr err = r.write ? DoWrite(r.pb) : DoRead(r.pb);
            // Once the result is stored the request may belong to its owner again: read nothing
            // from it after that but what the completion routine itself reads.
            const IOCompletionUPP completion = r.pb->ioParam.ioCompletion;
            r.pb->ioParam.ioResult.store(err, std::memory_order_release);
            if (completion)
                completion(r.pb);
            if (mPending.fetch_sub(1, std::memory_order_acq_rel) == 1)
            {
                std::lock_guard<std::mutex> hold(mIdleLock);
                mIdle.notify_all();
            }
        }
    }

    std::unique_ptr<Slot[]> mSlotStore = std::make_unique<Slot[]>(kSlots);
    Slot* const mSlots = mSlotStore.get();
    std::atomic<size_t> mTail{0};
    size_t mHead = 0; // the I/O thread's own
    std::atomic<size_t> mPending{0};
    std::atomic<uint32_t> mSignal{0};
    std::atomic<bool> mStopping{false};
    std::mutex mIdleLock;
    std::condition_variable mIdle;
    std::thread mThread;
};

IoThread& TheIoThread()
{
    static IoThread thread;
    return thread;
}

// Stores a kept resource fork written since it was opened or last stored.
OSErr StoreKeptFork(Fork& f)
{
    if (f.keptFd < 0 || !f.dirty.load(std::memory_order_relaxed))
        return noErr;
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> hold(Forks().lock);
        bytes.resize(size_t(f.length));
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = pread(f.fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n <= 0)
                return ioErr;
            done += size_t(n);
        }
        f.dirty.store(false, std::memory_order_relaxed);
    }
    const OSErr err = KeepResourceForkFd(f.keptFd, bytes);
    if (err != noErr)
        f.dirty.store(true, std::memory_order_relaxed);
    return err;
}

void CloseDescriptors(Fork& f)
{
    if (f.fd >= 0)
        close(f.fd);
    if (f.keptFd >= 0)
        close(f.keptFd);
    f.fd = f.keptFd = -1;
}

// A copy in memory of the kept resource fork of the file at path. Read-only and empty, it needs no
// descriptor at all (fd stays -1).
OSErr OpenKeptFork(Fork* f, const std::string& path, bool wantWrite)
{
    const int dataFd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (dataFd < 0)
        return ErrnoToOSErr(errno);
    struct stat st;
    if (fstat(dataFd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(dataFd);
        return notAFileErr;
    }
    std::vector<uint8_t> bytes;
    KeptResourceForkFd(dataFd, &bytes);
    f->base = 0;
    f->lengthField = -1;
    f->length = int64_t(bytes.size());
    if (bytes.empty() && !wantWrite)
    {
        close(dataFd);
        return noErr;
    }
    f->fd = memfd_create("resource fork", MFD_CLOEXEC);
    if (f->fd < 0)
    {
        const int saved = errno;
        close(dataFd);
        return ErrnoToOSErr(saved);
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = pwrite(f->fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0)
        {
            close(dataFd);
            CloseDescriptors(*f);
            return n == 0 ? dskFulErr : ErrnoToOSErr(errno);
        }
        done += size_t(n);
    }
    if (wantWrite)
        f->keptFd = dataFd;
    else
        close(dataFd);
    return noErr;
}

} // namespace

bool IsOpen(dev_t device, ino_t inode)
{
    ForkTable& t = Forks();
    std::lock_guard<std::mutex> hold(t.lock);
    for (const auto& f : t.forks)
        if (f && !f->provider && f->device == device && f->inode == inode)
            return true;
    return false;
}

bool ProviderInUse(const VolumeProvider* provider)
{
    ForkTable& t = Forks();
    std::lock_guard<std::mutex> hold(t.lock);
    for (const auto& f : t.forks)
        if (f && f->provider.get() == provider)
            return true;
    return false;
}

namespace
{

// A file of a provided volume opens for reading only; its resource fork is empty.
OSErr OpenProvidedFork(const std::shared_ptr<VolumeProvider>& provider, const FSSpec* spec, bool resource,
                       int8_t permission, int16_t* refNum)
{
    if (spec->parID != fsRtDirID)
        return spec->parID == fsRtParID ? notAFileErr : dirNFErr;
    const int index = ProvidedEntryIndex(*provider, spec->name);
    if (index < 0)
        return fnfErr;
    if (permission != fsRdPerm && permission != fsCurPerm)
        return vLckdErr;
    auto f = std::make_shared<Fork>();
    f->resource = resource;
    f->provider = resource ? nullptr : provider;
    f->entry = size_t(index);
    f->length = resource ? 0 : provider->EntryLength(size_t(index));
    ForkTable& t = Forks();
    std::lock_guard<std::mutex> hold(t.lock);
    for (int16_t i = 0; i < kMaxForks; ++i)
        if (!t.forks[size_t(i)])
        {
            t.forks[size_t(i)] = f;
            *refNum = int16_t(i + 1);
            return noErr;
        }
    return tmfoErr;
}

} // namespace

OSErr OpenFork(const FSSpec* spec, bool resource, int8_t permission, int16_t* refNum)
{
    if (!refNum)
        return paramErr;
    *refNum = 0;
    if (!spec)
        return paramErr;
    if (std::shared_ptr<VolumeProvider> provider = ProvidedVolume(spec->vRefNum))
        return OpenProvidedFork(provider, spec, resource, permission, refNum);
    std::string path;
    OSErr err = SpecPath(spec, &path);
    if (err != noErr)
        return err;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    // Only regular files hold forks: a folder, a FIFO or a device is refused before anything opens
    // it (opening a FIFO would wait for a writer for ever).
    if (!S_ISREG(st.st_mode))
        return notAFileErr;

    auto f = std::make_shared<Fork>();
    f->resource = resource;
    f->device = st.st_dev;
    f->inode = st.st_ino;
    bool wantWrite = permission != fsRdPerm;
    f->exclusive = permission == fsWrPerm || permission == fsRdWrPerm;

    const std::string target = resource ? SidecarPath(path) : path;
    bool kept = false;
    if (resource && !HasSidecar(path))
    {
        // A fork is written into a new sidecar only for a format that needs one.
        FInfo info;
        kept = !wantWrite || ReadFinderInfo(path, &info) != noErr || !NeedsSidecar(info.fdType);
    }
    if (kept)
    {
        if ((err = OpenKeptFork(f.get(), path, wantWrite)) != noErr)
            return err;
    }
    else if (resource && wantWrite)
    {
        AppleDoubleLayout layout;
        err = PrepareSidecarForWriting(path, &layout);
        if (err != noErr && permission == fsCurPerm)
            wantWrite = false;
        else if (err != noErr)
            return err;
        else
        {
            f->base = layout.resourceOffset;
            f->length = layout.resourceLength;
            f->lengthField = layout.resourceLengthField;
        }
    }
    if (resource && !wantWrite && !kept)
    {
        AppleDoubleLayout layout;
        if (LoadSidecarLayout(path, &layout) == noErr && layout.hasResourceFork)
        {
            f->base = layout.resourceOffset;
            f->length = layout.resourceLength;
        }
        else
            f->length = 0; // every file has a resource fork; this one is empty
    }

    if (!kept && (!resource || f->length > 0 || wantWrite))
    {
        // Opened without waiting, and checked again once open: the name may have been swapped for a
        // FIFO or device since the stat above.
        int fd = open(target.c_str(), (wantWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && wantWrite && permission == fsCurPerm &&
            (errno == EACCES || errno == EROFS || errno == EPERM))
        {
            wantWrite = false;
            fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        }
        if (fd < 0)
            return ErrnoToOSErr(errno);
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        {
            close(fd);
            return notAFileErr;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        f->fd = fd;
        // An open data fork is busy for other processes too, as on the Mac: they see the shared lock
        // when they try to delete the file (FSpDelete). A file system without locks simply has none.
        if (!resource)
            flock(fd, LOCK_SH | LOCK_NB);
    }
    f->writable = wantWrite;
    if (!wantWrite)
        f->exclusive = false;
    if (!resource)
    {
        struct stat now;
        fstat(f->fd, &now);
        f->length = int64_t(now.st_size);
    }

    ForkTable& t = Forks();
    std::lock_guard<std::mutex> hold(t.lock);
    for (const auto& other : t.forks)
        if (other && other->device == f->device && other->inode == f->inode && other->resource == resource &&
            f->writable && other->writable && (other->exclusive || f->exclusive))
        {
            CloseDescriptors(*f);
            return opWrErr;
        }
    for (int16_t i = 0; i < kMaxForks; ++i)
        if (!t.forks[size_t(i)])
        {
            t.forks[size_t(i)] = f;
            *refNum = int16_t(i + 1);
            return noErr;
        }
    CloseDescriptors(*f);
    return tmfoErr;
}

} // namespace platform::files

using namespace platform::files;

OSErr FSpOpenDF(const FSSpec* spec, int8_t permission, int16_t* refNum)
{
    return OpenFork(spec, false, permission, refNum);
}

OSErr FSpOpenRF(const FSSpec* spec, int8_t permission, int16_t* refNum)
{
    return OpenFork(spec, true, permission, refNum);
}

OSErr FSClose(int16_t refNum)
{
    ForkTable& t = Forks();
    std::shared_ptr<Fork> f;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        if (refNum <= 0 || refNum > kMaxForks || !t.forks[size_t(refNum - 1)])
            return fnOpnErr;
        f.swap(t.forks[size_t(refNum - 1)]);
    }
    const OSErr err = StoreKeptFork(*f);
    CloseDescriptors(*f);
    return err;
}

OSErr FSRead(int16_t refNum, int32_t* count, void* buffer)
{
    ParamBlockRec pb;
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioBuffer = static_cast<Ptr>(buffer);
    pb.ioParam.ioReqCount = *count;
    pb.ioParam.ioPosMode = fsAtMark;
    const OSErr err = DoRead(&pb);
    *count = pb.ioParam.ioActCount;
    return err;
}

OSErr FSWrite(int16_t refNum, int32_t* count, const void* buffer)
{
    ParamBlockRec pb;
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioBuffer = static_cast<Ptr>(const_cast<void*>(buffer));
    pb.ioParam.ioReqCount = *count;
    pb.ioParam.ioPosMode = fsAtMark;
    const OSErr err = DoWrite(&pb);
    *count = pb.ioParam.ioActCount;
    return err;
}

OSErr SetFPos(int16_t refNum, int16_t posMode, int64_t posOff)
{
    std::shared_ptr<Fork> f = Lookup(refNum);
    if (!f)
        return rfNumErr;
    std::lock_guard<std::mutex> hold(Forks().lock);
    int64_t at;
    if (OSErr err = Position(*f, posMode, posOff, &at); err != noErr)
        return err;
    if (!f->resource && !f->provider)
    {
        struct stat st;
        if (fstat(f->fd, &st) == 0)
            f->length = int64_t(st.st_size);
    }
    if (at > f->length)
    {
        f->mark = f->length;
        return eofErr;
    }
    f->mark = at;
    return noErr;
}

OSErr GetFPos(int16_t refNum, int64_t* filePos)
{
    std::shared_ptr<Fork> f = Lookup(refNum);
    if (!f)
        return rfNumErr;
    std::lock_guard<std::mutex> hold(Forks().lock);
    *filePos = f->mark;
    return noErr;
}

OSErr GetEOF(int16_t refNum, int64_t* logEOF)
{
    std::shared_ptr<Fork> f = Lookup(refNum);
    if (!f)
        return rfNumErr;
    std::lock_guard<std::mutex> hold(Forks().lock);
    if (!f->resource && !f->provider)
    {
        struct stat st;
        if (fstat(f->fd, &st) != 0)
            return ioErr;
        f->length = int64_t(st.st_size);
    }
    *logEOF = f->length;
    return noErr;
}

OSErr SetEOF(int16_t refNum, int64_t logEOF)
{
    std::shared_ptr<Fork> f = Lookup(refNum);
    if (!f)
        return rfNumErr;
    if (logEOF < 0)
        return paramErr;
    std::lock_guard<std::mutex> hold(Forks().lock);
    if (!f->writable)
        return wrPermErr;
    if (ftruncate(f->fd, off_t(f->base + logEOF)) != 0)
        return ErrnoToOSErr(errno);
    f->length = logEOF;
    if (f->resource)
        f->dirty.store(true, std::memory_order_relaxed);
    if (f->resource && f->lengthField >= 0)
    {
        uint8_t field[4];
        platform::WriteBE32(field, uint32_t(logEOF));
        if (pwrite(f->fd, field, 4, off_t(f->lengthField)) != 4)
            return ioErr;
    }
    if (f->mark > logEOF)
        f->mark = logEOF;
    return noErr;
}

OSErr FSFlushFork(int16_t refNum)
{
    std::shared_ptr<Fork> f = Lookup(refNum);
    if (!f)
        return rfNumErr;
    if (f->keptFd >= 0)
        return StoreKeptFork(*f);
    return (f->fd < 0 || fsync(f->fd) == 0) ? noErr : ErrnoToOSErr(errno);
}

OSErr FSGetForkStamp(int16_t refNum, FSFileStamp* stamp)
{
    if (!stamp)
        return paramErr;
    *stamp = FSFileStamp{};
    std::shared_ptr<Fork> f = Lookup(refNum);
    if (!f)
        return rfNumErr;
    if (f->resource || f->provider || f->fd < 0)
        return paramErr;
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return ErrnoToOSErr(errno);
    *stamp = StampOf(st);
    return noErr;
}

OSErr FSStartWriteBack(int16_t refNum, int64_t offset, int64_t length)
{
    std::shared_ptr<Fork> f = Lookup(refNum);
    if (!f)
        return rfNumErr;
    if (offset < 0 || length < 0)
        return paramErr;
#if defined(__linux__)
    if (f->fd >= 0 && length > 0)
        sync_file_range(f->fd, off_t(f->base + offset), off_t(length), SYNC_FILE_RANGE_WRITE);
#endif
    return noErr;
}

OSErr PBReadSync(ParmBlkPtr pb)
{
    const OSErr err = DoRead(pb);
    pb->ioParam.ioResult.store(err);
    return err;
}

OSErr PBWriteSync(ParmBlkPtr pb)
{
    const OSErr err = DoWrite(pb);
    pb->ioParam.ioResult.store(err);
    return err;
}

OSErr PBReadAsync(ParmBlkPtr pb)
{
    pb->ioParam.ioResult.store(1, std::memory_order_release);
    TheIoThread().Queue(pb, false);
    return noErr;
}

OSErr PBWriteAsync(ParmBlkPtr pb)
{
    pb->ioParam.ioResult.store(1, std::memory_order_release);
    TheIoThread().Queue(pb, true);
    return noErr;
}

void PBWaitAllComplete()
{
    TheIoThread().WaitIdle();
}

int PBSetAsyncThreadFixedPriority()
{
    return TheIoThread().FixPriority();
}
