// libFuzzer target for the sound files described by their resource fork: any resources must open
// into a document as a Sound Designer II file or be refused with a message, and a System 7 sound's
// loop must read, and the file must open as a System 7 sound (its samples from the 'snd ' resource)
// or be refused, never crash. The input is split into resources by resource_sound_input.h.
// Built with ZEPH_FUZZ (tools/fuzz editor/resources).

#include "editor/formats/rur_system7.h"
#include "fuzz_input.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "resource_sound_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr size_t kDataBytes = 4096;

struct Setup : fuzz::Input
{
    Setup() : Input("/tmp/zeph-resource-fuzz-XXXXXX", "input.sd2") {}

    // A fresh file: the fixed samples, and the input's resources in its resource fork.
    bool WriteResources(const std::vector<std::vector<uint8_t>>& parts)
    {
        FSpDelete(&spec);
        std::vector<char> samples(kDataBytes);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = char(i * 37);
        std::ofstream(path, std::ios::binary).write(samples.data(), std::streamsize(samples.size()));
        FSpCreateResFile(&spec, platform::FourCC("veVA"), platform::FourCC("Sd2f"), 0);
        FInfo info{};
        FSpGetFInfo(&spec, &info);
        info.fdType = platform::FourCC("Sd2f");
        if (FSpSetFInfo(&spec, &info) != noErr)
            return false;
        const int16_t previous = CurResFile();
        const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
        if (ref == -1)
            return false;
        UseResFile(ref);
        for (size_t i = 0; i < parts.size(); ++i)
        {
            Handle h = NewHandle(Size(parts[i].size()));
            if (!parts[i].empty())
                std::memcpy(*h, parts[i].data(), parts[i].size());
            AddResource(h, fixtures::kResourceSlots[i].type, fixtures::kResourceSlots[i].id,
                        reinterpret_cast<const unsigned char*>("\0"));
        }
        CloseResFile(ref);
        UseResFile(previous);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (!setup.ok)
        __builtin_trap();
    if (!setup.WriteResources(fixtures::SplitResourceInput(data, size)))
        return 0;
    const fuzz::Document d = fuzz::Open(setup.spec);
    RURWin* doc = d.doc;
    if (RURFile* file = d.file)
    {
        if (file->channels < 1 || file->channels > 2 || doc->markerCount >= kMaxMarkers ||
            doc->regionCount >= kMaxRegions || doc->loopCount > kMaxLoops)
            __builtin_trap();
        static std::vector<char> buffer(kDataBytes * 2);
        const int32_t frames = std::min<int32_t>(file->frames, 1024);
        if (frames > 0)
            RUR_Retrieve(file, 0, frames, 2, buffer.data(), false);
        RUR_Kill(file, true);
    }
    RUR_ClearMarkerTables(doc);
    doc->loopCount = 0;

    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&setup.spec, fsRdPerm);
    if (ref != -1)
    {
        UseResFile(ref);
        RURFile record{};
        record.frames = 1000;
        RUR_ReadSystemSevenHeader(&record, doc);
        CloseResFile(ref);
        UseResFile(previous);
    }
    fuzz::Close(d);

    // The same resources as a System 7 sound: an empty data fork, its 'snd ' resource read by the
    // movie layer as the file's sound.
    FInfo info{};
    if (FSpGetFInfo(&setup.spec, &info) != noErr)
        return 0;
    std::ofstream(setup.path, std::ios::binary | std::ios::trunc).flush();
    info.fdType = platform::FourCC("sfil");
    if (FSpSetFInfo(&setup.spec, &info) != noErr)
        return 0;
    const fuzz::Document s7 = fuzz::Open(setup.spec);
    if (RURFile* file = s7.file)
    {
        if (file->channels < 1 || file->channels > 2 || s7.doc->loopCount > kMaxLoops)
            __builtin_trap();
        static std::vector<char> buffer(kDataBytes * 2);
        const int32_t frames = std::min<int32_t>(file->frames, 1024);
        if (frames > 0)
            RUR_Retrieve(file, 0, frames, 2, buffer.data(), false);
        RUR_Kill(file, true);
    }
    fuzz::Close(s7);
    return 0;
}
