// The installed components: our sound compressors, then the components of each added source, in the
// order a search reports them.

#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "platform/sound/Components.h"
#include "platform/sound/SoundConverter.h"
#include "platform/sound/component_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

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

// The added sources, in the order they were added.
struct Sources
{
    std::mutex mutex;
    std::vector<const platform::sound::ComponentSource*> list;
    // The instances open now, so that closing a stray or closed one is an error, not a crash.
    std::set<ComponentInstance> open;
};

Sources& TheSources()
{
    static Sources sources;
    return sources;
}

std::vector<const platform::sound::ComponentSource*> SourceList()
{
    Sources& s = TheSources();
    std::lock_guard lock(s.mutex);
    return s.list;
}

bool Matches(const ComponentDescription& c, const ComponentDescription& looking)
{
    return (!looking.componentType || looking.componentType == c.componentType) &&
           (!looking.componentSubType || looking.componentSubType == c.componentSubType) &&
           (!looking.componentManufacturer || looking.componentManufacturer == c.componentManufacturer) &&
           ((c.componentFlags ^ looking.componentFlags) & looking.componentFlagsMask) == 0;
}

// The position of a component in the whole list (compressors, then each source's), or -1 for
// anything else. Compares addresses only, so a stray pointer is never read.
long IndexOf(Component c, const std::vector<const platform::sound::ComponentSource*>& sources)
{
    if (!c)
        return -1;
    long position = 0;
    for (ComponentRecord& own : sComponents)
    {
        if (c == &own)
            return position;
        ++position;
    }
    for (const platform::sound::ComponentSource* source : sources)
    {
        const size_t count = source->count();
        for (size_t i = 0; i < count; ++i, ++position)
            if (source->at(i) == c)
                return position;
    }
    return -1;
}

} // namespace

void platform::sound::AddComponentSource(const ComponentSource* source)
{
    Sources& s = TheSources();
    std::lock_guard lock(s.mutex);
    for (const ComponentSource* known : s.list)
        if (known == source)
            return;
    s.list.push_back(source);
}

Component FindNextComponent(Component aComponent, ComponentDescription* looking)
{
    const auto sources = SourceList();
    // Where to start: the list (-1: our own, else a source's) and the position in it.
    long list = -1;
    size_t start = 0;
    if (aComponent)
    {
        const long index = IndexOf(aComponent, sources);
        if (index < 0)
            return nullptr;
        size_t rest = size_t(index) + 1;
        if (rest >= std::size(sComponents))
        {
            rest -= std::size(sComponents);
            list = 0;
            // The sources up to aComponent's own are built already (IndexOf went through them).
            while (size_t(list) < sources.size() && rest > 0 && rest >= sources[size_t(list)]->count())
                rest -= sources[size_t(list)]->count(), ++list;
        }
        start = rest;
    }
    if (list < 0)
    {
        for (size_t i = start; i < std::size(sComponents); ++i)
            if (!looking || Matches(sComponents[i].description, *looking))
                return &sComponents[i];
        list = 0;
        start = 0;
    }
    // A source is asked for its components (and builds them) only when it may have the type looked for.
    for (size_t s = size_t(list); s < sources.size(); ++s, start = 0)
    {
        const platform::sound::ComponentSource* source = sources[s];
        if (looking && looking->componentType && !source->offers(looking->componentType))
            continue;
        const size_t count = source->count();
        for (size_t i = start; i < count; ++i)
            if (Component c = source->at(i); !looking || Matches(c->description, *looking))
                return c;
    }
    return nullptr;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon)
{
    (void)componentInfo;
    (void)componentIcon;
    if (IndexOf(aComponent, SourceList()) < 0)
        return invalidComponentID;
    if (cd)
        *cd = aComponent->description;
    if (componentName)
    {
        const size_t length = std::min<size_t>(aComponent->name.size(), 255);
        SetHandleSize(componentName, Size(length + 1));
        if (const OSErr err = MemError(); err != noErr)
            return err;
        auto* name = reinterpret_cast<unsigned char*>(*componentName);
        name[0] = static_cast<unsigned char>(length);
        std::memcpy(name + 1, aComponent->name.data(), length);
    }
    return noErr;
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci)
{
    if (ci)
        *ci = nullptr;
    if (!ci || IndexOf(aComponent, SourceList()) < 0)
        return invalidComponentID;
    if (!aComponent->source)
        return cantOpenHandler;
    const OSErr err = aComponent->source->open(aComponent, ci);
    if (err == noErr && *ci)
    {
        Sources& s = TheSources();
        std::lock_guard lock(s.mutex);
        s.open.insert(*ci);
    }
    return err;
}

OSErr CloseComponent(ComponentInstance aComponentInstance)
{
    {
        Sources& s = TheSources();
        std::lock_guard lock(s.mutex);
        if (!s.open.erase(aComponentInstance))
            return invalidComponentID;
    }
    return aComponentInstance->component->source->close(aComponentInstance);
}

bool platform::sound::IsOpenComponent(ComponentInstance ci)
{
    Sources& s = TheSources();
    std::lock_guard lock(s.mutex);
    return s.open.count(ci) != 0;
}
