// A unit's state as its class-info property list (what a preset file holds): saved from one unit and
// restored into a fresh one, every control port comes back, through the property list's XML form.

#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPropertyList.h"
#include "tests/platform/audiounit/unit_rig.h"

#include <gtest/gtest.h>

using namespace unit_rig;

namespace
{

// Asks for the size of the list first, then fetches it into a vector of size / sizeof(id) entries.
std::vector<AudioUnitParameterID> Parameters(AudioUnit unit)
{
    uint32_t size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size),
              noErr);
    return ids;
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value; a failed read is
// recorded and the test goes on.
float ValueOf(AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitParameterValue v = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v), noErr);
    return v;
}

// Sets every parameter to a value inside its range other than its default: the other state of a
// switch, another whole number for a stepped control, somewhere inside the range for the rest.
void SetAwayFromDefaults(AudioUnit unit)
{
    int n = 0;
    for (AudioUnitParameterID id : Parameters(unit))
    {
        AudioUnitParameterInfo info{};
        uint32_t size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &size),
                  noErr);
        // The strings in the info are released here on each turn; either may be missing.
        if (info.cfNameString)
            CFRelease(info.cfNameString);
        if (info.unitName)
            CFRelease(info.unitName);
        float v;
        // A stepped control goes up by one, or to its minimum when that would pass the maximum: in
        // a range of 0 to 3, a default of 1 gives 2 and a default of 3 gives 0.
        if (info.unit == kAudioUnitParameterUnit_Boolean)
            v = info.defaultValue > 0.5f ? 0.0f : 1.0f;
        else if (info.unit == kAudioUnitParameterUnit_Indexed)
            v = std::round(info.defaultValue) + 1 <= info.maxValue ? std::round(info.defaultValue) + 1 : info.minValue;
        else
        {
            // Multiplying by 37 modulo 100 gives neighbouring parameters different places in their
            // ranges, so values restored to the wrong port show up: n = 0, 1, 2, 3 give 0.2,
            // 0.422, 0.644, 0.266. The fraction stays below 0.8, clear of both ends.
            const float fraction = 0.2f + 0.6f * float((n * 37) % 100) / 100.0f;
            v = info.minValue + (info.maxValue - info.minValue) * fraction;
            // As the fraction is below 0.8, 0.9 is a different point of any range that is not
            // empty.
            if (v == info.defaultValue)
                v = info.minValue + (info.maxValue - info.minValue) * 0.9f;
        }
        ++n;
        ASSERT_EQ(AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, v, 0), noErr);
    }
}

// The caller releases the returned list.
CFPropertyListRef CopyClassInfo(AudioUnit unit)
{
    CFPropertyListRef list = nullptr;
    uint32_t size = sizeof list;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, &size), noErr);
    return list;
}

// The property list written as XML and read back, as a preset file would carry it.
CFPropertyListRef ThroughXML(CFPropertyListRef list)
{
    // The list passed in stays the caller's, and the one returned is a new object, so the caller
    // has both to release.
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, list);
    EXPECT_NE(xml, nullptr);
    CFPropertyListRef back = CFPropertyListCreateFromXMLData(nullptr, xml, 0, nullptr);
    CFRelease(xml);
    return back;
}

// The list must be a dictionary, as the cast does not check. The copy is shallow: it retains the
// same keys and values through its callbacks, so the original may be released while the copy lives
// on.
CFMutableDictionaryRef MutableCopy(CFPropertyListRef list)
{
    auto dict = static_cast<CFDictionaryRef>(list);
    CFMutableDictionaryRef copy =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The values vector takes its length from keys, which is declared before it and so already has
    // its size.
    std::vector<const void*> keys(size_t(CFDictionaryGetCount(dict))), values(keys.size());
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
        CFDictionarySetValue(copy, keys[i], values[i]);
    return copy;
}

struct Case
{
    const char* what;
    const char* uri;
    bool sourceInitialised; // the plug-in's own state is in the list only from a running instance
    // When false, the state is set first and the unit initialised afterwards, so the state has to
    // outlast the initialisation.
    bool targetInitialised;
    bool withoutParameters; // restore from lilv's state alone
};

const Case kCases[] = {
    {"LSP equaliser into a running unit", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", true, true, false},
    {"LSP equaliser into a unit not yet initialised", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", true,
     false, false},
    {"LSP equaliser from lilv's state alone", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", true, true,
     true},
    {"LSP equaliser saved before initialising", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", false, true,
     false},
    {"x42 compressor", "http://gareus.org/oss/lv2/darc#stereo", true, true, false},
    {"x42 equaliser (atom ports, state of its own)", "http://gareus.org/oss/lv2/fil4#stereo", true, false, false},
    {"x42 equaliser from lilv's state alone", "http://gareus.org/oss/lv2/fil4#stereo", true, true, true},
};

} // namespace

