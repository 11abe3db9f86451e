#pragma once
// The Component Manager as our code walks it: the installed components are the sound compressors of
// this layer, one for each format the Sound Converter can write besides plain big-endian PCM (MACE,
// which it only reads, has none). Other
// component types (Audio Units among them) have no components here, so a search for them finds none.
// Thread: any; the list is fixed.

#include "platform/base/MacTypes.h"

#include <cstdint>

// A sound compressor's component type.
constexpr OSType kSoundCompressor = 0x73636F6D; // 'scom'

constexpr OSErr invalidComponentID = -3000;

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

// The next component after aComponent (null: the first) that matches looking, or null.
Component FindNextComponent(Component aComponent, ComponentDescription* looking);

// Describes a component: its description into cd and its name, length-prefixed in Mac Roman, into
// componentName, resized to fit. Any of the out arguments may be null; componentInfo and
// componentIcon are left as they are (our components carry neither).
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);
