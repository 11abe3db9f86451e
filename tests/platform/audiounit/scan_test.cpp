// The scan of the installed LV2 plug-ins into unit components: types and names by maker and model (the
// expected names are lv2info's "Author" and "Name" lines for each plug-in), codes, a unit's parameters
// as lv2info describes its ports, and the generic view component.

#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "tests/platform/audiounit/unit_rig.h"

#include <gtest/gtest.h>
#include <set>

using namespace unit_rig;
using platform::FourCC;

namespace
{

std::string NameOf(Component c)
{
    Handle name = NewHandle(0);
    ComponentDescription cd{};
    EXPECT_EQ(GetComponentInfo(c, &cd, name, nullptr, nullptr), noErr);
    std::string text(*name + 1, size_t(uint8_t((*name)[0])));
    DisposeHandle(name);
    return text;
}

struct Listed
{
    const char* uri;
    OSType type;
    const char* name;
};

const Listed kListed[] = {
    {"http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", FourCC("aufx"),
     "LSP LV2: LSP Parametric Equalizer x16 Stereo"},
    {"http://lsp-plug.in/plugins/lv2/sampler_stereo", FourCC("aumu"), "LSP LV2: LSP Sampler Stereo"},
    {"http://gareus.org/oss/lv2/darc#stereo", FourCC("aufx"),
     "Robin Gareus: x42-comp - Dynamic Compressor Stereo"},
    {"http://gareus.org/oss/lv2/nodelay", FourCC("aufx"), "Robin Gareus: No Delay Line"},
    // Without audio ports a plug-in is a MIDI processor, and without audio input or MIDI a generator:
    // units of kinds no insert slot lists.
    {"http://gareus.org/oss/lv2/midifilter#passthru", FourCC("aumi"), "Robin Gareus: MIDI Thru"},
    {"http://gareus.org/oss/lv2/midifilter#mapcc", FourCC("aumi"), "Robin Gareus: MIDI CC Map"},
    {"http://gareus.org/oss/lv2/testsignal", FourCC("augn"), "Robin Gareus: Test Signal Generator"},
};

} // namespace

TEST(UnitScan, FindsTheInstalledPlugInsByTypeWithMakerAndModel)
{
    for (const Listed& l : kListed)
    {
        SCOPED_TRACE(l.uri);
        // Found by walking the whole type, as the editor's scan does.
        ComponentDescription looking{l.type, 0, 0, 0, 0};
        Component found = nullptr;
        for (Component c = FindNextComponent(nullptr, &looking); c && !found;
             c = FindNextComponent(c, &looking))
            if (static_cast<const platform::audiounit::UnitEntry*>(c)->uri == l.uri)
                found = c;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(NameOf(found), l.name);
        ComponentDescription cd{};
        ASSERT_EQ(GetComponentInfo(found, &cd, nullptr, nullptr, nullptr), noErr);
        EXPECT_EQ(cd.componentType, l.type);
        // Found again by its subtype and maker codes alone.
        ComponentDescription exact{0, cd.componentSubType, cd.componentManufacturer, 0, 0};
        EXPECT_EQ(FindNextComponent(nullptr, &exact), found);
    }
    // One maker code per maker, one subtype per plug-in.
    std::set<OSType> makers, subtypes;
    for (const Listed& l : kListed)
    {
        ComponentDescription cd{};
        GetComponentInfo(FindUnit(l.uri), &cd, nullptr, nullptr, nullptr);
        makers.insert(cd.componentManufacturer);
        subtypes.insert(cd.componentSubType);
    }
    EXPECT_EQ(makers.size(), 2u);
    EXPECT_EQ(subtypes.size(), std::size(kListed));
    // Every installed plug-in of this system is listed: none needs what we do not give.
    EXPECT_EQ(platform::audiounit::ScanProblems(), std::vector<std::string>{});
}

TEST(UnitScan, NamesAreMakerColonModelInMacRoman)
{
    struct Case
    {
        std::string maker, model, expected;
    };
    const Case kCases[] = {
        {"LSP LV2", "LSP Compressor", "LSP LV2: LSP Compressor"},
        {"", "", "Unknown: Unknown"},
        {"", "Gate", "Unknown: Gate"},
        {"Acme", "", "Acme: Unknown"},
        // The name is split at its first colon, so a colon in the maker would move the split.
        {"Studio: East", "Verb", "Studio- East: Verb"},
        // é is 0x8E in Mac Roman, ü 0x9F; a character Mac Roman lacks (€ is there: 0xDB; ☃ is not) is "?".
        {"Caf\xC3\xA9", "\xC3\xBC \xE2\x82\xAC \xE2\x98\x83", "Caf\x8E: \x9F \xDB ?"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(platform::audiounit::UnitName(c.maker, c.model), c.expected) << c.maker << "/" << c.model;
    // At most 255 bytes, for a Str255.
    EXPECT_EQ(platform::audiounit::UnitName(std::string(300, 'm'), "x").size(), 255u);
}

namespace
{

AudioUnitParameterInfo InfoOf(AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitParameterInfo info{};
    uint32_t size = sizeof info;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                                   &size),
              noErr);
    return info;
}

std::vector<std::string> ValueNames(AudioUnit unit, AudioUnitParameterID id)
{
    CFArrayRef names = nullptr;
    uint32_t size = sizeof names;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id,
                             &names, &size) != noErr)
        return {};
    std::vector<std::string> out;
    for (CFIndex i = 0; i < CFArrayGetCount(names); ++i)
        out.push_back(platform::cf::ToUTF8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(names, i))));
    CFRelease(names);
    return out;
}

} // namespace

