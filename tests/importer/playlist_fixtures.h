#pragma once
// Playlist files written by hand, chunk by chunk, for the importer's tests and as the fuzzer's seeds.
// Every value is big-endian, as the editor writes it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace importer::fixtures
{

// Byte tables keep one field per line or group, with its comment: clang-format would reflow them.
// clang-format off

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Header of a version-5 playlist with the given event count and sample rate.
inline Bytes Header(uint16_t version, uint16_t count, uint32_t rate)
{
    return {
        'P', 'l', 'V', '5',                                                          // magic
        uint8_t(version >> 8), uint8_t(version),                                     // version
        uint8_t(count >> 8), uint8_t(count),                                         // event count
        uint8_t(rate >> 24), uint8_t(rate >> 16), uint8_t(rate >> 8), uint8_t(rate), // sample rate, Hz
    };
}

// Playlist chunks of an editor's file (the long 'cdtx' and 'dbup' chunks left out), then a chunk the
// importer does not know, which it skips by its length.
inline const Bytes kPlaylistChunks = {
    'p',  'r',  'r',  'l',  0,   0,   0,   8,         // pre-roll chunk, 8 bytes
    0x40, 0xE5, 0x88, 0x80, 0,   0,   0,   0,         //   44100.0 frames
    'n',  'd',  'g',  'l',  0,   0,   0,   2,         // nudge option chunk, 2 bytes
    0,    1,                                          //   1
    'r',  'e',  'd',  'B',  0,   0,   0,   2,         // audio-CD playlist chunk, 2 bytes
    0,    1,                                          //   1
    'p',  'b',  't',  'i',  0,   0,   0,   4,         // playlist position chunk, 4 bytes
    0x3F, 0xC0, 0,    0,                              //   1.5 seconds (float)
    'a',  'b',  'c',  'd',  0,   0,   0,   10,        // unknown chunk, 10 bytes
    'r',  'g',  'N',  'A',  'x', 'f', 'o', 't', 0, 0, //   data that looks like tags: skipped whole
};

// 'EVTS' and the event count where other chunks have their length.
inline Bytes EventList(uint8_t count)
{
    return {'E', 'V', 'T', 'S', 0, 0, 0, count};
}

// The chunks of one event as the editor writes them, with the given name (at most 31 characters,
// NUL-padded to the 32-byte field).
inline Bytes Event(const std::string& name)
{
    Bytes e = {
        'a',  'u',  'd',  'E',  0, 0, 0, 0,  // event begins, length 0
        's',  't',  'a',  't',  0, 0, 0, 2,  // status chunk, 2 bytes
        0,    0,                             //   0
        'b',  'e',  'g',  'n',  0, 0, 0, 8,  // door start chunk, 8 bytes
        0,    0,    0,    0,    0, 0, 0, 0,  //   0.0 frames
        'e',  'n',  'd',  ' ',  0, 0, 0, 8,  // door end chunk, 8 bytes
        0x41, 0x05, 0x88, 0x80, 0, 0, 0, 0,  //   176400.0 frames
        'r',  'g',  'I',  'D',  0, 0, 0, 2,  // region ID chunk, 2 bytes
        0,    7,                             //   7
        'r',  'g',  'N',  'A',  0, 0, 0, 32, // name chunk, 32 bytes
    };
    Bytes field(32, 0); //   the name, NUL-padded
    for (size_t i = 0; i < name.size() && i < 31; ++i)
        field[i] = uint8_t(name[i]);
    e.insert(e.end(), field.begin(), field.end());
    const Bytes tail = {
        'g',  'a',  'i',  'n',  0, 0, 0, 8, // gain chunk, 8 bytes
        0x40, 0xE0, 0,    0,    0, 0, 0, 0, //   32768.0 (unity)
        '#',  'i',  'x',  's',  0, 0, 0, 2, // fade-in point count chunk, 2 bytes
        0,    1,                            //   1 point
        'e',  's',  't',  'i',  0, 0, 0, 4, // point position chunk, 4 bytes
        0,    0,    0x01, 0xF4,             //   500 (0.5)
        'e',  's',  'a',  'm',  0, 0, 0, 4, // point level chunk, 4 bytes
        0,    0,    0,    0xFA,             //   250 (0.25)
        'x',  'f',  'o',  't',  0, 0, 0, 4, // crossfade out chunk, 4 bytes
        0,    0,    0,    0,                //   0 frames
        'c',  'd',  't',  'v',  0, 0, 0, 1, // CD-Text enabled chunk, 1 byte
        0,                                  //   0
        's',  'e',  'l',  'e',  0, 0, 0, 2, // selected chunk, 2 bytes
        0,    0,                            //   0
        'l',  'r',  'v',  'p',  0, 0, 0, 2, // channel display chunk, 2 bytes
        0,    1,                            //   1
    };
    e.insert(e.end(), tail.begin(), tail.end());
    return e;
}

// Good files.

// A playlist without events: header, playlist chunks, and an empty event list.
inline const Bytes kEmptyPlaylist = Cat({Header(0x0500, 0, 44100), kPlaylistChunks, EventList(0)});

inline const Bytes kOneEvent = Cat({Header(0x0500, 1, 48000), kPlaylistChunks, EventList(1), Event("Intro")});

inline const Bytes kManyEvents = Cat({Header(0x0500, 4, 44100), kPlaylistChunks, EventList(4), Event("Intro"),
                                      Event("Verse 1"), Event("Chorus"), Event("Outro")});

// Names in Mac Roman: 0x8E is e-acute, 0xA7 sharp s, 0xD2 and 0xD3 the curly double quotes.
inline const Bytes kMacRomanNames =
    Cat({Header(0x0500, 2, 44100), kPlaylistChunks, EventList(2), Event("Caf\x8E"),
         Event("\xD2Stra\xA7"
               "e\xD3")});

// The oldest version the importer accepts, without playlist chunks.
inline const Bytes kVersion2 = Cat({Header(0x0200, 1, 22050), EventList(1), Event("Old Take")});

// Damaged files.

inline const Bytes kTruncatedHeader = {
    'P',  'l',  'V',  '5', // magic
    0x05, 0x00,            // version
    0,    1,               // event count
    0,    0,    0xAC,      // sample rate, cut after 3 of its 4 bytes
};

// A name chunk claiming nearly 4 GB.
inline const Bytes kOversizeName =
    Cat({Header(0x0500, 1, 44100),
         EventList(1),
         {
             'a', 'u', 'd', 'E', 0,    0,    0,    0,    // event begins
             'r', 'g', 'N', 'A', 0xFF, 0xFF, 0xFF, 0xF0, // name chunk, 4294967280 bytes
             'A', 'B', 'C', 0,                           //   4 bytes of it
         }});

// A name chunk that the file holds whole but that is longer than the name field.
inline const Bytes kNameOverField = Cat({Header(0x0500, 1, 44100),
                                         EventList(1),
                                         {
                                             'a', 'u', 'd', 'E', 0, 0, 0, 0,  // event begins
                                             'r', 'g', 'N', 'A', 0, 0, 0, 33, // name chunk, 33 bytes
                                         },
                                         Bytes(33, 'n')}); //   33 name characters

// A skipped chunk whose length runs past the end of the file.
inline const Bytes kOversizeSkip = Cat({Header(0x0500, 0, 44100),
                                        {
                                            'c', 'd', 't', 'x', 0, 0, 0x10, 0x02, // CD-Text chunk, 4098 bytes
                                            0, 0, 0, 0, 0, 0, 0, 0,               //   only 8 of them
                                        }});

// The header promises three events; the file was cut after the first one.
inline const Bytes kMissingEvents =
    Cat({Header(0x0500, 3, 44100), kPlaylistChunks, EventList(3), Event("Intro")});

struct NamedFixture
{
    const char* name;
    const Bytes* bytes;
};

inline const NamedFixture kAllFixtures[] = {
    {"empty", &kEmptyPlaylist},        {"one_event", &kOneEvent},
    {"many_events", &kManyEvents},     {"mac_roman_names", &kMacRomanNames},
    {"version_2", &kVersion2},         {"truncated_header", &kTruncatedHeader},
    {"oversize_name", &kOversizeName}, {"name_over_field", &kNameOverField},
    {"oversize_skip", &kOversizeSkip}, {"missing_events", &kMissingEvents},
};

// clang-format on

} // namespace importer::fixtures
