#include "editor/documents/rur_redux.h"

#include "editor/documents/aam.h"
#include "editor/common/apm_progress.h"
#include "platform/base/byte_order.h"
#include "platform/base/sample_kernels.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/rur_io.h"
#include "editor/common/rur_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using platform::FourCC;

uint8_t gComputeFileMax = 0;

namespace
{

constexpr ResType kOverviewType = FourCC("oVEW");
// A stored overview is trusted while the file's date and the date it was stored under are closer
// than this, in seconds.
constexpr int64_t kDateTolerance = 15001;

int32_t ValueWidth(int16_t bits)
{
    return bits > 16 ? 4 : 2;
}

int64_t Capacity(const RURFile* file)
{
    return (file->overviewHolder && file->overviewHolder->overview)
               ? GetPtrSize(file->overviewHolder->overview)
               : 0;
}

int32_t LoadValue(const Ptr overview, int64_t index, int32_t width)
{
    if (width == 2)
    {
        int16_t v;
        std::memcpy(&v, overview + index * 2, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, overview + index * 4, 4);
    return v;
}

void StoreValue(Ptr overview, int64_t index, int32_t width, int32_t v)
{
    if (width == 2)
    {
        const int16_t s = int16_t(v);
        std::memcpy(overview + index * 2, &s, 2);
    }
    else
        std::memcpy(overview + index * 4, &v, 4);
}

int32_t Magnitude(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : std::abs(v);
}

// Magnitude without its branch, for loops over many entries: the most negative value gives 2^31,
// which LargestMagnitude brings back to INT32_MAX as Magnitude gives it.
inline uint32_t UnsignedMagnitude(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return v < 0 ? 0u - u : u;
}

int32_t LargestMagnitude(uint32_t top)
{
    return int32_t(std::min<uint32_t>(top, INT32_MAX));
}

template <typename Value> uint32_t LargestUnsignedMagnitude(const Value* values, int64_t count)
{
    uint32_t top = 0;
    for (int64_t i = 0; i < count; ++i)
        top = std::max(top, UnsignedMagnitude(values[i]));
    return top;
}

int32_t SampleAt(const Ptr buffer, int64_t index, int16_t bits)
{
    if (bits <= 8)
        return int8_t(buffer[index]);
    if (bits <= 16)
    {
        int16_t v;
        std::memcpy(&v, buffer + index * 2, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, buffer + index * 4, 4);
    return v;
}

// Summarises frames [first, first + frames) already read into buffer as blocks from first / 256 on;
// a last block of fewer than 256 frames is summarised too. Mono and stereo 16- and 32-bit samples go
// through the block kernels a slice at a time; other layouts sample by sample.
void Summarise(int32_t& maxLevel, RURFile* file, const Ptr buffer, int32_t first, int32_t frames)
{
    const int16_t channels = std::max<int16_t>(file->channels, 1);
    const int32_t width = ValueWidth(file->bits);
    Ptr overview = file->overviewHolder->overview;
    const int64_t capacity = Capacity(file) / width;
    const bool kernel = (channels == 1 || channels == 2) && file->bits > 8;
    constexpr int32_t kSliceBlocks = 64;
    int32_t entries[kSliceBlocks * 2 * 2];
    for (int32_t b = 0; b * kOverviewBlock < frames; ++b)
    {
        const int32_t from = b * kOverviewBlock, to = std::min(frames, from + kOverviewBlock);
        const int64_t block = first / kOverviewBlock + b;
        const int32_t slot = b % kSliceBlocks;
        if (kernel && slot == 0)
        {
            const int32_t sliceFrames = std::min(frames - from, kSliceBlocks * kOverviewBlock);
            const int64_t at = int64_t(from) * channels;
            if (file->bits <= 16)
                platform::SummariseBlocks16(reinterpret_cast<const int16_t*>(buffer) + at, sliceFrames,
                                            channels, entries);
            else
                platform::SummariseBlocks32(reinterpret_cast<const int32_t*>(buffer) + at, sliceFrames,
                                            channels, entries);
        }
        for (int16_t c = 0; c < channels; ++c)
        {
            int32_t lo = 2147483647, hi = -2147483647;
            if (kernel)
            {
                lo = entries[(slot * channels + c) * 2];
                hi = entries[(slot * channels + c) * 2 + 1];
                // The largest magnitude of a block is that of its smallest or its largest sample.
                maxLevel = std::max({maxLevel, Magnitude(lo), Magnitude(hi)});
            }
            else
                for (int32_t f = from; f < to; ++f)
                {
                    const int32_t s = SampleAt(buffer, int64_t(f) * channels + c, file->bits);
                    lo = std::min(lo, s);
                    hi = std::max(hi, s);
                    maxLevel = std::max(maxLevel, Magnitude(s));
                }
            const int64_t index = (block * channels + c) * 2;
            if (index + 1 < capacity)
            {
                StoreValue(overview, index, width, lo);
                StoreValue(overview, index + 1, width, hi);
            }
        }
    }
}

// Packs the 24-bit samples of written frames in place as the writer packs them, in order from the
// first: each sample's 3 bytes land at or below its word, so packing up to a sample never touches the
// words of the samples after it, which may still be read for their entries.
class Packer
{
public:
    explicit Packer(Ptr samples) : mBytes(reinterpret_cast<uint8_t*>(samples)) {}
    // Packs the samples before sample `to` not packed yet.
    void PackTo(int64_t to)
    {
        if (to > mPacked)
            platform::Narrow32To24(mBytes + mPacked * 4, mBytes + mPacked * 3, to - mPacked, false);
        mPacked = std::max(mPacked, to);
    }
    // Where sample `at`'s packed bytes go.
    uint8_t* Destination(int64_t at) const { return mBytes + at * 3; }
    // Samples before `to` were packed by the caller.
    void Packed(int64_t to) { mPacked = std::max(mPacked, to); }

private:
    uint8_t* mBytes;
    int64_t mPacked = 0;
};

// Summarises written frames [first, first + frames), samples' first frame, which lie at frame
// `offset` of the block given to RUR_ReduxAddWritten (first on an overview block boundary), into the
// file's entries, without a level. Entries of 32-bit values are laid out as the block kernel gives
// them, so the blocks whose entries all lie within the overview are summarised straight into it (and
// packed on the way when packer is given); the rest (and 8- and 16-bit samples) go through Summarise.
void SummariseWritten(RURFile* file, const Ptr samples, int32_t offset, int32_t first, int32_t frames,
                      Packer* packer)
{
    const int16_t channels = std::max<int16_t>(file->channels, 1);
    const int32_t width = file->bits > 8 ? ValueWidth(file->bits) : 1;
    const Ptr words = samples + int64_t(offset) * channels * width;
    int32_t direct = 0;
    if (file->bits > 16 && (channels == 1 || channels == 2))
    {
        const int64_t firstBlock = first / kOverviewBlock;
        const int64_t fitting = Capacity(file) / 4 / (channels * 2); // blocks [0, fitting) fit whole
        const int64_t blocks =
            std::min<int64_t>(fitting - firstBlock, (int64_t(frames) + kOverviewBlock - 1) / kOverviewBlock);
        if (blocks > 0)
        {
            direct = int32_t(std::min<int64_t>(frames, blocks * kOverviewBlock));
            int32_t* entries =
                reinterpret_cast<int32_t*>(file->overviewHolder->overview) + firstBlock * channels * 2;
            const int32_t* from = reinterpret_cast<const int32_t*>(words);
            if (packer)
            {
                const int64_t at = int64_t(offset) * channels;
                packer->PackTo(at);
                platform::SummariseBlocks32Narrow24(from, packer->Destination(at), direct, channels, false,
                                                    entries);
                packer->Packed(at + int64_t(direct) * channels);
            }
            else
                platform::SummariseBlocks32(from, direct, channels, entries);
        }
    }
    if (direct < frames)
    {
        int32_t unused = 0;
        Summarise(unused, file, words + int64_t(direct) * channels * width, first + direct, frames - direct);
    }
}

// Summarises frames [from, to) of the file (from on a block boundary) by reading it; the progress
// display shows when the whole file is read.
int16_t Recompute(RURWin* window, RURFile* file, int32_t from, int32_t to)
{
    const int16_t channels = std::max<int16_t>(file->channels, 1);
    int32_t n = 0x80000;
    Ptr buffer = nullptr;
    while (!(buffer = ZephNewPtrClear(Size(channels) * n * (file->bits < 24 ? 4 : 8))))
        if ((n /= 2) < 512)
            return -1;
    const bool progress = from == 0 && to == file->frames;
    if (progress)
    {
        Str255 title;
        PStrFromUTF8("Updating display...", title);
        APM_ProgressInitiate(1, file->frames, 10, title, false);
    }
    int16_t result = 1;
    for (int32_t p = from; p < to;)
    {
        if (progress && APM_ProgressUpdate(p) == 2)
        {
            result = -1;
            break;
        }
        const int32_t count = std::min(n, to - p);
        const int32_t got = RUR_Retrieve(file, p, count, channels == 2 ? 2 : 0, buffer, false);
        if (got < 0)
        {
            result = -1;
            break;
        }
        if (got == 0)
            break;
        Summarise(window->maxLevel, file, buffer, p, got);
        p += got;
    }
    if (progress)
        APM_ProgressFinish();
    ZephDisposePtr(buffer);
    return result;
}

// Takes the stored overview when its size and date match the file; true when it was taken.
bool TakeStored(RURWin* window, RURFile* file)
{
    const int16_t saved = CurResFile();
    const int16_t ref = FSpOpenResFile(&file->spec, fsRdPerm);
    if (ref == -1)
        return false;
    bool valid = false;
    SetResLoad(false);
    Handle h = Get1Resource(kOverviewType, kOverviewResourceID);
    SetResLoad(true);
    const int16_t channels = std::max<int16_t>(file->channels, 1);
    const int32_t width = ValueWidth(file->bits);
    // The writer stores the entries of the whole blocks; the size must be what it writes.
    if (h && GetMaxResourceSize(h) == RUR_StoredReduxSize(file->frames, channels, file->bits))
    {
        const int64_t values = int64_t(file->frames / kOverviewBlock) * channels * 2;
        std::vector<uint8_t> bytes(size_t(values * width));
        if (!bytes.empty())
            ReadPartialResource(h, 0, bytes.data(), long(bytes.size()));
        if (ResError() == noErr && values * width <= Capacity(file))
        {
            for (int64_t i = 0; i < values; ++i)
            {
                const int32_t v = width == 2 ? int16_t(platform::ReadBE16(bytes.data(), size_t(i * 2)))
                                             : int32_t(platform::ReadBE32(bytes.data(), size_t(i * 4)));
                StoreValue(file->overviewHolder->overview, i, width, v);
                window->maxLevel = std::max(window->maxLevel, Magnitude(v));
            }
            int16_t id;
            ResType type;
            Str255 name;
            GetResInfo(h, &id, &type, name);
            const std::string text(reinterpret_cast<char*>(name + 1), name[0]);
            char* end = nullptr;
            const unsigned long stamp = std::strtoul(text.c_str(), &end, 10);
            CInfoPBRec pb{};
            Str63 fileName;
            std::memcpy(fileName, file->spec.name, size_t(file->spec.name[0]) + 1);
            pb.hFileInfo.ioNamePtr = fileName;
            pb.hFileInfo.ioVRefNum = file->spec.vRefNum;
            pb.hFileInfo.ioDirID = file->spec.parID;
            const OSErr err = PBGetCatInfoSync(&pb);
            if (!FileErrorText(err, "Getting file info for overview validity check.") && end != text.c_str())
                valid = std::llabs(int64_t(pb.hFileInfo.ioFlMdDat) - int64_t(stamp)) < kDateTolerance;
        }
        ReleaseResource(h);
    }
    CloseResFile(ref);
    UseResFile(saved);
    return valid;
}

// Blocks summarised by one entry of the flat overview's coarse level.
constexpr int32_t kCoarseBlocks = 64;

int32_t CoarseGroups(int32_t blocks)
{
    return (blocks + kCoarseBlocks - 1) / kCoarseBlocks;
}

// The flat overview holds, per document block and channel, min then max as 32-bit values; after them
// the same per group of 64 blocks, so that a zoomed-out column needs few look-ups however many
// blocks it covers.
void BuildFlat(RURWin* window)
{
    AAMEditList* list = window->editList;
    const int16_t channels = std::max<int16_t>(list->channels, 1);
    const int32_t blocks = (list->length + kOverviewBlock - 1) / kOverviewBlock;
    const int32_t groups = CoarseGroups(blocks);
    window->reduxCopy = ZephNewPtrClear((Size(blocks) + groups) * channels * 2 * 4 + 8);
    if (!window->reduxCopy)
        return;
    window->reduxCopyBlocks = blocks;
    int32_t* flat = reinterpret_cast<int32_t*>(window->reduxCopy);
    for (int32_t b = 0; b < blocks; ++b)
        for (int16_t c = 0; c < channels; ++c)
        {
            int32_t lo = 0, hi = 0;
            RUR_GetReduxPoint(window, b * kOverviewBlock, c, &lo, &hi);
            flat[(int64_t(b) * channels + c) * 2] = lo;
            flat[(int64_t(b) * channels + c) * 2 + 1] = hi;
        }
    int32_t* coarse = flat + int64_t(blocks) * channels * 2;
    for (int32_t g = 0; g < groups; ++g)
        for (int16_t c = 0; c < channels; ++c)
        {
            int32_t lo = 2147483647, hi = -2147483647;
            const int32_t end = std::min(blocks, (g + 1) * kCoarseBlocks);
            for (int32_t b = g * kCoarseBlocks; b < end; ++b)
            {
                lo = std::min(lo, flat[(int64_t(b) * channels + c) * 2]);
                hi = std::max(hi, flat[(int64_t(b) * channels + c) * 2 + 1]);
            }
            coarse[(int64_t(g) * channels + c) * 2] = lo;
            coarse[(int64_t(g) * channels + c) * 2 + 1] = hi;
        }
}

// The edit whose entries RUR_GetReduxPoint gives for frame: the last in the list that holds it, its
// end included, or -1. *changes is the first frame past frame at which an edit starts or stops
// holding frames, so the same edit is the answer for every frame in [frame, *changes).
int EditAt(AAMEditList* list, int32_t frame, int64_t* changes)
{
    const AAMEdit* edits = AAM_Edits(list);
    int found = -1;
    int64_t next = INT64_MAX;
    for (int i = 0; i < list->editCount; ++i)
    {
        const AAMEdit& e = edits[i];
        if (e.docStart <= frame && frame <= e.docEnd)
            found = i;
        if (e.docStart > frame)
            next = std::min<int64_t>(next, e.docStart);
        if (e.docEnd >= frame)
            next = std::min<int64_t>(next, int64_t(e.docEnd) + 1);
    }
    *changes = next;
    return found;
}

// The largest unsigned magnitude of the entries RUR_GetReduxPoint gives for the channels of the
// blocks starting at frame (a block's first frame) of a run of one edit.
uint32_t RunMagnitude(const AAMEdit& e, int64_t frame, int64_t blocks, int16_t channels)
{
    const RURFile* file = e.file;
    if (!file || !file->overviewHolder || !file->overviewHolder->overview)
        return 0;
    const int32_t width = ValueWidth(file->bits);
    const int16_t fileChannels = std::max<int16_t>(file->channels, 1);
    const int64_t capacity = Capacity(file);
    const Ptr overview = file->overviewHolder->overview;
    uint32_t top = 0;
    for (int64_t b = 0; b < blocks; ++b)
    {
        const int32_t at = int32_t(frame + b * kOverviewBlock);
        const int64_t block = int64_t(at - e.docStart + e.srcStart) / kOverviewBlock;
        for (int16_t c = 0; c < channels; ++c)
        {
            const int64_t index = c == 0 || fileChannels == 1 ? block * fileChannels * 2 : block * 4 + 2;
            if (index < 0 || (index + 2) * width > capacity)
                continue;
            top = std::max({top, UnsignedMagnitude(LoadValue(overview, index, width)),
                            UnsignedMagnitude(LoadValue(overview, index + 1, width))});
        }
    }
    return top;
}

} // namespace

namespace
{

// RUR_ReduxAddWritten, packing the samples as it goes when packer is given.
void AddWritten(RURFile* file, const Ptr samples, int32_t first, int32_t frames, Packer* packer)
{
    RUROverviewHolder* holder = file->overviewHolder;
    if (!holder || !holder->overview || frames <= 0)
        return;
    const int16_t channels = std::max<int16_t>(file->channels, 1);
    const int32_t width = ValueWidth(file->bits);
    const int64_t capacity = Capacity(file) / width;
    const int32_t end = first + frames;
    const bool written = holder->writtenFrom < holder->writtenTo;
    // A block the new frames cover from its start to its end (or the file's end) is summarised
    // afresh, those in a row at once; a block they cover in part is summarised over that part and,
    // when frames of it were written before, merged with its entry.
    int32_t wholeFrom = -1;
    auto flushWhole = [&](int32_t to) {
        if (wholeFrom >= 0 && to > wholeFrom)
            SummariseWritten(file, samples, wholeFrom - first, wholeFrom, to - wholeFrom, packer);
        wholeFrom = -1;
    };
    for (int32_t blockStart = first / kOverviewBlock * kOverviewBlock; blockStart < end; blockStart += kOverviewBlock)
    {
        const int32_t blockEnd = std::min(blockStart + kOverviewBlock, std::max(file->frames, end));
        const int32_t from = std::max(blockStart, first), to = std::min(blockEnd, end);
        if (from == blockStart && to == blockEnd)
        {
            if (wholeFrom < 0)
                wholeFrom = blockStart;
            continue;
        }
        flushWhole(blockStart);
        const bool merge = written && holder->writtenFrom < blockEnd && holder->writtenTo > blockStart;
        const int64_t block = blockStart / kOverviewBlock;
        for (int16_t c = 0; c < channels; ++c)
        {
            const int64_t index = (block * channels + c) * 2;
            if (index + 1 >= capacity)
                continue;
            int32_t lo = 2147483647, hi = -2147483647;
            for (int32_t f = from; f < to; ++f)
            {
                const int32_t v = SampleAt(samples, int64_t(f - first) * channels + c, file->bits);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            if (merge)
            {
                lo = std::min(lo, LoadValue(holder->overview, index, width));
                hi = std::max(hi, LoadValue(holder->overview, index + 1, width));
            }
            StoreValue(holder->overview, index, width, lo);
            StoreValue(holder->overview, index + 1, width, hi);
        }
    }
    flushWhole(end);
    holder->writtenFrom = written ? std::min(holder->writtenFrom, first) : first;
    holder->writtenTo = written ? std::max(holder->writtenTo, end) : end;
}

} // namespace

void RUR_ReduxAddWritten(RURFile* file, const Ptr samples, int32_t first, int32_t frames)
{
    AddWritten(file, samples, first, frames, nullptr);
}

void RUR_ReduxAddWrittenAndPack(RURFile* file, Ptr samples, int32_t first, int32_t frames)
{
    Packer packer(samples);
    AddWritten(file, samples, first, frames, &packer);
    packer.PackTo(int64_t(std::max(frames, 0)) * std::max<int16_t>(file->channels, 1));
}

Boolean RUR_ReduxWrittenWhole(const RURFile* file)
{
    const RUROverviewHolder* holder = file->overviewHolder;
    return holder && holder->overview && holder->writtenFrom == 0 && holder->writtenTo == file->frames &&
           file->frames > 0;
}

void RUR_ReduxForgetWritten(RURFile* file)
{
    if (file->overviewHolder)
        file->overviewHolder->writtenFrom = file->overviewHolder->writtenTo = 0;
}

int16_t RUR_RecalculateReduxRange(RURWin* window, RURFile* file, int32_t from, int32_t to)
{
    if (!file->overviewHolder || !file->overviewHolder->overview)
        return -1;
    from = std::max(0, from) / kOverviewBlock * kOverviewBlock;
    to = int32_t(std::min<int64_t>(file->frames, (int64_t(to) + kOverviewBlock - 1) / kOverviewBlock * kOverviewBlock));
    if (from >= to)
        return 0;
    return Recompute(window, file, from, to) == -1 ? -1 : 0;
}

void RUR_ReduxTakeMax(RURWin* window, const RURFile* file)
{
    const RUROverviewHolder* holder = file->overviewHolder;
    if (!holder || !holder->overview)
        return;
    const int32_t width = ValueWidth(file->bits);
    const int64_t blocks = (int64_t(file->frames) + kOverviewBlock - 1) / kOverviewBlock;
    const int64_t values = std::min<int64_t>(blocks * std::max<int16_t>(file->channels, 1) * 2, Capacity(file) / width);
    const uint32_t top =
        width == 2 ? LargestUnsignedMagnitude(reinterpret_cast<const int16_t*>(holder->overview), values)
                   : LargestUnsignedMagnitude(reinterpret_cast<const int32_t*>(holder->overview), values);
    window->maxLevel = std::max(window->maxLevel, LargestMagnitude(top));
}

int64_t RUR_StoredReduxSize(int32_t frames, int16_t channels, int16_t bits)
{
    return int64_t(frames) * channels * ValueWidth(bits) / 128;
}

int16_t RUR_RecalculateRedux(RURWin* window, RURFile* file, Boolean force)
{
    if (!file->overviewHolder || !file->overviewHolder->overview)
        return -1;
    if (!force && TakeStored(window, file))
    {
        // The stored entries cover the whole blocks; the last part block is summarised from the file.
        const int32_t tail = file->frames / kOverviewBlock * kOverviewBlock;
        if (tail < file->frames && Recompute(window, file, tail, file->frames) == -1)
            return -1;
        if (gComputeFileMax)
            RUR_ComputeWinMax(window);
        return 0;
    }
    return Recompute(window, file, 0, file->frames);
}

Boolean RUR_WriteReduxToFile(RURWin* window, const StandardFileReply* reply)
{
    if (window->hidden)
        return true;
    AAMEditList* list = window->editList;
    if (list->editCount == 0)
        return false;
    RURFile* file = AAM_Edits(list)[0].file;
    if (!file || !file->overviewHolder || !file->overviewHolder->overview)
        return false;
    const int16_t channels = std::max<int16_t>(list->channels, 1);
    const int32_t width = ValueWidth(window->bits);
    const int64_t size = RUR_StoredReduxSize(list->length, channels, window->bits);
    Handle data = ZephNewHandleClear(Size(size));
    FSSpec spec = reply->sfFile;
    FInfo info{};
    if (!data || FSpGetFInfo(&spec, &info) != noErr)
    {
        ZephDisposeHandle(data);
        return false;
    }
    const int16_t saved = CurResFile();
    int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    if (ref == -1 && (ResError() == resNotFound || ResError() == resFNotFound || ResError() == eofErr))
    {
        FSpCreateResFile(&spec, info.fdCreator, info.fdType, 0);
        ref = FSpOpenResFile(&spec, fsRdWrPerm);
    }
    if (ref == -1)
    {
        ZephDisposeHandle(data);
        UseResFile(saved);
        return false;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(*data);
    const int32_t blocks = list->length / kOverviewBlock;
    for (int32_t b = 0; b < blocks; ++b)
        for (int16_t c = 0; c < channels; ++c)
        {
            int32_t lo = 0, hi = 0;
            RUR_GetReduxPoint(window, b * kOverviewBlock, c, &lo, &hi);
            const int64_t at = (int64_t(b) * channels + c) * 2 * width;
            if (at + 2 * width > size)
                continue;
            if (width == 2)
            {
                platform::WriteBE16(out + at, uint16_t(lo));
                platform::WriteBE16(out + at + 2, uint16_t(hi));
            }
            else
            {
                platform::WriteBE32(out + at, uint32_t(lo));
                platform::WriteBE32(out + at + 4, uint32_t(hi));
            }
        }
    if (Handle old = Get1Resource(kOverviewType, kOverviewResourceID))
    {
        RemoveResource(old);
        DisposeHandle(old);
        UpdateResFile(ref);
    }
    CInfoPBRec pb{};
    Str63 fileName;
    std::memcpy(fileName, spec.name, size_t(spec.name[0]) + 1);
    pb.hFileInfo.ioNamePtr = fileName;
    pb.hFileInfo.ioVRefNum = spec.vRefNum;
    pb.hFileInfo.ioDirID = spec.parID;
    FileErrorText(PBGetCatInfoSync(&pb), "Getting file info for overview validity check.");
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "%ul", unsigned(pb.hFileInfo.ioFlMdDat));
    Str255 name;
    name[0] = uint8_t(n);
    std::memcpy(name + 1, stamp, size_t(n));
    AddResource(data, kOverviewType, kOverviewResourceID, name);
    if (ResError() == noErr)
        WriteResource(data);
    else
        ZephDisposeHandle(data);
    UpdateResFile(ref);
    CloseResFile(ref);
    UseResFile(saved);
    FlushVol(nullptr, spec.vRefNum);
    return true;
}

void RUR_GetReduxPoint(RURWin* window, int32_t frame, int16_t channel, int32_t* min, int32_t* max)
{
    AAMEditList* list = window->editList;
    int found = -1;
    for (int i = 0; i < list->editCount; ++i)
        if (AAM_Edits(list)[i].docStart <= frame && frame <= AAM_Edits(list)[i].docEnd)
            found = i;
    if (found < 0)
        return;
    const AAMEdit& e = AAM_Edits(list)[found];
    RURFile* file = e.file;
    if (!file || !file->overviewHolder || !file->overviewHolder->overview)
        return;
    const int32_t width = ValueWidth(file->bits);
    const int16_t channels = std::max<int16_t>(file->channels, 1);
    const int64_t block = int64_t(frame - e.docStart + e.srcStart) / kOverviewBlock;
    const int64_t index = channel == 0 || channels == 1 ? block * channels * 2 : block * 4 + 2;
    if (index < 0 || (index + 2) * width > Capacity(file))
        return;
    *min = LoadValue(file->overviewHolder->overview, index, width);
    *max = LoadValue(file->overviewHolder->overview, index + 1, width);
}

void RUR_GetReduxPointFast(RURWin* window, int32_t frame, int16_t channel, int32_t* min, int32_t* max)
{
    if (!window->reduxCopy)
    {
        RUR_GetReduxPoint(window, frame, channel, min, max);
        return;
    }
    const int16_t channels = std::max<int16_t>(window->editList->channels, 1);
    const int32_t block = frame / kOverviewBlock;
    if (block < 0 || block >= window->reduxCopyBlocks)
        return;
    const int32_t* flat = reinterpret_cast<const int32_t*>(window->reduxCopy);
    const int64_t index = (int64_t(block) * channels + (channel == 0 || channels == 1 ? 0 : 1)) * 2;
    *min = flat[index];
    *max = flat[index + 1];
}

void RUR_GetReduxPointRanged(RURWin* window, int32_t start, int32_t count, int16_t channel, int32_t* min,
                             int32_t* max)
{
    AAMEditList* list = window->editList;
    // In 64 bits: a start late in a long document plus the count can pass 32 bits.
    const int32_t end = int32_t(std::min<int64_t>(int64_t(start) + count, list->length));
    if (!window->reduxCopy)
        BuildFlat(window);
    *min = 0;
    *max = 0;
    if (!window->reduxCopy)
        return;
    const int16_t channels = std::max<int16_t>(list->channels, 1);
    const int32_t* flat = reinterpret_cast<const int32_t*>(window->reduxCopy);
    int32_t lo = 2147483647, hi = -2147483647;
    bool any = false;
    const int32_t first = std::max(0, start / kOverviewBlock);
    const int32_t last = std::min(end / kOverviewBlock, window->reduxCopyBlocks);
    if (channel != 2 || channels != 2)
    {
        // One channel's entries: whole groups of blocks from the coarse level, the blocks at either
        // end one by one.
        const int c = (channel == 1 && channels == 2) ? 1 : 0;
        const int32_t stride = channels * 2;
        const int32_t* fine = flat + 2 * c;
        const int32_t* coarse = flat + int64_t(window->reduxCopyBlocks) * stride + 2 * c;
        int32_t b = first;
        for (; b < last && b % kCoarseBlocks != 0; ++b)
        {
            lo = std::min(lo, fine[int64_t(b) * stride]);
            hi = std::max(hi, fine[int64_t(b) * stride + 1]);
        }
        for (; b + kCoarseBlocks <= last; b += kCoarseBlocks)
        {
            const int32_t* entry = coarse + int64_t(b / kCoarseBlocks) * stride;
            lo = std::min(lo, entry[0]);
            hi = std::max(hi, entry[1]);
        }
        for (; b < last; ++b)
        {
            lo = std::min(lo, fine[int64_t(b) * stride]);
            hi = std::max(hi, fine[int64_t(b) * stride + 1]);
        }
        if (last > first)
        {
            *min = lo;
            *max = hi;
        }
        return;
    }
    // Both channels of a stereo document: the mean of the two.
    for (int32_t b = first; b < last; ++b)
    {
        const int32_t* entry = flat + int64_t(b) * 4;
        lo = std::min(lo, int32_t((int64_t(entry[0]) + entry[2]) / 2));
        hi = std::max(hi, int32_t((int64_t(entry[1]) + entry[3]) / 2));
        any = true;
    }
    if (any)
    {
        *min = lo;
        *max = hi;
    }
}

int32_t RUR_ComputeWinMax(RURWin* window)
{
    window->maxLevel = 0;
    AAMEditList* list = window->editList;
    const int16_t channels = std::max<int16_t>(list->channels, 1);
    if (window->reduxCopy)
    {
        for (int16_t c = 0; c < channels; ++c)
            for (int32_t frame = 0; frame < list->length; frame += kOverviewBlock)
            {
                int32_t lo = 0, hi = 0;
                RUR_GetReduxPointFast(window, frame, c, &lo, &hi);
                window->maxLevel = std::max({window->maxLevel, Magnitude(hi), Magnitude(lo)});
            }
        return window->maxLevel;
    }
    // Without the flat copy, the entries RUR_GetReduxPoint gives for each block, taken a run of blocks
    // of one edit at a time rather than looking the edit up again for every block and channel.
    uint32_t top = 0;
    for (int64_t frame = 0; frame < list->length;)
    {
        int64_t changes = 0;
        const int found = EditAt(list, int32_t(frame), &changes);
        const int64_t blocks =
            (std::min<int64_t>(changes, list->length) - frame + kOverviewBlock - 1) / kOverviewBlock;
        if (found >= 0)
            top = std::max(top, RunMagnitude(AAM_Edits(list)[found], frame, blocks, channels));
        frame += blocks * kOverviewBlock;
    }
    window->maxLevel = LargestMagnitude(top);
    return window->maxLevel;
}
