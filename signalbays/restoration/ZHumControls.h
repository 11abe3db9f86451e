#pragma once
// The ports and elements both hum reduction bays show: per channel an audio import and export, the
// control imports "Frequency", "Q", "Depth", "RumbleFrequency" and "On", and the elements "HumMode",
// "HumHarmonics", "HumBandPower", "HumHarmonicsTilt" and "RumbleMode". The bays differ only in the
// ranges of Q and depth and in whether the elements carry labels. The "HumBandPower" meter the pass
// writes reaches its watchers through a notifier, off the processing thread.
// Thread: made where the bays are built; the pointers are read on the processing thread.

#include "baylib/common/ZElementNotifier.h"

#include <boost/shared_ptr.hpp>
#include <memory>

namespace orvel
{

class ZElement;
class ZSignalBay;
class ZSignalPort;

struct ZHumControls
{
    struct Ranges
    {
        float qMin;
        float qMax;
        float depthMax;
    };

    // Adds the audio ports of every channel, then the control imports.
    void CreatePorts(ZSignalBay* bay, unsigned long channels, const Ranges& ranges);
    // A copied bay's own copies of the control imports; a copied port comes with the range -1 to 1,
    // so each gets the bay's range back.
    void FindPorts(ZSignalBay* bay, const Ranges& ranges);
    void CreateElements(ZSignalBay* bay, bool labelled);
    // The network's hum frequency 60, Q 20, depth 20 and rumble corner 20; rumble off, mode "Bypass",
    // three filters.
    void SetDefaults(ZSignalBay* bay);
    // The bottom of the "HumBandPower" range: what silence, and a block in which no channel ran in
    // mode "On", read.
    static constexpr float kBandPowerFloor = -50.0f;
    // What the pass does with the band level it measured: stores it in "HumBandPower" quietly and
    // marks it for the notifier. Allocation- and lock-free. A level below the range's bottom reads as
    // the bottom, as silence does: a hum band quieter than -50 dB otherwise read below silence and
    // outside the element's range (-63.7 for a 60 Hz hum of 0.001 through the filter bay). Above the
    // top the level is kept: hum above full scale reads above 0.
    void PublishBandPower(float level) const
    {
        ZElementNotifier::PublishFloat(humBandPower, powerSlot,
                                       level > kBandPowerFloor ? level : kBandPowerFloor);
    }

    ZSignalPort* frequency = nullptr;
    ZSignalPort* q = nullptr;
    ZSignalPort* depth = nullptr;
    ZSignalPort* rumbleFrequency = nullptr;
    ZSignalPort* on = nullptr;
    boost::shared_ptr<ZElement> humMode;
    boost::shared_ptr<ZElement> humHarmonics;
    boost::shared_ptr<ZElement> humBandPower;
    boost::shared_ptr<ZElement> humHarmonicsTilt;
    boost::shared_ptr<ZElement> rumbleMode;
    // Made with the elements, on the thread that builds the bay; its timer announces the meter there.
    std::unique_ptr<ZElementNotifier> notifier;
    ZElementNotifier::Slot* powerSlot = nullptr;
};

} // namespace orvel
