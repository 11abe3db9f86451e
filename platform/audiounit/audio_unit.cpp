// The Audio Unit calls on LV2 instances: a unit keeps its settings and parameter values itself and
// makes its lilv instance at AudioUnitInitialize (LV2 fixes the sample rate and the largest block at
// instantiation); every buffer the render uses is allocated there too, so the render only copies,
// runs the plug-in and passes messages through lock-free queues.

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/lock_free.h"
#include "platform/audiounit/lv2_world.h"
#include "platform/audiounit/unit_instance.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFString.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>
#include <string>

namespace platform::audiounit
{
namespace
{

// What one render may pull and give without our own buffers: at least a stereo pair.
constexpr uint32_t kLeastChannels = 2;
constexpr size_t kMidiQueue = 1024;

uint32_t Urid(const char* uri)
{
    return Map(uri);
}

// The MIDI message length its status byte gives, or 0 for one we do not pass (system exclusive).
uint8_t MidiLength(uint32_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    switch (status)
    {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF0:
    case 0xF7:
        return 0;
    default:
        return 1;
    }
}

LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto* unit = static_cast<UnitInstance*>(handle);
    if (!unit->requests.Write(data, size))
        return LV2_WORKER_ERR_NO_SPACE;
    sem_post(&unit->workerWake);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto* unit = static_cast<UnitInstance*>(handle);
    return unit->responses.Write(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// The same for the second channel's instance of a mono plug-in, through its own queues.
LV2_Worker_Status ScheduleSecond(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto* unit = static_cast<UnitInstance*>(handle);
    if (!unit->second->requests.Write(data, size))
        return LV2_WORKER_ERR_NO_SPACE;
    sem_post(&unit->workerWake);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status RespondSecond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto* unit = static_cast<UnitInstance*>(handle);
    return unit->second->responses.Write(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Plug-ins' log lines are dropped: they may come from the audio thread, where nothing may print.
int LogPrintf(LV2_Log_Handle, LV2_URID, const char*, ...)
{
    return 0;
}
int LogVPrintf(LV2_Log_Handle, LV2_URID, const char*, va_list)
{
    return 0;
}

// The port a state names, or -1.
long PortBySymbol(const UnitEntry& entry, const char* symbol)
{
    for (size_t i = 0; i < entry.ports.size(); ++i)
        if (entry.ports[i].symbol == symbol)
            return long(i);
    return -1;
}

// The ring that keeps the plug-in's atom outputs for the interfaces: room for a few renders that fill
// every atom output of both instances of a pair, so that the largest message a port can carry (a
// spectrum, a whole display) always fits once the interface has read what came before.
size_t InterfaceRingBytes(const UnitEntry& entry)
{
    // (Bounded for a plug-in that asks for huge ports: then twice its largest one.)
    size_t perRender = 0, largest = 0;
    for (const PortInfo& p : entry.ports)
        if (p.kind == PortKind::AtomOut)
        {
            perRender += p.atomCapacity + 2 * sizeof(uint32_t);
            largest = std::max<size_t>(largest, p.atomCapacity + 2 * sizeof(uint32_t));
        }
    if (entry.mainInputs.size() == 1 && entry.mainOutputs.size() == 1)
        perRender *= 2;
    constexpr size_t kMostBytes = size_t(1) << 26;
    return std::max({UnitInstance::kInterfaceRingBytes, std::min(4 * perRender, kMostBytes), 2 * largest});
}

} // namespace

const void* GetPortValueForState(const char* symbol, void* userData, uint32_t* size, uint32_t* type)
{
    auto* unit = static_cast<UnitInstance*>(userData);
    const long port = PortBySymbol(*unit->entry, symbol);
    if (port < 0 || unit->entry->ports[size_t(port)].kind != PortKind::ControlIn)
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }
    unit->stateScratch[size_t(port)] = unit->values[size_t(port)].load(std::memory_order_relaxed);
    *size = sizeof(float);
    *type = Urid(LV2_ATOM__Float);
    return &unit->stateScratch[size_t(port)];
}

void SetPortValueFromState(const char* symbol, void* userData, const void* value, uint32_t size,
                           uint32_t type)
{
    auto* unit = static_cast<UnitInstance*>(userData);
    const long port = PortBySymbol(*unit->entry, symbol);
    if (port < 0 || unit->entry->ports[size_t(port)].kind != PortKind::ControlIn || !value)
        return;
    float v;
    if (type == Urid(LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&v, value, sizeof v);
    else if (type == Urid(LV2_ATOM__Double) && size == sizeof(double))
    {
        double d;
        std::memcpy(&d, value, sizeof d);
        v = float(d);
    }
    else if (type == Urid(LV2_ATOM__Int) && size == sizeof(int32_t))
    {
        int32_t i;
        std::memcpy(&i, value, sizeof i);
        v = float(i);
    }
    else if (type == Urid(LV2_ATOM__Bool) && size == sizeof(int32_t))
    {
        int32_t i;
        std::memcpy(&i, value, sizeof i);
        v = i ? 1.0f : 0.0f;
    }
    else
        return;
    unit->SetValue(size_t(port), v);
}

// ---- The unit's life ----

UnitInstance::UnitInstance(UnitEntry* e)
    : ComponentInstanceRecord(e), entry(e), values(new std::atomic<float>[e->ports.size()]),
      stateScratch(e->ports.size()), midi(kMidiQueue), requests(kRingBytes), responses(kRingBytes),
      toInterface(InterfaceRingBytes(*e)), interfaceScratch(kRingBytes / 8 + 2),
      eventTransferUrid(Urid(LV2_ATOM__eventTransfer))
{
    sem_init(&workerWake, 0, 0);
    for (size_t i = 0; i < entry->ports.size(); ++i)
        values[i].store(ParameterRange(i).defaultValue, std::memory_order_relaxed);
}

UnitInstance::~UnitInstance()
{
    ForgetPluginInterfacesOf(this);
    Uninitialize(false);
    if (pendingState)
        lilv_state_free(pendingState);
    sem_destroy(&workerWake);
}

UnitInstance::Range UnitInstance::ParameterRange(size_t port) const
{
    const PortInfo& p = entry->ports[port];
    const float scale = p.scaledBySampleRate ? float(sampleRate) : 1.0f;
    Range r{p.minimum * scale, p.maximum * scale, p.defaultValue * scale};
    if (p.toggled)
        r.minimum = 0, r.maximum = 1;
    if (!std::isfinite(r.minimum))
        r.minimum = 0;
    if (!std::isfinite(r.maximum) || r.maximum < r.minimum)
        r.maximum = std::max(r.minimum, 1.0f);
    if (!std::isfinite(r.defaultValue))
        r.defaultValue = r.minimum;
    r.defaultValue = std::clamp(r.defaultValue, r.minimum, r.maximum);
    return r;
}

void UnitInstance::BuildFeatures()
{
    sequenceUrid = Urid(LV2_ATOM__Sequence);
    chunkUrid = Urid(LV2_ATOM__Chunk);
    midiUrid = Urid(LV2_MIDI__MidiEvent);
    lv2_atom_forge_init(&forge, UridMap());
    timeUrids = {Urid(LV2_TIME__Position), Urid(LV2_TIME__frame),         Urid(LV2_TIME__speed),
                 Urid(LV2_TIME__bar),      Urid(LV2_TIME__barBeat),       Urid(LV2_TIME__beatsPerBar),
                 Urid(LV2_TIME__beatUnit), Urid(LV2_TIME__beatsPerMinute)};
    blockLength = int32_t(maxFrames);
    rate = float(sampleRate);
    const uint32_t intType = Urid(LV2_ATOM__Int);
    options[0] = {LV2_OPTIONS_INSTANCE, 0,       Urid(LV2_BUF_SIZE__minBlockLength),
                  sizeof(int32_t),      intType, &zeroLength};
    options[1] = {LV2_OPTIONS_INSTANCE, 0,       Urid(LV2_BUF_SIZE__maxBlockLength),
                  sizeof(int32_t),      intType, &blockLength};
    options[2] = {LV2_OPTIONS_INSTANCE, 0,       Urid(LV2_BUF_SIZE__nominalBlockLength),
                  sizeof(int32_t),      intType, &blockLength};
    options[3] = {LV2_OPTIONS_INSTANCE,  0,    Urid(LV2_PARAMETERS__sampleRate), sizeof(float),
                  Urid(LV2_ATOM__Float), &rate};
    options[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    schedule = {this, &Schedule};
    log = {this, &LogPrintf, &LogVPrintf};
    featureList[0] = {LV2_URID__map, UridMap()};
    featureList[1] = {LV2_URID__unmap, UridUnmap()};
    featureList[2] = {LV2_OPTIONS__options, options};
    featureList[3] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    featureList[4] = {LV2_WORKER__schedule, &schedule};
    featureList[5] = {LV2_LOG__log, &log};
    featureList[6] = {LV2_STATE__loadDefaultState, nullptr};
    for (size_t i = 0; i < kFeatureCount; ++i)
        features[i] = &featureList[i];
    features[kFeatureCount] = nullptr;
}

OSStatus UnitInstance::Initialize()
{
    if (instance)
        return noErr;
    const size_t count = entry->ports.size();
    portValue.assign(count, 0.0f);
    portBuffers.assign(count, {});
    atomBuffers.assign(count, {});
    silence.assign(maxFrames, 0.0f);
    const uint32_t pullCount =
        std::max<uint32_t>(uint32_t(entry->mainInputs.size()),
                           std::max<uint32_t>(uint32_t(entry->mainOutputs.size()), kLeastChannels));
    pulled.assign(pullCount, std::vector<float>(maxFrames, 0.0f));
    pullListBytes.assign(sizeof(AudioBufferList) + pullCount * sizeof(AudioBuffer), 0);
    responseScratch.assign(kRingBytes, 0);
    midiScratch.assign(kMidiQueue, MidiMessage{});
    midiPort = -1;
    timePort = -1;
    controlIns.clear();
    controlOuts.clear();
    atomIns.clear();
    atomOuts.clear();
    valuesCopied = valuesChanged.load() - 1; // the first render copies them all
    lastTransport = {};
    for (size_t i = 0; i < count; ++i)
    {
        const PortInfo& p = entry->ports[i];
        if (p.kind == PortKind::ControlIn)
            controlIns.push_back(uint32_t(i));
        else if (p.kind == PortKind::ControlOut)
            controlOuts.push_back(uint32_t(i));
        else if (p.kind == PortKind::AtomIn)
            atomIns.push_back(uint32_t(i));
        else if (p.kind == PortKind::AtomOut)
            atomOuts.push_back(uint32_t(i));
        if (p.kind == PortKind::AudioIn || p.kind == PortKind::AudioOut || p.kind == PortKind::CVOut)
            portBuffers[i].assign(maxFrames, 0.0f);
        else if (p.kind == PortKind::AtomIn || p.kind == PortKind::AtomOut)
        {
            atomBuffers[i].assign((p.atomCapacity + 7) / 8, 0);
            if (p.midi && midiPort < 0)
                midiPort = long(i);
            if (p.timePosition && timePort < 0)
                timePort = long(i);
        }
    }

    // Nothing runs now: messages left from an earlier instance are dropped.
    requests.Clear();
    responses.Clear();
    BuildFeatures();
    instance = lilv_plugin_instantiate(entry->plugin, sampleRate, features);
    if (!instance)
        return kAudioUnitErr_FailedInitialization;
    if (Mono())
    {
        // The second channel's instance, made before the worker thread starts, which serves both.
        if (!second)
            second = std::make_unique<SecondChannel>();
        SecondChannel& c = *second;
        c.portValue.assign(count, 0.0f);
        c.portBuffers.assign(count, {});
        c.atomBuffers.assign(count, {});
        for (size_t i = 0; i < count; ++i)
        {
            const PortKind kind = entry->ports[i].kind;
            if (kind == PortKind::AudioOut || kind == PortKind::CVOut)
                c.portBuffers[i].assign(maxFrames, 0.0f);
            else if (kind == PortKind::AtomIn || kind == PortKind::AtomOut)
                c.atomBuffers[i].assign(atomBuffers[i].size(), 0);
        }
        c.requests.Clear();
        c.responses.Clear();
        c.schedule = {this, &ScheduleSecond};
        c.scheduleFeature = {LV2_WORKER__schedule, &c.schedule};
        for (size_t i = 0; i <= kFeatureCount; ++i)
            c.features[i] = features[i] == &featureList[4] ? &c.scheduleFeature : features[i];
        c.instance = lilv_plugin_instantiate(entry->plugin, sampleRate, c.features);
        if (!c.instance)
        {
            lilv_instance_free(instance);
            instance = nullptr;
            return kAudioUnitErr_FailedInitialization;
        }
    }
    worker = entry->hasWorker ? static_cast<const LV2_Worker_Interface*>(
                                    lilv_instance_get_extension_data(instance, LV2_WORKER__interface))
                              : nullptr;
    if (worker && worker->work)
    {
        workerStop.store(false);
        workerThread = std::thread([this] { WorkerLoop(); });
    }
    ConnectPorts(instance);
    LilvInstance* const secondInstance = second ? second->instance : nullptr;
    if (secondInstance)
        ConnectSecond();
    if (entry->loadDefaultState)
    {
        LilvNode* uri = lilv_new_uri(TheWorld().world, entry->uri.c_str());
        if (LilvState* defaults = lilv_state_new_from_world(TheWorld().world, UridMap(), uri))
        {
            lilv_state_restore(defaults, instance, nullptr, nullptr, 0, features);
            if (secondInstance)
                lilv_state_restore(defaults, secondInstance, nullptr, nullptr, 0, second->features);
            lilv_state_free(defaults);
        }
        lilv_node_free(uri);
    }
    if (pendingState)
    {
        // The plug-in's own state from before (the port values are ours and already in place).
        lilv_state_restore(pendingState, instance, nullptr, nullptr, 0, features);
        if (secondInstance)
            lilv_state_restore(pendingState, secondInstance, nullptr, nullptr, 0, second->features);
        lilv_state_free(pendingState);
        pendingState = nullptr;
    }
    ProbeLatency();
    lilv_instance_activate(instance);
    if (secondInstance)
        lilv_instance_activate(secondInstance);
    GreetAgainFromInterfacesOf(this);
    initialized.store(true, std::memory_order_release);
    return noErr;
}

void UnitInstance::ConnectPorts(LilvInstance* to)
{
    for (size_t i = 0; i < entry->ports.size(); ++i)
    {
        void* where = nullptr;
        switch (entry->ports[i].kind)
        {
        case PortKind::AudioIn:
        case PortKind::AudioOut:
        case PortKind::CVOut:
            where = portBuffers[i].data();
            break;
        case PortKind::SideChainIn:
        case PortKind::CVIn:
            where = silence.data();
            break;
        case PortKind::ControlIn:
        case PortKind::ControlOut:
            where = &portValue[i];
            break;
        case PortKind::AtomIn:
        case PortKind::AtomOut:
            where = atomBuffers[i].data();
            break;
        case PortKind::Unconnected:
            break;
        }
        lilv_instance_connect_port(to, uint32_t(i), where);
    }
}

void UnitInstance::ConnectSecond()
{
    SecondChannel& c = *second;
    for (size_t i = 0; i < entry->ports.size(); ++i)
    {
        void* where = nullptr;
        switch (entry->ports[i].kind)
        {
        case PortKind::AudioIn:
            where = pulled[1].data();
            break; // the pair's second channel as pulled
        case PortKind::AudioOut:
        case PortKind::CVOut:
            where = c.portBuffers[i].data();
            break;
        case PortKind::SideChainIn:
        case PortKind::CVIn:
            where = silence.data();
            break;
        case PortKind::ControlIn:
        case PortKind::ControlOut:
            where = &c.portValue[i];
            break;
        case PortKind::AtomIn:
        case PortKind::AtomOut:
            where = c.atomBuffers[i].data();
            break;
        case PortKind::Unconnected:
            break;
        }
        lilv_instance_connect_port(c.instance, uint32_t(i), where);
    }
}

void UnitInstance::ProbeLatency()
{
    if (entry->latencyPort < 0)
        return;
    // A second instance with the same controls runs two blocks of silence (a plug-in may take up a
    // control in one run and report the latency it gives in the next), so that the latency port
    // holds its value before the first render. Running the unit's own instance instead would leave
    // state behind (smoothed controls, envelopes) that activating again does not clear in every
    // plug-in. Its work requests are refused.
    LV2_Worker_Schedule refuse{nullptr, [](LV2_Worker_Schedule_Handle, uint32_t, const void*)
                               { return LV2_WORKER_ERR_NO_SPACE; }};
    LV2_Feature refuseFeature{LV2_WORKER__schedule, &refuse};
    const LV2_Feature* probeFeatures[kFeatureCount + 1];
    for (size_t i = 0; i <= kFeatureCount; ++i)
        probeFeatures[i] = features[i] == &featureList[4] ? &refuseFeature : features[i];
    LilvInstance* probe = lilv_plugin_instantiate(entry->plugin, sampleRate, probeFeatures);
    if (!probe)
        return;
    ConnectPorts(probe);
    const uint32_t frames = std::min<uint32_t>(maxFrames, 256);
    for (const uint32_t port : entry->mainInputs)
        std::fill_n(portBuffers[port].data(), frames, 0.0f);
    PreparePorts(frames, false);
    lilv_instance_activate(probe);
    lilv_instance_run(probe, frames);
    PreparePorts(frames, false);
    lilv_instance_run(probe, frames);
    lilv_instance_deactivate(probe);
    lilv_instance_free(probe);
    lastLatency = portValue[size_t(entry->latencyPort)];
    values[size_t(entry->latencyPort)].store(lastLatency, std::memory_order_relaxed);
}

void UnitInstance::Uninitialize(bool keepState)
{
    if (!instance)
        return;
    initialized.store(false, std::memory_order_release);
    if (keepState && entry->hasState && !pendingState)
        pendingState =
            lilv_state_new_from_instance(entry->plugin, instance, UridMap(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, LV2_STATE_IS_POD, features);
    lilv_instance_deactivate(instance);
    if (second && second->instance)
        lilv_instance_deactivate(second->instance);
    if (workerThread.joinable())
    {
        workerStop.store(true);
        sem_post(&workerWake);
        workerThread.join();
    }
    lilv_instance_free(instance);
    instance = nullptr;
    if (second && second->instance)
    {
        lilv_instance_free(second->instance);
        second->instance = nullptr;
    }
    worker = nullptr;
}

void UnitInstance::WorkerLoop()
{
    std::vector<uint8_t> request(requests.Capacity());
    while (!workerStop.load())
    {
        sem_wait(&workerWake);
        uint32_t size = 0;
        while (requests.Peek(&size))
        {
            requests.Read(request.data());
            worker->work(lilv_instance_get_handle(instance), &Respond, this, size, request.data());
        }
        while (second && second->instance && second->requests.Peek(&size))
        {
            second->requests.Read(request.data());
            worker->work(lilv_instance_get_handle(second->instance), &RespondSecond, this, size,
                         request.data());
        }
    }
}

// ---- Rendering ----

void UnitInstance::PreparePorts(uint32_t frames, bool withMidi)
{
    if (const uint32_t changed = valuesChanged.load(std::memory_order_acquire); changed != valuesCopied)
    {
        valuesCopied = changed;
        for (const uint32_t i : controlIns)
            portValue[i] = values[i].load(std::memory_order_relaxed);
    }
    for (const uint32_t i : atomIns)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers[i].data());
        sequence->atom.type = sequenceUrid;
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        if (long(i) == timePort && withMidi)
            WriteTransport(reinterpret_cast<uint8_t*>(atomBuffers[i].data()),
                           uint32_t(atomBuffers[i].size() * 8), frames);
        if (long(i) == midiPort && withMidi)
            FillMidi(sequence, uint32_t(atomBuffers[i].size() * 8), frames);
    }
    if (withMidi)
        TakeInterfaceMessages();
    for (const uint32_t i : atomOuts)
    {
        auto* atom = reinterpret_cast<LV2_Atom*>(atomBuffers[i].data());
        atom->type = chunkUrid;
        atom->size = uint32_t(atomBuffers[i].size() * 8 - sizeof(LV2_Atom));
    }
}

void UnitInstance::RunBlock(uint32_t frames)
{
    PreparePorts(frames, true);
    lilv_instance_run(instance, frames);
    if (worker)
    {
        uint32_t size = 0;
        while (responses.Peek(&size))
        {
            responses.Read(responseScratch.data());
            if (worker->work_response)
                worker->work_response(lilv_instance_get_handle(instance), size, responseScratch.data());
        }
        if (worker->end_run)
            worker->end_run(lilv_instance_get_handle(instance));
    }
    for (const uint32_t i : controlOuts)
        values[i].store(portValue[i], std::memory_order_relaxed);
    if (entry->latencyPort >= 0 && portValue[size_t(entry->latencyPort)] != lastLatency)
    {
        lastLatency = portValue[size_t(entry->latencyPort)];
        TellListeners(kAudioUnitProperty_Latency);
    }
}

void UnitInstance::TakeInterfaceMessages()
{
    // A record is read 4 bytes into the scratch, so that its atom starts 8 bytes in: the port's index
    // is read first, then the 8 bytes before the atom become the event's time.
    auto* bytes = reinterpret_cast<uint8_t*>(interfaceScratch.data());
    uint32_t size = 0;
    while (fromInterface.Peek(&size))
    {
        if (size_t(size) + 4 > interfaceScratch.size() * 8)
            break; // cannot happen: the ring is smaller than the scratch
        fromInterface.Read(bytes + 4);
        uint32_t port = 0;
        std::memcpy(&port, bytes + 4, sizeof port);
        auto* event = reinterpret_cast<LV2_Atom_Event*>(bytes);
        if (size < sizeof port + sizeof(LV2_Atom) ||
            event->body.size > size - sizeof port - sizeof(LV2_Atom) || port >= atomBuffers.size() ||
            entry->ports[port].kind != PortKind::AtomIn || atomBuffers[port].empty())
            continue;
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers[port].data());
        // After the host's events of this render, at the time of its last one (a sequence is in time
        // order); a sequence that is full leaves the message out.
        int64_t time = 0;
        LV2_ATOM_SEQUENCE_FOREACH(sequence, e)
        {
            time = e->time.frames;
        }
        event->time.frames = time;
        lv2_atom_sequence_append_event(sequence, uint32_t(atomBuffers[port].size() * 8 - sizeof(LV2_Atom)),
                                       event);
    }
}

void UnitInstance::KeepOutputsForInterfaces(const std::vector<std::vector<uint64_t>>& buffers)
{
    for (const uint32_t i : atomOuts)
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(buffers[i].data());
        if (sequence->atom.type != sequenceUrid || sequence->atom.size < sizeof(LV2_Atom_Sequence_Body) ||
            sequence->atom.size > buffers[i].size() * 8 - sizeof(LV2_Atom))
            continue;
        const auto* end = reinterpret_cast<const uint8_t*>(&sequence->body) + sequence->atom.size;
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            const int64_t bytes = int64_t(sizeof(LV2_Atom)) + event->body.size;
            if (end - reinterpret_cast<const uint8_t*>(&event->body) < bytes)
                break; // an event that runs past what the plug-in wrote
            if (!toInterface.Write(&i, sizeof i, &event->body, uint32_t(bytes)))
                return; // the interfaces are behind: the rest of this render's messages are left out
        }
    }
}

void UnitInstance::RunSecond(uint32_t frames)
{
    // The same controls and the same events as the first channel's run was given.
    SecondChannel& c = *second;
    for (const uint32_t i : controlIns)
        c.portValue[i] = portValue[i];
    for (const uint32_t i : atomIns)
    {
        const auto* atom = reinterpret_cast<const LV2_Atom*>(atomBuffers[i].data());
        const size_t bytes = std::min(sizeof(LV2_Atom) + atom->size, atomBuffers[i].size() * 8);
        std::memcpy(c.atomBuffers[i].data(), atomBuffers[i].data(), bytes);
    }
    for (const uint32_t i : atomOuts)
    {
        auto* atom = reinterpret_cast<LV2_Atom*>(c.atomBuffers[i].data());
        atom->type = chunkUrid;
        atom->size = uint32_t(c.atomBuffers[i].size() * 8 - sizeof(LV2_Atom));
    }
    lilv_instance_run(c.instance, frames);
    if (worker)
    {
        uint32_t size = 0;
        while (c.responses.Peek(&size))
        {
            c.responses.Read(responseScratch.data());
            if (worker->work_response)
                worker->work_response(lilv_instance_get_handle(c.instance), size, responseScratch.data());
        }
        if (worker->end_run)
            worker->end_run(lilv_instance_get_handle(c.instance));
    }
}

void UnitInstance::TellListeners(AudioUnitPropertyID id)
{
    for (PropertyListener& l : propertyListeners)
        if (const AudioUnitPropertyListenerProc proc = l.proc.load(std::memory_order_acquire);
            proc && l.id == id)
            proc(l.refCon, this, id, kAudioUnitScope_Global, 0);
}

void UnitInstance::WriteTransport(uint8_t* buffer, uint32_t capacity, uint32_t frames)
{
    // What the host's callbacks say now; the plug-in is told at frame 0 when it differs from what it
    // can work out from the last telling (a change of play state, tempo or meter, or a jump).
    if (!host.beatAndTempoProc && !host.transportStateProc)
        return;
    Transport now;
    now.frames = frames;
    Boolean playing = 0, changed = 0, cycling = 0;
    double cycleStart = 0, cycleEnd = 0;
    if (host.beatAndTempoProc)
        host.beatAndTempoProc(host.hostUserData, &now.beat, &now.tempo);
    if (host.transportStateProc)
        host.transportStateProc(host.hostUserData, &playing, &changed, &now.sample, &cycling, &cycleStart,
                                &cycleEnd);
    now.playing = playing != 0;
    uint32_t toNextBeat = 0;
    double downBeat = 0;
    now.numerator = 4;
    now.denominator = 4;
    if (host.musicalTimeLocationProc)
        host.musicalTimeLocationProc(host.hostUserData, &toNextBeat, &now.numerator, &now.denominator,
                                     &downBeat);
    if (!(now.numerator > 0) || now.denominator == 0)
        now.numerator = 4, now.denominator = 4;
    now.valid = true;
    const Transport& last = lastTransport;
    const bool same = last.valid && last.playing == now.playing && last.tempo == now.tempo &&
                      last.numerator == now.numerator && last.denominator == now.denominator &&
                      now.sample == (now.playing ? last.sample + last.frames : last.sample);
    lastTransport = now;
    if (same)
        return;
    const double bar = std::floor(now.beat / double(now.numerator));
    lv2_atom_forge_set_buffer(&forge, buffer, capacity);
    LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
    lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &objectFrame, 0, timeUrids.position);
    lv2_atom_forge_key(&forge, timeUrids.frame);
    lv2_atom_forge_long(&forge, int64_t(now.sample));
    lv2_atom_forge_key(&forge, timeUrids.speed);
    lv2_atom_forge_float(&forge, now.playing ? 1.0f : 0.0f);
    lv2_atom_forge_key(&forge, timeUrids.bar);
    lv2_atom_forge_long(&forge, int64_t(bar));
    lv2_atom_forge_key(&forge, timeUrids.barBeat);
    lv2_atom_forge_float(&forge, float(now.beat - bar * double(now.numerator)));
    lv2_atom_forge_key(&forge, timeUrids.beatsPerBar);
    lv2_atom_forge_float(&forge, now.numerator);
    lv2_atom_forge_key(&forge, timeUrids.beatUnit);
    lv2_atom_forge_int(&forge, int32_t(now.denominator));
    lv2_atom_forge_key(&forge, timeUrids.beatsPerMinute);
    lv2_atom_forge_float(&forge, float(now.tempo));
    lv2_atom_forge_pop(&forge, &objectFrame);
    lv2_atom_forge_pop(&forge, &sequenceFrame);
}

