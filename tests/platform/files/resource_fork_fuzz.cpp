// libFuzzer target for what a resource fork and its sidecar can hold: any bytes must parse or be
// refused, never crash; a map that parses writes back to one that parses to the same resources.
// Built with ZEPH_FUZZ (tools/fuzz platform/files).

#include "platform/files/files_internal.h"
#include "platform/files/resource_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace platform::files;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppleDoubleLayout layout;
    if (ParseAppleDouble(data, size, size, &layout))
    {
        if (layout.hasResourceFork && uint64_t(layout.resourceOffset) + layout.resourceLength > size)
            __builtin_trap();
        if (layout.hasFinderInfo && uint64_t(layout.finderInfoOffset) + layout.finderInfoLength > size)
            __builtin_trap();
    }
    ResourceMap map;
    if (!ParseResourceMap(data, size, &map))
        return 0;
    const std::vector<uint8_t> written = SerializeResourceMap(map);
    // A fork can hold more references than its 16-bit map offsets can reach again: the writer refuses
    // such a map (empty) rather than writing one that reads back differently.
    if (written.empty())
        return 0;
    ResourceMap again;
    if (!ParseResourceMap(written.data(), written.size(), &again) ||
        again.entries.size() != map.entries.size())
        __builtin_trap();
    // Writing groups the resources of a type together (a damaged map may list a type twice).
    auto byType = [](const ResourceEntry& a, const ResourceEntry& b) { return a.type < b.type; };
    std::stable_sort(map.entries.begin(), map.entries.end(), byType);
    std::stable_sort(again.entries.begin(), again.entries.end(), byType);
    for (size_t i = 0; i < map.entries.size(); ++i)
        if (again.entries[i].data != map.entries[i].data || again.entries[i].id != map.entries[i].id)
            __builtin_trap();
    return 0;
}
