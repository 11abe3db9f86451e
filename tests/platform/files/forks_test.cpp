/*
 * Exercises the fork calls of the file layer against real files in a temporary folder: opening
 * with the various permissions, reading and writing at the mark, resource forks, and queued
 * requests. The synchronous tests follow one path: open a fork by its FSSpec, act through the
 * reference number it gives, close it, then look at the file on disk. The asynchronous ones fill a
 * parameter block, queue it and call PBWaitAllComplete before they look at results, since the I/O
 * thread writes into the blocks and buffers until then. The last tests put pipes, devices and
 * folders where a file or sidecar is expected.
 */
#include "temp_folder.h"

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

class Forks : public TempFolder
{
};

TEST_F(Forks, ReadsAndWritesAtTheMarkAndReportsTheEnd)
{
    WriteFile("f", "");
    FSSpec spec = Spec("f");
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    // The count goes both ways: the bytes wanted on the way in, the bytes moved on the way out.
    int32_t n = 10;
    ASSERT_EQ(FSWrite(ref, &n, "0123456789"), noErr);
    int64_t pos, eof;
    GetFPos(ref, &pos);
    GetEOF(ref, &eof);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(eof, 10);
    // With the mark at 6 of 10 bytes, a read of 8 finds only 4. It still delivers "6789" and sets
    // n to 4, so eofErr here means a short read, not an empty one.
    ASSERT_EQ(SetFPos(ref, fsFromStart, 6), noErr);
    char buf[8] = {};
    n = 8;
    EXPECT_EQ(FSRead(ref, &n, buf), eofErr);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    // The mark may stand at the end, as it did at 10 after the write, but not beyond it.
    EXPECT_EQ(SetFPos(ref, fsFromStart, 11), eofErr);
    ASSERT_EQ(SetEOF(ref, 3), noErr);
    FSClose(ref);
    EXPECT_EQ(ReadFile(PathOf("f")), "012");
    EXPECT_EQ(FSClose(ref), fnOpnErr);
}

// Starting the write-back early is a hint: the data stay as written, the flush still succeeds, and
// only a bad fork or range is an error.
TEST_F(Forks, StartingWriteBackLeavesTheDataAsWritten)
{
    WriteFile("f", "");
    FSSpec spec = Spec("f");
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    int32_t n = 10;
    ASSERT_EQ(FSWrite(ref, &n, "0123456789"), noErr);
    EXPECT_EQ(FSStartWriteBack(ref, 0, 10), noErr);
    EXPECT_EQ(FSStartWriteBack(ref, 4, 100), noErr); // past the end: nothing more to write
    EXPECT_EQ(FSStartWriteBack(ref, -1, 10), paramErr);
    EXPECT_EQ(FSStartWriteBack(ref, 0, -1), paramErr);
    EXPECT_EQ(FSFlushFork(ref), noErr);
    FSClose(ref);
    EXPECT_EQ(FSStartWriteBack(ref, 0, 10), rfNumErr);
    EXPECT_EQ(ReadFile(PathOf("f")), "0123456789");
}

TEST_F(Forks, ExclusiveWritersConflictAndSharedOnesDoNot)
{
    WriteFile("f", "x");
    FSSpec spec = Spec("f");
    int16_t a, b, c;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &a), noErr);
    // The second exclusive writer is refused while a reader is still let in. b holds no open fork
    // after this, so only a and c are closed.
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &b), opWrErr);
    EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &c), noErr);
    FSClose(a);
    FSClose(c);
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &a), noErr);
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &b), noErr);
    FSClose(a);
    FSClose(b);
}

TEST_F(Forks, ReadOnlyFilesOpenForReadingOnly)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    WriteFile("ro", "abc");
    chmod(PathOf("ro").c_str(), 0444);
    FSSpec spec = Spec("ro");
    int16_t ref;
    // Asking for write access outright fails at the open. fsCurPerm takes what the file allows,
    // here reading, so the refusal comes only at FSWrite and with a different error.
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &ref), permErr);
    ASSERT_EQ(FSpOpenDF(&spec, fsCurPerm, &ref), noErr);
    int32_t n = 1;
    EXPECT_EQ(FSWrite(ref, &n, "z"), wrPermErr);
    FSClose(ref);
}

