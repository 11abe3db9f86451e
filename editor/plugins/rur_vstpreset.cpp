/*
 * Turns a loaded effect's state into preset bytes and back, with slot checks, file access and user
 * messages around that pair. Saving runs from RUR_SaveVSTPreset through RUR_WriteVSTPresetFile to
 * RUR_VSTPresetBytes; loading runs from RUR_LoadVSTPreset through RUR_ReadVSTPresetFile to
 * RUR_ApplyVSTPreset. The two byte functions know nothing of slots or dialogs, so the reader turns
 * their outcome into a message. They share one layout and must change together.
 */
#include "editor/plugins/rur_vstpreset.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/plugins/rur_insert_slots.h"
#include "editor/plugins/rur_vstgeneric.h"
#include "platform/base/byte_order.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

intptr_t PresetDispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                        void* ptr = nullptr)
{
    return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
}

// The bits are copied with memcpy because reading them through a float pointer would break the
// aliasing rules. Bytes 3F 80 00 00 give 1.0.
float ReadFloatBE(const uint8_t* p)
{
    const uint32_t bits = platform::ReadBE32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void AppendBE32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    platform::WriteBE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// A null why is allowed and simply drops the reason.
bool Damaged(std::string* why, const char* what)
{
    if (why)
        *why = what;
    return false;
}

// The name of parameter index as the effect gives it (at most 64 characters kept).
std::string ParamName(AEffect* effect, int32_t index)
{
    char text[256] = {};
    PresetDispatch(effect, effGetParamName, index, 0, text);
    // Ends the string inside the array even when the plug-in filled it without a terminator.
    text[sizeof text - 1] = 0;
    return text;
}

} // namespace

std::vector<uint8_t> RUR_VSTPresetBytes(AEffect* effect)
{
    std::vector<uint8_t> out;
    if (!effect)
        return out;
    out.push_back(uint8_t(kVSTPresetVersion >> 8));
    out.push_back(uint8_t(kVSTPresetVersion & 0xFF));
    AppendBE32(out, uint32_t(effect->uniqueID));
    if (effect->flags & effFlagsProgramChunks)
    {
        void* chunk = nullptr;
        // Index 0 asks for the whole bank, not the current program alone, and effSetChunk below
        // passes the same index. The block belongs to the plug-in, so it is copied out at once and
        // not freed here.
        const intptr_t size = PresetDispatch(effect, effGetChunk, 0, 0, &chunk);
        // A null block or a size of zero or less is written as size 0 with no bytes after it.
        const uint32_t n = chunk && size > 0 ? uint32_t(size) : 0;
        AppendBE32(out, n);
        const auto* bytes = static_cast<const uint8_t*>(chunk);
        if (n)
            out.insert(out.end(), bytes, bytes + n);
        return out;
    }
    // The count is read back as a signed 16-bit number, so 0x7FFF is the most that can be written;
    // 0x8000 would come back negative and be refused.
    const int32_t count = std::max<int32_t>(0, std::min<int32_t>(effect->numParams, 0x7FFF));
    out.push_back(uint8_t(count >> 8));
    out.push_back(uint8_t(count & 0xFF));
    for (int32_t i = 0; i < count; ++i)
    {
        // Without getParameter, zeros are written, so the count still matches the values that
        // follow.
        const float v = effect->getParameter ? effect->getParameter(effect, i) : 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        AppendBE32(out, bits);
    }
    return out;
}

