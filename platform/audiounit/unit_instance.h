#pragma once
// An opened unit over one LV2 plug-in, and an opened generic view. Not for code outside
// platform/audiounit.

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/lock_free.h"
#include "platform/audiounit/lv2_world.h"

#include <atomic>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>
#include <memory>
#include <semaphore.h>
#include <thread>
#include <vector>

namespace platform::audiounit
{

struct MidiMessage
{
    uint8_t bytes[3];
    uint8_t size;
    uint32_t offset;
};

struct UnitInstance : ComponentInstanceRecord
{
    explicit UnitInstance(UnitEntry* entry);
    ~UnitInstance() override;

    struct Range
    {
        float minimum, maximum, defaultValue;
    };
    // A control port's range at the current sample rate, with our fill-ins where the plug-in gives none.
    Range ParameterRange(size_t port) const;

    OSStatus Initialize();
    // Frees the instance, keeping the plug-in's own state for the next one unless the unit is closing.
    void Uninitialize(bool keepState = true);
    OSStatus Reset();
    OSStatus Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                    uint32_t frames, AudioBufferList* io);
    bool QueueMidi(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset);

    // Runs the plug-in for frames frames over the port buffers: control values in, MIDI in, worker
    // responses, control values out.
    void RunBlock(uint32_t frames);
    // Control values into the connected ports, atom sequences made ready (with the queued MIDI).
    void PreparePorts(uint32_t frames, bool withMidi);
    void ConnectPorts(LilvInstance* to);
    void ProbeLatency();
    void FillMidi(LV2_Atom_Sequence* sequence, uint32_t capacity, uint32_t frames);
    void BuildFeatures();
    void WorkerLoop();

    UnitEntry* const entry;

    // Settings, kept across instantiations.
    double sampleRate = 44100.0;
    uint32_t maxFrames = 4096;
    AURenderCallbackStruct input{};
    HostCallbackInfo host{};
    // Every port's value as the host sets it (control inputs) or the plug-in last gave it (control
    // outputs); the render copies them in and out.
    std::unique_ptr<std::atomic<float>[]> values;
    // Sets a control input's value for the next render.
    void SetValue(size_t port, float value)
    {
        values[port].store(value, std::memory_order_relaxed);
        valuesChanged.fetch_add(1, std::memory_order_release);
    }
    // Counts the changes of control inputs, so that a render copies them only after one.
    std::atomic<uint32_t> valuesChanged{0};
    uint32_t valuesCopied = 0;
    std::vector<float> stateScratch;
    // The plug-in's own state saved at uninitialising, restored into the next instance.
    LilvState* pendingState = nullptr;

    // The instance and what the render uses, made at Initialize.
    LilvInstance* instance = nullptr;
    std::atomic<bool> initialized{false};
    std::vector<float> portValue;                   // connected control ports
    std::vector<std::vector<float>> portBuffers;    // audio and CV ports
    std::vector<std::vector<uint64_t>> atomBuffers; // atom ports, 8-byte aligned
    std::vector<float> silence;
    std::vector<std::vector<float>> pulled; // pulled channels beyond the plug-in's inputs
    std::vector<uint8_t> pullListBytes;     // the AudioBufferList handed to the render callback
    long midiPort = -1;
    // The ports a render visits, by kind.
    std::vector<uint32_t> controlIns, controlOuts, atomIns, atomOuts;
    // The atom input that is told the host's tempo and transport (from the host callbacks), what it
    // was told last, and the URIDs that telling takes.
    long timePort = -1;
    struct Transport
    {
        bool playing = false;
        double tempo = 0, beat = 0, sample = 0;
        float numerator = 0;
        uint32_t denominator = 0;
        uint32_t frames = 0;
        bool valid = false;
    } lastTransport;
    LV2_Atom_Forge forge{};
    struct TimeUrids
    {
        uint32_t position, frame, speed, bar, barBeat, beatsPerBar, beatUnit, beatsPerMinute;
    } timeUrids{};
    void WriteTransport(uint8_t* buffer, uint32_t capacity, uint32_t frames);
    RecordQueue<MidiMessage> midi;
    std::vector<MidiMessage> midiScratch; // one render's messages, sorted

    // Property listeners (latency), read by the render without locks.
    struct PropertyListener
    {
        std::atomic<AudioUnitPropertyListenerProc> proc{nullptr};
        AudioUnitPropertyID id = 0;
        void* refCon = nullptr;
    };
    static constexpr size_t kListenerCount = 8;
    PropertyListener propertyListeners[kListenerCount];
    float lastLatency = 0;
    void TellListeners(AudioUnitPropertyID id);

