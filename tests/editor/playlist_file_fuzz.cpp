// libFuzzer target for the playlist file readers: any bytes read as a 'PlV5', a 'PlV2' and a 'Play'
// file must be read or refused, never crash, and what is read must stay within the playlist's limits.
// Built with ZEPH_FUZZ (tools/fuzz editor/playlist).

#include "editor/playlist/aps_file.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    for (auto read : {&APS_ReadPlaylist5Bytes, &APS_ReadPlaylist2Bytes, &APS_ReadPlaylistPlayBytes})
    {
        APSFileContents c;
        read(bytes, &c);
        if (c.events.size() > size_t(kAPSMaxEvents))
            __builtin_trap();
        for (const APSFileEvent& e : c.events)
        {
            if (std::memchr(e.name, 0, sizeof e.name) == nullptr || e.alias.size() > size)
                __builtin_trap();
            if (!(e.gain >= 0.0 && e.gain <= kAPSMaxGain))
                __builtin_trap();
            if (e.fadeIn.points.size() > kMaxEnvelopePoints || e.fadeOut.points.size() > kMaxEnvelopePoints)
                __builtin_trap();
        }
    }
    return 0;
}