TEST(UnitScan, ParametersAreTheControlInputsWithTheirRanges)
{
    OpenUnit eq("http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", 48000, 512, {}, false);
    ASSERT_NE(eq.unit, nullptr);
    // From lv2info: port 4 "enabled" (toggled, default 1), 5 "Input gain" 0..10 default 1, "Equalizer
    // mode" 0..3 with the scale points IIR, FIR, FFT, SPM, "Filter type 0" 0..8; the units from the
    // plug-in's Turtle (units:hz for the frequency, a unit of its own with the symbol "G" for the gain).
    struct Expected
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue;
        AudioUnitParameterUnit unit;
        std::vector<std::string> valueNames;
        const char* unitName = nullptr;
    };
    const Expected kExpected[] = {
        {"enabled", "Enabled", 0, 1, 1, kAudioUnitParameterUnit_Boolean, {}},
        {"g_in", "Input gain", 0, 10, 1, kAudioUnitParameterUnit_CustomUnit, {}, "G"},
        {"mode", "Equalizer mode", 0, 3, 0, kAudioUnitParameterUnit_Indexed, {"IIR", "FIR", "FFT", "SPM"}},
        {"ft_0",
         "Filter type 0",
         0,
         8,
         0,
         kAudioUnitParameterUnit_Indexed,
         {"Off", "Bell", "Hi-pass", "Hi-shelf", "Lo-pass", "Lo-shelf", "Notch", "Resonance", "Allpass"}},
        {"f_0", "Frequency 0", 10, 24000, 16, kAudioUnitParameterUnit_Hertz, {}},
    };
    for (const Expected& e : kExpected)
    {
        SCOPED_TRACE(e.symbol);
        const long id = ParameterBySymbol(eq.component, e.symbol);
        ASSERT_GE(id, 0);
        const AudioUnitParameterInfo info = InfoOf(eq.unit, AudioUnitParameterID(id));
        EXPECT_STREQ(info.name, e.name);
        EXPECT_EQ(platform::cf::ToUTF8(info.cfNameString), e.name);
        CFRelease(info.cfNameString);
        EXPECT_EQ(info.minValue, e.minimum);
        EXPECT_EQ(info.maxValue, e.maximum);
        EXPECT_EQ(info.defaultValue, e.defaultValue);
        EXPECT_EQ(info.unit, e.unit);
        if (e.unitName)
        {
            ASSERT_NE(info.unitName, nullptr);
            EXPECT_EQ(platform::cf::ToUTF8(info.unitName), e.unitName);
            CFRelease(info.unitName);
        }
        else
            EXPECT_EQ(info.unitName, nullptr);
        EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_IsWritable);
        EXPECT_EQ(ValueNames(eq.unit, AudioUnitParameterID(id)), e.valueNames);
        // A new unit starts at the default; a value outside the range is kept inside it.
        AudioUnitParameterValue value = -1;
        EXPECT_EQ(AudioUnitGetParameter(eq.unit, AudioUnitParameterID(id), kAudioUnitScope_Global, 0, &value),
                  noErr);
        EXPECT_EQ(value, e.defaultValue);
        EXPECT_EQ(
            AudioUnitSetParameter(eq.unit, AudioUnitParameterID(id), kAudioUnitScope_Global, 0, 1e9f, 0),
            noErr);
        EXPECT_EQ(AudioUnitGetParameter(eq.unit, AudioUnitParameterID(id), kAudioUnitScope_Global, 0, &value),
                  noErr);
        EXPECT_EQ(value, e.maximum);
    }

    // The list holds the control inputs only: not the audio ports, not the meters (control outputs).
    uint32_t size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(eq.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                       &size, nullptr),
              noErr);
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    ASSERT_EQ(AudioUnitGetProperty(eq.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                   ids.data(), &size),
              noErr);
    const std::set<AudioUnitParameterID> listed(ids.begin(), ids.end());
    EXPECT_TRUE(listed.count(uint32_t(ParameterBySymbol(eq.component, "g_in"))));
    EXPECT_FALSE(listed.count(0)); // in_l
    const auto* entry = static_cast<const platform::audiounit::UnitEntry*>(eq.component);
    for (size_t i = 0; i < entry->ports.size(); ++i)
        if (entry->ports[i].symbol == "iml") // "Input signal meter Left", an output
        {
            EXPECT_FALSE(listed.count(uint32_t(i)));
        }

    // Not parameters: an audio port's index, an index past the ports; the wrong scope.
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(eq.unit, 0, kAudioUnitScope_Global, 0, &value),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetParameter(eq.unit, 100000, kAudioUnitScope_Global, 0, &value),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(eq.unit, 5, kAudioUnitScope_Input, 0, 1, 0), kAudioUnitErr_InvalidScope);
    // The equaliser has an X11 interface of its own: it lists one view, the one of that interface. A
    // plug-in without an interface lists none: the editor shows it with the generic view.
    uint32_t viewsSize = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(eq.unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global,
                                       0, &viewsSize, nullptr),
              noErr);
    EXPECT_EQ(viewsSize, sizeof(ComponentDescription));
    OpenUnit plain("http://gareus.org/oss/lv2/nodelay", 48000, 512, {}, false);
    ASSERT_NE(plain.unit, nullptr);
    EXPECT_EQ(AudioUnitGetPropertyInfo(plain.unit, kAudioUnitProperty_GetUIComponentList,
                                       kAudioUnitScope_Global, 0, nullptr, nullptr),
              kAudioUnitErr_InvalidProperty);
}

