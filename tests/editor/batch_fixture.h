#pragma once
// What the batch tests share: batch scripts built field by field, two test processes registered as
// the built-in ones are (their parameters read from the settings handle the run path hands them), and
// sox as the independent reader of the files a batch run writes.

#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/formats/rur_save.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_batch.h"
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace batch_test
{

// A script, field by field, big-endian.
struct Script
{
    std::string bytes;
    Script& I16(int16_t v)
    {
        bytes += char(uint16_t(v) >> 8);
        bytes += char(v);
        return *this;
    }
    Script& I32(int32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes += char(uint32_t(v) >> s);
        return *this;
    }
    // A 66-byte name field: the name, its zero, then padding that may hold anything.
    Script& Name(const std::string& name)
    {
        std::string field = name + '\0';
        field.resize(66, '\xAB');
        bytes += field;
        return *this;
    }
    Script& Process(const std::string& name, const std::string& settings)
    {
        Name(name).I32(int32_t(settings.size()));
        bytes += settings;
        return *this;
    }
    // Output type, compressor, bit depth, blending and the suffix as a length-prefixed text.
    Script& Tail(int16_t fileType, uint32_t compressor, int16_t depth, bool withBlending = true)
    {
        I16(fileType).I32(int32_t(compressor)).I16(depth);
        if (withBlending)
            bytes += std::string("\x01\x00", 2) + "\x04-fx1";
        return *this;
    }
    // The same with the blending flag and suffix given.
    Script& Output(int16_t fileType, int16_t depth, bool blending, const std::string& suffix)
    {
        I16(fileType).I32(int32_t(platform::FourCC("NONE"))).I16(depth);
        bytes += std::string(1, blending ? '\x01' : '\0') + '\0';
        bytes += char(suffix.size());
        bytes += suffix;
        return *this;
    }
};

// A big-endian int16 as a settings block.
inline std::string Settings16(int16_t v)
{
    return std::string{char(uint16_t(v) >> 8), char(v)};
}

inline int16_t Clip16(int32_t v)
{
    return int16_t(std::clamp(v, -32768, 32767));
}

// The test processes: "Test Gain" multiplies every sample by its settings' int16, "Test Offset" adds
// its settings' int16, both clipping to 16 bits. Without settings they keep the sample.
struct TestProcesses
{
    static inline int runs = 0;
    static inline std::vector<uint8_t> blendingSeen;
    // Runs inside each process before its work (a test's way to act in the middle of a run).
    static inline std::function<void()> during;

    static int16_t Parameter(ProcessDescriptor* d, int16_t none)
    {
        if (!d->settings || GetHandleSize(d->settings) < 2)
            return none;
        const auto* b = reinterpret_cast<const uint8_t*>(*d->settings);
        return int16_t(uint16_t(b[0] << 8 | b[1]));
    }
    template <int32_t (*Op)(int32_t, int32_t)>
    static void Kernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t, int32_t, int16_t bits,
                       void* context)
    {
        const int32_t parameter = *static_cast<int16_t*>(context);
        const int32_t samples = frames * (stereo ? 2 : 1);
        if (bits <= 16)
        {
            auto* in = reinterpret_cast<const int16_t*>(source);
            auto* out = reinterpret_cast<int16_t*>(work);
            for (int32_t i = 0; i < samples; ++i)
                out[i] = Clip16(Op(in[i], parameter));
        }
    }
    static int32_t Multiply(int32_t v, int32_t p) { return v * p; }
    static int32_t Add(int32_t v, int32_t p) { return v + p; }
    template <int32_t (*Op)(int32_t, int32_t), int16_t kNone> static int16_t Execute(ProcessDescriptor* d)
    {
        ++runs;
        if (currRURWin >= 0 && currRURWin < numRURWin)
            blendingSeen.push_back(gafmWin[currRURWin].blending);
        if (during)
            during();
        int16_t parameter = Parameter(d, kNone);
        return APM_RunWorkLoop(APMWorkLoop{d->name, &Kernel<Op>, &parameter});
    }
    static void Register()
    {
        runs = 0;
        blendingSeen.clear();
        during = nullptr;
        APM_RegisterFunction("Test Gain", 1, 0x54474149, kRegistryDSP, 0, 0, 1, 0, nullptr,
                             &Execute<&Multiply, 1>);
        APM_RegisterFunction("Test Offset", 1, 0x544F4646, kRegistryDSP, 0, 0, 1, 0, nullptr,
                             &Execute<&Add, 0>);
    }
};

// Empties the batch process list.
inline void ClearBatchList()
{
    for (int i = 0; i < TheProcessing().batch.numBatchProcesses; ++i)
        ZephDisposeHandle(TheProcessing().batch.batchProcesses[i].settings),
            TheProcessing().batch.batchProcesses[i].settings = nullptr;
    TheProcessing().batch.numBatchProcesses = 0;
}

// The samples sox reads from a file as signed 16-bit values; empty when sox cannot read it.
inline std::vector<int16_t> SoxRead(const std::string& path)
{
    const std::string raw = path + ".raw";
    const std::string command =
        "sox \"" + path + "\" -t raw -e signed-integer -b 16 -L \"" + raw + "\" 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> out;
    uint8_t b[2];
    while (in.read(reinterpret_cast<char*>(b), 2))
        out.push_back(int16_t(uint16_t(b[0] | b[1] << 8)));
    std::filesystem::remove(raw);
    return out;
}

// What sox says of a file's format: its type, channels and bits per sample ("wav 2 16").
inline std::string SoxFormat(const std::string& path)
{
    const std::string command = "sox --i -t \"" + path + "\" 2>/dev/null && sox --i -c \"" + path +
                                "\" 2>/dev/null && sox --i -b \"" + path + "\" 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return {};
    std::string out;
    char line[128];
    while (std::fgets(line, sizeof line, p))
    {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        out += (out.empty() ? "" : " ") + s;
    }
    pclose(p);
    return out;
}

inline bool HaveSox()
{
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

} // namespace batch_test
