#pragma once
// The base of every bay that processes signals. It sorts its signal ports into audio and control
// lists, carries the network's stream format (rate, maximum buffer, latency), takes part in
// processing when the network's sink activates it, handles the format messages the signal looper
// broadcasts, publishes children's ports as its own, keeps presets, and runs the pull-model pass:
// consumers ask upstream once all have asked, each bay processes once per pass and lends its export
// buffers to its consumers by pointer.
// Thread: set-up (routes, format, presets) on the configuring thread between passes; the pass and
// message handling on the processing thread. The pass allocates nothing and takes no lock.

#include "baylib/common/ZBay.h"
#include "baylib/common/ZSignalPort.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>

namespace orvel
{

class ZBuffer;
class ZElement;
class ZGain;
class ZLocker;
class ZXMLElement;

class ZSignalBay : public ZBay
{
public:
    // The most downstream imports one bay serves in a pass.
    static constexpr long kMaxRequests = 64;

    explicit ZSignalBay(const char* name);
    ZSignalBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZSignalBay(const ZSignalBay& other);
    ~ZSignalBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ImportAdded(ZPort* port) override;
    void ExportAdded(ZPort* port) override;
    void ImportRemoved(ZPort* port) override;
    void ExportRemoved(ZPort* port) override;
    void RouteAdded(long import, ZBay* bay, long exportIndex) override;
    void RouteRemoved(long import, ZBay* bay, long exportIndex) override;
    // Routing runs under the root's processing lock. A route that would give the upstream bay more
    // consumers than a pass can serve is refused with ZException -1.
    void Route(long import, ZBay* bay, long exportIndex) override;
    void Unroute(long import, ZBay* bay, long exportIndex) override;
    ZBay* CloneBay() const override;
    void PrintToStream() const override;

    virtual void SendMessageToChildren(boost::shared_ptr<ZMessage> message);
    virtual void SetChannelCount(long channels);
    virtual long ChannelCount() const;
    virtual void SampleRateAdjusted();
    virtual void MaxBufferAdjusted();
    virtual void SetDefaults();
    virtual bool Initialize();
    virtual void Reset();
    virtual void FilterFrameRequests(long, const long long&, const unsigned long&);
    virtual void MakeRequests();
    virtual void AddRequest(ZSignalPort* import);
    // Runs the pass from this bay: pulls the bays upstream (through their pass, not this entry) and
    // processes.
    virtual void ProcessRequests();
    virtual void ProcessRoutes(ZSignalPort* import);
    virtual void Process(long long position, unsigned long frames, long first, long last);
    virtual void Run(long long start, long long end);
    virtual void Stop();
    virtual void SetPosition(long long position, bool all);
    virtual long long Position() const { return mPosition; }
    virtual void PresetsLoaded(boost::shared_ptr<ZXMLElement> presets);
    virtual void PresetSet(boost::shared_ptr<ZXMLElement> preset);
    virtual boost::shared_ptr<ZXMLElement> SavePreset(const char* name);

    // Port lists
    long CountAudioImports() const { return mAudioImports.CountItems(); }
    long CountAudioExports() const { return mAudioExports.CountItems(); }
    long CountControlImports() const { return mControlImports.CountItems(); }
    long CountControlExports() const { return mControlExports.CountItems(); }
    ZSignalPort* GetAudioImport(long i) const { return mAudioImports.ItemAt(i); }
    ZSignalPort* GetAudioExport(long i) const { return mAudioExports.ItemAt(i); }
    ZSignalPort* GetControlImport(long i) const { return mControlImports.ItemAt(i); }
    ZSignalPort* GetControlExport(long i) const { return mControlExports.ItemAt(i); }
    ZSignalPort* GetSignalImport(long i) const { return static_cast<ZSignalPort*>(GetImport(i)); }
    ZSignalPort* GetSignalExport(long i) const { return static_cast<ZSignalPort*>(GetExport(i)); }

    // Format
    float SampleRate() const { return mSampleRate; }
    void SetSampleRate(float rate);
    unsigned long MaxBuffer() const { return mMaxBuffer; }
    void SetMaxBuffer(unsigned long frames);
    void SetLatency(unsigned long frames) { mLatency = frames; }
    unsigned long Latency() const;

    // Life in the network
    bool AllocatePortBuffers();
    void Activate();
    void Deactivate();
    bool IsActive() const { return mActive; }
    long ActiveRouteCount() const { return mActiveRoutes; }
    void AddActiveRoute();
    void RemoveActiveRoute();
    bool Lock();
    void Unlock();
    ZSignalBay* Root();
    bool IsRoot() const { return mRoot; }
    void SetRoot(bool root) { mRoot = root; }
    boost::shared_ptr<ZSignalBay> GetSignalBay(long i) const;
    ZSignalBay* PrevSignalBay(long i) const;
    void RemoveTarget(boost::shared_ptr<ZElement>& element);
    void CommitPartialRoutes() {}

    // Presets
    void LoadPresets(boost::shared_ptr<ZXMLElement> presets);
    void AddPreset(boost::shared_ptr<ZXMLElement> preset);
    void SetPreset(boost::shared_ptr<ZXMLElement> preset);
    // Both throw ZException -1 "Failed to find preset in list" for a position outside the list.
    void SelectPreset(long i);
    boost::shared_ptr<ZXMLElement> GetPreset(long i) const;
    long CountPresets() const { return mPresets.CountItems(); }

