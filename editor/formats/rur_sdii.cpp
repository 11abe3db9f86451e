/*
 * Reads and writes what a Sound Designer II file keeps in its resource fork: the sample format as
 * three text resources, and the marker, loop and region lists as packed big-endian records.
 * GetSDIIHeaderInfo checks the format first, then reads markers, loops and regions in that order
 * into the window's tables. RUR_WriteSDIIHeader removes the old resources and writes the lists
 * back from those tables, while RUR_PreserveSDIIResources carries over resources of other types.
 * The Resource Manager's current file is shared state: the helpers look up and add in whichever
 * file is current, so their callers select the fork first and put the previous one back
 * afterwards.
 */
#include "editor/formats/rur_sdii.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "platform/base/byte_order.h"
#include "platform/files/resources.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using platform::FourCC;
using platform::ReadBE16;
using platform::ReadBE32;
using platform::WriteBE16;
using platform::WriteBE32;

namespace
{

constexpr ResType kStringType = FourCC("STR ");
constexpr ResType kMarkerType = FourCC("sdML");
constexpr ResType kLoopType = FourCC("sdLL");
constexpr ResType kRegionType = FourCC("ddRL");
constexpr ResType kOverviewType = FourCC("oVEW");
constexpr ResType kOldOverviewType = FourCC("ddOV");
constexpr OSType kTypeIRcf = FourCC("IRcf");

// The three lists share ID 1000 with the sample size, which causes no clash because resources are
// told apart by type as well as ID.
constexpr int16_t kSampleSizeID = 1000, kSampleRateID = 1001, kChannelsID = 1002, kListID = 1000;
// Files of Finder type 'IRcf' number their resources from 2000.
constexpr int16_t kIRcfOffset = 1000;

constexpr int32_t kMarkerHeader = 8;
constexpr int32_t kMarkerRecord = 20; // before the name
constexpr int16_t kMarkerTag = 0x5F6E;
constexpr int32_t kLoopHeader = 8;
// Start and end positions, a number, a tag and a parameter: 4 + 4 + 2 + 2 + 2 bytes.
constexpr int32_t kLoopRecord = 14;
constexpr int16_t kLoopTag = 117;
constexpr int32_t kRegionHeader = 18;
constexpr int32_t kRegionHeaderCount = 12; // the header bytes after its first six
constexpr int32_t kRegionRecord = 56;
// The name's count byte stands here and its characters fill the rest of the record: 24 + 1 + 31 =
// 56.
constexpr int32_t kRegionNameAt = 24;
constexpr int kRegionNameMax = 31;
constexpr int kSDIIMaxMarkersRead = kMaxMarkers - 1; // the table keeps one slot free
constexpr int kSDIIMaxRegionsRead = kMaxRegions - 1;
constexpr int kMaxRemovals = 10;

// Copies a resource's data so that parsing works on bounded bytes of its own, whatever later
// becomes of the handle. A null or unloaded handle gives an empty vector, so callers cannot tell a
// missing resource from an empty one.
std::vector<uint8_t> HandleBytes(Handle h)
{
    if (!h || !*h)
        return {};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

// The text of a 'STR ' resource (a count byte and characters), bounded by the resource.
std::string StringOf(Handle h)
{
    const std::vector<uint8_t> bytes = HandleBytes(h);
    if (bytes.empty())
        return {};
    // The count byte is not taken at its word: a count of 9 in a resource of 4 bytes gives 3
    // characters.
    const size_t length = std::min<size_t>(bytes[0], bytes.size() - 1);
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), length);
}

// The message of a Resource Manager failure: what went wrong in words, then the code as a detail.
void ReportWithCode(int16_t code, OSErr err)
{
    // The words, then while opening what to do, then the code in brackets at the end.
    const char* words = RUR_OSErrText(err);
    // Where the error has no words of its own, a general sentence stands in, so the message still
    // gives a reason before the number.
    std::string said = words ? words : "Its resources are missing or damaged. ";
    if (!RUR_OpeningFileName().empty() && RUR_FormatErrorAdvice(code))
        said +=
            std::string(said.empty() || said.back() == ' ' ? " " : "  ") + RUR_FormatErrorAdvice(code) + " ";
    char text[1024];
    // The text for the code is itself the format and receives the words and then the number, so a
    // code passed to this function needs a text with places for a string and an int, in that
    // order.
    std::snprintf(text, sizeof text, RUR_FormatErrorText(code), said.c_str(), int(err));
    ErrMessText(RUR_OpeningMessage(code, text, false).c_str(), 0);
}

