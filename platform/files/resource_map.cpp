/*
 * Converts a resource fork between its bytes and a flat list of entries. Parsing checks each
 * offset and length against the fork before following it, then copies every resource's data and
 * name out, so the result does not depend on the input buffer. Serializing regroups the entries by
 * type, builds the data area, reference lists and names side by side, and joins them once their
 * sizes are known. Neither direction gives a partial result: parsing answers false, serializing an
 * empty vector.
 */
#include "resource_map.h"

#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <map>

namespace platform::files
{

namespace
{

constexpr size_t kResourceHeaderSize = 16;
constexpr size_t kMapHeaderSize = 28;
constexpr size_t kTypeEntrySize = 8;
constexpr size_t kReferenceSize = 12;
// The data area starts after the header and the space the format reserves for the system and the
// application, as every resource fork does.
constexpr size_t kDataStart = 256;

} // namespace

bool ParseResourceMap(const uint8_t* bytes, size_t size, ResourceMap* out)
{
    if (size < kResourceHeaderSize)
        return false;
    // Held in 64 bits so that the sum of two 32-bit fields cannot wrap round and pass the bounds
    // check. The map must have room for its header and the two-byte type count, which is all an
    // empty map holds.
    const uint64_t dataOffset = ReadBE32(bytes, 0), mapOffset = ReadBE32(bytes, 4);
    const uint64_t dataLength = ReadBE32(bytes, 8), mapLength = ReadBE32(bytes, 12);
    if (dataOffset + dataLength > size || mapOffset + mapLength > size || mapLength < kMapHeaderSize + 2)
        return false;
    const uint8_t* map = bytes + mapOffset;
    const uint8_t* data = bytes + dataOffset;
    ResourceMap result;
    // References may share a data block, but a fork whose resources add up to more than the fork
    // itself holds would make a few megabytes of file into gigabytes of memory: it is refused.
    uint64_t total = 0, references = 0;
    result.attributes = ReadBE16(map, 22);
    const size_t typeListOffset = ReadBE16(map, 24), nameListOffset = ReadBE16(map, 26);
    if (typeListOffset + 2 > mapLength || nameListOffset > mapLength)
        return false;
    const uint8_t* typeList = map + typeListOffset;
    // The mask turns a stored 0xFFFF into 0 types, the form SerializeResourceMap writes for an
    // empty map.
    const size_t typeCount = (ReadBE16(typeList) + 1) & 0xFFFF; // stored as count - 1
    if (typeListOffset + 2 + typeCount * kTypeEntrySize > mapLength)
        return false;
    for (size_t t = 0; t < typeCount; ++t)
    {
        const uint8_t* te = typeList + 2 + t * kTypeEntrySize;
        const ResType type = ReadBE32(te);
        const size_t count = size_t(ReadBE16(te, 4)) + 1;
        // Counted from the start of the type list, not of the map.
        const size_t refOffset = ReadBE16(te, 6);
        if (typeListOffset + refOffset + count * kReferenceSize > mapLength)
            return false;
        // Nor may types share reference lists to list more references than the map has room for.
        references += count;
        if (references * kReferenceSize > mapLength)
            return false;
        for (size_t r = 0; r < count; ++r)
        {
            const uint8_t* ref = typeList + refOffset + r * kReferenceSize;
            ResourceEntry e;
            e.type = type;
            e.id = int16_t(ReadBE16(ref));
            const uint16_t nameOffset = ReadBE16(ref, 2);
            e.attributes = ref[4];
            const uint64_t at = ReadBE24(ref, 5);
            // Counted from the start of the data area, where a four-byte length precedes the
            // resource's bytes. The length field must itself lie inside the area before it is
            // read.
            if (at + 4 > dataLength)
                return false;
            const uint64_t length = ReadBE32(data, at);
            if (at + 4 + length > dataLength)
                return false;
            // Each reference counts in full, even when it shares a block: two references to one
            // 1000-byte resource add 2008.
            total += 4 + length;
            if (total > size)
                return false;
            e.data.assign(data + at + 4, data + at + 4 + length);
            if (nameOffset != 0xFFFF)
            {
                // The first test must come before map[nameAt] is read, since that length byte
                // could lie past the map; the second covers the characters it announces.
                const uint64_t nameAt = nameListOffset + uint64_t(nameOffset);
                if (nameAt + 1 > mapLength || nameAt + 1 + map[nameAt] > mapLength)
                    return false;
                e.hasName = true;
                e.name.assign(reinterpret_cast<const char*>(map + nameAt + 1), map[nameAt]);
            }
            result.entries.push_back(std::move(e));
        }
    }
    *out = std::move(result);
    return true;
}

// Entries of one type keep their relative order, but types that were interleaved come out grouped.
// Every entry gets its own data block, even where the parsed fork shared one.
std::vector<uint8_t> SerializeResourceMap(const ResourceMap& in)
{
    // Group by type, keeping the order of first appearance.
    std::vector<ResType> types;
    for (const auto& e : in.entries)
        if (std::find(types.begin(), types.end(), e.type) == types.end())
            types.push_back(e.type);

    std::vector<uint8_t> dataArea, names;
    std::vector<uint8_t> typeList(2 + types.size() * kTypeEntrySize);
    WriteBE16(typeList.data(), uint16_t(types.size() - 1)); // 0xFFFF for an empty map
    std::vector<uint8_t> refs;
    // Reference lists follow the type entries, and their offsets count from the start of the type
    // list. With two types the first list starts at 2 + 2 * 8 = 18; if it has three references,
    // the second starts at 18 + 3 * 12 = 54.
    const size_t refBase = typeList.size();
    for (size_t t = 0; t < types.size(); ++t)
    {
        size_t count = 0;
        const size_t firstRef = refBase + refs.size();
        for (const auto& e : in.entries)
        {
            if (e.type != types[t])
                continue;
            ++count;
            const uint8_t* bytes = e.data.data();
            size_t length = e.data.size();
            // A handle with a block behind it takes precedence over e.data, so changes made
            // through the handle are what gets written. With no handle, or a null master pointer,
            // the stored bytes are used.
            if (e.handle && *e.handle)
            {
                bytes = reinterpret_cast<const uint8_t*>(*e.handle);
                length = size_t(GetHandleSize(e.handle));
            }
            uint8_t ref[kReferenceSize] = {};
            WriteBE16(ref, uint16_t(e.id));
            if (e.hasName)
            {
                WriteBE16(ref + 2, uint16_t(names.size()));
                // The length is stored in one byte, so a longer name is cut to 255 bytes.
                const size_t n = std::min<size_t>(e.name.size(), 255);
                names.push_back(uint8_t(n));
                names.insert(names.end(), e.name.begin(), e.name.begin() + long(n));
            }
            else
                WriteBE16(ref + 2, 0xFFFF);
            ref[4] = e.attributes & ~0x02; // the "changed" bit is never stored
            WriteBE24(ref + 5, uint32_t(dataArea.size()));
            refs.insert(refs.end(), ref, ref + kReferenceSize);
            uint8_t len[4];
            WriteBE32(len, uint32_t(length));
            dataArea.insert(dataArea.end(), len, len + 4);
            dataArea.insert(dataArea.end(), bytes, bytes + length);
        }
        uint8_t* te = typeList.data() + 2 + t * kTypeEntrySize;
        WriteBE32(te, types[t]);
        WriteBE16(te + 4, uint16_t(count - 1));
        WriteBE16(te + 6, uint16_t(firstRef));
    }
    typeList.insert(typeList.end(), refs.begin(), refs.end());

    // The format's fields are 24 bits for data offsets and 16 bits within the map: a map that
    // outgrows them cannot be written.
    const size_t mapLength = kMapHeaderSize + typeList.size() + names.size();
    // The casts above may already have truncated offsets, but only when one of these sizes is over
    // its limit, so nothing truncated is returned. The limit on names also keeps a real name
    // offset from being 0xFFFF, the mark for no name.
    if (dataArea.size() > 0xFFFFFF || kMapHeaderSize + typeList.size() > 0xFFFF || names.size() > 0xFFFF ||
        mapLength > 0xFFFFFFu)
        return {};
    // One unnamed 10-byte resource takes 14 bytes of data, so the map starts at 256 + 14 = 270.
    // Its length is 28 + 2 + 8 + 12 = 50, and the fork is 320 bytes.
    const size_t mapOffset = kDataStart + dataArea.size();
    std::vector<uint8_t> out(mapOffset + mapLength, 0);
    auto header = [&](uint8_t* p)
    {
        WriteBE32(p, uint32_t(kDataStart));
        WriteBE32(p + 4, uint32_t(mapOffset));
        WriteBE32(p + 8, uint32_t(dataArea.size()));
        WriteBE32(p + 12, uint32_t(mapLength));
    };
    header(out.data());
    std::copy(dataArea.begin(), dataArea.end(), out.begin() + kDataStart);
    uint8_t* map = out.data() + mapOffset;
    // The map opens with a copy of the fork's 16-byte header; the bytes from there to the
    // attributes at 22 stay zero.
    header(map);
    WriteBE16(map + 22, in.attributes);
    WriteBE16(map + 24, uint16_t(kMapHeaderSize));
    WriteBE16(map + 26, uint16_t(kMapHeaderSize + typeList.size()));
    std::copy(typeList.begin(), typeList.end(), map + kMapHeaderSize);
    std::copy(names.begin(), names.end(), map + kMapHeaderSize + typeList.size());
    return out;
}

} // namespace platform::files
