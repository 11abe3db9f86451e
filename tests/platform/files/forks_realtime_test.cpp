#include "temp_folder.h"

#include "tests/support/realtime_probe.h"

#include <string>
#include <thread>
#include <vector>

namespace
{

class ForksRealtime : public TempFolder
{
};

// The audio side issues its reads with PBReadAsync (a preview's buffer callback): queuing them takes no
// lock and allocates nothing on the issuing thread, and every read still arrives.
TEST_F(ForksRealtime, QueuingAReadNeitherAllocatesNorWaitsForALock)
{
    std::string content;
    for (int i = 0; i < 64 * 1024; ++i)
        content.push_back(char(i * 13));
    WriteFile("f", content);
    FSSpec spec = Spec("f");
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);

    constexpr int kRequests = 256;
    std::vector<ParamBlockRec> pbs(kRequests);
    std::vector<std::vector<char>> buffers(kRequests, std::vector<char>(256));
    for (int i = 0; i < kRequests; ++i)
    {
        IOParam& io = pbs[size_t(i)].ioParam;
        io.ioRefNum = ref;
        io.ioBuffer = buffers[size_t(i)].data();
        io.ioReqCount = 256;
        io.ioPosMode = fsFromStart;
        io.ioPosOffset = i * 256;
    }
    // The I/O thread is started (and its ring made) by a first request, outside the probe.
    ParamBlockRec first;
    first.ioParam.ioRefNum = ref;
    first.ioParam.ioBuffer = buffers[0].data();
    first.ioParam.ioReqCount = 256;
    first.ioParam.ioPosMode = fsFromStart;
    ASSERT_EQ(PBReadAsync(&first), noErr);
    PBWaitAllComplete();

    realtime_probe::Counts counts;
    std::thread audio(
        [&]
        {
            realtime_probe::Arm();
            for (ParamBlockRec& pb : pbs)
                PBReadAsync(&pb);
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
        });
    audio.join();
    PBWaitAllComplete();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    for (int i = 0; i < kRequests; ++i)
    {
        EXPECT_EQ(pbs[size_t(i)].ioParam.ioResult.load(), noErr) << i;
        EXPECT_EQ(std::string(buffers[size_t(i)].data(), 256), content.substr(size_t(i) * 256, 256)) << i;
    }
    FSClose(ref);
}

} // namespace