VSTPresetOutcome RUR_ApplyVSTPreset(AEffect* effect, const uint8_t* bytes, size_t size, std::string* why)
{
    if (effect && !effect->setParameter && !(effect->flags & effFlagsProgramChunks))
    {
        Damaged(why, "the plug-in takes no parameter values");
        return VSTPresetOutcome::damaged;
    }
    if (!effect || !bytes || size < 2)
    {
        Damaged(why, "it is shorter than its version");
        return VSTPresetOutcome::damaged;
    }
    const uint16_t version = platform::ReadBE16(bytes);
    if (version <= 256)
    {
        // Old layout: names with values; every entry must lie inside the file.
        constexpr size_t kEntry = 260;
        if (size < 4)
        {
            Damaged(why, "it ends before its parameter count");
            return VSTPresetOutcome::damaged;
        }
        const int16_t count = int16_t(platform::ReadBE16(bytes, 2));
        // The sign is tested first, since a negative count turned into size_t would become huge.
        // Two entries need 4 + 2 * 260 = 524 bytes; a longer file passes and its tail is ignored.
        if (count < 0 || 4 + size_t(count) * kEntry > size)
        {
            Damaged(why, "its parameter count reaches past the end of the file");
            return VSTPresetOutcome::damaged;
        }
        for (int16_t k = 0; k < count; ++k)
        {
            const uint8_t* entry = bytes + 4 + size_t(k) * kEntry;
            // The length byte is at most 255, so the name cannot run past its 256-byte field into
            // the value.
            const std::string name(reinterpret_cast<const char*>(entry + 1), entry[0]);
            const float value = ReadFloatBE(entry + 256);
            // The search goes on after a match, so parameters sharing a name all take the value.
            // An entry whose name the plug-in lacks changes nothing.
            for (int32_t i = 0; i < effect->numParams; ++i)
                if (ParamName(effect, i) == name)
                    effect->setParameter(effect, i, value);
        }
        return VSTPresetOutcome::loaded;
    }
    // 0x0200 (512) stops here, while 0x0201 (513) and everything above it is read in the present
    // layout.
    if (version < 513)
        return VSTPresetOutcome::otherVersion;
    if (size < 6)
    {
        Damaged(why, "it ends before the plug-in's ID");
        return VSTPresetOutcome::damaged;
    }
    if (int32_t(platform::ReadBE32(bytes, 2)) != effect->uniqueID)
        return VSTPresetOutcome::otherPlugIn;
    // Nothing in the file says which form it holds; the plug-in's flag decides, just as it did
    // when writing.
    if (effect->flags & effFlagsProgramChunks)
    {
        if (size < 10)
        {
            Damaged(why, "it ends before the chunk's size");
            return VSTPresetOutcome::damaged;
        }
        const uint32_t n = platform::ReadBE32(bytes, 6);
        // Subtracting from size, which is at least 10 here, cannot wrap, whereas 10 + n could
        // where size_t has 32 bits. In a file of 109 bytes a chunk of 100 is refused, because only
        // 99 remain.
        if (n > size - 10)
        {
            Damaged(why, "its chunk size reaches past the end of the file");
            return VSTPresetOutcome::damaged;
        }
        // The effect may keep the block until the next chunk arrives, so it is a copy of its own.
        static std::vector<uint8_t> sChunk;
        // The copy is made before the plug-in is called, so running out of memory leaves its state
        // alone.
        try
        {
            sChunk.assign(bytes + 10, bytes + 10 + n);
        }
        catch (const std::bad_alloc&)
        {
            return VSTPresetOutcome::noMemory;
        }
        PresetDispatch(effect, effSetChunk, 0, intptr_t(n), sChunk.data());
        return VSTPresetOutcome::loaded;
    }
    if (size < 8)
    {
        Damaged(why, "it ends before its parameter count");
        return VSTPresetOutcome::damaged;
    }
    const int16_t count = int16_t(platform::ReadBE16(bytes, 6));
    if (count < 0 || 8 + size_t(count) * 4 > size)
    {
        Damaged(why, "its parameter count reaches past the end of the file");
        return VSTPresetOutcome::damaged;
    }
    // Values beyond the plug-in's parameters are ignored.
    const int32_t n = std::min<int32_t>(count, effect->numParams);
    // Parameters past the file's count keep their values: with 3 in the file and 5 in the plug-in,
    // 3 and 4 stay as they were.
    for (int32_t i = 0; i < n; ++i)
        effect->setParameter(effect, i, ReadFloatBE(bytes + 8 + size_t(i) * 4));
    return VSTPresetOutcome::loaded;
}

