#pragma once
// Hand-made sound files, built field by field so each byte can be read: the format tests open them,
// and the fuzz target's seed corpus is written from them.

#include "platform/base/byte_order.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures
{

// A file built field by field: IDs as their four characters, numbers in the order asked.
struct Bytes
{
    std::vector<uint8_t> v;

    Bytes& ID(const char (&id)[5])
    {
        v.insert(v.end(), id, id + 4);
        return *this;
    }
    Bytes& BE16(uint16_t x)
    {
        v.push_back(uint8_t(x >> 8));
        v.push_back(uint8_t(x));
        return *this;
    }
    Bytes& BE32(uint32_t x)
    {
        BE16(uint16_t(x >> 16));
        return BE16(uint16_t(x));
    }
    Bytes& LE16(uint16_t x)
    {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
        return *this;
    }
    Bytes& LE32(uint32_t x)
    {
        LE16(uint16_t(x));
        return LE16(uint16_t(x >> 16));
    }
    Bytes& Raw(std::initializer_list<uint8_t> bytes)
    {
        v.insert(v.end(), bytes);
        return *this;
    }
    Bytes& Text(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        v.insert(v.end(), n, 0);
        return *this;
    }
    // Writes the byte count from offset + 4 to the end into the 32-bit size field at offset.
    Bytes& PatchBE32Size(size_t offset)
    {
        platform::WriteBE32(v.data() + offset, uint32_t(v.size() - offset - 4));
        return *this;
    }
    Bytes& PatchLE32Size(size_t offset)
    {
        platform::WriteLE32(v.data() + offset, uint32_t(v.size() - offset - 4));
        return *this;
    }
};

// The 80-bit extended form of 44,100 Hz.
inline const std::initializer_list<uint8_t> kRate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// A complete AIFF file, chunk by chunk: an odd-sized foreign chunk (with its pad byte) before COMM,
// INST with a sustain loop, MARK with three markers, a 'veVA' APPL region and two stereo 16-bit
// frames in SSND.
inline Bytes GoodAIFF()
{
    Bytes b;
    b.ID("FORM").BE32(0).ID("AIFF");                       // size patched below
    b.ID("ANNO").BE32(3).Text("abc").Raw({0});             // odd size, then the pad byte
    b.ID("COMM").BE32(18);                                 //
    b.BE16(2);                                             // channels
    b.BE32(2);                                             // sample frames
    b.BE16(16);                                            // bits
    b.Raw(kRate44100);                                     // sample rate
    b.ID("INST").BE32(20);                                 //
    b.Raw({64, 0, 10, 100, 0, 127}).BE16(0);               // base, detune, low, high, velocities, gain
    b.BE16(1).BE16(2).BE16(3);                             // sustain loop: mode, begin 2, end 3
    b.BE16(0).BE16(0).BE16(0);                             // release loop
    b.ID("MARK").BE32(2 + 12 + 12 + 14);                   //
    b.BE16(3);                                             // marker count
    b.BE16(1).BE32(0).Raw({4}).Text("intr").Raw({0});      // "intr"
    b.BE16(2).BE32(1).Raw({4}).Text("beg ").Raw({0});      // loop begin
    b.BE16(3).BE32(2).Raw({6}).Text("fives ").Raw({0});    // "fives" saved with its space
    b.ID("APPL").BE32(6 + 19 + 1).ID("veVA").BE16(1);      // one region, pad byte counted
    b.BE16(7).Raw({4}).Text("vers").BE16(1).BE16(3);       // ID 7 "vers" from marker 1 to 3
    b.BE32(11).BE32(22).Raw({0});                          // time stamps, then the pad byte
    b.ID("SSND").BE32(8 + 8).BE32(0).BE32(0);              // offset 0, block size 0
    b.BE16(0x0102).BE16(0xFFFE).BE16(0x7FFF).BE16(0x8000); // two frames
    return b.PatchBE32Size(4);
}

// A WAVE file, chunk by chunk: 'fmt ' for 16-bit stereo at 48 kHz, a cue list of a marker and a
// region, their labels (one with a pad byte), a sampler chunk with a loop, and two frames of data.
inline Bytes GoodWAVE()
{
    Bytes b;
    b.ID("RIFF").LE32(0).ID("WAVE");                                 // size patched below
    b.ID("fmt ").LE32(16);                                           //
    b.LE16(1).LE16(2).LE32(48000).LE32(48000 * 4).LE16(4).LE16(16);  // PCM, 2 ch, 48 kHz, 16 bits
    b.ID("cue ").LE32(4 + 2 * 24).LE32(2);                           // two points
    b.LE32(1).LE32(1).ID("data").LE32(0).LE32(0).LE32(1);            // ID 1 at frame 1
    b.LE32(2).LE32(0).ID("data").LE32(0).LE32(0).LE32(0);            // ID 2 at frame 0
    b.ID("LIST").LE32(4 + 28 + 16 + 18).ID("adtl");                  // pad byte counted
    b.ID("ltxt").LE32(20).LE32(2).LE32(1).ID("rgn ").Zeros(8);       // cue 2 is a 1-frame region
    b.ID("labl").LE32(4 + 4).LE32(1).Text("mrk").Raw({0});           // odd text: no pad
    b.ID("labl").LE32(4 + 5).LE32(2).Text("coda").Raw({0}).Raw({0}); // odd size 9: pad byte
    b.ID("smpl")
        .LE32(60)
        .Raw({3, 0, 0, 0x41})
        .LE32(0)
        .LE32(0)
        .LE32(62) // unity note 62
        .LE32(0)
        .LE32(0)
        .LE32(0)
        .LE32(1)
        .LE32(0) // one loop
        .LE32(0)
        .LE32(0)
        .LE32(0)
        .LE32(1)
        .LE32(0)
        .LE32(0); // frames 0 to 1
    b.ID("data").LE32(8).LE16(0x0102).LE16(0xFFFE).LE16(0x7FFF).LE16(0x8000);
    return b.PatchLE32Size(4);
}

// An AIFC file of compressed sound data: COMM counting packets, with the compression type and its
// name, then packets x bytes-per-packet bytes of a fixed pseudo-random stream in SSND (any bytes
// decode to some sound).
inline Bytes CompressedAIFC(const char (&type)[5], uint16_t channels, uint32_t packets, uint32_t packetBytes)
{
    Bytes b;
    b.ID("FORM").BE32(0).ID("AIFC");                                 // size patched below
    b.ID("FVER").BE32(4).BE32(0xA2805140);                           // AIFC version 1
    b.ID("COMM").BE32(18 + 4 + 6);                                   //
    b.BE16(channels).BE32(packets).BE16(16).Raw(kRate44100);         // packets, not frames
    b.ID(type).Raw({4}).Text("test").Raw({0});                       // name "test" and its pad
    const uint32_t bytes = packets * packetBytes * channels;         //
    b.ID("SSND").BE32(8 + bytes).BE32(0).BE32(0);                    // the pad byte is not counted
    uint32_t x = 12345;                                              //
    for (uint32_t i = 0; i < bytes; ++i, x = x * 1103515245 + 12345) //
        b.v.push_back(uint8_t(x >> 16));                             // the sound data
    if (bytes & 1)
        b.Raw({0});
    return b.PatchBE32Size(4);
}

// An AIFC file: COMM with its compression and an empty name, then SSND (offset 0) claiming ssndBytes
// of data of which only the given sample bytes are present.
inline Bytes PlainAIFC(uint16_t channels, uint32_t frames, uint16_t bits, const char (&compression)[5],
                       uint32_t ssndBytes, const std::vector<uint8_t>& present)
{
    Bytes b;
    b.ID("FORM").BE32(0).ID("AIFC");
    b.ID("COMM").BE32(24).BE16(channels).BE32(frames).BE16(bits).Raw(kRate44100).ID(compression).Raw({0, 0});
    b.ID("SSND").BE32(8 + ssndBytes).BE32(0).BE32(0);
    b.v.insert(b.v.end(), present.begin(), present.end());
    return b.PatchBE32Size(4);
}

// A mono float WAVE file of these samples at 8,000 Hz.
inline Bytes FloatWAVE(std::initializer_list<float> samples)
{
    Bytes b;
    b.ID("RIFF").LE32(0).ID("WAVE");
    b.ID("fmt ").LE32(16).LE16(3).LE16(1).LE32(8000).LE32(32000).LE16(4).LE16(32);
    b.ID("data").LE32(uint32_t(4 * samples.size()));
    for (float f : samples)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        b.LE32(w);
    }
    return b.PatchLE32Size(4);
}