void UnitInstance::FillMidi(LV2_Atom_Sequence* sequence, uint32_t capacity, uint32_t frames)
{
    // The queued messages in time order (a sequence must be), each kept inside this render; messages
    // of one time keep the order they were sent in.
    size_t count = 0;
    MidiMessage message;
    while (count < midiScratch.size() && midi.Pop(&message))
    {
        message.offset = std::min<uint32_t>(message.offset, frames ? frames - 1 : 0);
        size_t at = count++;
        for (; at > 0 && midiScratch[at - 1].offset > message.offset; --at)
            midiScratch[at] = midiScratch[at - 1];
        midiScratch[at] = message;
    }
    const uint32_t midiType = midiUrid;
    for (size_t i = 0; i < count; ++i)
    {
        const MidiMessage& m = midiScratch[i];
        const uint32_t eventBytes = uint32_t(sizeof(LV2_Atom_Event)) + ((m.size + 7u) & ~7u);
        if (sizeof(LV2_Atom) + sequence->atom.size + eventBytes > capacity)
            break; // a sequence buffer too small for them all drops the rest
        auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) +
                                                        sequence->atom.size);
        event->time.frames = m.offset;
        event->body.size = m.size;
        event->body.type = midiType;
        std::memcpy(event + 1, m.bytes, m.size);
        sequence->atom.size += eventBytes;
    }
}

