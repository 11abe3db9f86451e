// The MP3 encoder bundle. Zeph looks its entry points up by name in this bundle's executable: they are
// the LAME library's own functions, which this object brings in as a dependency, so a lookup through
// the bundle's handle finds them. The table below names every one of them, so that a library whose
// interface lacks one fails this bundle's build rather than Zeph's export.

#include <lame/lame.h>

namespace
{

// Kept in the object (used), so the library stays one of the bundle's dependencies.
[[gnu::used]] const void* const kEntryPoints[] = {
    reinterpret_cast<const void*>(&lame_init),
    reinterpret_cast<const void*>(&lame_set_num_samples),
    reinterpret_cast<const void*>(&lame_set_in_samplerate),
    reinterpret_cast<const void*>(&lame_set_num_channels),
    reinterpret_cast<const void*>(&lame_set_quality),
    reinterpret_cast<const void*>(&lame_set_mode),
    reinterpret_cast<const void*>(&lame_set_brate),
    reinterpret_cast<const void*>(&lame_init_params),
    reinterpret_cast<const void*>(&lame_encode_buffer),
    reinterpret_cast<const void*>(&lame_encode_buffer_interleaved),
    reinterpret_cast<const void*>(&id3tag_init),
    reinterpret_cast<const void*>(&id3tag_v1_only),
    reinterpret_cast<const void*>(&id3tag_set_title),
    reinterpret_cast<const void*>(&id3tag_set_artist),
    reinterpret_cast<const void*>(&id3tag_set_album),
    reinterpret_cast<const void*>(&id3tag_set_year),
    reinterpret_cast<const void*>(&id3tag_set_comment),
    reinterpret_cast<const void*>(&id3tag_set_genre),
    reinterpret_cast<const void*>(&lame_encode_flush),
    reinterpret_cast<const void*>(&lame_close),
    reinterpret_cast<const void*>(&lame_get_lametag_frame),
    reinterpret_cast<const void*>(&lame_set_out_samplerate),
};

} // namespace
