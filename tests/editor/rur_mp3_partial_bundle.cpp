// An MP3 encoder bundle that exports every entry point but id3tag_set_genre: binding it must fail
// before anything is called, and MP3 must then not be offered.
#include <cstdint>

// Each stub only adds one to a shared exported counter and returns null, 0 or nothing, so a test
// that loads the bundle can read the counter and tell whether any of them ran. C linkage and
// default visibility keep the names unmangled and exported, as lookup by plain name needs.
#define ENTRY extern "C" __attribute__((visibility("default")))

extern "C" {
// The test looks this up by name and reads it through an int32_t pointer, so the name and type
// must match there.
__attribute__((visibility("default"))) int32_t gPartialEncoderCalls = 0;
}
ENTRY void* lame_init()
{
    ++gPartialEncoderCalls;
    return nullptr;
}
// The comma operator counts the call first, then yields 0, whatever the count has reached.
ENTRY int lame_set_num_samples(void*, unsigned long) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_set_in_samplerate(void*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_set_num_channels(void*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_set_quality(void*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_set_mode(void*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_set_brate(void*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_init_params(void*) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_encode_buffer(void*, const short*, const short*, int, unsigned char*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_encode_buffer_interleaved(void*, short*, int, unsigned char*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY void id3tag_init(void*) { ++gPartialEncoderCalls; }
ENTRY void id3tag_v1_only(void*) { ++gPartialEncoderCalls; }
ENTRY void id3tag_set_title(void*, const char*) { ++gPartialEncoderCalls; }
ENTRY void id3tag_set_artist(void*, const char*) { ++gPartialEncoderCalls; }
ENTRY void id3tag_set_album(void*, const char*) { ++gPartialEncoderCalls; }
ENTRY void id3tag_set_year(void*, const char*) { ++gPartialEncoderCalls; }
ENTRY void id3tag_set_comment(void*, const char*) { ++gPartialEncoderCalls; }
// The test also expects a lookup of id3tag_set_genre to give null, so adding that stub would break
// it.
ENTRY int lame_encode_flush(void*, unsigned char*, int) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_close(void*) { return ++gPartialEncoderCalls, 0; }
ENTRY int lame_set_out_samplerate(void*, int) { return ++gPartialEncoderCalls, 0; }
