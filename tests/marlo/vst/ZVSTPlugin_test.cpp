// The effect object in-process, over a small probe network, for what a host cannot see from outside:
// failures on the audio thread and in chunks reach the person without a modal alert on the wrong
// thread, the host's echo of an automation report, the bridge's empty ranges, MIDI, the FIFO sizes,
// and re-initialisation while the audio thread runs.

#include "baylib/common/ZSignalBay.h"
#include "marlo/vst/MarloPlugin.h"
#include "platform/alert/alert.h"
#include "pluginwrappers/common/ZVSTPlugin.h"
#include "pluginwrappers/common/ZVSTSetParameterFn.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/documents/ZPluginPresetsAudioDocument.h"
#include "tessel/core/ZResource.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/meters/ZMidiBWKeysView.h"
#include "tessel/midi/ZMidiManager.h"
#include "platform/midi/headless/test_midi.h"
#include "tests/tessel/support/test_bundle.h"
#include "zdsp/common/ZBuffer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvel;

namespace
{

std::atomic<bool> gProbeThrows{false};
// Set, Process throws something that is not a ZException.
std::atomic<bool> gProbeThrowsForeign{false};

// Two channels through, unchanged; throws from Process while gProbeThrows is set. Its elements are
// the parameters: a float, a three-way choice (its second label ending in a line feed, as some bays'
// labels do), a one-way choice and a float with an empty range.
class ProbeBay : public ZSignalBay
{
public:
    ProbeBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSignalBay(xml, looper)
    {
        for (int c = 0; c < 2; c++)
        {
            AddImport(new ZSignalPort("in", kAudioPort));
            AddExport(new ZSignalPort("out", kAudioPort));
        }
        AddFloat("Level", -24.0f, 24.0f);
        AddChoice("Mode", {"a", "b\n", "c"});
        AddChoice("Single", {"only"});
        AddFloat("Fixed", 5.0f, 5.0f);
    }
    void Process(long long, unsigned long frames, long, long) override
    {
        if (gProbeThrows.load())
            ZTHROW(-1, "The probe failed.");
        if (gProbeThrowsForeign.load())
            throw std::runtime_error("The probe's library failed.");
        for (long c = 0; c < 2; c++)
        {
            GetAudioExport(c)->Buffer()->Copy(GetAudioImport(c)->Buffer());
            GetAudioExport(c)->SetReceivedFrames(frames);
        }
    }

private:
    void AddFloat(const char* name, float min, float max)
    {
        boost::shared_ptr<ZElement> e(new ZElement(name, ZFLOAT, Looper()));
        e->SetRange(min, max, true);
        e->SetZFloat(min, true, nullptr);
        e->SetExposed(true);
        AddChildElement(e);
    }
    void AddChoice(const char* name, std::initializer_list<const char*> labels)
    {
        boost::shared_ptr<ZElement> e(new ZElement(name, ZDISCRETE, Looper()));
        for (const char* text : labels)
        {
            ZString label(text);
            e->AddDiscreteValue(&label);
        }
        e->SetDiscrete(0, true, nullptr);
        e->SetExposed(true);
        AddChildElement(e);
    }
};

const char* const kSetup =
    "<app title=\"Probe\">"
    "<audiomanager></audiomanager>"
    "<documentmanager name=\"Probe\"><documenttypes>"
    "<doctype name=\"Probe\" class=\"ProbeDocumentClass\"><networks><network type=\"output\">"
    "<bay name=\"net\" class=\"ZSignalBayClass\"><bays>"
    "<bay name=\"probe\" class=\"ProbeBayClass\"></bay>"
    "</bays>"
    "<publish bay=\"probe\" import=\"0\"></publish><publish bay=\"probe\" import=\"1\"></publish>"
    "<publish bay=\"probe\" export=\"0\"></publish><publish bay=\"probe\" export=\"1\"></publish>"
    "</bay></network></networks></doctype></documenttypes></documentmanager></app>";

// The plug-in presets document, recording the messages it receives.
class ProbeDocument : public ZPluginPresetsAudioDocument
{
public:
    ProbeDocument(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
        : ZAudioDocument(xml, looper), ZPluginPresetsAudioDocument(xml, looper)
    {
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        mMessages.push_back(message);
        ZPluginPresetsAudioDocument::HandleZMessage(message);
    }
    std::vector<boost::shared_ptr<ZMessage>> mMessages;
};

// The plug-in application over the probe network, serving its setup from memory and recording the
// messages its document receives.
class ProbePlugin : public MarloPlugin
{
public:
    ProbePlugin()
    {
        RegisterPluginDocumentClasses(ClassRegistry());
        ClassRegistry()->AddClassWithCreator("ProbeBayClass", new ZStandardCreator<ProbeBay>(this));
        ClassRegistry()->AddClassWithCreator("ProbeDocumentClass", new ZStandardCreator<ProbeDocument>(this));
    }
    ZResource* GetAppResource(ZString) const override
    {
        const size_t size = std::strlen(kSetup);
        void* data = std::malloc(size);
        std::memcpy(data, kSetup, size);
        return new ZResource(ZString("setup"), "", data, size);
    }
    std::vector<boost::shared_ptr<ZMessage>>& Messages()
    {
        return boost::dynamic_pointer_cast<ProbeDocument>(CurrentDocument())->mMessages;
    }
};

// What the host callback saw, and what it does while an automation report is under way.
struct HostLog
{
    std::vector<std::pair<int32_t, float>> automated;
    std::function<void(int32_t index)> onAutomate;
};
HostLog* gHost = nullptr;

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return kVstVersion;
    if (opcode == audioMasterAutomate && gHost)
    {
        gHost->automated.push_back({index, opt});
        if (gHost->onAutomate)
            gHost->onAutomate(index);
    }
    return 0;
}

class EffectFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::alert::ClearRecordedAlerts();
        gHost = &mLog;
        gProbeThrows = false;
        gProbeThrowsForeign = false;
        mApp = new ProbePlugin();
        mApp->SetResource(ZString("setup"));
        mApp->PostZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZLOOPERSTART)), mApp);
        mApp->ProcessAllMessages();
        mApp->MapDocumentElements();
        mEffect = new ZVSTPlugin(&HostCallback, mApp);
        mRecord = mEffect->getAeffect();
    }
    void TearDown() override
    {
        Dispatch(effClose);
        gHost = nullptr;
        gProbeThrows = false;
    }
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f)
    {
        return mRecord->dispatcher(mRecord, opcode, index, value, ptr, opt);
    }
    // One block of n frames of a ramp on both channels; answers channel 0.
    std::vector<float> Block(long n, float start = 0.0f)
    {
        const size_t count = static_cast<size_t>(n);
        std::vector<float> l(count), r(count), ol(count, -9.0f), orr(count, -9.0f);
        for (long i = 0; i < n; i++)
            l[size_t(i)] = r[size_t(i)] = start + float(i);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        mRecord->processReplacing(mRecord, in, out, int32_t(n));
        return ol;
    }
    // Drains the application's queue, as its timer does on the host's thread.
    void Drain() { mApp->ProcessAllMessages(); }

    HostLog mLog;
    ProbePlugin* mApp = nullptr;
    ZVSTPlugin* mEffect = nullptr;
    AEffect* mRecord = nullptr;
};

} // namespace

