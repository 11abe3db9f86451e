// LSP's stereo parametric equaliser (an IIR bell and a high shelf set) at 48 kHz in 512-frame blocks:
//  - RunAlone: the plug-in's run() on a bare lilv instance, nothing else per block;
//  - LayerRender: the same plug-in and controls through AudioUnitRender, input pulled through the render
//    callback as the insert chain does; its counter overhead_pct is the layer's share over RunAlone's
//    time per block, measured in the same process just before (the goal is under 5 %);
//  - Scan: the scan of every installed plug-in, without and with the scan's cache;
//  - LayerWholeFile and Lv2ApplyWholeFile: one second of stereo through the layer, and through lilv's
//    lv2apply on the same file (a process that reads and writes WAV and runs one frame per run()).
// Skipped when the plug-in is not installed.

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/lv2_world.h"

#include <benchmark/benchmark.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Compares the cost of one equaliser driven three ways: directly through lilv, through the
// AudioUnit layer, and by a separate lv2apply process, whose spawning needs the environment
// declared here. FindEntry supplies the plug-in's entry with its port details, and both
// BareInstance and LayerUnit are built from it with the same control table. Signal makes the
// input, which BareInstance copies in through Fill and which the layer pulls through the Pull
// callback from the position held in Feed. Scan works on worlds of its own, then calls TheWorld,
// the shared one that FindEntry searches.
extern char** environ;

namespace
{

constexpr const char* kUri = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";
constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000;
// Keyed by port symbol. The same table is matched against the ports by BareInstance and LayerUnit
// and passed to lv2apply as -c arguments, so a change here reaches all three ways of running the
// plug-in and keeps them comparable.
const std::map<std::string, float> kControls = {{"ft_0", 1}, {"f_0", 1000}, {"g_0", 3.98f}, {"q_0", 2},
                                                {"ft_1", 3}, {"f_1", 6000}, {"g_1", 0.5f}};

using namespace platform::audiounit;

// Returns an entry that still belongs to TheWorld, or null when no unit has the URI. EnsureDetails
// runs before the entry is handed out because the callers go on to read its ports and main inputs.
UnitEntry* FindEntry()
{
    for (UnitEntry* e : TheWorld().units)
        if (e->uri == kUri)
        {
            EnsureDetails(e);
            return e;
        }
    return nullptr;
}

// Two channels that differ in their lower sine, 220 Hz on the left and 330 Hz on the right, and
// share one at 3,500 Hz. The amplitudes of 0.3 and 0.2 keep the sum within 0.5 of full scale.
std::vector<std::vector<float>> Signal(size_t frames)
{
    std::vector<std::vector<float>> s(2, std::vector<float>(frames));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < frames; ++i)
            s[c][i] = float(0.3 * std::sin(2 * M_PI * (220.0 + 110.0 * double(c)) * double(i) / kRate) +
                            0.2 * std::sin(2 * M_PI * 3500.0 * double(i) / kRate));
    return s;
}

