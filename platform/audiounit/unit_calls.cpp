// The Component Manager source of the units and the generic view, and the Audio Unit calls: each
// checks its instance and hands the work to the unit (audio_unit.cpp).

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/lv2_world.h"
#include "platform/audiounit/unit_instance.h"
#include "platform/base/utf8_cut.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPropertyList.h"
#include "platform/cf/CFString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::audiounit
{
namespace
{

// Answers from the constants alone and does not touch TheWorld, so asking about a type does not
// start the plug-in scan.
bool Offers(OSType type)
{
    return type == kAudioUnitType_Effect || type == kAudioUnitType_MusicEffect ||
           type == kAudioUnitType_MusicDevice || type == kAudioUnitType_SamplePlayer ||
           type == kAudioUnitType_Panner || type == kAudioUnitType_FormatConverter ||
           type == kAudioUnitType_Generator || type == kAudioUnitType_MIDIProcessor ||
           type == kAudioUnitCarbonViewComponentType;
}

size_t Count()
{
    // The two extra are the generic view and the view for a unit's own interface. The first call
    // may have to wait for the scan.
    return TheWorld().units.size() + 2;
}

Component At(size_t index)
{
    // The order must agree with Count: with 5 units, indexes 0 to 4 are units, 5 is the generic
    // view, 6 is the own-interface view and 7 gives null.
    World& w = TheWorld();
    if (index < w.units.size())
        return w.units[index];
    if (index == w.units.size())
        return &w.genericView;
    return index == w.units.size() + 1 ? &w.ownView : nullptr;
}

bool IsView(Component c)
{
    // The component type decides which class Open creates, and so which cast AsUnit and AsView may
    // make. The component must not be null.
    return c->description.componentType == kAudioUnitCarbonViewComponentType;
}

OSErr Open(Component c, ComponentInstance* ci)
{
    if (IsView(c))
        *ci = new ViewInstance(c);
    else
    {
        // The port details must be there before the instance is: parameter names, units, ranges
        // and named values are read from the entry later without another check. EnsureDetails
        // belongs to the main thread, so opening a unit does too.
        EnsureDetails(static_cast<UnitEntry*>(c));
        *ci = new UnitInstance(static_cast<UnitEntry*>(c));
    }
    return noErr;
}

OSErr Close(ComponentInstance ci)
{
    delete ci;
    return noErr;
}

// Its address also serves as a mark of origin: AsUnit and AsView accept only instances whose
// component points back to it.
const platform::sound::ComponentSource kSource{&Offers, &Count, &At, &Open, &Close};

// Our units join the Component Manager's list when this layer is linked in.
const bool sAdded = (platform::sound::AddComponentSource(&kSource), true);

// An open unit of ours, or null (main thread: asks the Component Manager).
UnitInstance* AsUnit(ComponentInstance ci)
{
    // The order matters: the handle's component may be read only once the Component Manager has
    // said the handle is open. The cast below then holds because Open makes a UnitInstance for
    // each component of this source that is not a view.
    if (!ci || !platform::sound::IsOpenComponent(ci) || ci->component->source != &kSource ||
        IsView(ci->component))
        return nullptr;
    return static_cast<UnitInstance*>(ci);
}

// The same without the Component Manager's lock, for the audio thread: the caller vouches that the
// instance is open.
UnitInstance* AsUnitOnAudioThread(ComponentInstance ci)
{
    if (!ci || ci->component->source != &kSource || IsView(ci->component))
        return nullptr;
    return static_cast<UnitInstance*>(ci);
}

ViewInstance* AsView(ComponentInstance ci)
{
    // The counterpart of AsUnit: a unit passed where a view is expected gives null, and the other
    // way round.
    if (!ci || !platform::sound::IsOpenComponent(ci) || ci->component->source != &kSource ||
        !IsView(ci->component))
        return nullptr;
    return static_cast<ViewInstance*>(ci);
}

// Null until SetGenericViewHooks is called; until then creating a generic view fails with
// kAudioUnitErr_CannotDoInCurrentContext. Only the pointer is kept, so the hooks must outlive
// their use.
std::atomic<const GenericViewHooks*> sViewHooks{nullptr};

bool IsParameter(const UnitInstance& unit, AudioUnitParameterID id)
{
    // A parameter's ID is its port index. The bounds test comes first, as IDs arrive straight from
    // callers. Control outputs do not count as parameters.
    return id < unit.entry->ports.size() && unit.entry->ports[id].kind == PortKind::ControlIn;
}

std::vector<AudioUnitParameterID> ParameterIDs(const UnitInstance& unit)
{
    // The IDs have gaps where other ports lie: audio in, audio out, control in, control out,
    // control in gives 2 and 4.
    std::vector<AudioUnitParameterID> ids;
    for (size_t i = 0; i < unit.entry->ports.size(); ++i)
        if (unit.entry->ports[i].kind == PortKind::ControlIn)
            ids.push_back(AudioUnitParameterID(i));
    return ids;
}

// The names of an indexed parameter's values, from its minimum to its maximum; empty when it has none.
std::vector<std::string> ValueNames(const UnitInstance& unit, AudioUnitParameterID id)
{
    // The ID is not checked here; callers must have passed it through IsParameter.
    const PortInfo& p = unit.entry->ports[id];
    if (!p.enumeration || p.scalePoints.empty())
        return {};
    const UnitInstance::Range r = unit.ParameterRange(id);
    const long first = std::lround(r.minimum), last = std::lround(r.maximum);
    // Limits the list to 1025 names, so that a plug-in with a huge range cannot make it build an
    // enormous array. A range upside down after rounding gives no names either.
    if (last < first || last - first > 1024)
        return {};
    std::vector<std::string> names;
    for (long v = first; v <= last; ++v)
    {
        // A value without a scale point keeps its number as its name. With a range of 0 to 2 and
        // points 0 "Off" and 2 "High", the names are "Off", "1", "High". The position in the list
        // is the value minus the minimum, so no value may be skipped. If two points match one
        // value, the later one wins.
        std::string name = std::to_string(v);
        for (const auto& [value, label] : p.scalePoints)
            if (std::fabs(value - float(v)) < 1e-3f)
                name = label;
        names.push_back(name);
    }
    return names;
}

CFStringRef MakeCFString(const std::string& utf8)
{
    // The caller gets a reference of its own and has to release it or pass it on.
    return platform::cf::MakeStringFromUTF8(utf8);
}

std::string UTF8Prefix(const std::string& text, size_t room)
{
    return text.substr(0, platform::UTF8PrefixLength(text, room));
}

void SetNumber(CFMutableDictionaryRef dict, const char* key, CFNumberType type, const void* value)
{
    // The type must match what value points to, since the pointer is untyped. The dictionary
    // retains the number, so the local reference is released afterwards.
    CFNumberRef number = CFNumberCreate(nullptr, type, value);
    CFDictionarySetValue(dict, platform::cf::ConstantString(key), number);
    CFRelease(number);
}

// The class-info property list: the unit's identity, its control values by port symbol, and the
// plug-in's state (with the control values again) as lilv writes it.
CFPropertyListRef CopyClassInfo(UnitInstance& unit)
{
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    // The codes are stored as signed numbers and cast back to unsigned on restoring, so a code
    // with its top bit set survives: 0x80000000 is written as -2147483648 and compares equal
    // again.
    const int32_t version = 0;
    const int32_t type = int32_t(unit.entry->description.componentType);
    const int32_t subtype = int32_t(unit.entry->description.componentSubType);
    const int32_t maker = int32_t(unit.entry->description.componentManufacturer);
    SetNumber(dict, "version", kCFNumberSInt32Type, &version);
    SetNumber(dict, "type", kCFNumberSInt32Type, &type);
    SetNumber(dict, "subtype", kCFNumberSInt32Type, &subtype);
    SetNumber(dict, "manufacturer", kCFNumberSInt32Type, &maker);
    CFStringRef uri = MakeCFString(unit.entry->uri);
    CFDictionarySetValue(dict, platform::cf::ConstantString("lv2-plugin"), uri);
    CFRelease(uri);

    CFMutableDictionaryRef controls = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
    // Values are keyed by port symbol rather than by index, and RestoreClassInfo looks them up by
    // the same symbol.
    for (AudioUnitParameterID id : ParameterIDs(unit))
    {
        const float value = unit.values[id].load(std::memory_order_relaxed);
        CFNumberRef number = CFNumberCreate(nullptr, kCFNumberFloat32Type, &value);
        CFStringRef symbol = MakeCFString(unit.entry->ports[id].symbol);
        CFDictionarySetValue(controls, symbol, number);
        CFRelease(symbol);
        CFRelease(number);
    }
    CFDictionarySetValue(dict, platform::cf::ConstantString("parameters"), controls);
    CFRelease(controls);

    // From a running instance, or the plug-in's state kept from the last one (whose control values are
    // the "parameters" above).
    LilvState* state = nullptr;
    // Only the first instance is asked for its state; on restoring, the same state is given to the
    // second one as well.
    if (unit.instance)
        state = lilv_state_new_from_instance(unit.entry->plugin, unit.instance, UridMap(), nullptr, nullptr,
                                             nullptr, nullptr, &GetPortValueForState, &unit, LV2_STATE_IS_POD,
                                             unit.features);
    // Two owners are possible here: a state just made belongs to this function and is freed below,
    // while pendingState stays with the unit. The pending one also serves when a running instance
    // yields no state.
    const LilvState* kept = state ? state : unit.pendingState;
    if (kept)
    {
        if (char* text = lilv_state_to_string(TheWorld().world, UridMap(), UridUnmap(), kept,
                                              "urn:zeph:unit-state", nullptr))
        {
            // The bytes are stored without the terminating zero, which is why RestoreClassInfo
            // copies them into a string before parsing.
            CFDataRef data =
                CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(text), CFIndex(std::strlen(text)));
            CFDictionarySetValue(dict, platform::cf::ConstantString("data"), data);
            CFRelease(data);
            lilv_free(text);
        }
        if (state)
            lilv_state_free(state);
    }
    // The caller receives the only reference and must release it.
    return dict;
}

std::string StringOf(CFTypeRef value)
{
    // A missing value, or one of another type, reads as empty text instead of being cast wrongly.
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return {};
    return platform::cf::ToUTF8(static_cast<CFStringRef>(value));
}

OSStatus RestoreClassInfo(UnitInstance& unit, CFPropertyListRef list)
{
    if (!list || CFGetTypeID(list) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    auto dict = static_cast<CFDictionaryRef>(list);
    const auto value = [&](const char* key)
    { return static_cast<CFTypeRef>(CFDictionaryGetValue(dict, platform::cf::ConstantString(key))); };
    // When the list has the plug-in's URI, that alone decides whether it belongs to this unit; the
    // subtype code is consulted only for lists without one. A mismatch returns before anything in
    // the unit has changed.
    if (const CFTypeRef uri = value("lv2-plugin"))
    {
        if (StringOf(uri) != unit.entry->uri)
            return kAudioUnitErr_InvalidPropertyValue;
    }
    else
    {
        int32_t subtype = 0;
        const CFTypeRef number = value("subtype");
        if (!number || CFGetTypeID(number) != CFNumberGetTypeID() ||
            !CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &subtype) ||
            uint32_t(subtype) != unit.entry->description.componentSubType)
            return kAudioUnitErr_InvalidPropertyValue;
    }
    // The state goes first and the "parameters" values after it, so where both set a control the
    // latter win. A list without data is accepted and restores the controls alone.
    if (const CFTypeRef data = value("data"); data && CFGetTypeID(data) == CFDataGetTypeID())
    {
        const auto bytes = static_cast<CFDataRef>(data);
        // The copy supplies the terminating zero that the parser needs and the stored data lacks.
        const std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)),
                               size_t(CFDataGetLength(bytes)));
        LilvState* state = lilv_state_new_from_string(TheWorld().world, UridMap(), text.c_str());
        if (!state)
            return kAudioUnitErr_InvalidPropertyValue;
        if (unit.instance)
        {
            // With a running instance the state goes straight into the plug-in, and its port
            // values reach the unit through SetPortValueFromState.
            lilv_state_restore(state, unit.instance, &SetPortValueFromState, &unit, 0, unit.features);
            // The second instance gets no port setter, because the control values were already set
            // on the unit by the call above.
            if (unit.second && unit.second->instance)
                lilv_state_restore(state, unit.second->instance, nullptr, nullptr, 0, unit.second->features);
            lilv_state_free(state);
        }
        else
        {
            // Without an instance only the port values can be applied now. The state itself passes
            // into the unit's ownership, replacing an older one, and CopyClassInfo writes it out
            // again if the unit is saved before it runs.
            lilv_state_emit_port_values(state, &SetPortValueFromState, &unit);
            if (unit.pendingState)
                lilv_state_free(unit.pendingState);
            unit.pendingState = state;
        }
    }
    if (const CFTypeRef controls = value("parameters");
        controls && CFGetTypeID(controls) == CFDictionaryGetTypeID())
    {
        // The loop goes over the unit's own parameters, not over the dictionary: symbols the unit
        // does not know are ignored, and parameters the list lacks keep their value.
        for (AudioUnitParameterID id : ParameterIDs(unit))
        {
            CFStringRef symbol = MakeCFString(unit.entry->ports[id].symbol);
            const auto number =
                static_cast<CFTypeRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(controls), symbol));
            CFRelease(symbol);
            float v = 0;
            if (number && CFGetTypeID(number) == CFNumberGetTypeID() &&
                CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberFloat32Type, &v) &&
                std::isfinite(v))
            {
                // Values outside the range are pulled to its nearest end rather than refused: with
                // a range of 0 to 1, a saved 1.5 becomes 1.
                const UnitInstance::Range r = unit.ParameterRange(id);
                unit.SetValue(id, std::clamp(v, r.minimum, r.maximum));
            }
        }
    }
    return noErr;
}

