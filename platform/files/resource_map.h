#pragma once
// The standard resource-map format, parsed from and written to bytes: a 16-byte header (data
// offset, map offset, data length, map length), the data area (each resource a 4-byte length and its
// bytes), and the map (a copy of the header, the type list with a reference list per type, and the
// name list). Everything big-endian. Kept apart from file I/O so a damaged fork can be tested and
// fuzzed from memory.

#include "platform/base/MacTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::files
{

struct ResourceEntry
{
    ResType type = 0;
    int16_t id = 0;
    std::string name; // empty: no name
    bool hasName = false;
    uint8_t attributes = 0;
    std::vector<uint8_t> data;
    Handle handle = nullptr; // the loaded or added handle, when there is one
    bool changed = false;
};

struct ResourceMap
{
    uint16_t attributes = 0;
    std::vector<ResourceEntry> entries; // in type order, then in the order found
};

// Parses a resource fork; false, with nothing filled, when any offset or count points outside it,
// or when its resources together (each with its 4-byte length) come to more than the fork's size.
bool ParseResourceMap(const uint8_t* bytes, size_t size, ResourceMap* map);
// Writes a whole resource fork; the data of an entry with a handle come from the handle. Empty when
// the resources do not fit the format's offsets (16 MB of data, 64 KB of map).
std::vector<uint8_t> SerializeResourceMap(const ResourceMap& map);

} // namespace platform::files
