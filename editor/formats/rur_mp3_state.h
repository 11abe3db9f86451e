#pragma once
// The state of rur_mp3, a part of the one FileFormats object (file_formats.h), apart from rur_mp3.h so that
// the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/cf/CFBundle.h"
#include "platform/toolbox/Menus.h"

#include <cstddef>

// The encoder's interface as the bundle exports it (an opaque encoder record and C functions), and the
// bound entry points, in the order of kLAMEEntryPointNames.
struct LAMEEntryPoints
{
    struct LAMEGlobalFlags;
    using LAMEHandle = LAMEGlobalFlags*;
    using InitFn = LAMEHandle (*)();
    using SetULongFn = int (*)(LAMEHandle, unsigned long);
    using SetIntFn = int (*)(LAMEHandle, int);
    using InitParamsFn = int (*)(LAMEHandle);
    using EncodeFn = int (*)(LAMEHandle, const short*, const short*, int, unsigned char*, int);
    using EncodeInterleavedFn = int (*)(LAMEHandle, short*, int, unsigned char*, int);
    using TagFn = void (*)(LAMEHandle);
    using TagTextFn = void (*)(LAMEHandle, const char*);
    using TagGenreFn = int (*)(LAMEHandle, const char*);
    using FlushFn = int (*)(LAMEHandle, unsigned char*, int);
    using CloseFn = int (*)(LAMEHandle);
    using LametagFn = size_t (*)(LAMEHandle, unsigned char*, size_t);

    InitFn lame_init_ptr;
    SetULongFn lame_set_num_samples_ptr;
    SetIntFn lame_set_in_samplerate_ptr;
    SetIntFn lame_set_num_channels_ptr;
    SetIntFn lame_set_quality_ptr;
    SetIntFn lame_set_mode_ptr; // the mode is an enum the size of an int: 0 stereo, 3 mono
    SetIntFn lame_set_brate_ptr;
    InitParamsFn lame_init_params_ptr;
    EncodeFn lame_encode_buffer_ptr;
    EncodeInterleavedFn lame_encode_buffer_interleaved_ptr;
    TagFn id3tag_init_ptr;
    TagFn id3tag_v1_only_ptr;
    TagTextFn id3tag_set_title_ptr;
    TagTextFn id3tag_set_artist_ptr;
    TagTextFn id3tag_set_album_ptr;
    TagTextFn id3tag_set_year_ptr;
    TagTextFn id3tag_set_comment_ptr;
    TagGenreFn id3tag_set_genre_ptr;
    FlushFn lame_encode_flush_ptr;
    CloseFn lame_close_ptr;
    LametagFn lame_get_lametag_frame_ptr;
    SetIntFn lame_set_out_samplerate_ptr;
};

// MP3's state, held by FileFormats (file_formats.h): TheFileFormats().mp3.
// The MP3 Settings dialog (dialog 507) for a document being saved (null when none); the dialogs install
// it as the program starts (FormatsUpcalls::Dialogs).
using RURMP3SettingsDialog = void (*)(const RURWin* document);

struct MP3State
{
    uint8_t gSWAAlwaysMono = 0;    // encode stereo documents as mono
    uint8_t gSWAHigherQuality = 1; // the dialog's higher-quality box; kept, the encoder does not read it
    // The document the tag of gMPEGTag was typed for (its serial; 0: none). The tag is shown by the
    // MP3 Settings dialog and written into an MP3 file for that document only: another document's
    // file gets an empty tag, and its dialog starts with empty texts.
    uint32_t gMPEGTagDocument = 0;
    uint8_t gLoadedMachoLAME = 0; // the bundle's executable loaded with every entry point found
    LAMEEntryPoints sLAME{};
    bool sTriedMainBundle = false;
    RURMP3SettingsDialog sSettingsDialog = nullptr;
};