TEST_F(EffectFixture, AFailureOnTheAudioThreadPassesTheBlockAndIsShownOnTheHostThread)
{
    gProbeThrows = true;
    std::vector<float> out;
    std::thread audio([&] { out = Block(600, 1.0f); });
    audio.join();
    for (long i = 0; i < 600; i++)
        ASSERT_EQ(out[size_t(i)], 1.0f + float(i));
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    // The next call from the thread that made the plug-in shows it, once.
    Dispatch(effGetProgram);
    Dispatch(effGetProgram);
    auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("The probe failed."), std::string::npos);
}

TEST_F(EffectFixture, AnyFailureInProcessStaysInThePlugInAndIsShownAtTheNextHostCall)
{
    // Not a ZException, and on the thread that made the plug-in (a host with one thread): nothing
    // reaches the host, the block passes, and no alert is shown from inside the process call.
    gProbeThrowsForeign = true;
    // Longer than a pass, so the graph runs (and throws) within the block.
    const std::vector<float> out = Block(600, 2.0f);
    for (long i = 0; i < 600; i++)
        ASSERT_EQ(out[size_t(i)], 2.0f + float(i));
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    gProbeThrowsForeign = false;
    Dispatch(effGetProgram);
    auto alerts = platform::alert::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("The probe's library failed."), std::string::npos);
}