// A WAVE file whose format chunk cannot be found: a LIST before it runs past the end of the file.
inline Bytes WAVEWithoutFormat()
{
    return Bytes().ID("RIFF").LE32(24).ID("WAVE").ID("LIST").LE32(1000).ID("INFO").Zeros(4);
}

// The resources of a Sound Designer II file, in the order of resource_sound_input.h: 16-bit stereo
// at 44,100 Hz, two markers, one loop, one region, and the 'snd ' header of a System 7 sound with a
// loop from frame 10 to 90.
inline std::vector<std::vector<uint8_t>> SDIIResources()
{
    auto text = [](const std::string& t)
    {
        Bytes b;
        return b.Raw({uint8_t(t.size())}).Text(t).v;
    };
    Bytes markers;
    markers.BE16(1).BE32(0).BE16(2);                                                  // two markers
    markers.BE16(1).BE16(1).BE32(5).BE32(0).BE16(0x5F6E).BE16(1).BE32(3).Text("one"); // ID 1 at 5
    markers.BE16(1).BE16(1).BE32(9).BE32(0).BE16(0x5F6E).BE16(2).BE32(0);             // ID 2 at 9, no name
    Bytes loops;
    loops.BE16(1).BE16(0).BE16(0).BE16(1);             // one loop
    loops.BE32(20).BE32(40).BE16(1).BE16(117).BE16(0); // frames 20 to 40
    Bytes regions;
    regions.BE16(1).BE32(12).BE32(56).BE32(0).BE32(4);         // header
    regions.BE32(3).BE32(50).BE32(70).BE32(0).BE32(1).BE32(2); // ID 3 from 50 to 70
    regions.Raw({5}).Text("verse").Zeros(26);                  // its name in 32 bytes
    Bytes sound;
    sound.BE16(1).BE16(1).BE16(5).BE32(128).BE16(1).BE16(0x8051).BE16(0).BE32(20); // one buffer command
    sound.BE32(0).BE32(1).BE32(44100u << 16).BE32(10).BE32(90).Raw({255, 60});     // header, loop 10-90
    sound.BE32(99).Raw(kRate44100).Zeros(12).BE16(16).BE16(0).Zeros(12).Zeros(4);  // 100 frames of 16 bits
    return {text("2"), text("44100.000000"), text("2"), markers.v, loops.v, regions.v, sound.v};
}

} // namespace fixtures
