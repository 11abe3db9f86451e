#include "playlist_reader.h"

#include "platform/base/byte_order.h"

#include <cstring>

namespace importer
{

using platform::FourCC;
using platform::ReadBE16;
using platform::ReadBE32;

// Playlist files are big-endian on every host.
constexpr uint32_t kPlaylistMagic = FourCC("PlV5");
constexpr uint16_t kOldestVersion = 0x0200;
constexpr size_t kHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;

// Tags the walk tells apart; every other chunk is skipped by its length.
constexpr uint32_t kEventListTag = FourCC("EVTS"); // followed by the event count, not by data
constexpr uint32_t kEventTag = FourCC("audE");     // opens an event; its length is not skipped
constexpr uint32_t kNameTag = FourCC("rgNA");      // the event's name, NUL-terminated

struct ErrorText
{
    PlaylistError error;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {PlaylistError::kNone, "No error."},
    {PlaylistError::kShortHeader, "The file is shorter than a playlist header (12 bytes)."},
    {PlaylistError::kNotPlaylist, "The file is not a version-5 playlist (no 'PlV5' magic)."},
    {PlaylistError::kVersionTooOld, "The playlist's version is older than 0x0200."},
    {PlaylistError::kChunkPastEnd, "A chunk's length runs past the end of the file."},
    {PlaylistError::kNameTooLong, "An event name chunk is longer than the 32-byte name field."},
    {PlaylistError::kReadFailed, "The file could not be read."},
};

bool MemoryPlaylistSource::ReadAt(uint64_t offset, uint8_t* buffer, size_t count)
{
    if (offset > mBytes.size() || count > mBytes.size() - offset)
        return false;
    if (count > 0)
        std::memcpy(buffer, mBytes.data() + offset, count);
    return true;
}

const char* PlaylistErrorMessage(PlaylistError error)
{
    for (const ErrorText& e : kErrorTexts)
        if (e.error == error)
            return e.text;
    return "Unknown playlist error.";
}

PlaylistError ReadPlaylistSummary(PlaylistSource& source, PlaylistSummary& summary)
{
    const uint64_t size = source.Size();
    uint8_t header[kHeaderSize];
    if (size < kHeaderSize)
        return PlaylistError::kShortHeader;
    if (!source.ReadAt(0, header, kHeaderSize))
        return PlaylistError::kReadFailed;
    if (ReadBE32(header, 0) != kPlaylistMagic)
        return PlaylistError::kNotPlaylist;
    if (ReadBE16(header, 4) < kOldestVersion)
        return PlaylistError::kVersionTooOld;

    PlaylistSummary found;
    found.eventCount = int16_t(ReadBE16(header, 6));
    found.sampleRate = int32_t(ReadBE32(header, 8));

    uint64_t position = kHeaderSize;
    // A header cut by the end of the file ends the walk: the file simply stops there. So does one
    // that cannot be read: what was read before it stays.
    while (size - position >= kChunkHeaderSize)
    {
        uint8_t chunk[kChunkHeaderSize];
        if (!source.ReadAt(position, chunk, kChunkHeaderSize))
            break;
        position += kChunkHeaderSize;
        const uint32_t tag = ReadBE32(chunk, 0);
        const uint32_t length = ReadBE32(chunk, 4);

        // 'EVTS' carries the event count where other chunks carry a length, and 'audE' is followed
        // at once by the event's first chunk: neither is skipped.
        if (tag == kEventListTag || tag == kEventTag)
            continue;

        // The length is checked before any byte is read or any buffer sized from it.
        if (length > size - position)
            return PlaylistError::kChunkPastEnd;
        if (tag == kNameTag)
        {
            if (length > kPlaylistNameFieldSize)
                return PlaylistError::kNameTooLong;
            // A name that cannot be read is left out, and the walk goes on past its chunk.
            uint8_t name[kPlaylistNameFieldSize];
            if (source.ReadAt(position, name, length))
            {
                const void* zero = std::memchr(name, 0, length);
                const size_t nameLength = zero ? size_t(static_cast<const uint8_t*>(zero) - name) : length;
                found.eventNames.emplace_back(reinterpret_cast<const char*>(name), nameLength);
            }
        }
        position += length;
    }

    summary = std::move(found);
    return PlaylistError::kNone;
}

} // namespace importer
