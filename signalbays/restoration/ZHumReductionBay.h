#pragma once
// Hum and rumble reduction with filters: per channel a chain of peak filters cutting a hum fundamental
// and up to eight harmonics (the cut can taper toward the higher harmonics), optionally a fourth-order
// rumble high-pass, and a measuring peak filter whose output gives the hum band level. Settings are
// read from the control imports and elements at every block. No latency.
//
// The output may exceed the input's peak, full scale included: taking components out of a waveform
// changes its shape, and what is left can peak higher: a full-scale 60 Hz square wave cut 20 dB at the
// default harmonics peaks at 1.14, and deeper cuts of more harmonics peak higher, with no fixed bound:
// at 44.1 kHz five harmonics at Q 10 cut 50 dB take it to 1.76 once the filters have rung in, nine at
// Q 20 to 1.66. The first edges after the square starts (the filters' onset) peak higher still: over
// squares of 50 and 60 Hz, one to nine harmonics, Q 10 to 50 and cuts of 20 to 50 dB, the most measured
// is 1.94 at 44.1 kHz, 1.95 at 48 kHz and 2.05 at 96 kHz (6.2 dB over full scale), each at 50 Hz with
// Q 10 and a 50 dB cut (five harmonics, five, and six).
// The bay neither limits nor clips; a stage after it that needs the peak within full scale keeps it
// there.
// The "HumBandPower" meter reads the peak of the hum band in dB relative to full scale once the
// measuring filter has rung in (its +50 dB peak builds up with a time constant of about 2 s at 60 Hz and
// Q 20); a level below the meter's range reads its bottom, -50, as silence does, and hum above full
// scale reads above 0.
// Thread: as every restoration bay: Process on the graph's thread, allocating nothing.

#include "baylib/common/ZSignalBay.h"
#include "signalbays/restoration/ZHumControls.h"

#include <memory>

namespace orvel
{

class ZBuffer;
class ZElement;
class ZParametricFilter;

class ZHumReductionBay : public ZSignalBay
{
public:
    static constexpr unsigned long kMaxChannels = 2;
    static constexpr long kHarmonicSlots = 10;
    static constexpr long kHarmonicChoices = 9;

    // One or two channels; another count throws ZException -1.
    ZHumReductionBay(const char* name, unsigned long channels);
    ZHumReductionBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZHumReductionBay(const ZHumReductionBay& other);
    ~ZHumReductionBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    // The network's hum frequency 60, Q 20, depth 20 and rumble corner 20; rumble off, mode "Bypass",
    // three filters.
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;
    // Announces the "HumBandPower" meter the pass changed since the last delivery (its timer does
    // this every 1/30 s on the thread that built the bay).
    ZElementNotifier& Notifier() { return *mControls.notifier; }

private:
    void CreatePorts();
    void CreateElements();
    // Does nothing: the bay reads its elements at every block and is no element's target.
    void DetachFromElements() {}
    void ResetChannel(unsigned long channel);
    // Sets a filter only when its design changed.
    static void Design(ZParametricFilter* filter, int type, float frequency, float q, float gain);

    unsigned long mNumChannels;
    std::unique_ptr<ZParametricFilter> mHarmonicFilters[kMaxChannels][kHarmonicSlots];
    std::unique_ptr<ZParametricFilter> mRumbleFilters[kMaxChannels][2];
    std::unique_ptr<ZParametricFilter> mBandPowerFilters[kMaxChannels];
    ZHumControls mControls;
    std::unique_ptr<ZBuffer> mBandPowerBuffer;
    std::unique_ptr<ZBuffer> mCleanBuffer;
    bool mDefaultsWritten = false;
};

} // namespace orvel
