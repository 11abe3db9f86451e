// libFuzzer target for the playlist reader: any bytes must give a summary or an error, never a crash,
// and never more than the file can hold. Built with ZEPH_FUZZ (tools/fuzz importer).

#include "importer/playlist_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    importer::MemoryPlaylistSource source({data, size});
    importer::PlaylistSummary summary;
    if (importer::ReadPlaylistSummary(source, summary) != importer::PlaylistError::kNone)
        return 0;
    // Every name comes from its own chunk of at least 8 header bytes, and fits the name field.
    if (summary.eventNames.size() > size / 8)
        __builtin_trap();
    for (const std::string& name : summary.eventNames)
        if (name.size() > importer::kPlaylistNameFieldSize)
            __builtin_trap();
    return 0;
}