TEST_F(EffectFixture, ARefusedChunkAnswersZeroWithoutAnAlert)
{
    const std::string wrongVersion =
        "<preset name=\"x\" class=\"ZPluginAudioDocumentClass\" version=\"2.0\">\n"
        "<document name=\"Probe\"></document>\n</preset>\n";
    EXPECT_EQ(Dispatch(effSetChunk, 0, intptr_t(wrongVersion.size()), const_cast<char*>(wrongVersion.data())),
              0);
    const std::string noDocument = "<preset name=\"x\" version=\"1.0\"></preset>";
    EXPECT_EQ(Dispatch(effSetChunk, 0, intptr_t(noDocument.size()), const_cast<char*>(noDocument.data())), 0);
    EXPECT_EQ(Dispatch(effSetChunk, 0, 0, const_cast<char*>("")), 0);
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    Zboost_char_array report(mEffect->LastQuietReport());
    EXPECT_STREQ(report.get(), "Corrupted Preset file.");
    // A good chunk still loads: the Level element comes back.
    mRecord->setParameter(mRecord, 0, 0.75f);
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, 0, 0, &data);
    const std::string text(static_cast<const char*>(data), size_t(size));
    mRecord->setParameter(mRecord, 0, 0.0f);
    EXPECT_EQ(Dispatch(effSetChunk, 0, intptr_t(text.size()), const_cast<char*>(text.data())), 1);
    EXPECT_FLOAT_EQ(mRecord->getParameter(mRecord, 0), 0.75f);
}

TEST_F(EffectFixture, OnlyTheEchoOfTheReportedIndexIsDropped)
{
    // The host answers every report by setting the same index back on its own thread, another index,
    // and the same index from another thread.
    mLog.onAutomate = [&](int32_t index)
    {
        mRecord->setParameter(mRecord, index, 0.0f);
        mRecord->setParameter(mRecord, 1, 1.0f);
        std::thread other([&] { mRecord->setParameter(mRecord, index, 0.5f); });
        other.join();
    };
    boost::shared_ptr<ZElement> level = mApp->GetPublicElement(0);
    level->SetZFloat(12.0f, false, nullptr);
    Drain();
    ASSERT_EQ(mLog.automated.size(), 1u);
    EXPECT_EQ(mLog.automated[0].first, 0);
    EXPECT_FLOAT_EQ(mLog.automated[0].second, 0.75f);
    // The echo (-24 dB) was dropped; the other thread's value and the other index were taken.
    EXPECT_FLOAT_EQ(level->GetZFloat(), 0.0f);
    EXPECT_EQ(mApp->GetPublicElement(1)->GetDiscrete(), 2);
    mLog.onAutomate = nullptr;
    // A value the host writes is not reported back to it.
    mLog.automated.clear();
    mRecord->setParameter(mRecord, 0, 0.25f);
    Drain();
    EXPECT_TRUE(mLog.automated.empty());
}

// The host shows a choice as a person reads it: "b\n" as "b", without the line feed.
TEST_F(EffectFixture, AChoiceIsDisplayedWithoutItsTrailingLineFeed)
{
    for (long choice : {0, 1, 2})
    {
        mApp->GetPublicElement(1)->SetDiscrete(choice, false, nullptr);
        Drain();
        char text[64] = {};
        Dispatch(effGetParamDisplay, 1, 0, text);
        EXPECT_STREQ(text, choice == 0 ? "a" : (choice == 1 ? "b" : "c")) << choice;
    }
}

TEST_F(EffectFixture, ElementsWithoutARangeReportZero)
{
    // "Single" has one choice and "Fixed" an empty range: no division by zero reaches the host.
    EXPECT_EQ(mRecord->getParameter(mRecord, 2), 0.0f);
    EXPECT_EQ(mRecord->getParameter(mRecord, 3), 0.0f);
    mApp->GetPublicElement(2)->SetDiscrete(0, false, nullptr);
    mApp->GetPublicElement(3)->SetZFloat(5.0f, false, nullptr);
    Drain();
    ASSERT_EQ(mLog.automated.size(), 2u);
    for (auto& [index, value] : mLog.automated)
        EXPECT_EQ(value, 0.0f) << index;
    EXPECT_EQ(ZVSTSetParameterFn::NormalizedValue(*mApp->GetPublicElement(1)), 0.0f);
    mRecord->setParameter(mRecord, 1, 0.5f);
    EXPECT_EQ(mApp->GetPublicElement(1)->GetDiscrete(), 1);
    mRecord->setParameter(mRecord, 1, 1.0f);
    EXPECT_EQ(mApp->GetPublicElement(1)->GetDiscrete(), 2);
}