// Shows a pending Resource Manager error and goes on.
void ReportResError()
{
    // ResError holds the result of the latest Resource Manager call, so this has to run before
    // another such call replaces it.
    const OSErr err = ResError();
    if (err == noErr)
        return;
    ReportWithCode(kFormatSDIIResourceError, err);
}

// Makes the fixed 256-byte block in which a marker keeps its name. At most 255 bytes are copied
// into the cleared block, so the name ends with a zero. Null when there is no memory.
char* NewSDIINameBlock(const std::string& name)
{
    char* block = ZephNewPtrClear(256);
    if (block)
        std::memcpy(block, name.data(), std::min<size_t>(name.size(), 255));
    return block;
}

// Appends one marker at the end of the table. False when the table is full or the name block
// cannot be made; the count rises only after both have succeeded, so a failure leaves the table's
// length as it was.
bool AddMarker(RURWin* window, int16_t id, int32_t position, const std::string& name)
{
    if (window->markerCount >= kSDIIMaxMarkersRead)
        return false;
    RURMarker& m = window->markers[window->markerCount];
    m.name = NewSDIINameBlock(name);
    if (!m.name)
        return false;
    m.markerID = id;
    m.position = position;
    m.cursorReference = 0;
    m.followsEdits = 1;
    m.spare = 0;
    ++window->markerCount;
    // The marker went in at the end, whatever its position, so the table can no longer count as
    // sorted.
    window->markersSorted = 0;
    return true;
}

// The markers of 'sdML', each record bounded by the resource. 0, or the refusal's code.
int16_t ReadSDIIMarkers(const std::vector<uint8_t>& list, RURWin* window)
{
    // No resource at all means no markers; one too short for its header is refused as damaged.
    if (list.size() < size_t(kMarkerHeader))
        return list.empty() ? 0 : kFormatMarkersPastChunk;
    // The count is signed: a negative one passes the limit below, runs no loop and reads as no
    // markers.
    const int count = int16_t(ReadBE16(list.data(), 6));
    if (count > kSDIIMaxMarkersRead)
        return kFormatSDIITooManyMarkers;
    size_t at = kMarkerHeader;
    for (int i = 0; i < count; ++i)
    {
        // The fixed 20 bytes must lie inside the resource before the position, ID and name length
        // are read from them.
        if (at + kMarkerRecord > list.size())
            return kFormatMarkersPastChunk;
        const int32_t position = int32_t(ReadBE32(list.data(), at + 4));
        const int16_t id = int16_t(ReadBE16(list.data(), at + 14));
        const uint32_t length = ReadBE32(list.data(), at + 16);
        // A name has to fit the 255 characters of a name block and end inside the resource;
        // otherwise the start of the next record could not be trusted either.
        if (length > 255 || at + kMarkerRecord + length > list.size())
            return kFormatSDIIMarkerName;
        const std::string name(reinterpret_cast<const char*>(list.data() + at + kMarkerRecord), length);
        if (!AddMarker(window, id, position, name))
            break;
        // Records vary in size and have no padding: a marker with a 5-letter name takes 25 bytes,
        // so the first record at 8 is followed by one at 33.
        at += kMarkerRecord + length;
    }
    return 0;
}

// The loops of 'sdLL': each adds its two markers after the others, as many as the tables hold.
void ReadSDIILoops(const std::vector<uint8_t>& list, RURWin* window)
{
    if (list.size() < size_t(kLoopHeader))
        return;
    const int declared = int16_t(ReadBE16(list.data(), 6));
    const int fit = int((list.size() - kLoopHeader) / kLoopRecord);
    // The declared count is held to the whole records present and to the loop table. A list of 40
    // bytes has room for (40 - 8) / 14 = 2 loops, whatever it declares, and a negative count gives
    // none.
    const int count = std::min({declared, fit, kMaxLoops});
    for (int i = 0; i < count; ++i)
    {
        const size_t at = kLoopHeader + size_t(i) * kLoopRecord;
        const int32_t start = int32_t(ReadBE32(list.data(), at));
        const int32_t end = int32_t(ReadBE32(list.data(), at + 4));
        const int16_t param = int16_t(ReadBE16(list.data(), at + 12));
        // The file stores positions, not marker IDs, so IDs are made from the marker count at this
        // moment: with 3 markers already in the table, the loop's pair becomes 1003 and 1004. This
        // is why the stored markers are read before the loops.
        const int16_t first = int16_t(window->markerCount + 1000);
        if (!AddMarker(window, first, start, "Loop " + std::to_string(i + 1) + "-1"))
            return;
        const int16_t second = int16_t(window->markerCount + 1000);
        if (!AddMarker(window, second, end, "Loop " + std::to_string(i + 1) + "-2"))
            return;
        window->loops[window->loopCount++] = RURLoop{1, param, first, second};
    }
}