// A bare lilv instance of the plug-in with the controls set, every port connected.
class BareInstance
{
public:
    explicit BareInstance(UnitEntry* entry) : mEntry(entry)
    {
        const size_t count = entry->ports.size();
        mValues.assign(count, 0.0f);
        mAudio.assign(count, std::vector<float>(kBlock, 0.0f));
        // 1,024 words of eight bytes give each port 8,192 bytes, and the 64-bit element type gives
        // the alignment that atoms need. Run relies on this size when it states an output's
        // capacity.
        mAtoms.assign(count, std::vector<uint64_t>(1024, 0));
        for (size_t i = 0; i < count; ++i)
        {
            const PortInfo& p = entry->ports[i];
            // A port without a usable default can report NaN, which must not reach the plug-in as
            // a control value, so it becomes 0. An entry in kControls then overrides the default.
            mValues[i] = std::isfinite(p.defaultValue) ? p.defaultValue : 0.0f;
            if (const auto it = kControls.find(p.symbol); it != kControls.end())
                mValues[i] = it->second;
        }
        mBlock = int32_t(kBlock);
        mRate = float(kRate);
        const uint32_t intType = Map(LV2_ATOM__Int);
        // The options hold the addresses of mBlock and mRate, not their values, so both members
        // are filled in before instantiation. The all-zero third option ends the array, as the
        // null pointer in mFeatures[4] ends the feature list.
        mOptions[0] = {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &mBlock};
        mOptions[1] = {LV2_OPTIONS_INSTANCE, 0, Map(LV2_PARAMETERS__sampleRate), sizeof(float), Map(LV2_ATOM__Float),
                       &mRate};
        mOptions[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mFeatureList[0] = {LV2_URID__map, UridMap()};
        mFeatureList[1] = {LV2_URID__unmap, UridUnmap()};
        mFeatureList[2] = {LV2_OPTIONS__options, mOptions};
        mFeatureList[3] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        for (int i = 0; i < 4; ++i)
            mFeatures[i] = &mFeatureList[i];
        mFeatures[4] = nullptr;
        mInstance = lilv_plugin_instantiate(entry->plugin, kRate, mFeatures);
        if (!mInstance)
            return;
        for (size_t i = 0; i < count; ++i)
        {
            const PortKind k = entry->ports[i].kind;
            // Control ports get the address of their single float, atom ports their 8,192-byte
            // buffer, and unconnected ports null; whatever remains is treated as audio and gets a
            // block of kBlock floats. The vectors were sized before this loop and must not be
            // resized afterwards, since the plug-in keeps these addresses.
            void* where = k == PortKind::ControlIn || k == PortKind::ControlOut ? static_cast<void*>(&mValues[i])
                          : k == PortKind::AtomIn || k == PortKind::AtomOut   ? static_cast<void*>(mAtoms[i].data())
                          : k == PortKind::Unconnected                        ? nullptr
                                                                              : static_cast<void*>(mAudio[i].data());
            lilv_instance_connect_port(mInstance, uint32_t(i), where);
        }
        // Activation comes after every port has been connected and before the first run(). The
        // destructor undoes it in reverse, deactivating before freeing, and does neither when
        // instantiation failed.
        lilv_instance_activate(mInstance);
    }
    ~BareInstance()
    {
        if (mInstance)
        {
            lilv_instance_deactivate(mInstance);
            lilv_instance_free(mInstance);
        }
    }
    bool Ready() const { return mInstance != nullptr; }

    // Copies one whole block starting at frame `at`, so at + kBlock must not pass the end of the
    // input. Channels beyond the shorter of the plug-in's main inputs and the supplied signal are
    // left alone.
    void Fill(const std::vector<std::vector<float>>& input, size_t at)
    {
        for (size_t c = 0; c < mEntry->mainInputs.size() && c < input.size(); ++c)
            std::memcpy(mAudio[mEntry->mainInputs[c]].data(), input[c].data() + at, kBlock * sizeof(float));
    }

    // Atom headers are rewritten before every run because the plug-in replaces an output's header
    // with what it wrote. An input is presented as an empty sequence, its size covering only the
    // sequence body. An output is presented as a chunk whose size is the room after the atom
    // header: 8,192 - 8 = 8,184 bytes.
    void Run()
    {
        for (size_t i = 0; i < mEntry->ports.size(); ++i)
            if (mEntry->ports[i].kind == PortKind::AtomIn || mEntry->ports[i].kind == PortKind::AtomOut)
            {
                auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(mAtoms[i].data());
                const bool in = mEntry->ports[i].kind == PortKind::AtomIn;
                atom->atom.type = in ? mSequence : mChunk;
                atom->atom.size = in ? uint32_t(sizeof(LV2_Atom_Sequence_Body)) : uint32_t(8192 - sizeof(LV2_Atom));
                atom->body = {0, 0};
            }
        lilv_instance_run(mInstance, kBlock);
    }

private:
    UnitEntry* mEntry;
    LilvInstance* mInstance = nullptr;
    std::vector<float> mValues;
    std::vector<std::vector<float>> mAudio;
    std::vector<std::vector<uint64_t>> mAtoms;
    int32_t mBlock = 0;
    float mRate = 0;
    uint32_t mSequence = Map(LV2_ATOM__Sequence), mChunk = Map(LV2_ATOM__Chunk);
    LV2_Options_Option mOptions[3]{};
    LV2_Feature mFeatureList[4]{};
    const LV2_Feature* mFeatures[5]{};
};

struct Feed
{
    const std::vector<std::vector<float>>* input;
    size_t at;
};

// The layer's request for input: copies `frames` samples per buffer from the position Render
// stored in the feed. Buffer b takes channel b, so the list may have no more buffers than the
// signal has channels, and feed->input must be set before the first render.
OSStatus Pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
              AudioBufferList* io)
{
    auto* feed = static_cast<Feed*>(refCon);
    for (uint32_t b = 0; b < io->mNumberBuffers; ++b)
        std::memcpy(io->mBuffers[b].mData, (*feed->input)[b].data() + feed->at, frames * sizeof(float));
    return noErr;
}

