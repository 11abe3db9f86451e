// The host's test unit as an LV2 plug-in (its description in tail.ttl): both channels times Gain,
// delayed by Delay frames (0 to 4096), reported as its latency. Activation clears the delay line.
// The plug-in interface is declared here as the host loads it: one descriptor with C linkage.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{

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
    const uint32_t delay = t->delay ? uint32_t(std::clamp(*t->delay, 0.0f, 4096.0f)) : 441;
    for (uint32_t k = 0; k < frames; ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            t->ring[c][t->at % kRing] = t->in[c] ? t->in[c][k] : 0.0f;
            const float delayed = t->ring[c][(t->at + kRing - delay) % kRing];
            if (t->out[c])
                t->out[c][k] = gain * delayed;
        }
        ++t->at;
    }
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

const Descriptor kTail{"urn:zeph:test:tail", &Instantiate, &Connect, &Activate, &Run, nullptr, &Cleanup, &Extension};

} // namespace

extern "C" __attribute__((visibility("default"))) const Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kTail : nullptr;
}