// Removes every resource of the type and ID (up to ten copies), updating the file after each.
void RemoveAll(ResType type, int16_t id, int16_t ref)
{
    for (int i = 0; i < kMaxRemovals; ++i)
    {
        // Looked up afresh on each pass, because removing one copy brings the next one with the
        // same ID into reach.
        Handle h = Get1Resource(type, id);
        if (!h)
            break;
        RemoveResource(h);
        // RemoveResource takes the entry out of the resource map but leaves the data in memory, so
        // the handle is freed here.
        DisposeHandle(h);
        UpdateResFile(ref);
    }
}

// Returns a new plain handle that belongs to the caller, or null when there is no memory. A size
// of 0 gives an empty handle and copies nothing.
Handle CopyToHandle(const void* bytes, Size size)
{
    Handle h = ZephNewHandle(size);
    if (h && size > 0)
        std::memcpy(*h, bytes, size_t(size));
    return h;
}

// Adds the bytes as a resource to the current resource file; ref only names the file to update, so
// the caller must have made that same file current. Failures are shown and the function returns,
// which lets the caller go on with its other resources. The context is used only for the message
// about memory.
void AddBytes(const std::vector<uint8_t>& bytes, ResType type, int16_t id, const char* name, int16_t ref,
              const char* context)
{
    Handle h = CopyToHandle(bytes.data(), Size(bytes.size()));
    if (!h)
    {
        FileErrorText(memFullErr, context);
        return;
    }
    Str255 pname;
    PStrFromUTF8(name, pname);
    AddResource(h, type, id, pname);
    if (ResError() != noErr)
    {
        ReportResError();
        // A handle that was not added still belongs to this function. After a successful
        // AddResource it belongs to the resource map and must not be disposed of here.
        DisposeHandle(h);
        return;
    }
    UpdateResFile(ref);
}

// Text beyond 255 bytes is cut, since the count has one byte. The text "2" is stored as the byte 1
// followed by the character 2.
void AddString(const std::string& text, int16_t id, const char* name, int16_t ref)
{
    // A Pascal string: its length, then its bytes.
    const size_t n = std::min<size_t>(text.size(), 255);
    std::vector<uint8_t> bytes(n + 1);
    bytes[0] = uint8_t(n);
    std::copy_n(text.data(), n, bytes.data() + 1);
    AddBytes(bytes, kStringType, id, name, ref, "Copying data in memory.");
}

// Turns a marker ID into the position that the lists store. An ID that is not in the table gives
// 0.
int32_t MarkerPosition(RURWin* doc, int16_t id)
{
    const int16_t index = FindMarker(doc, id);
    return index >= 0 ? doc->markers[index].position : 0;
}

} // namespace

