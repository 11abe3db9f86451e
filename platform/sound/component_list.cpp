// The installed components: our sound compressors, in the order a search reports them.

#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "platform/sound/Components.h"
#include "platform/sound/SoundConverter.h"

#include <cstring>
#include <iterator>

struct ComponentRecord
{
    ComponentDescription description;
    const char* name; // Mac Roman
};

namespace
{

constexpr OSType kManufacturer = platform::FourCC("zeph");

// One compressor for each format the converter writes other than plain big-endian PCM, which needs
// none. "\xB5" is µ in Mac Roman.
ComponentRecord sComponents[] = {
    {{kSoundCompressor, kIMACompression, kManufacturer, 0, 0}, "IMA 4:1"},
    {{kSoundCompressor, kULawCompression, kManufacturer, 0, 0}, "\xB5Law 2:1"},
    {{kSoundCompressor, kALawCompression, kManufacturer, 0, 0}, "ALaw 2:1"},
    {{kSoundCompressor, kFloat32Format, kManufacturer, 0, 0}, "32-bit Floating Point"},
    {{kSoundCompressor, kFloat64Format, kManufacturer, 0, 0}, "64-bit Floating Point"},
    {{kSoundCompressor, k24BitFormat, kManufacturer, 0, 0}, "24-bit Integer"},
    {{kSoundCompressor, k32BitFormat, kManufacturer, 0, 0}, "32-bit Integer"},
    {{kSoundCompressor, k16BitLittleEndianFormat, kManufacturer, 0, 0}, "16-bit Little Endian"},
};

bool Matches(const ComponentDescription& c, const ComponentDescription& looking)
{
    return (!looking.componentType || looking.componentType == c.componentType) &&
           (!looking.componentSubType || looking.componentSubType == c.componentSubType) &&
           (!looking.componentManufacturer || looking.componentManufacturer == c.componentManufacturer) &&
           ((c.componentFlags ^ looking.componentFlags) & looking.componentFlagsMask) == 0;
}

// The index of a component of our list, or -1 for anything else.
long IndexOf(Component c)
{
    for (size_t i = 0; i < std::size(sComponents); ++i)
        if (c == &sComponents[i])
            return long(i);
    return -1;
}

} // namespace

Component FindNextComponent(Component aComponent, ComponentDescription* looking)
{
    size_t start = 0;
    if (aComponent)
    {
        const long index = IndexOf(aComponent);
        if (index < 0)
            return nullptr;
        start = size_t(index) + 1;
    }
    for (size_t i = start; i < std::size(sComponents); ++i)
        if (!looking || Matches(sComponents[i].description, *looking))
            return &sComponents[i];
    return nullptr;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon)
{
    if (IndexOf(aComponent) < 0)
        return invalidComponentID;
    if (cd)
        *cd = aComponent->description;
    if (componentName)
    {
        const size_t length = std::strlen(aComponent->name);
        SetHandleSize(componentName, Size(length + 1));
        if (const OSErr err = MemError(); err != noErr)
            return err;
        auto* name = reinterpret_cast<unsigned char*>(*componentName);
        name[0] = static_cast<unsigned char>(length);
        std::memcpy(name + 1, aComponent->name, length);
    }
    return noErr;
}
