// The host's test units as LV2 plug-ins. Tail (tail.ttl): both channels times Gain, delayed by Delay
// frames (0 to 4096), reported as its latency; activation clears the delay line. Velocity
// (velocity.ttl): both channels times the velocity of the last note-on of its MIDI input over 127.
// The plug-in interface is declared here as the host loads it: descriptors with C linkage, features
// by URI, the MIDI input a sequence of timed events (each a 64-bit frame, a size and a type, then its
// bytes, padded to 8 bytes) after an 8-byte header.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{

// Implements two stereo effects, a gain with a delay and a gain set by MIDI velocity, behind
// tables of function pointers that the host reaches through the one exported function. The host
// makes an instance, connects its ports by number, activates it and then runs it block by block.
// Connecting only stores pointers, so port values are read afresh in each run. An instance's state
// lives behind its handle until the cleanup function deletes it.
struct Feature
{
    const char* uri;
    void* data;
};

struct Descriptor
{
    const char* uri;
    void* (*instantiate)(const Descriptor*, double rate, const char* bundle, const Feature* const* features);
    void (*connect)(void* handle, uint32_t port, void* data);
    void (*activate)(void* handle);
    void (*run)(void* handle, uint32_t frames);
    void (*deactivate)(void* handle);
    void (*cleanup)(void* handle);
    const void* (*extension)(const char* uri);
};

constexpr uint32_t kRing = 8192; // more than the longest delay and block together

// The ports are null until connected, and Run copes with each being null: a missing input is
// silence, a missing output is skipped.
struct Tail
{
    const float* in[2] = {};
    float* out[2] = {};
    const float* gain = nullptr;
    const float* delay = nullptr;
    float* latency = nullptr;
    float ring[2][kRing] = {};
    uint32_t at = 0;
};

void* Instantiate(const Descriptor*, double, const char*, const Feature* const*)
{
    return new (std::nothrow) Tail;
}

// The port numbers have to match those in tail.ttl.
void Connect(void* handle, uint32_t port, void* data)
{
    Tail* t = static_cast<Tail*>(handle);
    switch (port)
    {
    case 0:
    case 1:
        t->in[port] = static_cast<const float*>(data);
        break;
    case 2:
    case 3:
        t->out[port - 2] = static_cast<float*>(data);
        break;
    case 4:
        t->gain = static_cast<const float*>(data);
        break;
    case 5:
        t->delay = static_cast<const float*>(data);
        break;
    case 6:
        t->latency = static_cast<float*>(data);
        break;
    default:
        break;
    }
}

// Only the delay line is reset; connected ports stay connected.
void Activate(void* handle)
{
    Tail* t = static_cast<Tail*>(handle);
    std::memset(t->ring, 0, sizeof t->ring);
    t->at = 0;
}

void Run(void* handle, uint32_t frames)
{
    Tail* t = static_cast<Tail*>(handle);
    const float gain = t->gain ? *t->gain : 1.0f;
    // The fraction is dropped: a Delay of 100.9 gives 100 frames. An unconnected port gives 441.
    const uint32_t delay = t->delay ? uint32_t(std::clamp(*t->delay, 0.0f, 4096.0f)) : 441;
    for (uint32_t k = 0; k < frames; ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            t->ring[c][t->at % kRing] = t->in[c] ? t->in[c][k] : 0.0f;
            // The sample is stored before this read, so a delay of 0 returns the current input.
            // Adding kRing keeps the difference from going below zero: at 10 with delay 441 reads
            // slot 7761. As kRing is a power of two, the slots also stay in step when the 32-bit
            // counter wraps.
            const float delayed = t->ring[c][(t->at + kRing - delay) % kRing];
            if (t->out[c])
                t->out[c][k] = gain * delayed;
        }
        ++t->at;
    }
    // Written even when frames is 0.
    if (t->latency)
        *t->latency = float(delay);
}

void Cleanup(void* handle)
{
    delete static_cast<Tail*>(handle);
}

const void* Extension(const char*)
{
    return nullptr;
}

const Descriptor kTail{
    "urn:zeph:test:tail", &Instantiate, &Connect, &Activate, &Run, nullptr, &Cleanup, &Extension};

struct Map
{
    void* handle;
    uint32_t (*map)(void* handle, const char* uri);
};

struct AtomHeader
{
    uint32_t size;
    uint32_t type;
};

struct Velocity
{
    const float* in[2] = {};
    float* out[2] = {};
    const AtomHeader* midi = nullptr;
    uint32_t midiEvent = 0;
    float gain = 1.0f;
};

// Event types are numbers the host assigns to URIs, so without its map feature no MIDI event could
// be recognised and no instance is made.
void* InstantiateVelocity(const Descriptor*, double, const char*, const Feature* const* features)
{
    const Map* map = nullptr;
    for (const Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->uri, "http://lv2plug.in/ns/ext/urid#map") == 0)
            map = static_cast<const Map*>((*f)->data);
    if (!map)
        return nullptr;
    Velocity* v = new (std::nothrow) Velocity;
    if (v)
        v->midiEvent = map->map(map->handle, "http://lv2plug.in/ns/ext/midi#MidiEvent");
    return v;
}

void ConnectVelocity(void* handle, uint32_t port, void* data)
{
    Velocity* v = static_cast<Velocity*>(handle);
    if (port < 2)
        v->in[port] = static_cast<const float*>(data);
    else if (port < 4)
        v->out[port - 2] = static_cast<float*>(data);
    else if (port == 4)
        v->midi = static_cast<const AtomHeader*>(data);
}

// The gain from the last note-on therefore survives a new activation.
void ActivateVelocity(void*) {}

void RunVelocity(void* handle, uint32_t frames)
{
    Velocity* v = static_cast<Velocity*>(handle);
    if (v->midi)
    {
        const uint8_t* body = reinterpret_cast<const uint8_t*>(v->midi + 1);
        const uint8_t* end = body + v->midi->size;
        // The first 8 bytes of the body precede the events. An event needs 16 bytes for its frame
        // and header, so an empty sequence skips the loop.
        for (const uint8_t* e = body + 8; e + 16 <= end;)
        {
            AtomHeader event;
            std::memcpy(&event, e + 8, sizeof event);
            const uint8_t* bytes = e + 16;
            // Masking the low four bits accepts all 16 channels. A note-on with velocity 0 is
            // MIDI's note-off and leaves the gain alone; velocity 100 gives about 0.787.
            if (event.type == v->midiEvent && event.size >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
                v->gain = float(bytes[2]) / 127.0f;
            // Rounds up to the next multiple of 8: a 3-byte message advances 24 bytes.
            e += (16 + event.size + 7) & ~size_t(7);
        }
    }
    // Event frames are not used: the block's last note-on sets the gain for the whole block,
    // frames before it included.
    for (int c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < frames; ++k)
            if (v->out[c])
                v->out[c][k] = v->in[c] ? v->gain * v->in[c][k] : 0.0f;
}

void CleanupVelocity(void* handle)
{
    delete static_cast<Velocity*>(handle);
}

const Descriptor kVelocity{"urn:zeph:test:velocity",
                           &InstantiateVelocity,
                           &ConnectVelocity,
                           &ActivateVelocity,
                           &RunVelocity,
                           nullptr,
                           &CleanupVelocity,
                           &Extension};

} // namespace

// A host counts up from 0 until it gets null.
extern "C" __attribute__((visibility("default"))) const Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kTail : index == 1 ? &kVelocity : nullptr;
}