OSStatus UnitInstance::Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                              uint32_t bus, uint32_t frames, AudioBufferList* io)
{
    if (!initialized.load(std::memory_order_acquire))
        return kAudioUnitErr_Uninitialized;
    if (!io || !timeStamp)
        return paramErr;
    if (bus != 0)
        return kAudioUnitErr_InvalidElement;
    if (frames > maxFrames)
        return kAudioUnitErr_TooManyFramesToProcess;

    // Pull the input: the plug-in's inputs, and as many channels as the output asks for, so that an
    // output channel the plug-in has no port for passes its input through.
    const uint32_t pullCount = std::min<uint32_t>(
        uint32_t(pulled.size()), std::max<uint32_t>(uint32_t(entry->mainInputs.size()),
                                                    entry->mainInputs.empty() ? 0 : io->mNumberBuffers));
    auto* pullList = reinterpret_cast<AudioBufferList*>(pullListBytes.data());
    if (pullCount > 0)
    {
        if (!input.inputProc)
            return kAudioUnitErr_NoConnection;
        pullList->mNumberBuffers = pullCount;
        for (uint32_t i = 0; i < pullCount; ++i)
            pullList->mBuffers[i] = {1, frames * uint32_t(sizeof(float)),
                                     i < entry->mainInputs.size() ? portBuffers[entry->mainInputs[i]].data()
                                                                  : pulled[i].data()};
        AudioUnitRenderActionFlags pullFlags = 0;
        if (const OSStatus err =
                input.inputProc(input.inputProcRefCon, &pullFlags, timeStamp, 0, frames, pullList))
            return err;
        for (uint32_t i = 0; i < pullCount; ++i)
        {
            const AudioBuffer& b = pullList->mBuffers[i];
            const float* from = static_cast<const float*>(b.mData);
            float* to =
                i < entry->mainInputs.size() ? portBuffers[entry->mainInputs[i]].data() : pulled[i].data();
            if (!from || b.mDataByteSize < frames * sizeof(float))
                std::fill_n(to, frames, 0.0f);
            else if (from != to)
                std::memcpy(to, from, frames * sizeof(float));
        }
    }

    RunBlock(frames);
    // A mono plug-in asked for a pair renders the second channel through its second instance.
    const bool secondRuns = pullCount > 1 && second && second->instance;
    if (secondRuns)
        RunSecond(frames);
    // The interface of a pair's plug-in is the first channel's: it shows that channel's displays and
    // control outputs (the second channel may be the silence a mono document's chain fills in). It
    // hears the second instance's messages too, so that none it waits for is lost, but before the
    // first's in each render, so that what it keeps last is the first channel's.
    if (interfacesListening.load(std::memory_order_relaxed) > 0)
    {
        if (secondRuns)
            KeepOutputsForInterfaces(second->atomBuffers);
        KeepOutputsForInterfaces(atomBuffers);
    }

    for (uint32_t b = 0; b < io->mNumberBuffers; ++b)
    {
        AudioBuffer& out = io->mBuffers[b];
        const float* from =
            b == 1 && secondRuns            ? second->portBuffers[entry->mainOutputs[0]].data()
            : b < entry->mainOutputs.size() ? portBuffers[entry->mainOutputs[b]].data()
            : b < pullCount
                ? (b < entry->mainInputs.size() ? portBuffers[entry->mainInputs[b]].data() : pulled[b].data())
                : silence.data();
        if (!out.mData)
            out.mData = const_cast<float*>(from);
        else if (out.mData != from)
            std::memcpy(out.mData, from, frames * sizeof(float));
        out.mDataByteSize = frames * uint32_t(sizeof(float));
        out.mNumberChannels = 1;
    }
    if (flags)
        *flags = 0;
    return noErr;
}

OSStatus UnitInstance::Reset()
{
    // A new instance with the plug-in's state carried over: deactivating and activating again is
    // meant to clear a plug-in's history, but not every plug-in clears its delay lines there.
    if (!instance)
        return noErr;
    Uninitialize();
    return Initialize();
}

bool UnitInstance::QueueMidi(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset)
{
    MidiMessage message{};
    message.size = MidiLength(status & 0xFF);
    if (!message.size)
        return false;
    message.bytes[0] = uint8_t(status);
    message.bytes[1] = uint8_t(data1 & 0x7F);
    message.bytes[2] = uint8_t(data2 & 0x7F);
    message.offset = offset;
    return midi.Push(message);
}

} // namespace platform::audiounit
