#pragma once
// The playback transport of a document's signal network. It stands between the bays that read and
// process the document's audio and the bays that deliver it, one audio import "in" and one export
// "out" per channel, and alone decides which position the bays upstream are asked for: it starts and
// stops as "PlayInfoState" says, runs the upstream graph silently over its latency before play (pre-
// roll, then lead-in), advances one buffer per cycle, loops over the selection while "LoopState" is
// on, lets the latency run out at the end position, then stops and puts the play state and position
// back. While it runs it writes its position to "PlayInfoPosition" every third cycle.
// Thread: messages, MakeRequests and Process all run on the signal looper's processing thread, so
// the state takes no lock; the document elements it binds are changed on any thread. What the pass
// writes to them (the position, the stop at the end) is stored quietly and announced to their
// watchers by the bay's notifier, off the processing thread.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"

#include <cstdint>
#include <memory>

namespace orvel
{

class ZTransportBay : public ZSignalBay
{
public:
    enum TransportState : uint32_t
    {
        kStopped = 0,
        kPlaying = 1,
        kPreRoll = 2,
        kRunOut = 3,
        kLeadIn = 4
    };

    // "numchannels" absent or below 1 gives no ports; above 2 it is refused with ZException -1.
    ZTransportBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    explicit ZTransportBay(const char* name);
    // Copies the ports, the state and the counts; the copy binds its own elements when its document
    // is set and starts from position 0.
    ZTransportBay(const ZTransportBay& other);
    // Withdraws from the target lists of the elements it bound.
    ~ZTransportBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    // Changes of the bound elements start, stop, seek and loop; everything goes on to the signal bay.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Binds the document's play and selection elements by name and follows them as a target.
    void DocumentSet() override;
    ZBay* CloneBay() const override;
    // "PlayInfoGroup"; empty before the document is set.
    boost::shared_ptr<ZElement> Element() override;
    void SetChannelCount(long channels) override;
    long ChannelCount() const override { return CountAudioExports(); }
    void MakeRequests() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    // The sum of the latencies of every distinct bay upstream (not their maximum).
    virtual unsigned long MaxUpstreamLatency();
    // Announces the play state and position written since the last delivery (its timer does this
    // every 1/30 s); none before the document is set.
    ZElementNotifier* Notifier() { return mNotifier.get(); }

private:
    // The latency along the chain of first audio imports upstream.
    long long FirstImportChainLatency() const;
    void RequestAt(long long position);
    void Advance();
    void StartPlay();
    void Unbind();
    // Stores the value and marks it for the notifier.
    void PublishPosition(long long position);
    // The sum of MaxUpstreamLatency, walked without allocating; false when the graph above holds
    // more bays than the walk has room for.
    bool UpstreamLatencyInPlace(unsigned long& sum);

    static constexpr long kMaxUpstreamBays = 256;

    uint32_t mState = kStopped;
    long long mPreRollCount = 0;
    long long mRunOutCount = 0;
    long long mLeadInCount = 0;
    boost::shared_ptr<ZElement> mPlayGroup;
    boost::shared_ptr<ZElement> mPlayState;
    boost::shared_ptr<ZElement> mPlayPosition;
    boost::shared_ptr<ZElement> mEndPositionElement;
    boost::shared_ptr<ZElement> mLoopState;
    boost::shared_ptr<ZElement> mSelectionBegin;
    boost::shared_ptr<ZElement> mSelectionEnd;
    bool mLoop = false;
    long long mLoopStart = 0;
    long long mLoopEnd = 0;
    long long mPlayPositionFrames = 0;
    long long mStartPosition = 0;
    long long mEndPosition = 0;
    int32_t mUpdateCounter = 0;
    int32_t mUpdateInterval = 2;
    int32_t mSeekThreshold = 6144;
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mPlayStateSlot = nullptr;
    ZElementNotifier::Slot* mPlayPositionSlot = nullptr;
    ZBay* mUpstreamScratch[kMaxUpstreamBays] = {};
};

} // namespace orvel