// The equaliser opened through the layer with the controls set.
struct LayerUnit
{
    AudioUnit unit = nullptr;
    Feed feed{};
    std::vector<float> out[2];
    // AudioBufferList declares room for one buffer, so the bytes of one more AudioBuffer are added
    // to hold the stereo pair.
    uint8_t listBytes[sizeof(AudioBufferList) + sizeof(AudioBuffer)]{};

    explicit LayerUnit(UnitEntry* entry)
    {
        if (OpenAComponent(entry, &unit) != noErr)
            return;
        uint32_t frames = kBlock;
        Float64 rate = kRate;
        // The block size and sample rate are set before AudioUnitInitialize, so that the unit is
        // initialised with the same format the bare instance is given.
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Input, 0, &frames,
                             sizeof frames);
        AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &rate, sizeof rate);
        for (size_t i = 0; i < entry->ports.size(); ++i)
            if (const auto it = kControls.find(entry->ports[i].symbol); it != kControls.end())
                AudioUnitSetParameter(unit, AudioUnitParameterID(i), kAudioUnitScope_Global, 0, it->second, 0);
        AudioUnitInitialize(unit);
        // The callback keeps the address of this object's feed, so a LayerUnit has to stay where
        // it was built for as long as its unit may render.
        AURenderCallbackStruct callback{&Pull, &feed};
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                             sizeof callback);
        out[0].assign(kBlock, 0.0f);
        out[1].assign(kBlock, 0.0f);
    }
    ~LayerUnit()
    {
        if (unit)
            CloseComponent(unit);
    }

    // Renders `frames` frames from position `at` of the feed's input into `out`, which holds
    // kBlock samples a channel, so `frames` must not exceed 512. Each buffer is one channel of
    // floats: a full block is 512 * 4 = 2,048 bytes.
    OSStatus Render(size_t at, uint32_t frames)
    {
        feed.at = at;
        auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, frames * 4, out[0].data()};
        list->mBuffers[1] = {1, frames * 4, out[1].data()};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = double(at);
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        return AudioUnitRender(unit, &flags, &stamp, 0, frames, list);
    }
};

// The scan of every installed plug-in with no cache (first_scan_s) and from the cache that scan left
// (cached_scan_s), the cache in a scratch folder. Registered first, so that it runs before the others
// look for the plug-in.
void Scan(benchmark::State& state)
{
    char folder[] = "/tmp/unit-bench-cache-XXXXXX";
    if (!mkdtemp(folder))
        return state.SkipWithError("no scratch folder");
    // Pointing the cache at the new, empty folder is what makes the next scan a cold one; it has
    // to happen before ScanWorld.
    setenv("XDG_CACHE_HOME", folder, 1);
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    World* first = ScanWorld();
    const double cold = std::chrono::duration<double>(Clock::now() - start).count();
    // Read now because FreeWorld below releases the world that holds the list.
    const double units = double(first->units.size());
    FreeWorld(first);
    double warm = 0;
    for (auto _ : state)
    {
        start = Clock::now();
        World* cached = ScanWorld();
        warm = std::chrono::duration<double>(Clock::now() - start).count();
        FreeWorld(cached);
    }
    // Called while the scratch cache still exists, before the folder is removed.
    TheWorld();
    std::filesystem::remove_all(folder);
    state.counters["units"] = units;
    state.counters["first_scan_s"] = cold;
    state.counters["cached_scan_s"] = warm;
}
// A single iteration, so the timed loop does one cached scan; the cold scan lies outside the loop
// and shows only in its counter.
BENCHMARK(Scan)->Iterations(1)->Unit(benchmark::kMillisecond);

