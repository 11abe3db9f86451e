#include "pluginwrappers/common/ZVSTPlugin.h"

#include "baylib/common/ZSignalLooper.h"
#include "pluginwrappers/common/ZVSTSetParameterFn.h"
#include "tessel/documents/ZAudioDocument.h"
#include "tessel/audiomgr/ZAudioMgr.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/plugin/ZPlugin.h"
#include "tessel/documents/ZPluginPresetsAudioDocument.h"
#include "tessel/core/ZThrow.h"
#include "tessel/app/ZWindowServices.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/midi/ZMidiManager.h"
#include "tessel/midi/channel_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvel
{

namespace
{

// Copies at most `limit` characters of `text` and a terminating zero into a host buffer.
void CopyText(char* out, const char* text, int limit)
{
    const size_t n = text ? strnlen(text, size_t(limit)) : 0;
    if (n)
        std::memcpy(out, text, n);
    out[n] = 0;
}

void CopyText(char* out, const ZString& text, int limit)
{
    Zboost_char_array bytes(text);
    CopyText(out, bytes.get(), limit);
}

int32_t ProgramCount(ZPlugin* application)
{
    auto presets = boost::dynamic_pointer_cast<ZPluginPresetsAudioDocument>(application->CurrentDocument());
    return presets ? int32_t(presets->NumPresets()) : 1;
}

// The smallest power of two not below `frames` (1 for 1 or less).
unsigned long PowerOfTwoAtLeast(long frames)
{
    unsigned long p = 1;
    while (frames > 0 && static_cast<unsigned long>(frames) > p)
        p <<= 1;
    return p;
}

// Asks for the cache lines of the host's output, which the FIFOs are read into once the passes are
// done: a hint that waits for nothing. A plain read prefetch into the first-level cache: a line the
// core alone holds is then written without another trip to memory. Measured on a streaming host it
// did as well as the write form (which asks for ownership at once), and better when another
// plug-in's processing ran between two blocks. Only the first kPrefetchFrames of a long block are
// asked for, as much as the cache keeps at hand.
void PrefetchForWriting(float** outputs, unsigned long offset, unsigned long frames)
{
    constexpr unsigned long kLine = 64 / sizeof(float);
    constexpr unsigned long kPrefetchFrames = 4096;
    const unsigned long n = frames < kPrefetchFrames ? frames : kPrefetchFrames;
    for (int c = 0; c < 2; c++)
        for (unsigned long i = 0; i < n; i += kLine)
            __builtin_prefetch(outputs[c] + offset + i, 0, 3);
}

} // namespace

class ZVSTPlugin::Reconfiguring
{
public:
    explicit Reconfiguring(ZVSTPlugin* effect) : mEffect(effect)
    {
        // From here every block that starts passes through; wait for one already past that test. A
        // block is counted by its audio block before it reads the flag, and both sides are
        // sequentially consistent, so either the block sees the flag or the wait sees the block.
        mEffect->mPassThrough.fetch_add(1, std::memory_order_seq_cst);
        mEffect->mManager->WaitForAudioBlocks();
    }
    ~Reconfiguring() { mEffect->mPassThrough.fetch_sub(1); }

private:
    ZVSTPlugin* mEffect;
};

ZVSTPlugin::ZVSTPlugin(audioMasterCallback host, ZPlugin* application)
    : AudioEffectX(host, ProgramCount(application), int32_t(application->NumberPublicElements())),
      mApp(application), mCreatingThread(std::this_thread::get_id()), mProgramName("Init")
{
    mDocument = boost::dynamic_pointer_cast<ZAudioDocument>(mApp->CurrentDocument());
    if (!mDocument || !mDocument->GetOutputSignalBay())
        ZTHROW(-1, "The plug-in has no audio document with an output network.");
    mPresets = dynamic_cast<ZPluginPresetsAudioDocument*>(mDocument.get());
    mManager = mApp->AudioManager();
    if (!mManager || !mManager->SignalLooper())
        ZTHROW(-1, "The plug-in has no audio manager with a signal looper.");
    mLooper = mManager->SignalLooper();
    setUniqueID(kUniqueID);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    canProcessReplacing(true);
    programsAreChunks(true);
    // The plug-in's entry installs the editor when its setup resource describes a window.
    setEditor(nullptr);
    RouteInput();
    Reinitialize();
    setInitialDelay(int32_t(mDocument->Latency() + long(mPassFrames)));
    mSetParameterFn.reset(new ZVSTSetParameterFn(this));
    mApp->SetSetParameterFunc(mSetParameterFn);
}

ZVSTPlugin::~ZVSTPlugin()
{
    // The editor and its hold on the window go while the application its views use is still there.
    delete editor;
    setEditor(nullptr);
    if (mApp)
        mApp->SetSetParameterFunc({});
    mSetParameterFn.reset();
    mPresets = nullptr;
    mDocument.reset();
    mLooper.reset();
    delete mApp;
    mApp = nullptr;
    mChunk.reset();
    mChunkSize = 0;
}

void ZVSTPlugin::RouteInput()
{
    ZInputBay* input = mLooper->InputBay();
    boost::shared_ptr<ZSignalBay> network = mDocument->GetOutputSignalBay();
    // The network's bays take the element changes from the looper's queue, between two blocks on
    // the audio thread, never in the middle of one.
    network->SetLooper(mLooper.get());
    // Joining the looper re-initialises the network's bays, so it is fed to the output bay again.
    ZOutputBay* output = mLooper->OutputBay();
    output->ClearAllRoutes();
    for (long c = 0; c < output->CountImports() && c < network->CountExports(); c++)
        output->Route(c, network.get(), c);
    switch (input->ChannelCount())
    {
    case 1:
        network->Route(0, input, 0);
        network->Route(1, input, 0);
        break;
    case 2:
        network->Route(0, input, 0);
        network->Route(1, input, 1);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// The dispatcher and reports

intptr_t ZVSTPlugin::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // No exception may cross into the host.
    try
    {
        // effProcessEvents comes from the audio thread in many hosts, which may be the creating
        // thread: it shows nothing and delivers nothing.
        if (opcode != effProcessEvents && std::this_thread::get_id() == mCreatingThread)
        {
            ShowPendingReport();
            DeliverMIDI();
        }
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
    catch (const ZException& error)
    {
        Report(error);
        return 0;
    }
    catch (const std::exception& error)
    {
        Report(ZException(-1, ZString(error.what()), ZString(__FILE__), __LINE__));
        return 0;
    }
    catch (...)
    {
        Report(ZException(-1, ZString("An unknown error occurred."), ZString(__FILE__), __LINE__));
        return 0;
    }
}

void ZVSTPlugin::RecordAudioFailure() noexcept
{
    int empty = 0;
    if (mReportState.compare_exchange_strong(empty, 1))
    {
        mPendingReport = std::current_exception();
        mReportState.store(2);
    }
}

void ZVSTPlugin::Report(const ZException& error)
{
    if (std::this_thread::get_id() == mCreatingThread)
    {
        error.Display();
        return;
    }
    try
    {
        throw error;
    }
    catch (...)
    {
        RecordAudioFailure();
    }
}

void ZVSTPlugin::ShowPendingReport()
{
    if (mReportState.load() != 2)
        return;
    std::exception_ptr pending = std::move(mPendingReport);
    mPendingReport = nullptr;
    mReportState.store(0);
    try
    {
        std::rethrow_exception(pending);
    }
    catch (const ZException& error)
    {
        error.Display();
    }
    catch (const std::exception& error)
    {
        ZException(-1, ZString(error.what()), ZString(__FILE__), __LINE__).Display();
    }
    catch (...)
    {
        ZException(-1, ZString("An unknown error occurred while processing audio."), ZString(__FILE__), __LINE__)
            .Display();
    }
}

void ZVSTPlugin::ReportQuietly(const ZException& error)
{
    Zboost_char_array text(error.Message());
    std::fprintf(stderr, "Marlo: %s (code %ld)\n", text.get() ? text.get() : "", error.Code());
    std::lock_guard<std::mutex> lock(mQuietLock);
    mQuietReport = error.Message();
}

ZString ZVSTPlugin::LastQuietReport() const
{
    std::lock_guard<std::mutex> lock(mQuietLock);
    return mQuietReport;
}

bool ZVSTPlugin::getVendorString(char* text)
{
    CopyText(text, "ORVEL Inc.", kVstMaxVendorStrLen - 1);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Audio

void ZVSTPlugin::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    Process(inputs, outputs, frames, false);
}

void ZVSTPlugin::process(float** inputs, float** outputs, int32_t frames)
{
    Process(inputs, outputs, frames, true);
}

void ZVSTPlugin::PassThrough(float** inputs, float** outputs, int32_t frames, bool accumulate)
{
    for (int c = 0; c < 2; c++)
    {
        if (accumulate)
            for (int32_t i = 0; i < frames; i++)
                outputs[c][i] += inputs[c][i];
        else if (outputs[c] != inputs[c])
            std::memmove(outputs[c], inputs[c], size_t(frames) * sizeof(float));
    }
}

void ZVSTPlugin::Process(float** inputs, float** outputs, int32_t frames, bool accumulate)
{
    if (frames <= 0 || !inputs || !outputs)
        return;
    // The audio block counts this block before the pass-through flag is read (see Reconfiguring).
    ZAudioManager::AudioBlock block(*mManager);
    if (mPassThrough.load(std::memory_order_seq_cst) != 0 || mBroken.load() || block.Looper() != mLooper.get())
    {
        PassThrough(inputs, outputs, frames, accumulate);
        return;
    }
    unsigned long done = 0;
    try
    {
        // Sub-blocks no longer than the FIFOs can take beside the pass held back, so any block
        // length is processed whole.
        while (done < static_cast<unsigned long>(frames))
        {
            const unsigned long n = std::min(static_cast<unsigned long>(frames) - done, mMaxSubBlock);
            RunSubBlock(inputs, outputs, done, n, accumulate);
            done += n;
        }
    }
    catch (...)
    {
        // Whatever it is, it stays here: recorded for the creating thread, never copied or shown on
        // this one.
        RecordAudioFailure();
        float* in[2] = {inputs[0] + done, inputs[1] + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        PassThrough(in, out, int32_t(static_cast<unsigned long>(frames) - done), accumulate);
    }
}

void ZVSTPlugin::RunSubBlock(float** inputs, float** outputs, unsigned long offset, unsigned long frames,
                             bool accumulate)
{
    // Whole passes only: the output FIFO already holds one pass more than the host has read, so it
    // always has a block ready, and the latency is one pass for every block length.
    ZInputBay* bay = mLooper->InputBay();
    ZFifoBuffer* input[2] = {bay->Fifo(0), bay->Fifo(1)};
    // Each pass writes its output straight into the output FIFOs' storage, lent to the exports that
    // feed the output bay for that pass.
    ZOutputBay* sink = mLooper->OutputBay();
    auto pass = [this, sink]() {
        struct Lending
        {
            ZOutputBay* bay;
            ~Lending() { bay->EndLending(); }
        } scope{sink};
        sink->LendFifos(mPassFrames);
        return mLooper->ProcessInputToOutput(mPassFrames);
    };
    // With nothing waiting in the input FIFOs, each whole pass of the block reads the host's input
    // where it lies: the input bay lends it to the graph for the pass, the same frames the pass would
    // read from the FIFOs after the host's input was written there. What is left of the block (less
    // than a pass) goes into the FIFOs, where the next block finds it.
    const bool lend =
        frames >= mPassFrames && input[0]->FramesReadable() == 0 && input[1]->FramesReadable() == 0;
    // A host streaming a track hands over output buffers that are seldom in the cache, and the FIFOs
    // are read into them only once the passes are done: their lines are asked for now, so that they
    // arrive while the filters work (which wait on their own arithmetic, not on memory) instead of
    // holding up the end of the block.
    PrefetchForWriting(outputs, offset, frames);
    mLooper->ProcessMessages();
    if (lend)
    {
        unsigned long lent = 0;
        {
            struct Lending
            {
                ZInputBay* bay;
                ~Lending() { bay->EndLending(); }
            } scope{bay};
            bool stalled = false;
            while (!stalled && frames - lent >= mPassFrames)
            {
                for (long c = 0; c < 2; c++)
                    bay->Lend(c, inputs[c] + offset + lent, mPassFrames);
                stalled = pass() == 0;
                lent += mPassFrames;
            }
        }
        if (lent < frames)
            for (long c = 0; c < 2; c++)
                input[c]->Write(inputs[c] + offset + lent, frames - lent);
    }
    else
    {
        for (long c = 0; c < 2; c++)
            input[c]->Write(inputs[c] + offset, frames);
        while (input[0]->FramesReadable() >= mPassFrames)
            if (pass() == 0)
                break;
    }
    // One pass over the host's output: the FIFO's frames replace its samples or are added to them.
    for (long c = 0; c < 2; c++)
    {
        float* out = outputs[c] + offset;
        ZFifoBuffer* fifo = sink->Fifo(c);
        if (accumulate)
            fifo->ReadAdding(out, frames);
        else if (const unsigned long got = fifo->Read(out, frames); got < frames)
            std::fill(out + got, out + frames, 0.0f);
    }
}

void ZVSTPlugin::Reinitialize()
{
    try
    {
        if (boost::shared_ptr<ZSignalLooper> current = mManager->SignalLooper();
            current && current != mLooper)
        {
            // The audio manager made a new engine: the network moves to it.
            mLooper = current;
            RouteInput();
        }
        mPassFrames = mLooper->InternalBufferSize();
        const unsigned long p = PowerOfTwoAtLeast(blockSize);
        // The FIFOs hold 16 times the external size; they must take one pass plus a block.
        unsigned long external = p;
        while (16 * external < mPassFrames + p)
            external <<= 1;
        mLooper->SetExternalBufferSize(external);
        mLooper->Initialize();
        mLooper->ProcessMessages();
        mMaxSubBlock = 16 * external - mPassFrames;
        Prime();
        mBroken.store(false);
    }
    catch (...)
    {
        mBroken.store(true);
        throw;
    }
}

void ZVSTPlugin::Prime()
{
    const std::vector<float> silence(mPassFrames, 0.0f);
    for (long c = 0; c < 2; c++)
        mLooper->OutputBay()->Fifo(c)->Write(silence.data(), mPassFrames);
}

void ZVSTPlugin::setBlockSize(int32_t size)
{
    blockSize = size;
    if (size <= 0)
        return;
    const unsigned long p = PowerOfTwoAtLeast(size);
    unsigned long external = p;
    while (16 * external < mLooper->InternalBufferSize() + p)
        external <<= 1;
    if (external == mLooper->ExternalBufferSize() && !mBroken.load())
        return;
    Reconfiguring scope(this);
    Reinitialize();
}

void ZVSTPlugin::setSampleRate(float rate)
{
    if (!(rate > 0.0f) || (rate == mLooper->SampleRate() && !mBroken.load()))
        return;
    sampleRate = rate;
    Reconfiguring scope(this);
    boost::shared_ptr<ZMessage> message(new ZMessage(ZSAMPLERATECHANGED));
    message->AddObject("rate", rate);
    mDocument->GetOutputSignalBay()->HandleZMessage(message);
    mLooper->SetSampleRate(rate);
    Reinitialize();
    // The editor's views draw for the new rate too: its window hears of it at once.
    ZWindowServices* windows = ZWindowServices::Installed();
    if (windows && mApp->WindowManager())
    {
        boost::shared_ptr<ZMessage> changed(new ZMessage(ZSAMPLERATECHANGED));
        changed->AddObject("rate", rate);
        windows->HandleZMessage(mApp->WindowManager(), changed);
    }
}

void ZVSTPlugin::resume()
{
    Reconfiguring scope(this);
    Reinitialize();
    // The document current now, which resets its networks' bays; their elements keep their values.
    if (boost::shared_ptr<ZDocument> document = mApp->CurrentDocument())
        document->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
}

bool ZVSTPlugin::setBlockSizeAndSampleRate(int32_t size, float rate)
{
    setSampleRate(rate);
    setBlockSize(size);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Parameters

float ZVSTPlugin::getParameter(int32_t index)
{
    if (index < 0 || index >= numParams)
        return 0.0f;
    boost::shared_ptr<ZElement> element = mApp->GetPublicElement(index);
    return element ? ZVSTSetParameterFn::NormalizedValue(*element) : 0.0f;
}

void ZVSTPlugin::setParameter(int32_t index, float value)
{
    // A host may call this from its audio thread: a failure is recorded, never thrown at the host.
    try
    {
        SetParameterValue(index, value);
    }
    catch (...)
    {
        RecordAudioFailure();
    }
}

void ZVSTPlugin::SetParameterValue(int32_t index, float value)
{
    if (index < 0 || index >= numParams)
        return;
    // Only the host's echo of a report this thread is making is dropped; other indexes and other
    // threads' values go through.
    if (mAutomatingIndex.load() == index && mAutomatingThread.load() == std::this_thread::get_id())
        return;
    if (!(value >= 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    boost::shared_ptr<ZElement> element = mApp->GetPublicElement(index);
    if (!element)
        return;
    switch (element->Type())
    {
    case ZDISCRETE:
    {
        const long count = element->CountDiscreteValues();
        if (count < 1)
            return;
        long choice = long(value * (float(count) - 1.0f));
        choice = std::min(std::max(choice, 0L), count - 1);
        element->SetDiscrete(choice, false, mApp);
        break;
    }
    case ZFLOAT:
        element->SetZFloat((element->Max() - element->Min()) * value + element->Min(), false, mApp);
        break;
    default:
        break;
    }
}

void ZVSTPlugin::setParameterAutomated(int32_t index, float value)
{
    if (!audioMaster)
        return;
    mAutomatingThread.store(std::this_thread::get_id());
    mAutomatingIndex.store(index);
    audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
    mAutomatingIndex.store(-1);
    mAutomatingThread.store(std::thread::id());
}

void ZVSTPlugin::getParameterLabel(int32_t, char* label)
{
    label[0] = 0;
}

void ZVSTPlugin::getParameterName(int32_t index, char* text)
{
    text[0] = 0;
    if (index < 0 || index >= numParams)
        return;
    if (boost::shared_ptr<ZElement> element = mApp->GetPublicElement(index))
        CopyText(text, element->GetLabel(kFullLabel), kVstMaxParamStrLen);
}

void ZVSTPlugin::getParameterDisplay(int32_t index, char* text)
{
    text[0] = 0;
    if (index < 0 || index >= numParams)
        return;
    boost::shared_ptr<ZElement> element = mApp->GetPublicElement(index);
    if (!element)
        return;
    if (element->Type() == ZDISCRETE)
    {
        const long choice = element->GetDiscrete();
        if (choice >= 0 && choice < element->CountDiscreteValues())
            if (boost::shared_ptr<ZString> label = element->GetDiscreteLabel(choice))
                CopyText(text, *label, kVstMaxParamStrLen);
    }
    else if (element->Type() == ZFLOAT)
    {
        // As many decimals as fit: 20000 Hz as "20000", 632.46 Hz as "632.5", -6 dB as "-6.00".
        const float v = element->GetZFloat();
        const float magnitude = std::fabs(v);
        const int decimals = magnitude >= 1000.0f ? 0 : magnitude >= 100.0f ? 1 : 2;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, double(v));
        CopyText(text, buffer, kVstMaxParamStrLen);
    }
}

// ---------------------------------------------------------------------------------------------------
// Programs and chunks

void ZVSTPlugin::setProgram(int32_t program)
{
    if (!mPresets)
    {
        mCurrentProgram = program;
        return;
    }
    if (program < 0 || program >= mPresets->NumPresets())
        return;
    mCurrentProgram = program;
    mPresets->ActivatePreset(static_cast<unsigned long>(program));
}

void ZVSTPlugin::setProgramName(char* name)
{
    // The host's text, read no further than a program name can reach.
    mProgramName = ZString(std::string(name, strnlen(name, 255)).c_str());
}

void ZVSTPlugin::getProgramName(char* name)
{
    if (mPresets)
        CopyText(name, mPresets->GetPresetName(static_cast<unsigned long>(std::max(mCurrentProgram, 0))),
                 kVstMaxProgNameLen);
    else
        CopyText(name, mProgramName, kVstMaxProgNameLen);
}

bool ZVSTPlugin::getProgramNameIndexed(int32_t category, int32_t index, char* text)
{
    if (!mPresets || category != -1)
        return false;
    if (index < 0 || index >= mPresets->NumPresets())
    {
        text[0] = 0;
        return false;
    }
    CopyText(text, mPresets->GetPresetName(static_cast<unsigned long>(index)), kVstMaxProgNameLen);
    return true;
}

int32_t ZVSTPlugin::getChunk(void** data, bool)
{
    *data = nullptr;
    mChunk.reset();
    mChunkSize = 0;
    auto document = boost::dynamic_pointer_cast<ZAudioDocument>(mApp->CurrentDocument());
    if (!document)
        return 0;
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement());
    document->SavePreset(element);
    if (element->mLength <= 0 || element->mLength > INT32_MAX)
        return 0;
    mChunkSize = int32_t(element->mLength);
    mChunk.reset(new char[size_t(mChunkSize)]);
    std::memcpy(mChunk.get(), element->mText, size_t(mChunkSize));
    *data = mChunk.get();
    return mChunkSize;
}

int32_t ZVSTPlugin::setChunk(void* data, int32_t byteSize, bool)
{
    if (!data || byteSize <= 0)
        return 0;
    try
    {
        ZXMLDocument text(static_cast<const char*>(data), byteSize);
        boost::shared_ptr<ZXMLElement> state = text.GetChildElement("document", 0);
        if (!state)
            state = text.GetChildElement("preset", 0);
        if (!state || !AcceptableState(state))
            return 0;
        auto document = boost::dynamic_pointer_cast<ZAudioDocument>(mApp->CurrentDocument());
        if (!document)
            return 0;
        document->LoadPreset(state);
        return 1;
    }
    catch (const ZException& error)
    {
        // A host restoring a project must not be stopped by a modal alert: say it, and answer 0.
        ReportQuietly(error);
        return 0;
    }
}

bool ZVSTPlugin::AcceptableState(const boost::shared_ptr<ZXMLElement>& state)
{
    // The preset loader answers these two refusals with a modal alert, which must not stop a host
    // restoring a project: they are checked here and reported quietly.
    if (!state->IsName("preset"))
        return true;
    if (!state->IsValue("version", "1.0"))
    {
        ReportQuietly(ZException(-1, ZString("Incorrect Preset version."), ZString(__FILE__), __LINE__));
        return false;
    }
    if (!state->GetChildElement("document", 0))
    {
        ReportQuietly(ZException(-1, ZString("Corrupted Preset file."), ZString(__FILE__), __LINE__));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// MIDI

int32_t ZVSTPlugin::processEvents(VstEvents* events)
{
    if (!events || events->numEvents < 1)
        return 1;
    // One writer at a time; a second thread's events at the same moment are dropped, not waited for.
    if (mMidiWriting.exchange(true, std::memory_order_acquire))
        return 1;
    uint32_t write = mMidiWrite.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < events->numEvents; i++)
    {
        // The host's list runs past the two entries the structure declares: index it as the pointer it is.
        const VstEvent* const* list = events->events;
        const VstEvent* event = list[i];
        if (!event || event->type != kVstMidiType)
            continue;
        if (write - mMidiRead.load(std::memory_order_acquire) >= kMidiRing)
            break;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        mMidi[write % kMidiRing] = {uint8_t(midi->midiData[0]), uint8_t(midi->midiData[1]),
                                    uint8_t(midi->midiData[2])};
        mMidiWrite.store(++write, std::memory_order_release);
    }
    mMidiWriting.store(false, std::memory_order_release);
    return 1;
}

void ZVSTPlugin::DeliverMIDI()
{
    uint32_t read = mMidiRead.load(std::memory_order_relaxed);
    const uint32_t write = mMidiWrite.load(std::memory_order_acquire);
    while (read != write)
    {
        const MidiBytes bytes = mMidi[read % kMidiRing];
        mMidiRead.store(++read, std::memory_order_release);
        VstMidiEvent event = {};
        event.type = kVstMidiType;
        event.byteSize = sizeof event;
        event.midiData[0] = char(bytes.status);
        event.midiData[1] = char(bytes.data1);
        event.midiData[2] = char(bytes.data2);
        ProcessMIDIEvent(&event);
    }
}

void ZVSTPlugin::ProcessMIDIEvent(const VstMidiEvent* event)
{
    const uint8_t status = uint8_t(event->midiData[0]);
    const uint8_t data1 = uint8_t(event->midiData[1]);
    const uint8_t data2 = uint8_t(event->midiData[2]);
    boost::shared_ptr<ZMessage> message = MidiChannelMessage(status, data1, data2);
    if (!message)
        return;
    mDocument->HandleZMessage(message);
    // The application's MIDI manager hears the host's events as a packet received now, so its targets
    // (a MIDI keyboard view) play them as they play MIDI input.
    if (boost::shared_ptr<ZMidiManager> manager = mApp->GetMidiManager())
    {
        midiData packet;
        packet.length = 1 + MidiDataBytes(status);
        packet.data[0] = status;
        packet.data[1] = data1;
        packet.data[2] = packet.length == 3 ? data2 : 0;
        manager->ZMListener(packet);
    }
}

} // namespace orvel
