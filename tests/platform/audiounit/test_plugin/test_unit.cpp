// An LV2 plug-in for the layer's tests, whose output tells what reached it:
//  - each output sample is its input times the "gain" control times the level;
//  - a MIDI note-on at frame f adds 10 + its velocity to output frame f;
//  - a MIDI control change 7 asks the worker (from run()) for a new level, value / 127; the worker
//    answers with it and the answer sets the level in a later run;
//  - the level is the plug-in's own state (saved and restored through the state interface);
//  - the host's time position, when it comes, sets the output controls "bpm" (its tempo), "speed"
//    and "frame" (its position), each -1 until the first;
//  - an atom:Float event on its atom input (as its interface sends) is answered on the atom output
//    "notify" with an atom:Float of twice the value plus the input sample at its frame (which tells
//    the instances of a pair apart), at the same frame;
//  - an atom:Int n there (0 to 400000, the notify port's minimum size less one event's head) is
//    answered with an atom:Chunk of n bytes, byte i being i modulo 251, as a large display would be.
// It requires urid:map and worker:schedule.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace
{

enum Port : uint32_t
{
    kMidiIn = 0,
    kAudioIn = 1,
    kAudioOut = 2,
    kGain = 3,
    kBpm = 4,
    kSpeed = 5,
    kFrame = 6,
    kNotify = 7
};

struct TestUnit
{
    const LV2_Atom_Sequence* midi = nullptr;
    const float* in = nullptr;
    float* out = nullptr;
    const float* gain = nullptr;
    float* bpm = nullptr;
    float* speed = nullptr;
    float* frame = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    LV2_URID sequenceType = 0;
    LV2_URID position = 0, beatsPerMinute = 0, speedKey = 0, frameKey = 0, objectType = 0, blankType = 0;
    float lastBpm = -1, lastSpeed = -1, lastFrame = -1;
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_URID midiEvent = 0, levelKey = 0, intType = 0, floatType = 0, longType = 0, chunkType = 0;
    float level = 1.0f;
};

LV2_Handle Instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features)
{
    LV2_URID_Map* map = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    for (int i = 0; features && features[i]; ++i)
    {
        if (!std::strcmp(features[i]->URI, LV2_URID__map))
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        else if (!std::strcmp(features[i]->URI, LV2_WORKER__schedule))
            schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    }
    if (!map || !schedule)
        return nullptr;
    auto* unit = new (std::nothrow) TestUnit;
    if (!unit)
        return nullptr;
    unit->schedule = schedule;
    unit->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    unit->levelKey = map->map(map->handle, "urn:zeph-test:unit#level");
    unit->intType = map->map(map->handle, LV2_ATOM__Int);
    unit->floatType = map->map(map->handle, LV2_ATOM__Float);
    unit->chunkType = map->map(map->handle, LV2_ATOM__Chunk);
    unit->longType = map->map(map->handle, LV2_ATOM__Long);
    unit->position = map->map(map->handle, LV2_TIME__Position);
    unit->beatsPerMinute = map->map(map->handle, LV2_TIME__beatsPerMinute);
    unit->speedKey = map->map(map->handle, LV2_TIME__speed);
    unit->frameKey = map->map(map->handle, LV2_TIME__frame);
    unit->objectType = map->map(map->handle, LV2_ATOM__Object);
    unit->blankType = map->map(map->handle, LV2_ATOM__Blank);
    unit->sequenceType = map->map(map->handle, LV2_ATOM__Sequence);
    return unit;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto* unit = static_cast<TestUnit*>(handle);
    switch (port)
    {
        case kMidiIn: unit->midi = static_cast<const LV2_Atom_Sequence*>(data); break;
        case kAudioIn: unit->in = static_cast<const float*>(data); break;
        case kAudioOut: unit->out = static_cast<float*>(data); break;
        case kGain: unit->gain = static_cast<const float*>(data); break;
        case kBpm: unit->bpm = static_cast<float*>(data); break;
        case kSpeed: unit->speed = static_cast<float*>(data); break;
        case kFrame: unit->frame = static_cast<float*>(data); break;
        case kNotify: unit->notify = static_cast<LV2_Atom_Sequence*>(data); break;
        default: break;
    }
}

