/*
 * Builds the ports and elements of a hum bay on the bay it is given and keeps pointers to them for
 * the pass to read. A new bay calls CreatePorts and a copied one FindPorts, which takes the ports
 * by name from the bay; either is followed by CreateElements. SetDefaults needs the elements to
 * exist, since it writes to them directly.
 */
#include "signalbays/restoration/ZHumControls.h"

#include "baylib/common/ZSignalBay.h"
#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"

namespace orvel
{

namespace
{

// Without labels the element gets an empty set, so the three texts passed in are ignored.
ZElementLabels Labels(bool labelled, const char* full, const char* medium, const char* brief)
{
    return labelled ? ZElementLabels{full, medium, brief} : ZElementLabels{};
}

} // namespace

void ZHumControls::CreatePorts(ZSignalBay* bay, unsigned long channels, const Ranges& ranges)
{
    for (unsigned long c = 0; c < channels; c++)
    {
        bay->AddImport(new ZSignalPort("input", kAudioPort));
        bay->AddExport(new ZSignalPort("output", kAudioPort));
    }
    // These ranges stand again in FindPorts, and a change has to be made in both places or a
    // copied bay would differ from its source.
    frequency = AddControlImport(bay, "Frequency", 20.0f, 196.0f);
    q = AddControlImport(bay, "Q", ranges.qMin, ranges.qMax);
    depth = AddControlImport(bay, "Depth", 0.0f, ranges.depthMax);
    rumbleFrequency = AddControlImport(bay, "RumbleFrequency", 20.0f, 500.0f);
    on = AddControlImport(bay, "On", 0.0f, 1.0f);
}

void ZHumControls::FindPorts(ZSignalBay* bay, const Ranges& ranges)
{
    frequency = FindImport(bay, "Frequency");
    q = FindImport(bay, "Q");
    depth = FindImport(bay, "Depth");
    rumbleFrequency = FindImport(bay, "RumbleFrequency");
    on = FindImport(bay, "On");
    frequency->SetRange(20.0f, 196.0f);
    q->SetRange(ranges.qMin, ranges.qMax);
    depth->SetRange(0.0f, ranges.depthMax);
    rumbleFrequency->SetRange(20.0f, 500.0f);
    on->SetRange(0.0f, 1.0f);
}

void ZHumControls::CreateElements(ZSignalBay* bay, bool labelled)
{
    humMode = MakeDiscreteElement(bay, "HumMode", {"Bypass", "On"}, 1, true, nullptr, true, true,
                                  Labels(labelled, "Hum Mode", "HumMod", "HumM"));
    humHarmonics = MakeDiscreteElement(bay, "HumHarmonics", {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
                                       2, true, nullptr, true, true,
                                       Labels(labelled, "Hum Harmonics", "HumHrmnic", "HumH"));
    // The meter is an output of the pass and not a setting, so it is kept out of the archive and
    // not exposed. It starts at the bottom of its range, the reading for silence.
    boost::shared_ptr<ZElement> power(new ZElement("HumBandPower", ZFLOAT, bay->Looper()));
    power->SetRange(-50.0f, 0.0f, false);
    power->SetZFloat(-50.0f, false, nullptr);
    power->SetArchivable(false);
    power->SetExposed(false);
    bay->AddChildElement(power);
    humBandPower = power;
    // The slot comes from this notifier, so both are replaced together, and PublishBandPower needs
    // the slot before the first pass.
    notifier = std::make_unique<ZElementNotifier>();
    powerSlot = notifier->Watch(humBandPower);
    humHarmonicsTilt = MakeFloatElement(bay, "HumHarmonicsTilt", 0.0f, 1.0f, 0.0f, nullptr, true, true,
                                        Labels(labelled, "Hum Harmonics Tilt", "HumHrmoicTlt", "HumT"));
    rumbleMode = MakeDiscreteElement(bay, "RumbleMode", {"Off", "On"}, 0, true, nullptr, true, true,
                                     Labels(labelled, "Rumble Mode", "RmblMod", "RblM"));
}

void ZHumControls::SetDefaults(ZSignalBay* bay)
{
    // Frequency, Q, depth and rumble corner are set through the container's elements, whose names
    // partly differ from the ports': "HumFrequency" against "Frequency". The tilt is left as it
    // is.
    SetFloatAndDefault(FindContainerElement(bay, "HumFrequency"), 60.0f);
    SetFloatAndDefault(FindContainerElement(bay, "HumQ"), 20.0f);
    SetFloatAndDefault(FindContainerElement(bay, "HumDepth"), 20.0f);
    SetFloatAndDefault(FindContainerElement(bay, "RumbleFrequency"), 20.0f);
    SetDiscreteAndDefault(rumbleMode, 0);
    SetDiscreteAndDefault(humMode, 0);
    // The index is one below the number of filters, so 2 selects "3".
    SetDiscreteAndDefault(humHarmonics, 2);
}

} // namespace orvel