Boolean GetSDIIHeaderInfo(RURFile* file, RURWin* window)
{
    const int16_t previous = CurResFile();
    FInfo info{};
    FSpGetFInfo(&file->spec, &info);
    // Added to the IDs looked up below: the sample size is resource 1000 in an ordinary file and
    // 2000 in one of type 'IRcf'.
    const int16_t base = info.fdType == kTypeIRcf ? kIRcfOffset : 0;
    const int16_t ref = FSpOpenResFile(&file->spec, fsCurPerm);
    if (ref == -1)
    {
        ReportWithCode(kFormatSDIIOpenResource, ResError());
        return false;
    }
    UseResFile(ref);
    if (ResError() != noErr)
    {
        ReportWithCode(kFormatSDIIUseResource, ResError());
        CloseResFile(ref);
        UseResFile(previous);
        return false;
    }
    // The single way out after the fork has been opened and selected: it empties the marker
    // tables, so that no half-read list stays in the window, closes the fork and makes the
    // previous file current again. Code 0 means that the user has already been told.
    auto fail = [&](int16_t code)
    {
        if (code)
            RUR_ReportFormatError(code);
        if (window)
            RUR_ClearMarkerTables(window);
        CloseResFile(ref);
        UseResFile(previous);
        return false;
    };

    Handle h = Get1Resource(kStringType, int16_t(kSampleSizeID + base));
    if (!h)
        return fail(kFormatSDIINoSampleSize);
    long size = 0;
    const std::string sizeText = StringOf(h);
    ReportResError();
    // The resource holds bytes per sample as text, so "2" means 16 bits. Text without a number
    // becomes 0, which the depth test below refuses.
    if (std::sscanf(sizeText.c_str(), "%2ld", &size) != 1)
        size = 0;
    const int16_t bits = int16_t(size * 8);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(kFormatSDIIBits);

    h = Get1Resource(kStringType, int16_t(kSampleRateID + base));
    if (!h)
        return fail(kFormatSDIINoRate);
    double rate = 0;
    const std::string rateText = StringOf(h);
    ReportResError();
    // A resource that holds no number holds no rate; a number outside what can play (NaN, infinite,
    // negative or zero among them) is said to be so, never taken for a permissions problem.
    if (std::sscanf(rateText.c_str(), "%lf", &rate) != 1)
        return fail(kFormatSDIINoRate);
    if (!RUR_FileRateAcceptable(rate))
        return fail(kFormatRateOutOfRange);

    h = Get1Resource(kStringType, int16_t(kChannelsID + base));
    if (!h)
        return fail(kFormatSDIINoChannels);
    long channels = 0;
    const std::string channelText = StringOf(h);
    ReportResError();
    // The range test also keeps 0 out of the division that gives the frame count.
    if (std::sscanf(channelText.c_str(), "%2ld", &channels) != 1 || channels < 1 || channels > 2)
        return fail(kFormatSDIIChannels);

    int64_t eof = 0;
    if (FileErrorText(GetEOF(file->dataRef, &eof), "Getting end of SDII file."))
        return fail(0);
    // Only whole frames count: 1003 bytes of 16-bit stereo make 1003 / 4 = 250 frames, and the
    // last 3 bytes are left out.
    const int64_t frames = eof / (channels * (bits / 8));
    if (frames > INT32_MAX)
        return fail(kFormatTooLong);
    // The record is filled only after size, rate, channels and length have all passed. A refusal
    // of the markers or regions comes later and leaves these fields set, though the result is
    // false.
    file->bits = bits;
    file->rate = rate;
    file->channels = int16_t(channels);
    file->frames = int32_t(frames);
    file->dataOffset = 0;
    file->compressionType = FourCC("raw ");
    file->compressionRatio = 1.0;

    if (window)
    {
        // Markers are appended at markerCount, so both counts start from 0 before the lists are
        // read.
        window->markerCount = 0;
        window->loopCount = 0;
        const int16_t code =
            ReadSDIIMarkers(HandleBytes(Get1Resource(kMarkerType, int16_t(kListID + base))), window);
        if (code)
            return fail(code);
        ReadSDIILoops(HandleBytes(Get1Resource(kLoopType, int16_t(kListID + base))), window);
        // RUR_ReadRegionsFromFile shows its own message, hence the code 0.
        if (!RUR_ReadRegionsFromFile(window, ref))
            return fail(0);
    }
    CloseResFile(ref);
    UseResFile(previous);
    return true;
}

Boolean RUR_RetrieveSDII(RURFile* file, int32_t start, int32_t* count, int16_t channelMode, Ptr buffer,
                         Boolean async)
{
    // Big-endian integers from the first byte, as every workspace holds them.
    return RUR_RetrieveRUR(file, start, count, channelMode, buffer, async);
}