TEST_F(Forks, AResourceForkGrowsAndLeavesTheDataAlone)
{
    WriteFile("f", "data");
    FSSpec spec = Spec("f");
    int16_t ref;
    ASSERT_EQ(FSpOpenRF(&spec, fsRdPerm, &ref), noErr); // empty, and nothing is created for it
    int64_t eof = -1;
    GetEOF(ref, &eof);
    EXPECT_EQ(eof, 0);
    FSClose(ref);
    EXPECT_NE(access(PathOf("._f").c_str(), F_OK), 0);

    ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
    std::string big(100000, 'r');
    int32_t n = int32_t(big.size());
    ASSERT_EQ(FSWrite(ref, &n, big.data()), noErr);
    FSClose(ref);
    EXPECT_EQ(ReadFile(PathOf("f")), "data");

    // The catalog reports both lengths separately: 100000 for the resource fork just written, 4
    // for the untouched "data".
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = spec.name;
    pb.hFileInfo.ioVRefNum = mVRefNum;
    pb.hFileInfo.ioDirID = mDirID;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
    EXPECT_EQ(pb.hFileInfo.ioFlRLgLen, 100000);
    EXPECT_EQ(pb.hFileInfo.ioFlLgLen, 4);
}

namespace
{
// The counter and flag are atomic because the completion routine sets them off the test's thread.
// sMainThread is a plain variable, so it must be set before the first request is queued.
std::atomic<int> sCompleted{0};
std::atomic<bool> sOnOtherThread{false};
std::thread::id sMainThread;

// Runs once for each finished read. It stores 0 in ioResult itself, so the test judges the reads
// by ioActCount and their bytes instead.
void CountCompletion(ParmBlkPtr pb)
{
    if (std::this_thread::get_id() != sMainThread)
        sOnOtherThread = true;
    sCompleted.fetch_add(1);
    pb->ioParam.ioResult.store(0);
}
} // namespace

TEST_F(Forks, AsynchronousRequestsCompleteInOrderOnTheIoThread)
{
    std::string content;
    for (int i = 0; i < 64 * 1024; ++i)
        content.push_back(char(i * 7));
    WriteFile("f", content);
    FSSpec spec = Spec("f");
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &ref), noErr);
    sMainThread = std::this_thread::get_id();
    sCompleted = 0;

    // 32 requests of 2048 bytes cover the 65536-byte file exactly; request 3, for example, starts
    // at 6144.
    constexpr int kRequests = 32;
    // Both vectors get their full size up front: queued requests hold pointers into them, which
    // growing would invalidate.
    std::vector<ParamBlockRec> pbs(kRequests);
    std::vector<std::vector<char>> buffers(kRequests, std::vector<char>(2048));
    for (int i = 0; i < kRequests; ++i)
    {
        IOParam& io = pbs[size_t(i)].ioParam;
        io.ioCompletion = NewIOCompletionUPP(CountCompletion);
        io.ioRefNum = ref;
        io.ioBuffer = buffers[size_t(i)].data();
        io.ioReqCount = 2048;
        io.ioPosMode = fsFromStart | noCacheMask;
        io.ioPosOffset = i * 2048;
        ASSERT_EQ(PBReadAsync(&pbs[size_t(i)]), noErr);
    }
    // A write queued behind the reads does not overtake them.
    ParamBlockRec write;
    // This overlaps the first read's range. Had it run earlier, buffer 0 would begin with "ZZZZ"
    // instead of the original bytes.
    write.ioParam.ioRefNum = ref;
    write.ioParam.ioBuffer = const_cast<char*>("ZZZZ");
    write.ioParam.ioReqCount = 4;
    write.ioParam.ioPosMode = fsFromStart;
    write.ioParam.ioPosOffset = 0;
    ASSERT_EQ(PBWriteAsync(&write), noErr);
    PBWaitAllComplete();

    // The write sets no completion routine, so only the 32 reads are counted.
    EXPECT_EQ(sCompleted.load(), kRequests);
    EXPECT_TRUE(sOnOtherThread.load());
    EXPECT_EQ(write.ioParam.ioResult.load(), noErr);
    EXPECT_EQ(write.ioParam.ioActCount, 4);
    for (int i = 0; i < kRequests; ++i)
    {
        EXPECT_EQ(pbs[size_t(i)].ioParam.ioActCount, 2048);
        EXPECT_EQ(std::string(buffers[size_t(i)].data(), 2048), content.substr(size_t(i) * 2048, 2048)) << i;
    }
    FSClose(ref);
    EXPECT_EQ(ReadFile(PathOf("f")).substr(0, 4), "ZZZZ");
}

