// Marlo's audio thread as a host drives it: the bundle loaded with dlopen, 10,000 blocks processed on
// an audio thread while the host's other threads change parameters, load programs, load chunks that
// change the band types, send MIDI and give the editor idle time. On the audio thread nothing is
// allocated or freed and no lock is waited on; the changes still reach the sound and the document.

#include "tests/marlo/vst/vst_test_host.h"
#include "tests/support/realtime_probe.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using vst_test::Effect;
using vst_test::Host;

namespace
{

constexpr int kBands = 4;
constexpr int32_t kParams = 3 * kBands + 1;

Host& TheHost()
{
    static Host host(MARLO_SO);
    return host;
}

// A chunk setting every band's filter type.
std::string TypesChunk(int type)
{
    std::string text = "<preset name=\"test\" class=\"ZPluginAudioDocumentClass\" version=\"1.0\">\n"
                       "<document name=\"Marlo\" class=\"ZAudioDocumentClass\">\n<elements>\n";
    for (int band = 0; band < kBands; band++)
        text += "<element name=\"filter type " + std::to_string(band) + "\" int32value=\"" +
                std::to_string((type + band) % 6) + "\"></element>\n";
    return text + "</elements>\n</document>\n</preset>\n";
}

} // namespace

TEST(MarloRealtime, TheProbeSeesThePlugInsOwnAllocationsAndLocks)
{
    Effect effect(TheHost(), 48000.0f, 256);
    // Saving a chunk builds its text in the plug-in; a host call from the creating thread serves the
    // run-loop timers under their lock.
    realtime_probe::Arm();
    void* data = nullptr;
    EXPECT_GT(effect.Dispatch(effGetChunk, 0, 0, &data), 0);
    effect.Dispatch(effEditIdle);
    realtime_probe::Disarm();
    const realtime_probe::Counts counts = realtime_probe::Read();
    EXPECT_GT(counts.allocations, 0);
    EXPECT_GT(counts.locks, 0);
}

TEST(MarloRealtime, TheAudioThreadNeitherAllocatesNorLocksWhileTheHostChangesEverything)
{
    Effect effect(TheHost(), 48000.0f, 256);
    AEffect* record = effect.Record();
    const int32_t programs = record->numPrograms;
    ASSERT_GT(programs, 1);

    std::atomic<bool> armed{false}, done{false};
    realtime_probe::Counts counts;
    double energy = 0.0;
    // What the host's other threads have done so far: the audio thread runs until each has done its
    // share while it was armed, however fast the blocks go (and at least 10,000 blocks).
    std::atomic<long> parameterChanges{0}, midiSent{0}, uiCalls{0};
    const auto everyoneCalled = [&]
    { return parameterChanges.load() > 100 && midiSent.load() > 10 && uiCalls.load() > 10; };
    std::thread audio(
        [&]
        {
            std::vector<float> left(256), right(256), outLeft(256), outRight(256);
            for (size_t i = 0; i < left.size(); i++)
                left[i] = right[i] = 0.3f * float(std::sin(0.07 * double(i)));
            float* in[2] = {left.data(), right.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            auto block = [&] { record->processReplacing(record, in, out, 256); };
            // The first blocks set up what a thread sets up once.
            for (int b = 0; b < 100; b++)
                block();
            realtime_probe::Arm();
            armed.store(true);
            // The host threads count only once the probe is armed: their counts restart here.
            parameterChanges.store(0);
            midiSent.store(0);
            uiCalls.store(0);
            // A bound, so that a host thread that stopped shows as a failure below, not a hang.
            for (long b = 0; b < 10000 || (!everyoneCalled() && b < 100000000); b++)
            {
                block();
                energy += double(outLeft[17]) * double(outLeft[17]);
            }
            realtime_probe::Disarm();
            counts = realtime_probe::Read();
            done.store(true);
        });
    // The host's automation thread.
    std::thread automation(
        [&]
        {
            for (long i = 0; !done.load(); i++)
            {
                record->setParameter(record, int32_t(i % kParams), float((i * 7) % 11) / 10.0f);
                parameterChanges++;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    // The host's MIDI input, sent on a thread of its own.
    std::thread midi(
        [&]
        {
            VstMidiEvent note = {};
            note.type = kVstMidiType;
            note.byteSize = sizeof note;
            VstEvents events = {1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};
            for (long i = 0; !done.load(); i++)
            {
                note.midiData[0] = char(i % 2 ? 0x90 : 0x80);
                note.midiData[1] = char(60 + i % 12);
                note.midiData[2] = char(100);
                effect.Dispatch(effProcessEvents, 0, 0, &events);
                midiSent++;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    // The host's UI thread, the one that made the effect: programs, band types, editor idle.
    while (!done.load())
    {
        const long i = uiCalls++;
        if (i % 3 == 0)
            effect.Dispatch(effSetProgram, 0, i % programs);
        else if (i % 3 == 1)
        {
            const std::string chunk = TypesChunk(int(i % 6));
            EXPECT_EQ(effect.Dispatch(effSetChunk, 0, intptr_t(chunk.size()), const_cast<char*>(chunk.data())), 1);
        }
        effect.Dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    automation.join();
    midi.join();
    effect.Dispatch(effEditIdle);

    EXPECT_TRUE(armed.load());
    EXPECT_GT(parameterChanges.load(), 100);
    EXPECT_GT(midiSent.load(), 10);
    EXPECT_GT(uiCalls.load(), 10);
    EXPECT_GT(energy, 0.0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
}
