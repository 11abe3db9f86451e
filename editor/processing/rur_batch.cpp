#include "editor/processing/rur_batch.h"

#include "editor/processing/apm_registry.h"
#include "editor/formats/rur_compression.h"
#include "editor/common/rur_errors.h"
#include "editor/navigation/rur_nav.h"
#include "editor/formats/rur_save.h"
#include "editor/common/rur_utils.h"

#include "platform/base/byte_order.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

BatchProcess batchProcesses[kMaxBatchProcesses] = {};
int16_t numBatchProcesses = 0;
int16_t batchCompressionSetting = 1;
Boolean batchUseBlending = 0;
StandardFileReply gBatchOutputSFR{};
Str255 gBFPSuffix = {0};
Boolean logFile = 0;
StandardFileReply logSFR{};

namespace
{

// Reads exactly count bytes; a short read is the end of file.
OSErr ReadExactly(int16_t ref, int32_t count, void* buffer)
{
    int32_t n = count;
    OSErr err = FSRead(ref, &n, buffer);
    if (err == noErr && n != count)
        err = eofErr;
    return err;
}

OSErr ReadBE16(int16_t ref, int16_t* value)
{
    uint8_t b[2];
    OSErr err = ReadExactly(ref, 2, b);
    if (err == noErr)
        *value = int16_t(uint16_t(b[0] << 8 | b[1]));
    return err;
}

OSErr ReadBE32(int16_t ref, int32_t* value)
{
    uint8_t b[4];
    OSErr err = ReadExactly(ref, 4, b);
    if (err == noErr)
        *value = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    return err;
}

// Shows a message built from a Mac Roman name: the name's bytes go through as they are.
void MessageWithName(const char* format, const char* name)
{
    char text[512];
    std::snprintf(text, sizeof text, format, name);
    Str255 message;
    const size_t length = std::min<size_t>(std::strlen(text), 255);
    message[0] = uint8_t(length);
    std::memcpy(message + 1, text, length);
    ErrMess(message, 0);
}

void Damaged(const char* what)
{
    char text[300];
    std::snprintf(text, sizeof text, "Zeph could not load this script file because it is damaged: %s", what);
    ErrMessText(text, 0);
}

Boolean Stop(int16_t ref)
{
    FSClose(ref);
    return 0;
}

} // namespace

void DoBatchProcessor() {}

long DoBatchOnThisFile(long, long count)
{
    return count;
}

OSErr AddToLog(const char* text)
{
    if (!logFile || !text)
        return noErr;
    int16_t ref = 0;
    OSErr err = FSpOpenDF(&logSFR.sfFile, fsRdWrPerm, &ref);
    if (err != noErr)
        return err;
    SetFPos(ref, fsFromLEOF, 0);
    int32_t n = int32_t(std::strlen(text));
    FSWrite(ref, &n, text);
    return FSClose(ref);
}

Boolean LoadBatchFile(Boolean haveSpec, FSSpec spec)
{
    if (!haveSpec)
    {
        StandardFileReply reply{};
        if (RUR_GenericOpenDocument(&reply, platform::FourCC("Bscr"), FSSpec{}) != noErr || !reply.sfGood)
            return 0;
        spec = reply.sfFile;
    }
    int16_t ref = 0;
    if (FileErrorText(FSpOpenDF(&spec, fsRdPerm, &ref), "Opening temporary file. (2)"))
        return 0;
    int64_t eof = 0;
    GetEOF(ref, &eof);

    for (int i = 0; i < numBatchProcesses && i < kMaxBatchProcesses; ++i)
    {
        ZephDisposeHandle(batchProcesses[i].settings);
        batchProcesses[i].settings = nullptr;
    }
    numBatchProcesses = 0;

    int16_t count = 0;
    if (FileErrorText(ReadBE16(ref, &count), "Reading num batch processes."))
        return Stop(ref);
    if (count < 0)
    {
        Damaged("its process count is negative.");
        return Stop(ref);
    }
    bool toldFull = false;
    for (int16_t i = 0; i < count; ++i)
    {
        char name[kBatchNameBytes];
        if (FileErrorText(ReadExactly(ref, kBatchNameBytes, name), "Reading script header."))
            return Stop(ref);
        if (!std::memchr(name, 0, sizeof name))
        {
            Damaged("a process name is not terminated.");
            return Stop(ref);
        }
        int32_t size = 0;
        if (FileErrorText(ReadBE32(ref, &size), "Reading data block size."))
            return Stop(ref);
        int64_t position = 0;
        GetFPos(ref, &position);
        if (size < 0 || size > eof - position)
        {
            Damaged("a settings block is larger than the file.");
            return Stop(ref);
        }
        Handle settings = nullptr;
        if (size > 0)
        {
            settings = ZephNewHandleClear(size);
            if (!settings)
            {
                ErrMessText("Zeph could not load this script file because it ran out of RAM.", 0);
                return Stop(ref);
            }
            HLock(settings);
            OSErr err = ReadExactly(ref, size, *settings);
            HUnlock(settings);
            if (FileErrorText(err, "Reading data block."))
            {
                ZephDisposeHandle(settings);
                return Stop(ref);
            }
        }
        if (APM_FindDescriptorFromName(name) < 0)
        {
            MessageWithName("This script refers to the process %s, which is not currently installed.  This process "
                            "will be ignored in the batch script.",
                            name);
            ZephDisposeHandle(settings);
            continue;
        }
        if (numBatchProcesses >= kMaxBatchProcesses)
        {
            if (!toldFull)
                ErrMessText("This script names more than 20 processes; the processes after the 20th will be ignored.",
                            0);
            toldFull = true;
            ZephDisposeHandle(settings);
            continue;
        }
        BatchProcess& entry = batchProcesses[numBatchProcesses++];
        std::memcpy(entry.name, name, sizeof name);
        entry.settings = settings;
    }

    int16_t fileType = 0;
    if (FileErrorText(ReadBE16(ref, &fileType), "Reading file type."))
        return Stop(ref);
    gFileType = fileType;
    int32_t compressor = 0;
    if (FileErrorText(ReadBE32(ref, &compressor), "Reading compressor name."))
        return Stop(ref);
    if (uint32_t(compressor) == platform::FourCC("NONE"))
        batchCompressionSetting = 1;
    else
        for (int k = 0; k < gNumSoundCompressors && k < kMaxCompressors; ++k)
            if (compressorList[k].type == OSType(compressor))
            {
                batchCompressionSetting = int16_t(k + 3);
                break;
            }
    int16_t depth = 0;
    if (FileErrorText(ReadBE16(ref, &depth), "Reading eight bit preference."))
        return Stop(ref);
    gBitDepthSetting = depth;
    gBatchOutputSFR.sfGood = 0;
    uint8_t blending[2];
    if (ReadExactly(ref, 2, blending) == noErr)
    {
        batchUseBlending = blending[0] != 0;
        // The suffix runs to the end of the file, 255 bytes at most.
        uint8_t suffix[255];
        int32_t n = sizeof suffix;
        FSRead(ref, &n, suffix);
        if (n > 0)
        {
            // A length-prefixed text as the file stores it; a length past the bytes read is cut.
            const uint8_t length = std::min<uint8_t>(suffix[0], uint8_t(n - 1));
            gBFPSuffix[0] = length;
            std::memcpy(gBFPSuffix + 1, suffix + 1, length);
        }
    }
    return FileErrorText(FSClose(ref), "Closing batch script.") ? 0 : 1;
}