// Opens the fork for itself and restores the current file before returning. A fork that cannot be
// opened gives the same result as a missing channel resource, with no message, and in both cases
// the four outputs are left untouched.
Boolean RUR_GetGenericSDIIInfo(FSSpec spec, int16_t* lowKey, int16_t* rootKey, int16_t* highKey,
                               int16_t* channels)
{
    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&spec, fsCurPerm);
    if (ref == -1)
        return true;
    UseResFile(ref);
    Handle h = Get1Resource(kStringType, kChannelsID);
    Boolean missing = h == nullptr;
    if (h)
    {
        long n = 0;
        if (std::sscanf(StringOf(h).c_str(), "%ld", &n) != 1)
            n = 0;
        *channels = int16_t(std::clamp<long>(n, 0, 32767));
        // Nothing here reads keys from the file, so a usable one gets the whole range 0 to 127
        // with root key 60. With more than two channels the keys stay as the caller had them,
        // while the channel count is still set.
        if (n > 2)
            RUR_ReportFormatError(kFormatSDIIChannels);
        else
        {
            *rootKey = 60;
            *lowKey = 0;
            *highKey = 127;
        }
    }
    CloseResFile(ref);
    UseResFile(previous);
    return missing;
}

// Stores the numbers as text, in the form GetSDIIHeaderInfo reads: 16 bits as "2", a rate of 44100
// as "44100.000000". Nothing is removed first, so a fork that already has these resources must be
// cleared of them by the caller, as RUR_WriteSDIIHeader does.
Boolean RUR_WriteSDIIResources(int16_t ref, int16_t channels, double rate, int16_t bits)
{
    const int16_t previous = CurResFile();
    if (previous != ref)
        UseResFile(ref);
    char text[64];
    std::snprintf(text, sizeof text, "%d", bits / 8);
    AddString(text, kSampleSizeID, "sample-size", ref);
    std::snprintf(text, sizeof text, "%lf", rate);
    AddString(text, kSampleRateID, "sample-rate", ref);
    std::snprintf(text, sizeof text, "%d", channels);
    AddString(text, kChannelsID, "channels", ref);
    if (previous != ref)
        UseResFile(previous);
    return true;
}

// Clears the old resources before adding the new ones, since AddResource does not replace an entry
// with the same type and ID. The fork stays current until the regions are written, because
// AddBytes adds to the current file.
Boolean RUR_WriteSDIIHeader(RURWin* document, int16_t ref)
{
    const int16_t previous = CurResFile();
    UseResFile(ref);
    for (ResType type : {kStringType, kMarkerType, kLoopType, kRegionType})
        for (int16_t id : {kSampleSizeID, kSampleRateID, kChannelsID})
        {
            // Text resources are removed under all three IDs, the lists only under 1000, the one
            // ID they are written with.
            if (type != kStringType && id != kListID)
                continue;
            RemoveAll(type, id, ref);
        }
    // The document's own rate goes first; the edit list's is used when that is zero or negative.
    const double rate = document->rate > 0 ? document->rate : document->editList->rate;
    RUR_WriteSDIIResources(ref, document->editList->channels, rate, document->bits);

    // The markers of regions and of the loop are stored with those and made again on reading.
    std::vector<uint8_t> markers;
    platform::AppendBE16(markers, 1);
    platform::AppendBE32(markers, 0);
    // A placeholder for the count at offset 6, filled in after the loop because the number of
    // markers skipped is not known yet. With 5 markers, 2 of them a region's, it becomes 3.
    platform::AppendBE16(markers, 0);
    int16_t written = 0;
    for (int16_t i = 0; i < document->markerCount; ++i)
    {
        const RURMarker& m = document->markers[i];
        if (RUR_IsMarkerInRegion(document, m.markerID) || RUR_IsMarkerLoopMarker(document, m.markerID))
            continue;
        // A marker without a name is written with length 0 and no name bytes, which the reader
        // accepts.
        const size_t length = m.name ? strnlen(m.name, 255) : 0;
        platform::AppendBE16(markers, 1);
        platform::AppendBE16(markers, 1);
        platform::AppendBE32(markers, uint32_t(m.position));
        platform::AppendBE32(markers, 0);
        platform::AppendBE16(markers, uint16_t(kMarkerTag));
        platform::AppendBE16(markers, uint16_t(m.markerID));
        platform::AppendBE32(markers, uint32_t(length));
        markers.insert(markers.end(), m.name, m.name + length);
        ++written;
    }
    WriteBE16(markers.data() + 6, uint16_t(written));
    AddBytes(markers, kMarkerType, kListID, "", ref, "Making Marker Header Handle.");

    std::vector<uint8_t> loops;
    platform::AppendBE16(loops, 1);
    platform::AppendBE16(loops, 0);
    platform::AppendBE16(loops, 0);
    platform::AppendBE16(loops, uint16_t(document->loopCount));
    for (int16_t i = 0; i < document->loopCount; ++i)
    {
        const RURLoop& l = document->loops[i];
        // Positions are stored in place of marker IDs; ReadSDIILoops makes new markers from them.
        platform::AppendBE32(loops, uint32_t(MarkerPosition(document, l.startMarkerID)));
        platform::AppendBE32(loops, uint32_t(MarkerPosition(document, l.endMarkerID)));
        platform::AppendBE16(loops, uint16_t(i + 1));
        platform::AppendBE16(loops, uint16_t(kLoopTag));
        platform::AppendBE16(loops, uint16_t(l.loopParam));
    }
    AddBytes(loops, kLoopType, kListID, "", ref, "Making Loop Header Handle.");
    RUR_WriteRegionsToFile(document, ref);
    UseResFile(previous);
    return true;
}