    // The pass
    void SetFrameCount(unsigned long frames) { mFrameCount = frames; }
    unsigned long LastBuffer() const { return mFrameCount; }
    long RequestCount() const { return mRequestCount; }
    void ClearOffset(bool all);
    void RoutePort(ZSignalPort* import);
    void UnroutePort(ZSignalPort* import);
    void RampBufferIn(ZSignalPort* import);
    void RampBufferOut(ZSignalPort* import);

    // Timing, in microseconds
    long Duration(unsigned long frames) const;
    unsigned long TotalDuration() const;
    // The pass does not time Process alone, so these two read 0.
    unsigned long ProcessDuration() const;
    float TotalCPUPercent() const;
    float CurrentCPUPercent() const;

    // The system's microsecond counter.
    static unsigned long long Microseconds();

protected:
    ZGain* Gain() const { return mGain.get(); }
    // A bay whose pass is sure to last a small fraction of the clock's microsecond (a held value's bay:
    // a few comparisons, or one fill of its buffer when the value changes) reads no clock: its pass ends
    // at the reading its pass started from, which is what a reading would show but for one pass in many.
    // The clock costs more than such a bay's whole pass.
    void SetBriefPass(bool brief) { mBriefPass = brief; }
    // For a class that overrides neither MakeRequests nor AddRequest: while such a bay has no imports,
    // its consumers record their requests of it themselves, with nothing upstream of it to ask.
    void SetPlainRequests(bool plain);

    // What a bay wrote when it filled the whole of an export's own buffer with one float value: the
    // element the pass may read the value from in the bay's place (a float element of the plain
    // element class; null for none), the export, that buffer, its length and generation, and the
    // value's bits.
    struct HeldValue
    {
        const ZElement* element = nullptr;
        const ZSignalPort* port = nullptr;
        const ZBuffer* buffer = nullptr;
        unsigned long count = 0;
        unsigned long generation = 0;
        uint32_t bits = 0;
        // The buffer's samples when the value was recorded (SetHeldValue fills it in).
        const float* samples = nullptr;
    };
    // True while the export presents its own buffer, still the one recorded, of the recorded length
    // and generation, and the value's bits are the recorded ones and at both ends of the buffer. (A
    // consumer that wrote over the buffer it was lent shows at its ends.)
    static bool BufferHolds(const HeldValue& held, uint32_t bits);
    // A bay whose Process, given the same element value and an export that still holds it and reports
    // one frame, would write nothing (its whole Process is the hold, nothing in a subclass adds to it)
    // records the value with its element: while all that stands, a pass of the bay with no imports
    // skips Process. The bay clears the record before its Process may do anything else.
    void SetHeldValue(const HeldValue& held);
    void ClearHeldValue() { mHeld = HeldValue(); }
    const HeldValue& GetHeldValue() const { return mHeld; }

private:
    // The pass of ProcessRequests; `latest` is the pass's latest clock reading, updated at its end.
    void Pass(unsigned long long& latest);
    // What AddRequest does before asking upstream: false, recording nothing, when the bay takes no
    // request (inactive, or its list full).
    inline bool TakeRequest(ZSignalPort* import);
    // Pass for a plain leaf: no imports to pull, and Process skipped while its held value stands.
    inline void LeafPass(unsigned long long& latest);
    inline bool HeldStill() const;
    static inline bool HoldsBits(const HeldValue& held, uint32_t bits);
    // The end of every pass: consumers get the buffers, the timing and the requests are closed.
    inline void EndPass(unsigned long long& latest);
    void UpdateLeaf() { mPlainLeaf = mPlainRequests && CountImports() == 0; }

    void ReadPublish(boost::shared_ptr<ZXMLElement> xml);
    void FilePorts();
    ZList<ZSignalPort*>& ListFor(ZPort* port, bool import);
    // The home bays of the first routes of the imports, in address order, repeats kept.
    void CollectUpstream(ZList<ZSignalBay*>& list) const;

    // What a pass reads and writes of every bay comes first and together, the request list's first
    // entries included: a pass of a small bay then touches few cache lines of it.
    long mRequestCount = 0;
    long long mPosition = 0;
    unsigned long mFrameCount = 0;
    long long mOffset = 0;
    long long mBasePosition = 0;
    unsigned long long mPassStart = 0;
    unsigned long long mPassEnd = 0;
    long mActiveRoutes = 0;
    bool mOffsetPending = false;
    bool mActive = false;
    bool mBriefPass = false;
    bool mRoot = false;
    // Set by SetPlainRequests; a leaf as well when the bay has no imports.
    bool mPlainRequests = false;
    bool mPlainLeaf = false;
    HeldValue mHeld;
    ZSignalPort* mRequests[kMaxRequests] = {};
    ZList<ZSignalPort*> mAudioImports{"AudioImportList"};
    ZList<ZSignalPort*> mAudioExports{"AudioExportList"};
    ZList<ZSignalPort*> mControlImports{"ControlImportList"};
    ZList<ZSignalPort*> mControlExports{"ControlExportList"};
    ZList<ZSignalPort*> mUnfiled{"unfiled"};
    ZList<boost::shared_ptr<ZXMLElement>> mPresets{"PresetList"};
    unsigned long long mProcessStart = 0;
    unsigned long long mProcessEnd = 0;
    std::unique_ptr<ZLocker> mProcessingLock;
    std::unique_ptr<ZGain> mGain;
    unsigned long mLatency = 0;
    float mSampleRate = 44100.0f;
    unsigned long mMaxBuffer = 512;
};

} // namespace orvel