    // The worker: requests from the plug-in to the worker thread, responses back into the render.
    static constexpr size_t kRingBytes = 1u << 16;
    const LV2_Worker_Interface* worker = nullptr;
    ByteRing requests, responses;
    std::vector<uint8_t> responseScratch;
    std::thread workerThread;
    sem_t workerWake;
    std::atomic<bool> workerStop{false};

    // Messages between the unit's own interface (main thread) and the plug-in's atom ports, which
    // plug-ins use for what a control value cannot carry (curves, spectra, file names). What the
    // interface writes to an atom input (a record of the port's index, then the atom) goes into that
    // port's sequence at the next render; what the plug-in writes to its atom outputs (each event, as
    // the port's index and the atom) is kept for the interfaces while one listens, which are told of
    // it from their timer. The render never waits on either ring: a record that does not fit is left out.
    // The ring to the interfaces holds at least kInterfaceRingBytes, and a few renders' worth of the
    // atom outputs' capacities (a port's largest message always fits).
    static constexpr size_t kInterfaceRingBytes = 1u << 18;
    ByteRing fromInterface{kRingBytes};
    ByteRing toInterface;
    std::atomic<int> interfacesListening{0};
    std::vector<uint64_t> interfaceScratch; // one record of fromInterface, its atom 8-byte aligned
    uint32_t eventTransferUrid = 0;
    // The interface's messages into the atom inputs' sequences, after the host's own events.
    void TakeInterfaceMessages();
    // The plug-in's atom output events in buffers (the first instance's or the second's), for the
    // interfaces.
    void KeepOutputsForInterfaces(const std::vector<std::vector<uint64_t>>& buffers);

    // The features given at instantiation.
    static constexpr size_t kFeatureCount = 7;
    int32_t blockLength = 0, zeroLength = 0;
    float rate = 0;
    uint32_t sequenceUrid = 0, chunkUrid = 0, midiUrid = 0;
    LV2_Options_Option options[5]{};
    LV2_Worker_Schedule schedule{};
    LV2_Log_Log log{};
    LV2_Feature featureList[kFeatureCount]{};
    const LV2_Feature* features[kFeatureCount + 1]{};

    // A plug-in with one audio input and one output renders a stereo pair as two instances with the
    // same controls: the second channel's, with its own audio, CV and atom buffers and control
    // outputs, and its own worker queues (served by the same worker thread).
    struct SecondChannel
    {
        LilvInstance* instance = nullptr;
        std::vector<float> portValue;
        std::vector<std::vector<float>> portBuffers;
        std::vector<std::vector<uint64_t>> atomBuffers;
        ByteRing requests{kRingBytes}, responses{kRingBytes};
        LV2_Worker_Schedule schedule{};
        const LV2_Feature* features[kFeatureCount + 1]{};
        LV2_Feature scheduleFeature{};
    };
    std::unique_ptr<SecondChannel> second;
    // Whether the plug-in is run once per channel (one audio input and one output).
    bool Mono() const { return entry->mainInputs.size() == 1 && entry->mainOutputs.size() == 1; }
    void ConnectSecond();
    void RunSecond(uint32_t frames);
};

// lilv's port-value calls for saving and restoring a unit's state: they read and write the unit's
// control values by port symbol (user data: the UnitInstance).
const void* GetPortValueForState(const char* symbol, void* userData, uint32_t* size, uint32_t* type);
void SetPortValueFromState(const char* symbol, void* userData, const void* value, uint32_t size,
                           uint32_t type);

// An opened generic view: the listener the editor's view tells of gestures.
struct ViewInstance : ComponentInstanceRecord
{
    explicit ViewInstance(Component c) : ComponentInstanceRecord(c) {}
    ~ViewInstance() override;
    AudioUnitCarbonViewEventListener listener = nullptr;
    void* listenerData = nullptr;
    // The unit's own interface, for the view that shows it.
    PluginInterface* pluginInterface = nullptr;
};

// Builds the view of the unit's own interface: a native X11 child over window's content that holds
// the interface, and a pane control of its size in parentControl. kAudioUnitErr_CannotDoInCurrentContext
// where there is no X11 window (headless).
OSStatus CreatePluginInterfaceView(ViewInstance* view, UnitInstance* unit, WindowRef window,
                                   ControlRef parentControl, const Float32Point* location,
                                   ControlRef* outControl);
// A new instance of the unit's plug-in (made while interfaces may be open on it): what each open
// interface wrote to the plug-in while it opened is queued again for the next render, so that the new
// instance hears the interface's greeting (its requests for the plug-in's state and displays) as the
// one it replaced did. Main thread, with no render running.
void GreetAgainFromInterfacesOf(UnitInstance* unit);
// A unit closing: the interfaces still open on it are unloaded and stop asking it for values.
void ForgetPluginInterfacesOf(UnitInstance* unit);

} // namespace platform::audiounit