// Builds the region list at its full size, zeroed, so that bytes not set below are stored as 0:
// three regions take 18 + 3 * 56 = 186 bytes. The caller must have made ref the current file.
void RUR_WriteRegionsToFile(RURWin* document, int16_t ref)
{
    std::vector<uint8_t> list(size_t(kRegionHeader + kRegionRecord * document->regionCount), 0);
    int16_t highest = -1;
    for (int16_t i = 0; i < document->regionCount; ++i)
        highest = std::max(highest, document->regions[i].regionID);
    WriteBE16(list.data(), 1);
    // RUR_ReadRegionsFromFile finds the first record through this value (6 + 12 = 18) and refuses
    // a record size other than the 56 written next.
    WriteBE32(list.data() + 2, kRegionHeaderCount);
    WriteBE32(list.data() + 6, kRegionRecord);
    WriteBE32(list.data() + 10, TickCount());
    // One more than the highest ID in use: regions 3 and 7 give 8. Without regions it is 0.
    WriteBE32(list.data() + 14, document->regionCount > 0 ? uint32_t(highest + 1) : 0);
    for (int16_t i = 0; i < document->regionCount; ++i)
    {
        const RURRegion& r = document->regions[i];
        uint8_t* p = list.data() + kRegionHeader + size_t(i) * kRegionRecord;
        WriteBE32(p, uint32_t(int32_t(r.regionID)));
        WriteBE32(p + 4, uint32_t(MarkerPosition(document, r.startMarkerID)));
        WriteBE32(p + 8, uint32_t(MarkerPosition(document, r.endMarkerID)));
        WriteBE32(p + 16, uint32_t(r.stamp1));
        WriteBE32(p + 20, uint32_t(r.stamp2));
        // The record has room for 31 characters; a longer name is cut there.
        const size_t length = r.name ? strnlen(r.name, kRegionNameMax) : 0;
        p[kRegionNameAt] = uint8_t(length);
        if (length)
            std::memcpy(p + kRegionNameAt + 1, r.name, length);
    }
    AddBytes(list, kRegionType, kListID, "", ref, "Making Loop Header Handle.");
}

