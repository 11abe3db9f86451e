#pragma once
// The application's one audio object: it owns the signal looper and the driver model that paces it,
// lists the driver model names of its XML, answers device questions, decides which document types
// may take over the engine, attaches an audio document's networks to the engine's boundary bays and
// binds its transport elements, and bounces audio (offline, or in real time through the graph).
// The audio side (a host's audio callback) reaches the engine only through AudioBlock, which gives
// it no looper while the engine is being rebuilt, so it outputs silence rather than run half a graph.
// Thread: configured and driven on the thread that drains the application's queue; AudioBlock on
// the audio thread.

#include "tessel/core/ZDictionary.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZList.h"
#include "tessel/core/ZString.h"
#include "tessel/core/ZVector.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <thread>

namespace orvel
{

class ZApp;
class ZAudioData;
class ZAudioDocument;
class ZDocument;
class ZElement;
class ZRange;
class ZSignalDriver;
class ZSignalLooper;
class ZWriteDriver;

// The progress shown during an offline bounce: a fraction from 0 to 1, and the user's cancel.
class ZBounceProgress
{
public:
    virtual ~ZBounceProgress() = default;
    virtual void Show() {}
    virtual void Hide() {}
    virtual void SetPercentDone(float) {}
    virtual bool IsCanceled() { return false; }