TEST_F(EffectFixture, MidiEventsBecomeMessagesToTheDocument)
{
    struct Case
    {
        uint8_t status, data1, data2;
        long code;
        uint8_t which, amount;
        uint16_t big;
    };
    const Case kCases[] = {
        {0x93, 60, 0, ZMIDINOTEOFF, 60, 0, 0},      {0x91, 64, 100, ZMIDINOTEON, 64, 100, 0},
        {0x80, 64, 30, ZMIDINOTEOFF, 64, 30, 0},    {0xC2, 5, 77, ZMIDIPROGRAMCHANGE, 5, 0, 0},
        {0xE0, 0, 64, ZMIDIPITCHBEND, 0, 64, 8192}, {0xE1, 127, 127, ZMIDIPITCHBEND, 127, 127, 16383},
        {0xB4, 7, 99, ZMIDICONTROLLER, 7, 99, 0}};
    std::vector<VstMidiEvent> midi;
    for (const Case& c : kCases)
    {
        VstMidiEvent e = {};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = char(c.status);
        e.midiData[1] = char(c.data1);
        e.midiData[2] = char(c.data2);
        midi.push_back(e);
    }
    VstMidiEvent clock = midi[0];
    clock.midiData[0] = char(0xF8);
    VstEvent sysex = {};
    sysex.type = 6;
    std::vector<VstEvent*> pointers;
    for (auto& e : midi)
        pointers.push_back(reinterpret_cast<VstEvent*>(&e));
    pointers.insert(pointers.begin() + 1, &sysex);
    pointers.push_back(reinterpret_cast<VstEvent*>(&clock));
    std::vector<char> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = int32_t(pointers.size());
    std::memcpy(events->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
    mApp->Messages().clear();
    EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, events), 1);
    // effProcessEvents may come from the audio thread: the events wait for the next call from the
    // thread that made the plug-in, which turns them into messages.
    EXPECT_TRUE(mApp->Messages().empty());
    Dispatch(effEditIdle);
    ASSERT_EQ(mApp->Messages().size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); i++)
    {
        SCOPED_TRACE(i);
        const auto& m = mApp->Messages()[i];
        uint8_t channel = 99, which = 0, amount = 0;
        uint16_t big = 1;
        EXPECT_EQ(m->what, kCases[i].code);
        EXPECT_TRUE(m->FindObject("Channel", channel));
        EXPECT_TRUE(m->FindObject("Which", which));
        EXPECT_TRUE(m->FindObject("Amount", amount));
        EXPECT_TRUE(m->FindObject("BigAmount", big));
        EXPECT_EQ(channel, kCases[i].status & 0x0F);
        EXPECT_EQ(which, kCases[i].which);
        EXPECT_EQ(amount, kCases[i].amount);
        EXPECT_EQ(big, kCases[i].big);
    }
}

// Records the MIDI messages the application's looper hands it.
class MidiRecorder : public ZHandler
{
public:
    explicit MidiRecorder(ZLooper* looper) : ZHandler("midi recorder", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        uint8_t which = 0;
        unsigned long long time = 99;
        message->FindObject("Which", which);
        message->FindObject("Timestamp", time);
        seen.push_back(std::to_string(message->what) + " " + std::to_string(which) + " t" + std::to_string(time));
    }
    std::vector<std::string> seen;
};