void Run(LV2_Handle handle, uint32_t frames)
{
    auto* unit = static_cast<TestUnit*>(handle);
    for (uint32_t i = 0; i < frames; ++i)
        unit->out[i] = unit->in[i] * *unit->gain * unit->level;
    struct Outputs
    {
        TestUnit* unit;
        ~Outputs()
        {
            *unit->bpm = unit->lastBpm;
            *unit->speed = unit->lastSpeed;
            *unit->frame = unit->lastFrame;
        }
    } outputs{unit};
    // The host gave the notify port's capacity as its size; it becomes an empty sequence.
    const uint32_t notifyCapacity = unit->notify ? unit->notify->atom.size : 0;
    if (unit->notify)
    {
        unit->notify->atom.type = unit->sequenceType;
        unit->notify->atom.size = sizeof(LV2_Atom_Sequence_Body);
        unit->notify->body.unit = 0;
        unit->notify->body.pad = 0;
    }
    LV2_ATOM_SEQUENCE_FOREACH(unit->midi, event)
    {
        if (event->body.type == unit->floatType && event->body.size == sizeof(float) && unit->notify)
        {
            struct
            {
                LV2_Atom_Event event;
                float value;
            } answer{};
            answer.event.time.frames = event->time.frames;
            answer.event.body = {sizeof(float), unit->floatType};
            const uint32_t at = uint32_t(event->time.frames) < frames ? uint32_t(event->time.frames) : 0;
            answer.value = 2.0f * reinterpret_cast<const LV2_Atom_Float*>(&event->body)->body +
                           (frames ? unit->in[at] : 0.0f);
            lv2_atom_sequence_append_event(unit->notify, notifyCapacity, &answer.event);
            continue;
        }
        if (event->body.type == unit->intType && event->body.size == sizeof(int32_t) && unit->notify)
        {
            const int32_t n = reinterpret_cast<const LV2_Atom_Int*>(&event->body)->body;
            // The sequence's body so far, padded, then the event's head and its padded bytes.
            const uint32_t used = (unit->notify->atom.size + 7u) & ~7u;
            if (n < 0 || used + sizeof(LV2_Atom_Event) + ((uint64_t(n) + 7u) & ~7u) > notifyCapacity)
                continue;
            auto* answer =
                reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&unit->notify->body) + used);
            answer->time.frames = event->time.frames;
            answer->body = {uint32_t(n), unit->chunkType};
            auto* bytes = reinterpret_cast<uint8_t*>(answer + 1);
            for (int32_t i = 0; i < n; ++i)
                bytes[i] = uint8_t(i % 251);
            unit->notify->atom.size = used + uint32_t(sizeof(LV2_Atom_Event)) + ((uint32_t(n) + 7u) & ~7u);
            continue;
        }
        if ((event->body.type == unit->objectType || event->body.type == unit->blankType))
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != unit->position)
                continue;
            const LV2_Atom* bpm = nullptr;
            const LV2_Atom* speed = nullptr;
            const LV2_Atom* frame = nullptr;
            lv2_atom_object_get(object, unit->beatsPerMinute, &bpm, unit->speedKey, &speed, unit->frameKey, &frame, 0);
            if (bpm && bpm->type == unit->floatType)
                unit->lastBpm = reinterpret_cast<const LV2_Atom_Float*>(bpm)->body;
            if (speed && speed->type == unit->floatType)
                unit->lastSpeed = reinterpret_cast<const LV2_Atom_Float*>(speed)->body;
            if (frame && frame->type == unit->longType)
                unit->lastFrame = float(reinterpret_cast<const LV2_Atom_Long*>(frame)->body);
            continue;
        }
        if (event->body.type != unit->midiEvent || event->body.size < 3)
            continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(event + 1);
        const uint32_t frame = uint32_t(event->time.frames);
        if ((bytes[0] & 0xF0) == 0x90 && bytes[2] > 0 && frame < frames)
            unit->out[frame] += 10.0f + float(bytes[2]);
        else if ((bytes[0] & 0xF0) == 0xB0 && bytes[1] == 7)
        {
            const int32_t value = bytes[2];
            unit->schedule->schedule_work(unit->schedule->handle, sizeof value, &value);
        }
    }
}

LV2_Worker_Status Work(LV2_Handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                       const void* data)
{
    return respond(handle, size, data);
}

LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data)
{
    if (size == sizeof(int32_t))
    {
        int32_t value;
        std::memcpy(&value, data, sizeof value);
        static_cast<TestUnit*>(handle)->level = float(value) / 127.0f;
    }
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*)
{
    auto* unit = static_cast<TestUnit*>(handle);
    const int32_t value = int32_t(unit->level * 127.0f + 0.5f);
    return store(state, unit->levelKey, &value, sizeof value, unit->intType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*)
{
    auto* unit = static_cast<TestUnit*>(handle);
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* value = retrieve(state, unit->levelKey, &size, &type, &flags);
    if (value && size == sizeof(int32_t) && type == unit->intType)
    {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        unit->level = float(v) / 127.0f;
    }
    return LV2_STATE_SUCCESS;
}

const void* ExtensionData(const char* uri)
{
    static const LV2_Worker_Interface worker{&Work, &WorkResponse, nullptr};
    static const LV2_State_Interface state{&Save, &Restore};
    if (!std::strcmp(uri, LV2_WORKER__interface))
        return &worker;
    if (!std::strcmp(uri, LV2_STATE__interface))
        return &state;
    return nullptr;
}

void Cleanup(LV2_Handle handle) { delete static_cast<TestUnit*>(handle); }

const LV2_Descriptor kDescriptor = {"urn:zeph-test:unit", &Instantiate, &ConnectPort, nullptr, &Run, nullptr,
                                    &Cleanup, &ExtensionData};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