    // What CreateBounceProgress makes: the dialog layer installs a maker that shows the progress
    // dialog. Without one the bounce shows nothing and is never cancelled.
    typedef std::unique_ptr<ZBounceProgress> (*Maker)();
    static void InstallMaker(Maker maker);
    static Maker InstalledMaker();
};

class ZAudioManager : public ZHandler
{
public:
    // Named "audiomanager", bound to no looper; its default type name is "Audio File".
    ZAudioManager();
    // Reads the <audiomanager> element (driver models and the document change rules).
    ZAudioManager(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Stops the signal looper (joining any thread that paces it) before releasing it.
    ~ZAudioManager() override;

    // Throw ZException -2: the manager is not written as XML.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    // ZPREFSCHANGED, ZDOCUMENTNEW, ZDOCUMENTCHANGED, ZDOCUMENTCLOSED, ZDONEBOUNCING and ZBOUNCE.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    virtual void DocumentNew(const ZAudioDocument* document);
    virtual void DocumentChanged(const ZAudioDocument* document);
    // Binds the engine to the document: its frame rate, its networks between the boundary bays
    // (whose earlier routes are cleared first) and its transport elements. Needs a signal looper.
    virtual void AttachToAudioDocument(const ZAudioDocument* document);
    virtual long AllowDocChange();
    virtual long NumAllowedDocTypes();
    // False for an index outside [0, NumAllowedDocTypes()).
    virtual bool AllowedDocType(boost::shared_ptr<ZString>& out, int index);
    // With a source: copies the range in chunks of 512 frames under a progress display (throws
    // ZException 6 when the user cancels). Without: renders the attached document's graph into
    // destination through a write driver, from the range's start; the reply is posted to the
    // target when the render has ended.
    virtual void Bounce(boost::shared_ptr<ZAudioData> source, boost::shared_ptr<ZAudioData> destination,
                        boost::shared_ptr<ZMessage> reply, boost::shared_ptr<ZRange> range,
                        ZHandler* replyTarget);
    // Ends a real-time bounce without a reply.
    virtual void CancelBounce();
    // Ends a real-time bounce: puts the driver model and the transport back and posts the reply.
    // Does nothing when no real-time bounce runs.
    virtual void endBounce();
    virtual boost::shared_ptr<ZString> GetActiveAudioDriverModelName() const;
    virtual boost::shared_ptr<ZString> GetDriverModelNameAt(unsigned long index) const;
    virtual void SetAudioDriverConfig(boost::shared_ptr<ZString> model,
                                      boost::shared_ptr<ZString> inputDevice,
                                      boost::shared_ptr<ZString> outputDevice, float inputRate,
                                      long inputChannels, long inputBits, float outputRate,
                                      long outputChannels, long outputBits) = 0;
    virtual void GetDeviceNames(bool input, boost::shared_ptr<ZString> model,
                                ZVector<boost::shared_ptr<ZString>>& names);
    virtual void GetDeviceCaps(bool input, boost::shared_ptr<ZString> model,
                               boost::shared_ptr<ZString> device, ZVector<float>& rates,
                               ZVector<long>& channels, ZVector<long>& bits);

    // Replaces the signal looper; the one replaced is stopped first.
    void SetSignalLooper(boost::shared_ptr<ZSignalLooper> looper);
    boost::shared_ptr<ZSignalLooper> SignalLooper() const { return mSignalLooper; }
    std::shared_ptr<ZSignalDriver> DriverModel() const { return mDriverModel; }
    std::shared_ptr<ZWriteDriver> WriteDriver() const { return mWriteDriver; }
    const ZVector<boost::shared_ptr<ZString>>& DriverModelNames() const { return mDriverModelNames; }
    const char* DefaultTypeName() const { return mDefaultTypeName; }
    boost::shared_ptr<ZElement> PlayStateElement() const { return mPlayState; }
    boost::shared_ptr<ZElement> PlayPositionElement() const { return mPlayPosition; }
    boost::shared_ptr<ZElement> LoopStateElement() const { return mLoopState; }
    boost::shared_ptr<ZElement> EndPositionElement() const { return mEndPosition; }
    bool IsBouncing() const { return mBouncing; }

    // One block of the audio side. While it lives the engine is not rebuilt; its looper is null
    // while the engine is being rebuilt, or during a real-time bounce, and the caller then outputs
    // silence. Thread: the audio thread; it never blocks.
    class AudioBlock
    {
    public:
        // Inline: the audio side makes one for every block.
        explicit AudioBlock(ZAudioManager& manager) : mManager(manager)
        {
            // Counted before the looper is read, so a rebuild that empties the pointer afterwards
            // waits for this block, and one that emptied it before gives this block none (both
            // sides sequentially consistent: a store, then a load of the other's variable).
            mManager.mBlocksUnderWay.fetch_add(1, std::memory_order_seq_cst);
            mLooper = mManager.mAudioLooper.load(std::memory_order_seq_cst);
        }
        // Release: what the block did is seen by the rebuild that waited for it.
        ~AudioBlock() { mManager.mBlocksUnderWay.fetch_sub(1, std::memory_order_release); }
        AudioBlock(const AudioBlock&) = delete;
        AudioBlock& operator=(const AudioBlock&) = delete;
        ZSignalLooper* Looper() const { return mLooper; }

    private:
        ZAudioManager& mManager;
        ZSignalLooper* mLooper;
    };
    // Waits (yielding) until no AudioBlock of this manager is alive. A caller that first sets a flag
    // of its own (sequentially consistent) which every block reads after it is made (also
    // sequentially consistent) knows, once this returns, that every later block sees the flag.
    // Thread: any but the audio thread.
    void WaitForAudioBlocks() const
    {
        while (mBlocksUnderWay.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

protected:
    // Takes the engine away from the audio side and waits for the block under way to end; Resume
    // gives it back. Quiet sections nest.
    void Quiesce();
    void Resume();
    // The offline bounce's progress display; the default shows nothing and is never cancelled.
    virtual std::unique_ptr<ZBounceProgress> CreateBounceProgress();
    void SetDriverModel(std::shared_ptr<ZSignalDriver> driver) { mDriverModel = driver; }
    // Clears both boundary bays' routes, the transport fields and the attached document.
    void Detach();

private:
    // Keeps the engine from the audio side for one scope.
    class QuietSection;

    void ReadXML(const boost::shared_ptr<ZXMLElement>& xml);
    void HandleDocumentMessage(const boost::shared_ptr<ZMessage>& message, const char* item, bool isNew);
    std::shared_ptr<ZSignalDriver> ChooseDriver(const boost::shared_ptr<ZString>& model) const;
    void OfflineBounce(const boost::shared_ptr<ZAudioData>& source,
                       const boost::shared_ptr<ZAudioData>& destination, int64_t start, int64_t end);
    void RealTimeBounce(const boost::shared_ptr<ZAudioData>& destination, int64_t start, int64_t end);

    boost::shared_ptr<ZSignalLooper> mSignalLooper;
    std::shared_ptr<ZSignalDriver> mDriverModel;
    boost::shared_ptr<ZString> mActiveDriverModelName;
    ZVector<boost::shared_ptr<ZString>> mDriverModelNames{"driver model names"};
    boost::shared_ptr<ZDictionary> mDriverModelTable;
    std::shared_ptr<ZWriteDriver> mWriteDriver;
    boost::shared_ptr<ZElement> mPlayState;
    boost::shared_ptr<ZElement> mPlayPosition;
    boost::shared_ptr<ZElement> mLoopState;
    boost::shared_ptr<ZElement> mEndPosition;
    char* mDefaultTypeName = nullptr;
    long mDocChangeMode = 0;
    ZList<boost::shared_ptr<ZString>> mAllowedDocTypes{"doctype list"};
    int64_t mSavedPlayPosition = 0;
    int64_t mSavedEndPosition = 0;
    long mSavedLoopState = 0;
    boost::shared_ptr<ZMessage> mBounceReply;
    ZHandler* mBounceReplyTarget = nullptr;

    // The attached document, compared only: it is never reached through this pointer.
    const ZDocument* mAttached = nullptr;
    // The real-time bounce under way, and its token: a ZDONEBOUNCING of another token is stale.
    bool mBouncing = false;
    long mBounceToken = 0;
    // The audio side's access: the looper it may run (null while quiet), the depth of quiet
    // sections, and the blocks under way.
    std::atomic<ZSignalLooper*> mAudioLooper{nullptr};
    int mQuietDepth = 0;
    std::atomic<int> mBlocksUnderWay{0};
};

// The application's audio manager as a handler, for the document managers' announcements (defined
// with them, in tessel/documents; each audio manager installs the hook it answers with).
ZHandler* AudioManagerHandler(ZApp* app);

} // namespace orvel
