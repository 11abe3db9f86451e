#pragma once
// The VST 2 effect object: one per effect instance. It owns the plug-in application and maps the
// host's calls onto it: audio through the application's signal looper, parameters as the public
// elements, programs as the document's presets, the chunk as preset XML text, MIDI events as MIDI
// messages to the document.
// Thread: the constructor, the destructor and the dispatcher on the host's thread that created the
// plug-in (a host may send the event, parameter and processing calls from its audio thread). The
// process calls and the re-initialising calls (block size, rate, resume) meet through atomics: a
// re-initialisation waits for a running block to leave (the audio manager counts the blocks under
// way) and makes the blocks after it pass the input through until it is done.

#include "platform/vst/AudioEffectX.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZString.h"

#include <atomic>
#include <exception>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvel
{

class ZAudioDocument;
class ZAudioManager;
class ZPlugin;
class ZPluginPresetsAudioDocument;
class ZSetParameterFn;
class ZSignalLooper;
class ZXMLElement;

class ZVSTPlugin : public AudioEffectX
{
public:
    // "kqz2"
    static constexpr int32_t kUniqueID = VstFourCC('k', 'q', 'z', '2');

    // Takes ownership of the application, whose current document (an audio document with an output
    // network) it works on and whose audio manager's signal looper it drives; throws ZException -1
    // when the application has no such document or no signal looper.
    ZVSTPlugin(audioMasterCallback host, ZPlugin* application);
    ~ZVSTPlugin() override;

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    // Parameters. Indexes outside 0 .. numParams-1 are ignored (0.0 and empty texts); host values
    // are clamped to 0 .. 1.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    // Reports a value to the host; the host's echo of it to this index, on this thread, is dropped.
    void setParameterAutomated(int32_t index, float value) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    bool canParameterBeAutomated(int32_t index) override { return false; }

    // Thread: the host's audio thread. Nothing escapes to the host: a failure is recorded in a slot
    // made beforehand (no copy, no alert on this thread), the rest of the block passes unchanged,
    // and the report is shown on the creating thread at its next host call.
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t size) override;
    void suspend() override {}
    void resume() override;
    bool setBlockSizeAndSampleRate(int32_t size, float rate) override;
    void inputConnected(int32_t index, bool state) override {}
    void outputConnected(int32_t index, bool state) override {}

    void open() override {}
    void close() override {}
    int32_t getProgram() override { return mCurrentProgram; }
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    // The text stays valid until the next getChunk or the effect's destruction.
    int32_t getChunk(void** data, bool isPreset) override;
    // 1 when loaded; 0, with nothing shown, when the text holds no state, is a preset of another
    // version or without a document, or the document refuses it.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

    // Thread: any one at a time (the audio thread in many hosts). The MIDI events are kept in a ring
    // made beforehand and become messages to the document on the creating thread, at its next host
    // call; events beyond the ring's room (kMidiRing waiting) are dropped.
    int32_t processEvents(VstEvents* events) override;
    // Turns one event into a message to the document now, then hands its bytes to the application's
    // MIDI manager as a packet received now, which posts it to the manager's targets. Thread: the
    // creating thread.
    void ProcessMIDIEvent(const VstMidiEvent* event);
    static constexpr uint32_t kMidiRing = 1024;

    int32_t getPlugCategory() override { return kPlugCategEffect; }
    bool getVendorString(char* text) override;

    ZPlugin* Application() const { return mApp; }
    // The graph's pass length: the latency the effect adds to its network's.
    unsigned long InternalLatency() const { return mPassFrames; }
    // The text of the last failure reported without an alert (a refused chunk); empty when none.
    ZString LastQuietReport() const;

private:
    // Blocks pass through while one exists; its constructor waits for a running block to end.
    class Reconfiguring;

    void Process(float** inputs, float** outputs, int32_t frames, bool accumulate);
    void RunSubBlock(float** inputs, float** outputs, unsigned long offset, unsigned long frames,
                     bool accumulate);
    void PassThrough(float** inputs, float** outputs, int32_t frames, bool accumulate);
    // Rebuilds the looper's FIFOs for the current block size and primes the output with one pass.
    void Reinitialize();
    void Prime();
    void RouteInput();
    // Whether the preset loader may be given this element; says why not through the quiet report.
    bool AcceptableState(const boost::shared_ptr<ZXMLElement>& state);
    // Shows a failure now when on the creating thread, else at its next host call.
    void Report(const ZException& error);
    void ShowPendingReport();
    // Records a failure of the audio thread for the creating thread; allocates nothing.
    void RecordAudioFailure() noexcept;
    void SetParameterValue(int32_t index, float value);
    // The MIDI events processEvents kept, as messages to the document. Thread: the creating thread.
    void DeliverMIDI();
    void ReportQuietly(const ZException& error);

    ZPlugin* mApp;
    // The document the effect works on: its output network processes the audio, its public elements
    // are the parameters and, when it keeps presets, they are the programs.
    boost::shared_ptr<ZAudioDocument> mDocument;
    ZPluginPresetsAudioDocument* mPresets = nullptr;
    ZAudioManager* mManager = nullptr;
    boost::shared_ptr<ZSetParameterFn> mSetParameterFn;
    std::thread::id mCreatingThread;

    // Parameters
    std::atomic<int32_t> mAutomatingIndex{-1};
    std::atomic<std::thread::id> mAutomatingThread{};

    // Programs and chunks
    int32_t mCurrentProgram = 0;
    ZString mProgramName;
    std::unique_ptr<char[]> mChunk;
    int32_t mChunkSize = 0;

    // Audio: the looper the FIFOs were last sized for. A block runs only while the audio manager
    // offers that same looper; otherwise (the engine being rebuilt or replaced) it passes through.
    boost::shared_ptr<ZSignalLooper> mLooper;
    unsigned long mPassFrames = 512;
    // The most frames one write may add to the FIFOs: their capacity less the pass held back.
    unsigned long mMaxSubBlock = 0;
    std::atomic<int> mPassThrough{0};
    // Set while the graph could not be rebuilt: blocks pass through until a rebuild succeeds.
    std::atomic<bool> mBroken{false};

    // A failure on the audio thread, waiting for the creating thread: the exception itself, held
    // by a pointer (taking a share of it neither copies nor allocates).
    std::atomic<int> mReportState{0};
    std::exception_ptr mPendingReport;
    // MIDI events from processEvents: the writer's and the reader's positions in the ring.
    struct MidiBytes
    {
        uint8_t status, data1, data2;
    };
    MidiBytes mMidi[kMidiRing] = {};
    std::atomic<uint32_t> mMidiWrite{0};
    std::atomic<uint32_t> mMidiRead{0};
    std::atomic<bool> mMidiWriting{false};
    mutable std::mutex mQuietLock;
    ZString mQuietReport;
};

} // namespace orvel
