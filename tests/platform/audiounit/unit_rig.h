#pragma once
// What the unit tests share: finding and opening a unit by its plug-in's URI, setting its controls by
// port symbol, rendering a whole signal through it block by block as the editor's insert chain does
// (input pulled through the render callback), and the same signal through lilv's lv2apply on WAV files.

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/lv2_world.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace unit_rig
{

// Channels of samples, each the same length.
using Signal = std::vector<std::vector<float>>;

inline Component FindUnit(const std::string& uri)
{
    ComponentDescription looking{0, platform::audiounit::CodeOf(uri), 0, 0, 0};
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking))
        if (static_cast<const platform::audiounit::UnitEntry*>(c)->uri == uri)
            return c;
    return nullptr;
}

// The parameter ID of a control port, by its symbol; -1 when there is none.
inline long ParameterBySymbol(Component c, const std::string& symbol)
{
    const auto* entry = static_cast<const platform::audiounit::UnitEntry*>(c);
    for (size_t i = 0; i < entry->ports.size(); ++i)
        if (entry->ports[i].symbol == symbol && entry->ports[i].kind == platform::audiounit::PortKind::ControlIn)
            return long(i);
    return -1;
}

// The chain's side of a render: the callback copies the channels the render asks for.
struct Feed
{
    const Signal* input = nullptr;
    size_t at = 0;
    int pulls = 0;
};

inline OSStatus PullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                          AudioBufferList* io)
{
    auto* feed = static_cast<Feed*>(refCon);
    ++feed->pulls;
    for (uint32_t b = 0; b < io->mNumberBuffers; ++b)
    {
        const std::vector<float>& channel = (*feed->input)[std::min<size_t>(b, feed->input->size() - 1)];
        std::memcpy(io->mBuffers[b].mData, channel.data() + feed->at, frames * sizeof(float));
        io->mBuffers[b].mDataByteSize = frames * uint32_t(sizeof(float));
    }
    return noErr;
}

// An opened, initialised unit with its controls set, closed at the end.
class OpenUnit
{
public:
    OpenUnit(const std::string& uri, double rate, uint32_t maxFrames, const std::map<std::string, float>& controls = {},
             bool initialize = true)
    {
        component = FindUnit(uri);
        if (!component)
            return;
        EXPECT_EQ(OpenAComponent(component, &unit), noErr);
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Input, 0,
                                       &maxFrames, sizeof maxFrames),
                  noErr);
        Float64 sampleRate = rate;
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &sampleRate,
                                       sizeof sampleRate),
                  noErr);
        for (const auto& [symbol, value] : controls)
        {
            const long id = ParameterBySymbol(component, symbol);
            EXPECT_GE(id, 0) << symbol;
            EXPECT_EQ(AudioUnitSetParameter(unit, AudioUnitParameterID(id), kAudioUnitScope_Global, 0, value, 0), noErr)
                << symbol;
        }
        if (initialize)
        {
            EXPECT_EQ(AudioUnitInitialize(unit), noErr);
        }
        AURenderCallbackStruct callback{&PullInput, &feed};
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                       sizeof callback),
                  noErr);
    }
    ~OpenUnit()
    {
        if (unit)
        {
            EXPECT_EQ(CloseComponent(unit), noErr);
        }
    }
    OpenUnit(const OpenUnit&) = delete;
    OpenUnit& operator=(const OpenUnit&) = delete;

    // Renders the whole input in blocks of at most `block` frames into as many channels as the input
    // has, the output buffers being separate from the input (as the chain's are not: see RenderInPlace).
    Signal Render(const Signal& input, uint32_t block)
    {
        Signal output(input.size(), std::vector<float>(input[0].size()));
        feed.input = &input;
        std::vector<uint8_t> listBytes(sizeof(AudioBufferList) + input.size() * sizeof(AudioBuffer));
        auto* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
        for (size_t at = 0; at < input[0].size(); at += block)
        {
            const uint32_t frames = uint32_t(std::min<size_t>(block, input[0].size() - at));
            feed.at = at;
            list->mNumberBuffers = uint32_t(input.size());
            for (size_t c = 0; c < input.size(); ++c)
                list->mBuffers[c] = {1, frames * 4, output[c].data() + at};
            AudioTimeStamp stamp{};
            stamp.mSampleTime = double(at);
            stamp.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRenderActionFlags flags = 0;
            const OSStatus err = AudioUnitRender(unit, &flags, &stamp, 0, frames, list);
            if (err != noErr)
            {
                ADD_FAILURE() << "render error " << err << " at frame " << at;
                break;
            }
        }
        return output;
    }

    Component component = nullptr;
    AudioUnit unit = nullptr;
    Feed feed;
};

// A float WAV file of the signal.
inline bool WriteWave(const std::string& path, const Signal& signal, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(signal.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> interleaved(signal.size() * signal[0].size());
    for (size_t i = 0; i < signal[0].size(); ++i)
        for (size_t c = 0; c < signal.size(); ++c)
            interleaved[i * signal.size() + c] = signal[c][i];
    const bool ok = sf_writef_float(file, interleaved.data(), sf_count_t(signal[0].size())) ==
                    sf_count_t(signal[0].size());
    sf_close(file);
    return ok;
}

inline Signal ReadWave(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    Signal signal(size_t(info.channels), std::vector<float>(size_t(info.frames)));
    for (size_t i = 0; i < size_t(info.frames); ++i)
        for (size_t c = 0; c < size_t(info.channels); ++c)
            signal[c][i] = interleaved[i * size_t(info.channels) + c];
    return signal;
}

// Runs lv2apply on `in` into `out` with the control values; true when it exits with 0.
inline bool RunLv2Apply(const std::string& uri, const std::string& in, const std::string& out,
                        const std::map<std::string, float>& controls)
{
    std::vector<std::string> args = {"lv2apply", "-i", in, "-o", out};
    for (const auto& [symbol, value] : controls)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", double(value));
        args.insert(args.end(), {"-c", symbol, text});
    }
    args.push_back(uri);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lv2apply", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A test signal: a sum of sines with a little deterministic noise, different on every channel.
inline Signal TestSignal(size_t channels, size_t frames, double rate)
{
    Signal s(channels, std::vector<float>(frames));
    uint32_t seed = 12345;
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double t = double(i) / rate;
            s[c][i] = float(0.3 * std::sin(2 * M_PI * (220.0 + 110.0 * double(c)) * t) +
                            0.2 * std::sin(2 * M_PI * 3500.0 * t) + 0.05 * (double(seed >> 8) / 16777216.0 - 0.5));
        }
    return s;
}

} // namespace unit_rig