void RunAlone(benchmark::State& state)
{
    UnitEntry* entry = FindEntry();
    if (!entry)
        return state.SkipWithError("the LSP equaliser is not installed");
    BareInstance bare(entry);
    if (!bare.Ready())
        return state.SkipWithError("the plug-in did not instantiate");
    const auto input = Signal(kBlock * 64);
    size_t at = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        bare.Fill(input, at);
        // Steps through 64 blocks, 32,768 frames, and returns to 0 after the last one. The signal
        // is a whole number of blocks, so Fill never reads past its end.
        at = (at + kBlock) % input[0].size();
        state.ResumeTiming();
        bare.Run();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(RunAlone);

void LayerRender(benchmark::State& state)
{
    UnitEntry* entry = FindEntry();
    if (!entry)
        return state.SkipWithError("the LSP equaliser is not installed");
    // Declared before the layer, whose feed points at it, so it is destroyed after the layer.
    const auto input = Signal(kBlock * 64);
    BareInstance bare(entry);
    if (!bare.Ready())
        return state.SkipWithError("the plug-in did not instantiate");
    LayerUnit layer(entry);
    layer.feed.input = &input;
    // Each iteration times one block through the layer; the bare instance's run() on the same block is
    // timed beside it, so that both see the same machine load and caches.
    double alone = 0, rendered = 0;
    size_t at = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        state.PauseTiming();
        bare.Fill(input, at);
        const auto t0 = Clock::now();
        bare.Run();
        const auto t1 = Clock::now();
        // Summed from its own clock readings while the benchmark's timer is paused, so the bare
        // run stays out of the reported time yet still enters the overhead.
        alone += std::chrono::duration<double>(t1 - t0).count();
        state.ResumeTiming();
        const auto t2 = Clock::now();
        if (layer.Render(at, kBlock) != noErr)
            return state.SkipWithError("render failed");
        rendered += std::chrono::duration<double>(Clock::now() - t2).count();
        at = (at + kBlock) % input[0].size();
    }
    const double n = double(state.iterations());
    state.counters["run_alone_us"] = alone / n * 1e6;
    state.counters["render_us"] = rendered / n * 1e6;
    // Both sums cover the same blocks, so their ratio needs no division by the iteration count: 10
    // ms alone and 10.4 ms rendered would give 4 %.
    state.counters["overhead_pct"] = (rendered - alone) / alone * 100.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(LayerRender);

void LayerWholeFile(benchmark::State& state)
{
    UnitEntry* entry = FindEntry();
    if (!entry)
        return state.SkipWithError("the LSP equaliser is not installed");
    const auto input = Signal(size_t(kRate));
    LayerUnit layer(entry);
    layer.feed.input = &input;
    // 48,000 frames are not a whole number of blocks: 93 full ones cover 47,616, and the 94th call
    // renders the remaining 384.
    for (auto _ : state)
        for (size_t at = 0; at < input[0].size(); at += kBlock)
            layer.Render(at, uint32_t(std::min<size_t>(kBlock, input[0].size() - at)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input[0].size()));
}
BENCHMARK(LayerWholeFile)->Unit(benchmark::kMillisecond);

// A float WAV file of one second of the signal, written by hand (44-byte header).
std::string WriteWave(const std::string& path)
{
    const auto s = Signal(size_t(kRate));
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // 48,000 frames of two 4-byte samples make 384,000 bytes. The RIFF size adds the 36 header
    // bytes that follow that field, giving 384,036.
    const uint32_t bytes = uint32_t(s[0].size() * 2 * 4);
    // The comma operator evaluates left to right, which fixes the order of the fields in the file.
    // Format code 3 is IEEE float; the byte rate is the sample rate times the 8 bytes of a stereo
    // frame.
    out.write("RIFF", 4), put32(36 + bytes), out.write("WAVEfmt ", 8), put32(16), put16(3), put16(2), put32(uint32_t(kRate)),
        put32(uint32_t(kRate) * 8), put16(8), put16(32), out.write("data", 4), put32(bytes);
    for (size_t i = 0; i < s[0].size(); ++i)
        for (size_t c = 0; c < 2; ++c)
            out.write(reinterpret_cast<const char*>(&s[c][i]), 4);
    return path;
}

void Lv2ApplyWholeFile(benchmark::State& state)
{
    char folder[] = "/tmp/unit-bench-XXXXXX";
    if (!mkdtemp(folder))
        return state.SkipWithError("no scratch folder");
    const std::string in = WriteWave(std::string(folder) + "/in.wav"), out = std::string(folder) + "/out.wav";
    std::vector<std::string> args = {"lv2apply", "-i", in, "-o", out};
    for (const auto& [symbol, value] : kControls)
        args.insert(args.end(), {"-c", symbol, std::to_string(value)});
    args.push_back(kUri);
    std::vector<char*> argv;
    // The pointers go straight into the strings of `args`, so this is done only once the list is
    // complete: adding an argument later could move the strings and leave argv dangling.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state)
    {
        pid_t pid = 0;
        int status = 0;
        // A missing program, a child killed by a signal and a non-zero exit status all count as
        // failure. Waiting inside the loop makes an iteration span the child's whole life,
        // including its start and the loading of the plug-in.
        if (posix_spawnp(&pid, "lv2apply", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("lv2apply failed");
            break;
        }
    }
    // Reached after a failure too, since the loop is left with break and not by returning.
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRate));
}
BENCHMARK(Lv2ApplyWholeFile)->Unit(benchmark::kMillisecond);


} // namespace