template <typename T> OSStatus Give(const T& value, void* out, uint32_t* size)
{
    // A larger buffer is accepted, and the size is then set to the bytes really written. On
    // failure neither the buffer nor the size is touched.
    if (!out || !size || *size < sizeof(T))
        return kAudioUnitErr_InvalidPropertyValue;
    std::memcpy(out, &value, sizeof(T));
    *size = sizeof(T);
    return noErr;
}

template <typename T> OSStatus Take(T* value, const void* in, uint32_t size)
{
    // Extra bytes after the value are ignored; too few leave the target as it was.
    if (!in || size < sizeof(T))
        return kAudioUnitErr_InvalidPropertyValue;
    std::memcpy(value, in, sizeof(T));
    return noErr;
}

// The size of a property's data, its writability, or an error for one the unit does not have.
OSStatus Describe(UnitInstance& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                  uint32_t* size, bool* writable)
{
    // Getting the info, reading and writing all start here, so the three agree on which scope,
    // element and property are valid. The scope constants run global, input, output, so the
    // comparison refuses those beyond output.
    if (scope > kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
    *writable = false;
    switch (id)
    {
    case kAudioUnitProperty_ClassInfo:
        *size = sizeof(CFPropertyListRef), *writable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
        *size = sizeof(Float64), *writable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList:
        *size = uint32_t(ParameterIDs(unit).size() * sizeof(AudioUnitParameterID));
        return noErr;
    case kAudioUnitProperty_ParameterInfo:
        // For this property and for the value strings the element argument carries the parameter
        // ID, not a bus number.
        if (!IsParameter(unit, element))
            return kAudioUnitErr_InvalidParameter;
        *size = sizeof(AudioUnitParameterInfo);
        return noErr;
    case kAudioUnitProperty_ElementCount:
        *size = sizeof(uint32_t);
        return noErr;
    case kAudioUnitProperty_Latency:
        *size = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels:
        *size = sizeof(AUChannelInfo);
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        *size = sizeof(uint32_t), *writable = true;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
        if (!IsParameter(unit, element))
            return kAudioUnitErr_InvalidParameter;
        // The names are built just to learn whether there are any, so a parameter without them
        // reports no such property instead of an empty array.
        if (ValueNames(unit, element).empty())
            return kAudioUnitErr_InvalidProperty;
        *size = sizeof(CFArrayRef);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (scope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        if (element != 0)
            return kAudioUnitErr_InvalidElement;
        *size = sizeof(AURenderCallbackStruct), *writable = true;
        return noErr;
    case kAudioUnitProperty_HostCallbacks:
        *size = sizeof(HostCallbackInfo), *writable = true;
        return noErr;
    case kAudioUnitProperty_GetUIComponentList:
        // The first call for a unit searches the plug-in's interfaces; later ones use the
        // remembered result.
        if (!FindEmbeddableInterface(unit.entry))
            return kAudioUnitErr_InvalidProperty;
        *size = sizeof(ComponentDescription);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

} // namespace

const platform::sound::ComponentSource* UnitSource()
{
    return &kSource;
}

ViewInstance::~ViewInstance()
{
    // A view that shows the plug-in's own interface was not made by the generic hooks, so they are
    // not asked to dispose of it. Other views do reach the hook, even if no control was ever
    // created in them, and it has to cope with that.
    if (pluginInterface)
    {
        ClosePluginInterface(pluginInterface);
        return;
    }
    if (const GenericViewHooks* hooks = sViewHooks.load(); hooks && hooks->dispose)
        hooks->dispose(this);
}

void SetGenericViewHooks(const GenericViewHooks* hooks)
{
    sViewHooks.store(hooks);
}

AudioUnitCarbonViewEventListener ViewEventListener(AudioUnitCarbonView view, void** userData)
{
    ViewInstance* v = AsView(view);
    // The user data is written even when the handle is not an open view, so the caller does not go
    // on with an old pointer.
    if (userData)
        *userData = v ? v->listenerData : nullptr;
    return v ? v->listener : nullptr;
}

std::vector<std::string> ScanProblems()
{
    // Waits for the scan if it has not ended; ScanFinished tells beforehand without waiting.
    return TheWorld().problems;
}
std::vector<std::string> NewScanProblems()
{
    return TheWorld().newProblems;
}

bool ScanFinished()
{
    return WorldScanned();
}

void BeginScan()
{
    // The thread is joined when the program ends, so that a quit during the scan waits for it rather
    // than tearing the process down under it.
    struct ScanThread
    {
        std::thread thread;
        ~ScanThread()
        {
            if (thread.joinable())
                thread.join();
        }
    };
    // Being a static, the thread starts on the first call only. Code that needs the world before
    // the scan is over simply waits inside TheWorld.
    static ScanThread scan{std::thread([] { TheWorld(); })};
}

} // namespace platform::audiounit

using namespace platform::audiounit;

OSStatus AudioUnitInitialize(AudioUnit inUnit)
{
    UnitInstance* unit = AsUnit(inUnit);
    return unit ? unit->Initialize() : badComponentInstance;
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    unit->Uninitialize();
    return noErr;
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, uint32_t* outDataSize, Boolean* outWritable)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    uint32_t size = 0;
    bool writable = false;
    if (const OSStatus err = Describe(*unit, inID, inScope, inElement, &size, &writable))
        return err;
    // Both outputs are optional, and on an error neither is written.
    if (outDataSize)
        *outDataSize = size;
    if (outWritable)
        *outWritable = writable;
    return noErr;
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, uint32_t* ioDataSize)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    uint32_t size = 0;
    bool writable = false;
    if (const OSStatus err = Describe(*unit, inID, inScope, inElement, &size, &writable))
        return err;
    // The size is tested before any value is made. ClassInfo, ParameterInfo and the value strings
    // create CF objects, which would leak if Give refused the buffer only afterwards.
    if (!outData || !ioDataSize || *ioDataSize < size)
        return kAudioUnitErr_InvalidPropertyValue;
    const UnitEntry& entry = *unit->entry;
    switch (inID)
    {
    case kAudioUnitProperty_ClassInfo:
        return Give(CopyClassInfo(*unit), outData, ioDataSize);
    case kAudioUnitProperty_SampleRate:
        return Give(Float64(unit->sampleRate), outData, ioDataSize);
    case kAudioUnitProperty_ParameterList:
    {
        const auto ids = ParameterIDs(*unit);
        // The size from Describe fits these IDs exactly, as both come from the same walk over the
        // ports.
        std::memcpy(outData, ids.data(), ids.size() * sizeof(AudioUnitParameterID));
        *ioDataSize = size;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
    {
        // Describe has already checked that the element is a control input, so the index is within
        // the ports.
        const PortInfo& p = entry.ports[inElement];
        const UnitInstance::Range r = unit->ParameterRange(inElement);
        AudioUnitParameterInfo info{};
        // One byte is left for the terminating zero, which the zeroed struct already holds. The
        // full name goes out in cfNameString.
        const std::string name = UTF8Prefix(p.name, sizeof info.name - 1);
        std::memcpy(info.name, name.data(), name.size());
        info.cfNameString = MakeCFString(p.name);
        info.unit = p.unit;
        // A unit symbol is passed on only where the plug-in's unit has no code of its own; a known
        // code takes precedence.
        if (p.unit == kAudioUnitParameterUnit_Generic && !p.unitSymbol.empty())
        {
            info.unit = kAudioUnitParameterUnit_CustomUnit;
            info.unitName = MakeCFString(p.unitSymbol);
        }
        // The limits come from ParameterRange and not from the port, whose raw values can be NaN
        // where the plug-in gives none.
        info.minValue = r.minimum;
        info.maxValue = r.maximum;
        info.defaultValue = r.defaultValue;
        info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                     kAudioUnitParameterFlag_HasCFNameString |
                     (p.logarithmic ? kAudioUnitParameterFlag_DisplayLogarithmic : 0);
        return Give(info, outData, ioDataSize);
    }
    case kAudioUnitProperty_ElementCount:
    {
        // Counts buses, not channels: a stereo effect with two main inputs still has one input
        // element, and a unit without audio inputs has 0.
        const uint32_t count = inScope == kAudioUnitScope_Global  ? 1
                               : inScope == kAudioUnitScope_Input ? (entry.mainInputs.empty() ? 0 : 1)
                                                                  : (entry.mainOutputs.empty() ? 0 : 1);
        return Give(count, outData, ioDataSize);
    }
    case kAudioUnitProperty_Latency:
    {
        const float frames = entry.latencyPort >= 0 ? unit->values[size_t(entry.latencyPort)].load() : 0.0f;
        // The plug-in reports frames and the property is in seconds: 441 frames at 44100 Hz give
        // 0.01. A unit without a latency port, or one reporting a negative or non-finite value,
        // counts as having none.
        return Give(Float64(std::isfinite(frames) && frames > 0 ? frames / unit->sampleRate : 0.0), outData,
                    ioDataSize);
    }
    case kAudioUnitProperty_SupportedNumChannels:
        // A single pair, since an LV2 plug-in's ports are fixed: two main inputs and two main
        // outputs give {2, 2}.
        return Give(AUChannelInfo{int16_t(entry.mainInputs.size()), int16_t(entry.mainOutputs.size())},
                    outData, ioDataSize);
    case kAudioUnitProperty_MaximumFramesPerSlice:
        return Give(unit->maxFrames, outData, ioDataSize);
    case kAudioUnitProperty_ParameterValueStrings:
    {
        CFMutableArrayRef names = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const std::string& name : ValueNames(*unit, inElement))
        {
            CFStringRef s = MakeCFString(name);
            // The array retains each string, so the local reference is dropped; the array itself
            // passes to the caller.
            CFArrayAppendValue(names, s);
            CFRelease(s);
        }
        return Give(CFArrayRef(names), outData, ioDataSize);
    }
    case kAudioUnitProperty_SetRenderCallback:
        return Give(unit->input, outData, ioDataSize);
    case kAudioUnitProperty_HostCallbacks:
        return Give(unit->host, outData, ioDataSize);
    case kAudioUnitProperty_GetUIComponentList:
        if (!FindEmbeddableInterface(unit->entry))
            return kAudioUnitErr_InvalidProperty;
        // One view component serves all units that have an interface. Which interface it shows is
        // settled by the unit passed to AudioUnitCarbonViewCreate.
        return Give(TheWorld().ownView.description, outData, ioDataSize);
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, uint32_t inDataSize)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    uint32_t size = 0;
    bool writable = false;
    if (const OSStatus err = Describe(*unit, inID, inScope, inElement, &size, &writable))
        return err;
    // The switch below therefore needs cases only for the properties Describe marks writable; a
    // new writable property has to be added in both places.
    if (!writable)
        return kAudioUnitErr_PropertyNotWritable;
    switch (inID)
    {
    case kAudioUnitProperty_ClassInfo:
    {
        // The data holds a reference to the list, not the list itself. The caller keeps its
        // ownership.
        CFPropertyListRef list = nullptr;
        if (const OSStatus err = Take(&list, inData, inDataSize))
            return err;
        return RestoreClassInfo(*unit, list);
    }
    case kAudioUnitProperty_SampleRate:
    {
        Float64 rate = 0;
        if (const OSStatus err = Take(&rate, inData, inDataSize))
            return err;
        // The test for finite values is needed on its own: NaN compares false with both limits and
        // would pass them.
        if (!std::isfinite(rate) || rate < 1000.0 || rate > 1536000.0)
            return kAudioUnitErr_InvalidPropertyValue;
        // With an instance present, setting the rate it already has succeeds, while another is
        // refused until the unit is uninitialized.
        if (unit->instance && rate != unit->sampleRate)
            return kAudioUnitErr_Initialized;
        unit->sampleRate = rate;
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
    {
        uint32_t frames = 0;
        if (const OSStatus err = Take(&frames, inData, inDataSize))
            return err;
        // Accepts 1 to 65536 frames. As with the sample rate, the number cannot change while an
        // instance exists.
        if (frames == 0 || frames > 65536)
            return kAudioUnitErr_InvalidPropertyValue;
        if (unit->instance && frames != unit->maxFrames)
            return kAudioUnitErr_Initialized;
        unit->maxFrames = frames;
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        return Take(&unit->input, inData, inDataSize);
    case kAudioUnitProperty_HostCallbacks:
    {
        if (!inData || inDataSize == 0)
            return kAudioUnitErr_InvalidPropertyValue;
        HostCallbackInfo info{};
        // Hosts may pass a shorter struct: 16 bytes set the first 16 and leave the rest zero, so
        // callbacks the host did not give read as null. Bytes beyond our struct are dropped.
        std::memcpy(&info, inData, std::min<size_t>(inDataSize, sizeof info));
        unit->host = info;
        return noErr;
    }
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    // Parameters exist only in the global scope at element 0; a plug-in's input and output buses
    // have none of their own.
    if (inScope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (inElement != 0)
        return kAudioUnitErr_InvalidElement;
    if (!IsParameter(*unit, inID))
        return kAudioUnitErr_InvalidParameter;
    if (!outValue)
        return paramErr;
    *outValue = unit->values[inID].load(std::memory_order_relaxed);
    return noErr;
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue, uint32_t)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    if (inScope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (inElement != 0)
        return kAudioUnitErr_InvalidElement;
    if (!IsParameter(*unit, inID))
        return kAudioUnitErr_InvalidParameter;
    // Has to come before the clamp, which would let NaN through to the plug-in.
    if (!std::isfinite(inValue))
        return kAudioUnitErr_InvalidPropertyValue;
    const UnitInstance::Range r = unit->ParameterRange(inID);
    // A value out of range is clamped and still gives noErr, so reading the parameter back may
    // show another number than was set. The buffer offset, the last argument, is ignored.
    unit->SetValue(inID, std::clamp(inValue, r.minimum, r.maximum));
    return noErr;
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber,
                         uint32_t inNumberFrames, AudioBufferList* ioData)
{
    // Uses the lookup without a lock, so the render thread does not wait for the main thread. The
    // host must not close the unit while this runs.
    UnitInstance* unit = AsUnitOnAudioThread(inUnit);
    return unit ? unit->Render(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData)
                : badComponentInstance;
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope, AudioUnitElement)
{
    // Scope and element are ignored: the whole unit is reset.
    UnitInstance* unit = AsUnit(inUnit);
    return unit ? unit->Reset() : badComponentInstance;
}

OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, uint32_t inStatus, uint32_t inData1,
                              uint32_t inData2, uint32_t inOffsetSampleFrame)
{
    UnitInstance* unit = AsUnitOnAudioThread(inUnit);
    if (!unit)
        return badComponentInstance;
    bool hasMidi = false;
    for (const PortInfo& p : unit->entry->ports)
        hasMidi = hasMidi || p.midi;
    // A unit that has no atom input for MIDI refuses the event outright rather than queueing what
    // nothing would read.
    if (!hasMidi)
        return kAudioUnitErr_InvalidProperty;
    if (!unit->QueueMidi(inStatus, inData1, inData2, inOffsetSampleFrame))
        return kAudioUnitErr_InvalidPropertyValue;
    return noErr;
}

OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView inView, AudioUnit inAudioUnit, WindowRef inWindow,
                                   ControlRef inParentControl, const Float32Point* inLocation,
                                   const Float32Point* inSize, ControlRef* outControl)
{
    if (outControl)
        *outControl = nullptr;
    ViewInstance* view = AsView(inView);
    // Both handles must be open and of the right kind; passing them in the wrong order is caught
    // here.
    if (!view || !AsUnit(inAudioUnit))
        return badComponentInstance;
    if (!outControl || !inLocation || !inSize)
        return paramErr;
    // The view's subtype chooses the path. A plug-in's own interface does not need the generic
    // hooks, so it works even when none are set.
    if (view->component->description.componentSubType == kAUCarbonViewSubType_PluginInterface)
        return CreatePluginInterfaceView(view, AsUnit(inAudioUnit), inWindow, inParentControl, inLocation,
                                         outControl);
    // Loaded once into a local, so that the test and the call use the same hooks even if others
    // are set in between.
    const GenericViewHooks* hooks = sViewHooks.load();
    if (!hooks || !hooks->create)
        return kAudioUnitErr_CannotDoInCurrentContext;
    return hooks->create(inView, inAudioUnit, inWindow, inParentControl, inLocation, inSize, outControl);
}

OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView inView,
                                             AudioUnitCarbonViewEventListener inCallback, void* inUserData)
{
    ViewInstance* view = AsView(inView);
    if (!view)
        return badComponentInstance;
    // A view has one listener: a new one replaces the old, and null removes it.
    view->listener = inCallback;
    view->listenerData = inUserData;
    return noErr;
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    if (!inProc)
        return paramErr;
    // Takes the first slot without a callback; when all are in use the call fails. Duplicates are
    // not looked for, so adding the same listener twice fills two slots.
    for (UnitInstance::PropertyListener& l : unit->propertyListeners)
        if (!l.proc.load(std::memory_order_relaxed))
        {
            l.id = inID;
            l.refCon = inProcUserData;
            // The callback is stored last, with release order, so that a thread that loads it with
            // acquire also sees the ID and user data written before it.
            l.proc.store(inProc, std::memory_order_release);
            return noErr;
        }
    return kAudioUnitErr_CannotDoInCurrentContext;
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc,
                                                     void* inProcUserData)
{
    UnitInstance* unit = AsUnit(inUnit);
    if (!unit)
        return badComponentInstance;
    // Clears every slot that matches in callback, ID and user data, so one call undoes repeated
    // adds. Clearing the callback is enough to free a slot for reuse. Finding no match is not an
    // error.
    for (UnitInstance::PropertyListener& l : unit->propertyListeners)
        if (l.proc.load(std::memory_order_relaxed) == inProc && l.id == inID && l.refCon == inProcUserData)
            l.proc.store(nullptr, std::memory_order_release);
    return noErr;
}