namespace
{

struct ViewCalls
{
    int created = 0, disposed = 0;
    AudioUnit unit = nullptr;
    Float32Point size{};
} sViewCalls;

OSStatus CreateView(AudioUnitCarbonView, AudioUnit unit, WindowRef, ControlRef, const Float32Point*,
                    const Float32Point* size, ControlRef* outControl)
{
    ++sViewCalls.created;
    sViewCalls.unit = unit;
    sViewCalls.size = *size;
    *outControl = reinterpret_cast<ControlRef>(&sViewCalls);
    return noErr;
}

void DisposeView(AudioUnitCarbonView)
{
    ++sViewCalls.disposed;
}

void IgnoreEvent(void*, AudioUnitCarbonView, const AudioUnitParameter*, AudioUnitCarbonViewEventID,
                 const void*)
{
}

} // namespace

TEST(UnitScan, GenericViewIsAComponentWhoseViewTheEditorDraws)
{
    ComponentDescription generic{kAudioUnitCarbonViewComponentType, kAUCarbonViewSubType_Generic,
                                 kAudioUnitManufacturer_Apple, 0, 0};
    Component viewComponent = FindNextComponent(nullptr, &generic);
    ASSERT_NE(viewComponent, nullptr);
    EXPECT_EQ(FindNextComponent(viewComponent, &generic), nullptr);
    OpenUnit eq("http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", 48000, 512);
    ASSERT_NE(eq.unit, nullptr);

    AudioUnitCarbonView view = nullptr;
    ASSERT_EQ(OpenAComponent(viewComponent, &view), noErr);
    const Float32Point origin{0, 0}, size{400, 300};
    ControlRef control = nullptr;
    // Without the editor's hooks there is nothing to draw with.
    EXPECT_EQ(AudioUnitCarbonViewCreate(view, eq.unit, nullptr, nullptr, &origin, &size, &control),
              kAudioUnitErr_CannotDoInCurrentContext);
    static const platform::audiounit::GenericViewHooks kHooks{&CreateView, &DisposeView};
    platform::audiounit::SetGenericViewHooks(&kHooks);
    EXPECT_EQ(AudioUnitCarbonViewCreate(view, eq.unit, nullptr, nullptr, &origin, &size, &control), noErr);
    EXPECT_EQ(sViewCalls.created, 1);
    EXPECT_EQ(sViewCalls.unit, eq.unit);
    EXPECT_EQ(sViewCalls.size.x, 400);
    EXPECT_EQ(control, reinterpret_cast<ControlRef>(&sViewCalls));
    // A view is not a unit, a unit not a view.
    EXPECT_EQ(AudioUnitCarbonViewCreate(eq.unit, view, nullptr, nullptr, &origin, &size, &control),
              badComponentInstance);
    EXPECT_EQ(AudioUnitInitialize(view), badComponentInstance);
    int data = 0;
    EXPECT_EQ(AudioUnitCarbonViewSetEventListener(view, &IgnoreEvent, &data), noErr);
    void* given = nullptr;
    EXPECT_EQ(platform::audiounit::ViewEventListener(view, &given), &IgnoreEvent);
    EXPECT_EQ(given, &data);
    EXPECT_EQ(CloseComponent(view), noErr);
    EXPECT_EQ(sViewCalls.disposed, 1);
    EXPECT_EQ(CloseComponent(view), invalidComponentID);
    platform::audiounit::SetGenericViewHooks(nullptr);
}