OSErr RUR_WriteVSTPresetFile(int16_t slot, const FSSpec& target)
{
    // The range is tested before the slot is indexed.
    if (slot < 0 || slot >= kVSTSlots || !gVSTPlugInW[slot].effect)
        return paramErr;
    const std::vector<uint8_t> bytes = RUR_VSTPresetBytes(gVSTPlugInW[slot].effect);
    const OSErr err =
        RUR_WriteFileReplacing(target, bytes.data(), bytes.size(), kVSTPresetType, kVSTPresetCreator);
    FileErrorText(err, "Opening vst preset.");
    return err;
}

bool RUR_ReadVSTPresetFile(int16_t slot, const FSSpec& target)
{
    if (slot < 0 || slot >= kVSTSlots || !gVSTPlugInW[slot].effect)
        return false;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    std::vector<uint8_t> bytes;
    // No preset is larger than 64 MB.
    if (RUR_ReadFileWhole(target, 64 * 1024 * 1024, &bytes, "Opening VST preset.", "Reading VST preset.") != noErr)
        return false;
    std::string why;
    // Only loaded leaves the switch; the other outcomes return first, so the sliders and window
    // are refreshed only after a change.
    switch (RUR_ApplyVSTPreset(s.effect, bytes.data(), bytes.size(), &why))
    {
    case VSTPresetOutcome::loaded:
        break;
    case VSTPresetOutcome::otherVersion:
        ErrMessText("Incompatible VST preset version.", 0);
        return false;
    case VSTPresetOutcome::otherPlugIn:
        ErrMessText("This preset is for a different VST plug-in.", 0);
        return false;
    case VSTPresetOutcome::noMemory:
        ErrMessText("Zeph™ has run out of memory and is unable to perform the requested action.", 0);
        return false;
    case VSTPresetOutcome::damaged:
    {
        char text[200];
        std::snprintf(text, sizeof text, "This VST preset file is damaged: %s. Nothing was loaded.",
                      why.c_str());
        ErrMessText(text, 0);
        return false;
    }
    }
    // The generic sliders follow the values the plug-in took; the window shows the new state.
    if (!s.ownEditor)
        for (int16_t i = 0; i < s.sliders; ++i)
            RUR_VSTUpdateParam(s.effect, i, slot, false);
    RUR_InvalidateVSTWindow(slot);
    return true;
}

void RUR_SaveVSTPreset(int16_t slot)
{
    // Tested before the dialog, so nobody is asked to name a file for an empty slot.
    if (slot < 0 || slot >= kVSTSlots || !gVSTPlugInW[slot].effect)
        return;
    StandardFileReply reply{};
    Str255 name, prompt;
    PStrFromUTF8("Untitled User Preset.vpp", name);
    PStrFromUTF8("Save this preset as:", prompt);
    if (RUR_SaveGenericDocument(&reply, name, prompt, kNotSavedPreset, kVSTPresetType, kVSTPresetCreator) !=
            noErr ||
        !reply.sfGood)
        return;
    // The result can be dropped because the writer passes its error to FileErrorText itself.
    RUR_WriteVSTPresetFile(slot, reply.sfFile);
}

void RUR_LoadVSTPreset(int16_t slot)
{
    if (slot < 0 || slot >= kVSTSlots || !gVSTPlugInW[slot].effect)
        return;
    StandardFileReply reply{};
    if (RUR_GenericOpenDocument(&reply, kVSTPresetType, FSSpec{}) != noErr || !reply.sfGood)
        return;
    // The reader shows its own message for a refused preset, so its result is not needed here.
    RUR_ReadVSTPresetFile(slot, reply.sfFile);
}