TEST_F(Forks, ARequestOnAClosedForkCompletesWithAnError)
{
    ParamBlockRec pb;
    char buf[4];
    // No fork is open under this number. Queuing still succeeds; the error turns up in ioResult
    // once the request has run.
    pb.ioParam.ioRefNum = 999;
    pb.ioParam.ioBuffer = buf;
    pb.ioParam.ioReqCount = 4;
    ASSERT_EQ(PBReadAsync(&pb), noErr);
    PBWaitAllComplete();
    EXPECT_EQ(pb.ioParam.ioResult.load(), rfNumErr);
}

// Only regular files have forks. A FIFO in a file's place would block an open until some writer came;
// it, a device and a folder are refused at once with every permission, data and resource fork alike.
TEST_F(Forks, OnlyRegularFilesOpen)
{
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
    // The link leads to a character device, so this case also covers reaching a non-regular file
    // through a symbolic link.
    std::filesystem::create_symlink("/dev/zero", PathOf("zero"));
    std::filesystem::create_directory(PathOf("folder"));
    for (const char* name : {"fifo", "zero", "folder"})
        for (int8_t permission : {fsCurPerm, fsRdPerm, fsRdWrShPerm, fsRdWrPerm})
        {
            FSSpec spec = Spec(name);
            int16_t ref = 0;
            EXPECT_EQ(FSpOpenDF(&spec, permission, &ref), notAFileErr) << name << " " << int(permission);
            EXPECT_EQ(ref, 0);
            // Reached with a nonzero ref only if an open wrongly succeeded; closing it keeps that
            // fork from affecting the next permission's check.
            if (ref != 0)
                FSClose(ref);
            EXPECT_EQ(FSpOpenRF(&spec, permission, &ref), notAFileErr) << name << " resource fork";
        }
}

// Anything may stand in a file's sidecar place. A FIFO there is not opened: the file reads as one
// without Finder information or resource fork, and writing either is refused, all without waiting.
TEST_F(Forks, ASidecarThatIsAPipeIsNotWaitedOn)
{
    WriteFile("f", "data");
    ASSERT_EQ(mkfifo(PathOf("._f").c_str(), 0644), 0);
    FSSpec spec = Spec("f");
    FInfo info{};
    // A nonzero start value shows that the call itself cleared the type, rather than leaving the
    // structure alone.
    info.fdType = 0x12345678;
    EXPECT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, 0u);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenRF(&spec, fsRdPerm, &ref), noErr);
    int64_t eof = -1;
    EXPECT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 0);
    FSClose(ref);
    info.fdType = 0x41494646;
    EXPECT_NE(FSpSetFInfo(&spec, &info), noErr);
    EXPECT_NE(FSpOpenRF(&spec, fsRdWrPerm, &ref), noErr);
    struct stat st;
    // lstat examines the name without opening it, so this check cannot block on the pipe either.
    ASSERT_EQ(lstat(PathOf("._f").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
}
