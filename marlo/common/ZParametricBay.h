#pragma once
// The equaliser: N bands of second-order filtering on each of C channels, then an output gain. Band
// frequency, gain and Q and the output gain arrive on control imports; each band's type and bypass are
// discrete elements the bay makes itself ("filter type %ld", "filter bypass %ld"). The user-facing band
// values are float elements of the parent bay's group, found by name ("Freq%d", "Gain%d", "Q%d",
// "OutputGain"): the bay writes their defaults and the Q range but reads band values only from its
// ports. Registered as "ZParametricBayClass".
// Thread: built on the configuring thread; messages and Process on the signal graph's thread. The
// bypass choices are read on each pass straight from their elements, which the UI thread may set.
// A type change handled on that thread moves the band's Q into the type's range quietly; the Q
// element's watchers hear of it from the bay's notifier, off the signal graph's thread.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"
#include "zdsp/eq/ZParametricFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvel
{

class ZClassRegistry;

class ZParametricBay : public ZSignalBay
{
public:
    // Counts below 0 are refused with ZException -1.
    ZParametricBay(const char* name, long numFilters, long numChannels);
    ZParametricBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZParametricBay(const ZParametricBay& other);
    ~ZParametricBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    // ZELEMENTCHANGED of a band type element adapts that band; other element changes are ignored.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    // Log-even band frequencies, Q 2, 0 dB, "peak", "Processing", output 0 dB; announced.
    void SetDefaults() override;
    // The first call makes the filters and writes the defaults; every later one (each re-initialisation
    // of the signal looper) keeps the band values and only clears the filter states.
    bool Initialize() override;
    // Clears the filter states; the next pass filters at the settings its controls deliver from its
    // first frame (no ramp from earlier settings), as a fresh bay does.
    void Reset() override;
    void Process(long long position, unsigned long frames, long, long) override;

    virtual void RouteInputChannel(long channel, ZBay* bay, long port);
    virtual void RouteOutputChannel(long channel, ZBay* bay, long port);
    // These three do nothing: the bands are made with the bay, and each band's type and bypass
    // change through the elements the bay makes for them.
    virtual void AddNewFilter(long) {}
    virtual void SetFilterType(long) {}
    virtual void SetFilterOn(long, bool) {}
    virtual void RouteFilterGain(long band, ZBay* bay, long port);
    virtual void RouteFilterFreq(long band, ZBay* bay, long port);
    virtual void RouteFilterQ(long band, ZBay* bay, long port);
    // Applies the band's three control values to its filter on every channel, ramped.
    virtual void SetFilterParameters(long band);

    long NumFilters() const { return mNumFilters; }
    long NumChannels() const { return mNumChannels; }
    boost::shared_ptr<ZElement> FilterTypeElement(long band) const { return mFilterTypes[size_t(band)]; }
    boost::shared_ptr<ZElement> FilterBypassElement(long band) const { return mFilterBypasses[size_t(band)]; }
    // Null until the first Initialize. For reading: the bay sets its filters only from its controls
    // and band types.
    ZParametricFilter* Filter(long channel, long band) const;
    float LastOutputGain() const { return mLastOutputGain; }
    // Announces the Q changes made since the last delivery (its timer does this every 1/30 s); none
    // before the first Initialize.
    ZElementNotifier* Notifier() { return mNotifier.get(); }

protected:
    virtual void CreatePorts();
    virtual void CreateElements();

private:
    void DetachFromElements();
    void GatherPorts();
    ZSignalPort* Control(long i) const
    {
        return size_t(i) < mControls.size() ? mControls[size_t(i)] : GetControlImport(i);
    }
    boost::shared_ptr<ZElement> ParentElement(const char* format, long band) const;
    void AdaptBandType(long band);
    // Every band's settings are looked at again on the band's next SetFilterParameters.
    void ForgetAppliedBands();
    // Applies the band's control values to its filters, ramped over the next pass or at once.
    void ApplyBand(long band, bool immediate);

    long mNumChannels;
    long mNumFilters;
    float mLastOutputGain = 1.0f;
    // Set by Reset: the next pass takes the band and output settings at once, unramped.
    bool mStartAtSettings = true;
    // The output gain last converted from its level in dB.
    struct OutputTarget
    {
        float gain = 1.0f;
        float level = 0.0f;
        bool known = false;
    };
    OutputTarget mOutputTarget;
    // Per channel, per band.
    std::vector<std::vector<std::unique_ptr<ZParametricFilter>>> mFilters;
    std::unique_ptr<ZBuffer> mTempBuffer;
    // A second scratch buffer of the same length, so that two channels are filtered side by side.
    std::unique_ptr<ZBuffer> mTempBuffer2;
    // Per channel, the filters of the bands not bypassed in this pass; sized when the bay is made ready.
    std::vector<ZParametricFilter*> mActiveFilters[2];
    std::unique_ptr<ZGain> mGain;
    std::vector<boost::shared_ptr<ZElement>> mFilterTypes;
    std::vector<boost::shared_ptr<ZElement>> mFilterBypasses;
    ZSignalPort* mOutputGainPort = nullptr;
    // The ports as the pass reads them, gathered when the bay is made ready: the control imports
    // (3 per band, then the output gain) and the audio imports and exports, by channel.
    std::vector<ZSignalPort*> mControls;
    std::vector<ZSignalPort*> mAudioIn;
    std::vector<ZSignalPort*> mAudioOut;
    // Per band, found when the bay is first made ready: the parent's Q element and its slot.
    std::vector<boost::shared_ptr<ZElement>> mQElements;
    std::vector<ZElementNotifier::Slot*> mQSlots;
    std::unique_ptr<ZElementNotifier> mNotifier;
    // Per band, what SetFilterParameters last read (type, and the bits of frequency, gain and Q), and
    // whether every channel's filter then held those settings already.
    struct AppliedBand
    {
        bool held = false;
        long type = 0;
        uint32_t frequency = 0, gain = 0, q = 0;
    };
    std::vector<AppliedBand> mApplied;
};

// Registers "ZParametricBayClass" with the application's registry.
void RegisterParametricBay(ZClassRegistry* registry);

} // namespace orvel