// A note from the host reaches the application's MIDI manager too, which posts it to its targets: a
// MIDI keyboard view lights the key and passes the note on to the manager's destinations.
TEST_F(EffectFixture, HostNotesReachTheMidiManagerAndTheKeyboardView)
{
    namespace midi = platform::midi::test;
    midi::Reset();
    const MIDIEndpointRef synth = midi::AddDestination("Synth");
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vst_keys_" + std::to_string(getpid())) / "VSTKeys.app";
    const std::filesystem::path resources = tessel_test::MakeBundle(root, "VSTKeys", "com.example.vstkeys", "");
    tessel_test::WritePNG(resources / "White.png", 8, 40, 250, 250, 250);
    tessel_test::WritePNG(resources / "Black.png", 6, 24, 0, 0, 0);
    tessel_test::RegisterBundle(root);
    const ZString identifier = ZApp::sIdentifier;
    ZApp::sIdentifier.AssignFrom("com.example.vstkeys");
    const std::string xml = "<view name=\"keys\"><bitmap type=\"w1\" id=\"White.png\"></bitmap>"
                            "<bitmap type=\"w4\" id=\"Black.png\"></bitmap></view>";
    ZXMLDocument doc(xml.data(), int(xml.size()));
    auto keys = std::make_unique<ZMidiBWKeysView>(doc.GetChildElement(0), mApp);
    boost::shared_ptr<ZMidiManager> manager = mApp->GetMidiManager();
    manager->ZMConnectDestination(0);
    MidiRecorder recorder(mApp);
    manager->AddTarget(&recorder);

    VstMidiEvent notes[3] = {};
    const uint8_t bytes[3][3] = {{0x90, 60, 100}, {0x91, 64, 90}, {0x80, 60, 0}};
    std::vector<char> storage(sizeof(VstEvents) + 3 * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = 3;
    VstEvent** slots = events->events; // three slots in the storage, past the record's two
    for (int i = 0; i < 3; i++)
    {
        notes[i].type = kVstMidiType;
        notes[i].byteSize = sizeof notes[i];
        for (int b = 0; b < 3; b++)
            notes[i].midiData[b] = char(bytes[i][b]);
        slots[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    }
    EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, events), 1);
    Dispatch(effEditIdle);
    Drain();
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"145 60 t0", "145 64 t0", "146 60 t0"}));
    EXPECT_FALSE(keys->NoteOn(60));
    EXPECT_TRUE(keys->NoteOn(64));
    std::vector<std::string> sent;
    for (const auto& packet : midi::Sent(synth))
    {
        std::string text;
        for (uint8_t b : packet)
            text += (text.empty() ? "" : " ") + std::to_string(b);
        sent.push_back(text);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"144 60 100", "145 64 90", "128 60 0"}));
    manager->RemoveTarget(&recorder);
    keys.reset();
    EXPECT_EQ(manager->CountTargets(), 0);
    ZApp::sIdentifier = identifier;
    midi::Reset();
}

TEST_F(EffectFixture, AnyBlockLengthIsProcessedWholeOnePassLate)
{
    // Short blocks (16 frames and less) and one block longer than the FIFOs both come through.
    for (int32_t blockSize : {1, 16, 512})
    {
        SCOPED_TRACE(blockSize);
        Dispatch(effSetBlockSize, 0, blockSize);
        Dispatch(effMainsChanged, 0, 1);
        const long latency = long(mEffect->InternalLatency());
        EXPECT_EQ(mRecord->initialDelay, latency);
        std::vector<float> out;
        float next = 1.0f;
        for (long n : {long(blockSize), 3L * latency + 7, 100000L})
        {
            std::vector<float> part = Block(n, next);
            next += float(n);
            out.insert(out.end(), part.begin(), part.end());
        }
        for (long i = 0; i < long(out.size()); i++)
            ASSERT_EQ(out[size_t(i)], i < latency ? 0.0f : 1.0f + float(i - latency)) << i;
    }
    // A resume resets the document's network.
    mApp->Messages().clear();
    Dispatch(effMainsChanged, 0, 1);
    ASSERT_EQ(mApp->Messages().size(), 1u);
    EXPECT_EQ(mApp->Messages()[0]->what, ZRESET);
}

TEST_F(EffectFixture, ReinitialisingWhileTheAudioThreadRunsIsSafe)
{
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio(
        [&]
        {
            std::vector<float> l(256), r(256), ol(256), orr(256);
            float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            while (!stop)
            {
                for (size_t i = 0; i < l.size(); i++)
                    l[i] = r[i] = float(i);
                mRecord->processReplacing(mRecord, in, out, 256);
                for (float v : ol)
                    if (!std::isfinite(v))
                        std::abort();
                blocks++;
            }
        });
    for (int k = 0; k < 40; k++)
    {
        Dispatch(effSetBlockSize, 0, k % 2 ? 64 : 2048);
        Dispatch(effSetSampleRate, 0, 0, nullptr, k % 3 ? 48000.0f : 44100.0f);
        Dispatch(effMainsChanged, 0, 1);
        mRecord->setParameter(mRecord, 0, float(k % 5) / 4.0f);
    }
    while (blocks < 50)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
}
