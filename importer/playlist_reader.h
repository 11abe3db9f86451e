#pragma once
// Reads what the metadata importer indexes from a playlist file: the header's event count and sample
// rate, and the names of the events. Pure byte parsing over a source that can be read at any offset,
// so tests and the fuzzer feed it memory and the importer feeds it the file. Every length the file
// gives is checked against the file's size (and a name against its fixed 32-byte field) before
// anything is read or allocated. Thread: any; a source is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace importer
{

// Where the reader takes a playlist file's bytes from.
class PlaylistSource
{
public:
    virtual ~PlaylistSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies count bytes starting at offset; false on a read error. The reader never asks for bytes
    // past Size().
    virtual bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) = 0;
};

// A playlist file held in memory (tests, the fuzzer).
class MemoryPlaylistSource : public PlaylistSource
{
public:
    explicit MemoryPlaylistSource(std::span<const uint8_t> bytes) : mBytes(bytes) {}
    uint64_t Size() const override { return mBytes.size(); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) override;

private:
    std::span<const uint8_t> mBytes;
};

// Why a file was refused. Each code has one message (PlaylistErrorMessage).
enum class PlaylistError
{
    kNone = 0,
    kShortHeader,   // fewer than the 12 header bytes
    kNotPlaylist,   // the magic is not 'PlV5'
    kVersionTooOld, // version below 0x0200
    kChunkPastEnd,  // a chunk's length runs past the end of the file
    kNameTooLong,   // an event name chunk longer than the 32-byte name field
    kReadFailed,    // the source reported a read error on the header
};

inline constexpr PlaylistError kLastPlaylistError = PlaylistError::kReadFailed;

const char* PlaylistErrorMessage(PlaylistError error);

// The largest event name chunk: the name field the editor writes, NUL included.
inline constexpr uint32_t kPlaylistNameFieldSize = 32;

// What the importer takes from a playlist file.
struct PlaylistSummary
{
    int16_t eventCount = 0; // as the header holds it: 0x8000 reads as -32768
    int32_t sampleRate = 0; // Hz
    // One entry per name chunk, in file order: the Mac Roman bytes up to the first zero byte.
    std::vector<std::string> eventNames;
};

// Reads the header and walks the chunks. Once the header is accepted, a file that ends (or cannot be
// read further) at a chunk boundary or inside a chunk header still gives its count, rate and the
// names read so far, whatever number of events the header announces. A chunk whose length runs past
// the end of the file, or a name chunk longer than its field, refuses the file. On any error,
// summary is left as it was.
PlaylistError ReadPlaylistSummary(PlaylistSource& source, PlaylistSummary& summary);

} // namespace importer