// Reads from the current resource file and does not use its second argument, so the caller must
// have selected the fork. A list that is missing, shorter than 6 bytes or does not begin with 1
// counts as no regions and is no error.
Boolean RUR_ReadRegionsFromFile(RURWin* document, int16_t)
{
    const std::vector<uint8_t> list = HandleBytes(Get1Resource(kRegionType, kListID));
    if (list.size() < 6 || ReadBE16(list.data()) != 1)
        return true;
    if (list.size() < size_t(kRegionHeader))
    {
        RUR_ReportFormatError(kFormatRegionsPastChunk);
        return false;
    }
    const uint32_t headerCount = ReadBE32(list.data(), 2);
    const uint32_t recordSize = ReadBE32(list.data(), 6);
    if (recordSize != uint32_t(kRegionRecord))
    {
        RUR_ReportFormatError(kFormatSDIIRegionRecord);
        return false;
    }
    // A header longer than 12 bytes is accepted and stepped over. The sum is made in 64 bits, so a
    // huge header count cannot wrap round and pass the test.
    if (headerCount < uint32_t(kRegionHeaderCount) || 6 + uint64_t(headerCount) > list.size())
    {
        RUR_ReportFormatError(kFormatRegionsPastChunk);
        return false;
    }
    const size_t first = 6 + headerCount;
    // The number of regions follows from the size of the list, not from a stored count. An
    // incomplete record at the end is ignored, and regions beyond the table's limit are left out.
    const int count = int(std::min<size_t>((list.size() - first) / kRegionRecord, size_t(kSDIIMaxRegionsRead)));
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* p = list.data() + first + size_t(i) * kRegionRecord;
        // Held to 31, so that a larger count byte cannot draw the name from the following record.
        const size_t length = std::min<size_t>(p[kRegionNameAt], kRegionNameMax);
        const std::string name(reinterpret_cast<const char*>(p + kRegionNameAt + 1), length);
        if (RUR_NewRegion(document, int32_t(ReadBE32(p, 4)), int32_t(ReadBE32(p, 8)),
                          int32_t(ReadBE32(p, 16)), int32_t(ReadBE32(p, 20)), name.c_str(), false, false) < 0)
            break;
        // Unsorted until the end, so the new region is the last one.
        document->regions[document->regionCount - 1].regionID = int16_t(ReadBE32(p, 0));
    }
    RUR_SortMarkers(document);
    RUR_SortRegions(document);
    return true;
}

// Copies resource by resource, switching the current file back and forth: the Get1 calls look in
// the current file, and AddResource adds to it. A resource that cannot be read or copied is
// reported and passed over, and the rest still go across.
void RUR_PreserveSDIIResources(FSSpec source, int16_t destination, Boolean sameDepth)
{
    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&source, fsCurPerm);
    if (ref == -1)
    {
        FileErrorText(ResError(), "Opening resource fork of SDII file.");
        return;
    }
    UseResFile(ref);
    FileErrorText(ResError(), "Using resource fork of SDII file.");
    const int16_t types = Count1Types();
    FileErrorText(ResError(), "Counting resources in SDII file.");
    // The counters are wider than the counts: a count of 32,767 must end the loop.
    bool added = false;
    for (int t = 1; t <= types; ++t)
    {
        ResType type = 0;
        Get1IndType(&type, int16_t(t));
        if (FileErrorText(ResError(), "Inquiring for indexed resource type in SDII file."))
            continue;
        // These types are written anew from the document, or, for the overviews, may no longer
        // match the samples, so the source's copies stay behind.
        if (type == kStringType || type == kMarkerType || type == kLoopType || type == kRegionType ||
            type == kOldOverviewType || (type == kOverviewType && !sameDepth))
            continue;
        const int16_t count = Count1Resources(type);
        for (int i = 1; i <= count; ++i)
        {
            Handle h = Get1IndResource(type, int16_t(i));
            if (FileErrorText(ResError(), "Reading non-Zeph resource from SDII file.") || !h)
                continue;
            int16_t id = 0;
            ResType found = 0;
            Str255 name;
            name[0] = 0;
            GetResInfo(h, &id, &found, name);
            FileErrorText(ResError(), "Getting info on non-Zeph resource from SDII file.");
            UseResFile(destination);
            FileErrorText(ResError(), "Switching to destination SDII resource file.");
            // The loaded handle belongs to the source file's map and cannot be added to a second
            // file, so the data goes over in a handle of its own.
            Handle copy = *h ? CopyToHandle(*h, GetHandleSize(h)) : nullptr;
            if (!copy)
                FileErrorText(memFullErr, "Copying a resource of the Sound Designer II file.");
            else
            {
                AddResource(copy, type, id, name);
                if (FileErrorText(ResError(), "Copying non-Zeph resource to new SDII file."))
                    DisposeHandle(copy);
                else
                    added = true;
            }
            UseResFile(ref);
            FileErrorText(ResError(), "Switching to original SDII resource file.");
            // Frees the source's data before the next resource is loaded.
            ReleaseResource(h);
        }
    }
    CloseResFile(ref);
    FileErrorText(ResError(), "Closing resource fork of new SDII file.");
    // The destination's fork is written once, with every resource added: writing it after each one
    // would rewrite the whole fork as many times as there are resources.
    if (added)
    {
        UpdateResFile(destination);
        FileErrorText(ResError(), "Writing non-Zeph resource to new SDII file.");
    }
    UseResFile(previous);
}
