#include "editor/rur_save.h"

#include "editor/aam.h"
#include "editor/apm_progress.h"
#include "editor/ccp.h"
#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/mp/timing.h"
#include "editor/rur.h"
#include "editor/rur_aiff.h"
#include "editor/rur_aq.h"
#include "editor/rur_au.h"
#include "editor/rur_compression.h"
#include "editor/rur_dither.h"
#include "editor/rur_errors.h"
#include "editor/rur_format_errors.h"
#include "editor/rur_io.h"
#include "editor/rur_markers.h"
#include "editor/rur_paris.h"
#include "editor/rur_scratch.h"
#include "editor/rur_sdii.h"
#include "editor/rur_system7.h"
#include "editor/rur_utils.h"
#include "editor/rur_wave.h"
#include "editor/rur_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using platform::FourCC;

int16_t gFileType = kRURFileAIFF;
int16_t gBitDepthSetting = 2;
int16_t gCompressor = 1;
uint8_t gUsePOWR = 0;
uint8_t gShowExtensions = 0;
int16_t gBatchFileOrigDepth = 0;
uint8_t gBatching = 0;
int16_t gNumExportParms = 0;
RURWin* gWin = nullptr;

namespace
{

RURSaveDialogProc sSaveDialog = nullptr;

constexpr OSType kCreatorZeph = FourCC("veVA");
constexpr OSType kCreatorSonic = FourCC("SSOL");
constexpr OSType kTypeAIFF = FourCC("AIFF");
constexpr OSType kTypeWAVE = FourCC("WAVE");
constexpr OSType kTypeRedbook = FourCC("redB");
constexpr OSType kTypeAu = FourCC("ULAW");
constexpr OSType kCreatorParis = FourCC("PrsA");
constexpr OSType kTypeParis = FourCC(" paf");
constexpr OSType kTypeSDII = FourCC("Sd2f");
constexpr OSType kCreatorJam = FourCC("CDa2");
constexpr OSType kTypeSystem7 = FourCC("sfil");
constexpr OSType kCreatorSystem7 = FourCC("movr");
constexpr OSType kTwos = FourCC("twos");

// What a format is written as: its Finder creator and type. Formats without an entry have their own
// writers (or none yet).
struct OutputKind
{
    int16_t format;
    OSType creator;
    OSType type;
};

const OutputKind kOutputs[] = {
    {kRURFileAIFF, kCreatorZeph, kTypeAIFF},       {kRURFileWAVE, kCreatorZeph, kTypeWAVE},
    {kRURFileRedbook, kCreatorZeph, kTypeRedbook}, {kRURFileSonicAIFF, kCreatorSonic, kTypeAIFF},
    {kRURFileAU, kCreatorZeph, kTypeAu},           {kRURFileParis, kCreatorParis, kTypeParis},
    {kRURFileSDII, kCreatorZeph, kTypeSDII},       {kRURFileJamImage, kCreatorJam, kTypeSDII},
    {kRURFileSystem7, kCreatorSystem7, kTypeSystem7},
};

// Formats whose file keeps its description (or, for System 7 sound, everything) in the resource fork.
bool UsesResourceFork(int16_t format)
{
    return format == kRURFileSDII || format == kRURFileJamImage || format == kRURFileSystem7;
}

const OutputKind* OutputFor(int16_t format)
{
    for (const OutputKind& k : kOutputs)
        if (k.format == format)
            return &k;
    return nullptr;
}

bool SameSpec(const FSSpec& a, const FSSpec& b)
{
    return a.vRefNum == b.vRefNum && a.parID == b.parID && a.name[0] == b.name[0] &&
           std::memcmp(a.name + 1, b.name + 1, a.name[0]) == 0;
}

bool ListUses(AAMEditList* list, const RURFile* file)
{
    if (!list)
        return false;
    for (int16_t i = 0; i < list->editCount; ++i)
        if (AAM_Edits(list)[i].file == file)
            return true;
    return false;
}

// Whether a document other than except, or the clipboard, reads from the record.
bool RecordReferenced(const RURFile* file, const RURWin* except)
{
    if (CCP.file == file)
        return true;
    for (int16_t i = 0; i < numRURWin; ++i)
        if (&gafmWin[i] != except && ListUses(gafmWin[i].editList, file))
            return true;
    return false;
}

int32_t ReadSample(const uint8_t* p, int width)
{
    if (width == 1)
        return int8_t(*p);
    if (width == 2)
    {
        int16_t s;
        std::memcpy(&s, p, 2);
        return s;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One sample of sourceBits as a value of outBits: shorter words keep the top bits, longer ones get
// zero low bits.
int32_t Rescale(int32_t v, int16_t sourceBits, int16_t outBits)
{
    if (outBits < sourceBits)
        return v >> (sourceBits - outBits);
    return int32_t(uint32_t(v) << (outBits - sourceBits));
}

// 32-bit AIFF, Sonic AIFF and WAVE files hold floats; the other formats hold integers.
bool WritesFloat(int16_t format)
{
    return format == kRURFileAIFF || format == kRURFileSonicAIFF || format == kRURFileWAVE;
}

float ToFloat(int32_t v, int16_t sourceBits)
{
    const double full = sourceBits <= 8    ? 127.0
                        : sourceBits <= 16 ? 32767.0
                        : sourceBits <= 24 ? 8388607.0
                                           : 2147483647.0;
    return float(double(v) / full);
}

// Appends one sample in the output's layout: big-endian for AIFF and Sound Designer files, the
// raw output's swapped byte pairs, or little-endian WAVE with unsigned 8-bit samples.
void PutSample(std::vector<uint8_t>& out, int32_t v, int16_t format, int width, bool asFloat,
               int16_t sourceBits)
{
    uint8_t b[4];
    uint32_t word = uint32_t(v);
    if (asFloat)
    {
        const float f = ToFloat(v, sourceBits);
        std::memcpy(&word, &f, 4);
    }
    // Most significant byte first.
    for (int i = 0; i < width; ++i)
        b[i] = uint8_t(word >> (8 * (width - 1 - i)));
    if (format == kRURFileWAVE)
    {
        if (width == 1)
            b[0] = uint8_t(b[0] + 128);
        else
            std::reverse(b, b + width);
    }
    else if (format == kRURFileRedbook)
        for (int i = 0; i + 1 < width; i += 2)
            std::swap(b[i], b[i + 1]);
    out.insert(out.end(), b, b + width);
}

bool IsAIFF(int16_t format)
{
    return format == kRURFileAIFF || format == kRURFileSonicAIFF;
}

// Whether a record still has the document's source file open.
bool SourceOpen(int16_t refNum)
{
    for (int i = 0; refNum != 0 && availRUR && i < kRURFileCount; ++i)
        if (availRUR[i].dataRef == refNum)
            return true;
    return false;
}

std::string SpecName(const FSSpec& spec)
{
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

// Runs the dither driver of the reduction on one frame (the right sample of a mono frame is a
// scratch word); the results stand where taking the high bytes yields the reduced sample.
void Dither(int32_t frame[2], int16_t sourceBits, int32_t rate)
{
    if (sourceBits == 16)
    {
        int16_t l = int16_t(frame[0]), r = int16_t(frame[1]);
        DoPOWRDither16To8(&l, &r, rate);
        frame[0] = l;
        frame[1] = r;
    }
    else if (sourceBits == 24)
        DoPOWRDither24To16(&frame[0], &frame[1], rate);
    else
        DoPOWRDither32To24(&frame[0], &frame[1], rate);
}

// The block loop: the document read through its edit list, converted to the output depth and
// written behind the header. 0 on success, 1 on a failure, 2 when cancelled.
int WriteSamples(RURWin* document, int16_t format, int16_t ref, int64_t dataOffset)
{
    AAMEditList* list = document->editList;
    const int16_t sourceBits = document->bits;
    const int sourceWidth = sourceBits / 8 == 3 ? 4 : std::max(1, sourceBits / 8);
    const int16_t outBits = int16_t(gBitDepthSetting * 8);
    const int outWidth = gBitDepthSetting;
    const bool asFloat = outBits == 32 && WritesFloat(format);
    const int16_t channelMode = list->channels == 2 ? 2 : 0;
    // Dither runs where the word shrinks by one byte: 16 to 8, 24 to 16 and 32 to 24 bits.
    const bool dither = gUsePOWR && !asFloat && sourceBits - outBits == 8 && outBits >= 8;
    const bool progress = gNumExportParms == 0;
    if (progress)
    {
        Str255 title;
        PStrFromUTF8("Saving document...", title);
        APM_ProgressInitiate(0, list->length, 0, title, true);
    }
    int result = 0;
    std::vector<uint8_t> out;
    for (int32_t position = 0; position < list->length;)
    {
        Ptr p = nullptr;
        const int32_t frames = AAM_GetSample(document, position, channelMode, list, 0, -1, -1,
                                             list->length - position, &p, nullptr, false);
        // A read that delivers nothing would never reach the end of the document.
        if (frames <= 0 || !p)
        {
            result = 1;
            break;
        }
        const int32_t run = std::min(frames, list->length - position);
        const int32_t samples = run * list->channels;
        out.clear();
        out.reserve(size_t(samples) * size_t(outWidth));
        const uint8_t* in = reinterpret_cast<const uint8_t*>(p);
        for (int32_t f = 0; f < run; ++f)
        {
            int32_t frame[2] = {};
            for (int c = 0; c < list->channels; ++c)
                frame[c] =
                    ReadSample(in + (size_t(f) * list->channels + c) * size_t(sourceWidth), sourceWidth);
            if (dither)
                Dither(frame, sourceBits, int32_t(list->rate));
            for (int c = 0; c < list->channels; ++c)
                PutSample(out, asFloat ? frame[c] : Rescale(frame[c], sourceBits, outBits), format, outWidth,
                          asFloat, sourceBits);
        }
        ParamBlockRec pb;
        pb.ioParam.ioRefNum = ref;
        pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(out.data());
        pb.ioParam.ioReqCount = int32_t(out.size());
        pb.ioParam.ioPosMode = fsFromStart;
        pb.ioParam.ioPosOffset = dataOffset + int64_t(position) * list->channels * outWidth;
        if (PBWriteSync(&pb) != noErr || pb.ioParam.ioActCount != int32_t(out.size()))
        {
            result = 1;
            break;
        }
        position += run;
        if (progress && APM_ProgressUpdate(position) == 2)
        {
            result = 2;
            break;
        }
    }
    if (progress)
        APM_ProgressFinish();
    return result;
}

// The compressed samples of an AIFC file at the mark, then the chunks and sizes that finish it. 0, or 3
// after the compressed writer's own message.
int WriteCompressed(RURWin* document, int16_t ref, OSType compression)
{
    SoundComponentData output{};
    output.format = compression;
    output.numChannels = document->editList->channels;
    output.sampleSize = int16_t(gBitDepthSetting * 8);
    const double rate = document->rate > 0 ? document->rate : document->editList->rate;
    output.sampleRate = rate > 0 && rate < 65536.0 ? uint32_t(rate) << 16 : 0;
    int32_t frames = 0;
    const int32_t bytes = DoSoundExport(document, &output, ref, &frames);
    if (bytes < 0)
        return 3;
    // The sound chunk is padded to an even length, so the chunks after it start where IFF readers look.
    if (bytes % 2 == 1)
    {
        const uint8_t pad = 0;
        int32_t one = 1;
        if (FileErrorText(FSWrite(ref, &one, &pad), "Writing compressed data."))
            return 1;
    }
    RUR_AddAIFFCompressionChunk(ref, compression);
    RUR_AdjustAIFFHeader(ref, bytes);
    RUR_AdjustAIFFCommonChunk(ref, frames);
    return 0;
}

// A plain Save of a Sound Designer II document whose audio has not changed rewrites only the
// resources of its file.
Boolean RewriteSDIIResources(RURWin* document, const FSSpec& target)
{
    const int16_t ref = FSpOpenResFile(&target, fsRdWrPerm);
    if (ref == -1)
    {
        RUR_ReportFormatError(kFormatSDIISaveInPlace);
        return false;
    }
    RUR_WriteSDIIHeader(document, ref);
    CloseResFile(ref);
    document->modified = 0;
    return true;
}

// Writes the format's header; the data offset, or -1 after a failure that ends the save.
int64_t WriteHeader(RURWin* document, int16_t format, int16_t ref, int16_t resRef, OSType compression)
{
    const int16_t bits = document->bits;
    const OSType documentCompression = document->compressionType;
    document->bits = int16_t(gBitDepthSetting * 8); // every header writer reads the output depth there
    document->compressionType = compression;        // and the compression the samples are written with
    Boolean written = true;
    if (format == kRURFileAIFF || format == kRURFileSonicAIFF)
        written = RUR_WriteAIFFHeader(document, ref);
    else if (format == kRURFileWAVE)
        written = RUR_WriteWaveHeader(document, document->bits, ref);
    else if (format == kRURFileAU)
        written = RUR_WriteAuHeader(document, ref);
    else if (format == kRURFileParis)
        written = RUR_WriteParisHeader(document, ref);
    else if (format == kRURFileSDII || format == kRURFileJamImage)
        written = RUR_WriteSDIIHeader(document, resRef);
    document->bits = bits;
    document->compressionType = documentCompression;
    if (!written)
        return -1;
    if (format == kRURFileRedbook || UsesResourceFork(format))
        return 0;
    int64_t offset = 0;
    if (FileErrorText(GetFPos(ref, &offset), "Getting offset into samples."))
        return -1;
    return offset;
}

// A fresh temporary file beside the target. A leftover one is never reused: it may be the only
// copy of audio from a save whose final step failed.
bool CreateTemporary(const FSSpec& target, const OutputKind& kind, FSSpec* temp)
{
    const uint32_t base = TickCount();
    for (uint32_t n = 0; n < 1000; ++n)
    {
        char text[64];
        std::snprintf(text, sizeof text, "ZephSaveTEMP.%lu", static_cast<unsigned long>(base + n));
        Str255 name;
        name[0] = uint8_t(std::strlen(text));
        std::memcpy(name + 1, text, name[0]);
        const OSErr made = FSMakeFSSpec(target.vRefNum, target.parID, name, temp);
        if (made == noErr)
            continue; // taken
        if (made != fnfErr)
        {
            FileErrorText(made, "Creating new file.");
            return false;
        }
        const OSErr err = FSpCreate(temp, kind.creator, kind.type, 0);
        if (err == dupFNErr)
            continue;
        return !FileErrorText(err, "Creating new file.");
    }
    FileErrorText(dupFNErr, "Creating new file.");
    return false;
}

// Puts the complete temporary file in the target's place in one step: an exchange with an existing
// file (whose old contents then go with the temporary name), or a rename onto a name that is free.
// A rename onto an existing name is an error, never a success.
OSErr ReplaceTarget(const FSSpec& temp, const FSSpec& target)
{
    FInfo info;
    const OSErr exists = FSpGetFInfo(&target, &info);
    if (exists == noErr)
    {
        const OSErr err = FSpExchangeFiles(&temp, &target);
        if (err != noErr)
            return err;
        // Records open on the target go on reading the old audio, which now has the temporary
        // name: they take that name and delete the file when they close.
        bool adopted = false;
        for (int i = 0; availRUR && i < kRURFileCount; ++i)
            if (availRUR[i].dataRef != 0 && SameSpec(availRUR[i].spec, target))
            {
                availRUR[i].spec = temp;
                availRUR[i].temporary = 1;
                adopted = true;
            }
        if (!adopted)
            FileErrorText(FSpDelete(&temp), "Deleting temporary file from save exchange.");
        return noErr;
    }
    if (exists != fnfErr)
        return exists;
    return FSpRename(&temp, target.name);
}

// Opens the saved file in the document's place: its audio, markers, loops and regions come from
// the new file; the records the document read before are closed unless something else reads them.
// When the new file cannot be opened the document keeps reading its old audio.
void Reopen(RURWin* document, const FSSpec& saved)
{
    RURWin* scratch = reinterpret_cast<RURWin*>(ZephNewPtrClear(Size(sizeof(RURWin))));
    if (!scratch)
        return;
    scratch->editList = AAM_New();
    StandardFileReply reply{};
    reply.sfGood = true;
    reply.sfFile = saved;
    const int16_t slot = scratch->editList ? RUR_New(&reply, scratch) : int16_t(-1);
    if (slot >= 0)
    {
        RURFile* file = &availRUR[slot];
        AAMEditList* list = document->editList;
        std::vector<RURFile*> old;
        while (list->editCount > 0)
        {
            RURFile* f = AAM_Edits(list)[list->editCount - 1].file;
            if (std::find(old.begin(), old.end(), f) == old.end())
                old.push_back(f);
            AAM_DeleteEdit(list, int16_t(list->editCount - 1), false);
        }
        for (RURFile* f : old)
            if (f && f != file && f->dataRef != 0 && !RecordReferenced(f, nullptr))
                RUR_Kill(f, true);
        const AAMEdit edit{file, 0, file->frames, 0, file->frames};
        AAM_AddEdit(list, &edit, 0);
        list->length = file->frames;
        list->channels = file->channels;
        list->rate = file->rate;
        list->rootKey = scratch->editList->rootKey;
        list->lowKey = scratch->editList->lowKey;
        list->highKey = scratch->editList->highKey;
        RUR_ClearMarkerTables(document);
        std::memcpy(document->markers, scratch->markers, sizeof(RURMarker) * size_t(scratch->markerCount));
        std::memcpy(document->regions, scratch->regions, sizeof(RURRegion) * size_t(scratch->regionCount));
        std::memcpy(document->loops, scratch->loops, sizeof document->loops);
        document->markerCount = scratch->markerCount;
        document->regionCount = scratch->regionCount;
        document->loopCount = scratch->loopCount;
        document->loopPlayback = scratch->loopPlayback;
        std::swap(document->broadcastChunk, scratch->broadcastChunk); // the scratch record frees the old one
        document->markersSorted = document->regionsSorted = 0;
        scratch->markerCount = scratch->regionCount = scratch->loopCount = 0; // names now the document's
        document->fileSpec = saved;
        document->sourceRefNum = scratch->sourceRefNum;
        document->fileType = scratch->fileType;
        document->compressionType = scratch->compressionType;
        document->compressionRatio = scratch->compressionRatio;
        document->bits = scratch->bits;
        document->rate = scratch->rate;
        document->modified = 0;
        document->audioEdited = 0;
        document->drawnStart = document->drawnEnd = -1;
        document->docBuffer.first = -1;
        document->docBuffer.channelMode = -1;
        document->docBuffer.file = nullptr;
    }
    RUR_ClearMarkerTables(scratch);
    if (scratch->editList)
        AAM_Kill(scratch->editList, false);
    if (scratch->broadcastChunk)
        ZephDisposePtr(scratch->broadcastChunk);
    ZephDisposePtr(reinterpret_cast<Ptr>(scratch));
}

} // namespace

void RUR_SetSaveDialog(RURSaveDialogProc dialog)
{
    sSaveDialog = dialog;
}

Boolean RUR_SaveAudioDocument(CFStringRef name, StandardFileReply* reply)
{
    return sSaveDialog && sSaveDialog(name, reply);
}

Boolean RUR_EnoughDiskSpace(RURWin*, const FSSpec* target)
{
    if (!gWin || !gWin->editList)
        return true;
    // 64-bit: a long stereo document at 32 bits needs more than 4 GB.
    const uint64_t needed = uint64_t(std::max(gWin->editList->length, 0)) * uint64_t(gBitDepthSetting) *
                            uint64_t(gWin->editList->channels);
    RUR_UpdateDisks();
    for (int16_t i = 0; i < numDrives; ++i)
        if (drives[i].vRefNum == target->vRefNum)
        {
            if (drives[i].freeBytes < needed)
            {
                RUR_ReportFormatError(kFormatNotEnoughDiskSpace);
                return false;
            }
            break;
        }
    return true;
}

Boolean RUR_FileExistsReplace(const FSSpec* target, Boolean* overwrite)
{
    *overwrite = false;
    // Existence is asked of the catalog, apart from whether the file could be read.
    FSSpec probe;
    if (FSMakeFSSpec(target->vRefNum, target->parID, target->name, &probe) == fnfErr)
        return true;
    const std::string text = "Are you sure you want to overwrite " + SpecName(*target) +
                             "?  This operation will replace the file and cannot be undone.";
    Str255 message, no, replace;
    PStrFromUTF8(text.c_str(), message);
    PStrFromUTF8("No", no);
    PStrFromUTF8("Overwrite", replace);
    if (RUR_StandardAlert(2, 0, message, nullptr, no, replace) != 2)
        return false;
    *overwrite = true;
    return true;
}

Boolean RUR_FileInUse(const FSSpec* spec, const RURWin* except)
{
    if (!availRUR)
        return false;
    for (int i = 0; i < kRURFileCount; ++i)
        if (availRUR[i].dataRef != 0 && SameSpec(availRUR[i].spec, *spec) &&
            RecordReferenced(&availRUR[i], except))
            return true;
    return false;
}

Boolean RUR_SaveFile(RURWin* document, int16_t mode, int16_t formatOverride, CFStringRef name, FSSpec target,
                     Boolean saveACopy)
{
    AAMEditList* list = document->editList;
    if (!list || list->editCount == 0)
        return false;
    if (numAQ.load() != 0)
    {
        RUR_ReportFormatError(kFormatSavePlaying);
        return false;
    }
    gWin = document;
    if (mode != 1)
        gCompressor = 1;
    if (!gBatchFileOrigDepth)
        gBitDepthSetting = int16_t(std::clamp(document->bits / 8, 1, 4));

    int16_t format = formatOverride != -1 ? formatOverride : document->fileType;
    if (mode == 2)
    {
        for (;;)
        {
            StandardFileReply reply{};
            if (!RUR_SaveAudioDocument(name, &reply) || !reply.sfGood)
                return false;
            Boolean overwrite = false;
            if (RUR_FileExistsReplace(&reply.sfFile, &overwrite))
            {
                target = reply.sfFile;
                break;
            }
        }
        format = gFileType;
        document->compressionType = CalculateCompressionMenuItem(gCompressor);
    }
    if (format == kRURFileWorkspace)
        format = kRURFileAIFF;
    if (gBitDepthSetting < 1 || gBitDepthSetting > 4)
        gBitDepthSetting = 2;
    // PARIS has no sample format above 24 bits: deeper documents are written at 24.
    if (format == kRURFileParis && gBitDepthSetting > 3)
        gBitDepthSetting = 3;

    const OutputKind* kind = OutputFor(format);
    if (!kind)
        return false; // written by writers of their own, not built here
    if (RUR_FileInUse(&target, document))
    {
        RUR_ReportFormatError(kFormatSaveTargetInUse);
        return false;
    }
    if (!RUR_EnoughDiskSpace(document, &target))
        return false;
    if (mode == 0 && (format == kRURFileSDII || format == kRURFileJamImage) && document->fileType == format &&
        !document->audioEdited && document->bits == gBitDepthSetting * 8)
        return RewriteSDIIResources(document, target);

    FSSpec temp;
    if (!CreateTemporary(target, *kind, &temp))
        return false;
    int16_t resRef = -1;
    if (UsesResourceFork(format))
    {
        FSpCreateResFile(&temp, kind->creator, kind->type, 0);
        if (ResError() == noErr)
            resRef = FSpOpenResFile(&temp, fsRdWrPerm);
        if (resRef == -1)
        {
            FileErrorText(ResError() != noErr ? ResError() : OSErr(ioErr), "Creating new file.");
            FSpDelete(&temp);
            return false;
        }
    }
    int16_t ref = 0;
    if (FileErrorText(FSpOpenDF(&temp, fsRdWrShPerm, &ref), "Opening temporary file. (1)"))
    {
        if (resRef != -1)
            CloseResFile(resRef);
        FSpDelete(&temp);
        RUR_ReportFormatError(kFormatSaveFailed);
        return false;
    }
    int result = 1;
    // Only AIFC carries compressed samples; every other output is written plain.
    const OSType compression =
        gCompressor > 1 && IsAIFF(format) ? CalculateCompressionMenuItem(gCompressor) : kTwos;
    const int64_t dataOffset = WriteHeader(document, format, ref, resRef, compression);
    if (dataOffset >= 0 && format == kRURFileSystem7)
        result = RUR_WriteSystemSevenSound(document, resRef) ? 0 : 1;
    else if (dataOffset >= 0 && format == kRURFileParis && gBitDepthSetting == 3)
        result = RUR_WriteParis24(document, ref) == noErr ? 0 : 1;
    else if (dataOffset >= 0 && compression != kTwos)
        result = WriteCompressed(document, ref, compression);
    else if (dataOffset >= 0)
        result = WriteSamples(document, format, ref, dataOffset);
    if (result == 0 && IsAIFF(format) && IsAIFF(document->fileType) && SourceOpen(document->sourceRefNum))
        RUR_PreserveIgnoredAIFFChunks(document->sourceRefNum, ref);
    if (result == 0 && (format == kRURFileSDII || format == kRURFileJamImage) &&
        document->fileType == format && SourceOpen(document->sourceRefNum))
        RUR_PreserveSDIIResources(document->fileSpec, resRef, document->bits == gBitDepthSetting * 8);
    if (resRef != -1)
    {
        CloseResFile(resRef);
        if (FileErrorText(ResError(), "Closing temporary file."))
            result = result == 0 ? 1 : result;
    }
    // The data must be on the disk before the file takes the target's place.
    if (result == 0 && FileErrorText(FSFlushFork(ref), "Closing temporary file."))
        result = 1;
    if (FileErrorText(FSClose(ref), "Closing temporary file."))
        result = result == 0 ? 1 : result;
    if (result != 0)
    {
        FSpDelete(&temp);
        if (result != 3) // the compressed writer has told the user already
            RUR_ReportFormatError(result == 2 ? kFormatSaveAborted : kFormatSaveFailed);
        return false;
    }
    FInfo info;
    if (!FileErrorText(FSpGetFInfo(&temp, &info), "Getting file info."))
    {
        info.fdCreator = kind->creator;
        info.fdType = kind->type;
        FileErrorText(FSpSetFInfo(&temp, &info), "Setting file info.");
    }

    const OSErr replaced = ReplaceTarget(temp, target);
    if (replaced != noErr)
    {
        // The existing file is as it was; the new audio stays in the temporary file.
        FileErrorText(replaced, "Renaming with unicode name.");
        RUR_ReportFormatError(kFormatSaveKeptTemporary, (SpecName(temp) + ".").c_str());
        return false;
    }
    // System 7 sounds are read by the movie import, so the document stays on its audio.
    if (!saveACopy && !gBatching && format != kRURFileSystem7)
        Reopen(document, target);
    return true;
}

void RUR_InstallFileFormats()
{
    RUR_InstallFormat(kRURFileAIFF, GetAIFFHeaderInfo, RUR_RetrieveAIFF);
    RUR_InstallFormat(kRURFileSonicAIFF, GetAIFFHeaderInfo, RUR_RetrieveAIFF);
    RUR_InstallFormat(kRURFileWAVE, RUR_ReadWAVEHeader, RUR_RetrieveRedbook);
    RUR_InstallFormat(kRURFileRedbook, nullptr, RUR_RetrieveRedbook);
    RUR_InstallFormat(kRURFileParis, GetParisHeaderInfo, RUR_RetrieveParis);
    RUR_InstallFormat(kRURFileSDII, GetSDIIHeaderInfo, RUR_RetrieveSDII);
    RUR_InstallFormat(kRURFileJamImage, GetSDIIHeaderInfo, RUR_RetrieveSDII);
}