// Sends the state of a changed unit through XML into a second unit, then compares parameters and
// rendered audio. The source is moved off its defaults because a new target already has those, and
// a restore that did nothing would otherwise pass.
TEST(UnitClassInfo, RestoresEveryControlPort)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        OpenUnit source(c.uri, 48000, 256, {}, c.sourceInitialised);
        ASSERT_NE(source.unit, nullptr);
        SetAwayFromDefaults(source.unit);
        CFPropertyListRef saved = CopyClassInfo(source.unit);
        ASSERT_NE(saved, nullptr);
        CFPropertyListRef preset = ThroughXML(saved);
        CFRelease(saved);
        ASSERT_NE(preset, nullptr);
        if (c.withoutParameters)
        {
            CFMutableDictionaryRef copy = MutableCopy(preset);
            // With this entry gone, the control values can come only from what else the list
            // holds.
            CFDictionaryRemoveValue(copy, platform::cf::ConstantString("parameters"));
            CFRelease(preset);
            // The copy takes the preset's place, so the single release after the restore serves
            // both paths.
            preset = copy;
        }

        OpenUnit target(c.uri, 48000, 256, {}, c.targetInitialised);
        ASSERT_NE(target.unit, nullptr);
        ASSERT_EQ(AudioUnitSetProperty(target.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &preset,
                                       sizeof preset),
                  noErr);
        // Released before any value is read back, so the unit cannot lean on the caller's
        // reference.
        CFRelease(preset);
        if (!c.targetInitialised)
        {
            ASSERT_EQ(AudioUnitInitialize(target.unit), noErr);
        }
        int differing = 0;
        const auto ids = Parameters(source.unit);
        // An empty list would let the loop below pass without comparing anything.
        ASSERT_FALSE(ids.empty());
        // Values are compared exactly, with no tolerance for rounding in the XML text. The loop
        // runs on after a mismatch so that each differing port is reported.
        for (AudioUnitParameterID id : ids)
            if (ValueOf(target.unit, id) != ValueOf(source.unit, id))
            {
                ADD_FAILURE() << "parameter " << id << ": " << ValueOf(target.unit, id) << " restored, "
                              << ValueOf(source.unit, id) << " saved";
                ++differing;
            }
        EXPECT_EQ(differing, 0);

        // The restored unit renders as the saved one does.
        if (!c.sourceInitialised)
        {
            ASSERT_EQ(AudioUnitInitialize(source.unit), noErr);
        }
        const Signal input = TestSignal(2, 2048, 48000);
        // Neither unit has rendered before this, so both start with no earlier input and the
        // samples must be equal, not merely close.
        EXPECT_EQ(target.Render(input, 256), source.Render(input, 256));
    }
}

TEST(UnitClassInfo, RefusesAnotherPlugInsStateAndWhatIsNotAState)
{
    OpenUnit eq("http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", 48000, 256);
    OpenUnit compressor("http://gareus.org/oss/lv2/darc#stereo", 48000, 256);
    ASSERT_NE(eq.unit, nullptr);
    ASSERT_NE(compressor.unit, nullptr);
    // This is a well-formed state, so the refusal must come from its belonging to another plug-in.
    CFPropertyListRef other = CopyClassInfo(compressor.unit);
    EXPECT_EQ(AudioUnitSetProperty(eq.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &other, sizeof other),
              kAudioUnitErr_InvalidPropertyValue);
    CFRelease(other);
    // A string is a valid property list but not a dictionary.
    CFPropertyListRef notAState = platform::cf::ConstantString("preset");
    EXPECT_EQ(AudioUnitSetProperty(eq.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &notAState,
                                   sizeof notAState),
              kAudioUnitErr_InvalidPropertyValue);
    // The pointer and size passed are in order here; it is the reference they lead to that is
    // null.
    CFPropertyListRef none = nullptr;
    EXPECT_EQ(AudioUnitSetProperty(eq.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &none, sizeof none),
              kAudioUnitErr_InvalidPropertyValue);
    // Damaged lilv state text.
    CFPropertyListRef good = CopyClassInfo(eq.unit);
    // Starting from the unit's own good state leaves the replaced entry as the only reason to
    // refuse it.
    CFMutableDictionaryRef damaged = MutableCopy(good);
    CFRelease(good);
    const char text[] = "this is not Turtle {";
    // The size leaves out the terminating zero, so the data is the 20 characters of the text
    // alone.
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
    CFDictionarySetValue(damaged, platform::cf::ConstantString("data"), data);
    // The dictionary retained the data when it was set, so this reference can go.
    CFRelease(data);
    // A second name for the same object, in the type the property takes; it is released once,
    // through damaged.
    CFPropertyListRef list = damaged;
    EXPECT_EQ(AudioUnitSetProperty(eq.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, sizeof list),
              kAudioUnitErr_InvalidPropertyValue);
    CFRelease(damaged);
}
