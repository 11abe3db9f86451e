#pragma once
// The Component Manager as our code walks it. The installed components are the sound compressors of
// this layer, one for each format the Sound Converter can write besides plain big-endian PCM (MACE,
// which it only reads, has none), followed by the components of every source a higher layer adds:
// the Audio Unit layer (platform/audiounit) adds one unit per installed LV2 plug-in and the generic
// view. A search walks the compressors first, then each source's components in its own order.
// Thread: searches and descriptions from any thread once the sources are built; opening and closing
// from the main thread.

#include "platform/base/MacTypes.h"

#include <cstdint>

// A sound compressor's component type.
constexpr OSType kSoundCompressor = 0x73636F6D; // 'scom'

// Audio Unit component types: effects, MIDI-controlled effects, instruments, sample players, panners,
// format converters, and the units' Carbon views.
constexpr OSType kAudioUnitType_Effect = 0x61756678;          // 'aufx'
constexpr OSType kAudioUnitType_MusicEffect = 0x61756D66;     // 'aumf'
constexpr OSType kAudioUnitType_MusicDevice = 0x61756D75;     // 'aumu'
constexpr OSType kAudioUnitType_SamplePlayer = 0x646C7320;    // 'dls '
constexpr OSType kAudioUnitType_Panner = 0x6175706E;          // 'aupn'
constexpr OSType kAudioUnitType_FormatConverter = 0x61756663; // 'aufc'
// Units that take no audio in and give audio out without being played (generators), and units
// without audio that only take and give MIDI: no insert slot can run either.
constexpr OSType kAudioUnitType_Generator = 0x6175676E;          // 'augn'
constexpr OSType kAudioUnitType_MIDIProcessor = 0x61756D69;      // 'aumi'
constexpr OSType kAudioUnitCarbonViewComponentType = 0x61757677; // 'auvw'
// The generic view every unit can be shown with, and the maker code it is registered under.
constexpr OSType kAUCarbonViewSubType_Generic = 0x676E7263; // 'gnrc'
constexpr OSType kAudioUnitManufacturer_Apple = 0x6170706C; // 'appl'

constexpr OSErr invalidComponentID = -3000;
// OpenAComponent on a component that cannot be opened here (a sound compressor: the Sound Converter
// runs those itself), or one whose plug-in failed to load.
constexpr OSErr cantOpenHandler = -3002;

// What a component is, and the pattern a search matches: zero type, subtype or manufacturer fields
// match any value, and only the flags under componentFlagsMask are compared.
struct ComponentDescription
{
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

typedef struct ComponentRecord* Component;
// An opened component. Audio Units and their views are component instances.
typedef struct ComponentInstanceRecord* ComponentInstance;

// The next component after aComponent (null: the first) that matches looking, or null.
Component FindNextComponent(Component aComponent, ComponentDescription* looking);

// Describes a component: its description into cd and its name, length-prefixed in Mac Roman, into
// componentName, resized to fit. Any of the out arguments may be null; componentInfo and
// componentIcon are left as they are (our components carry neither).
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);

// Opens an instance of aComponent into *ci (null on failure): noErr, invalidComponentID for anything
// that is not a component, or the source's error (cantOpenHandler, memFullErr, ...). Main thread.
OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
// Closes an instance from OpenAComponent: noErr, or invalidComponentID for a null or closed one.
// Main thread.
OSErr CloseComponent(ComponentInstance aComponentInstance);

namespace platform::sound
{

// A higher layer's components, added to the list once at start-up (a namespace-scope initialiser of
// that layer calls AddComponentSource). The source builds its components on its first Count call
// and keeps them, at the same addresses, until the program ends.
struct ComponentSource
{
    // Whether it may have components of a type, answered without building them: a search for another
    // type leaves the source alone.
    bool (*offers)(OSType type);
    size_t (*count)();
    Component (*at)(size_t index);
    // Opens one of the source's own components.
    OSErr (*open)(Component component, ComponentInstance* ci);
    // Closes one of the source's own instances.
    OSErr (*close)(ComponentInstance ci);
};

// Adds a source after the ones added before it. The pointer must stay valid. Thread: any (before
// the first search).
void AddComponentSource(const ComponentSource* source);

// Whether ci is an instance OpenAComponent gave and CloseComponent has not closed yet, for the
// calls that check their instance argument. Takes a lock: not for the audio thread.
bool IsOpenComponent(ComponentInstance ci);

} // namespace platform::sound
