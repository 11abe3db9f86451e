// The optical drives, over libburn: the scan, each drive's description and capabilities, the state of
// its medium (read with the drive grabbed for the moment of the question), and the session-at-once
// burn of the audio tracks with their pregaps, index points, ISRCs, flags, the catalogue number and
// the CD-Text, and the read-back that verifies it.

#include "platform/discrecording/dr_internal.h"

#include <libburn/libburn.h>

// libburn.h puts its C declarations in a namespace of their own when it is read as C++.
using namespace burn;

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace platform::discrecording
{

namespace
{

// Runs the library's start-up once, at the first call from whichever thread comes first, and keeps
// the answer: a failed start is not tried again, and the scan and the grabs then give up before
// they touch libburn.
bool Started()
{
    static const bool started = []
    {
        if (!burn_initialize())
            return false;
        // Messages go to the status, not to the terminal.
        char queue[] = "NEVER", print[] = "NEVER", id[] = "zeph: ";
        burn_msgs_set_severities(queue, print, id);
        return true;
    }();
    return started;
}

// For fixed-width text fields that may fill their whole width without a NUL: strnlen stops at the
// NUL or at size, whichever comes first, then the padding goes. "ABC   " gives "ABC", and a field
// of spaces gives an empty string.
std::string Trimmed(const char* text, size_t size)
{
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The type callbacks make the dictionary retain what is put into it, so a caller can release its
// own reference right after setting a value. The dictionary itself belongs to the caller.
CFMutableDictionaryRef NewDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

struct DriveFacts
{
    // All false to start with, so a drive that cannot be grabbed is reported as able to do none of
    // these.
    bool cdr = false, cdrw = false, dvdr = false, dvdrw = false, sao = false, simulate = false;
};

} // namespace

std::vector<DRDeviceRef> ScanDrives()
{
    std::vector<DRDeviceRef> out;
    if (!Started())
        return out;
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan runs on a worker of the library's own that writes its answer through the two pointers
    // when it finishes: it is asked again until it says it has, so that the answer never lands in a
    // stack frame that has gone.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0)
        usleep(1000);
    // Negative means that the scan failed. A null list leaves nothing to walk or free.
    if (scanned < 0 || !infos)
        return out;
    for (unsigned int i = 0; i < count; ++i)
    {
        // The address is the one handle kept from the scan: the later grabs for info, status and
        // burning all go by it. A drive without one could not be reached again and is left out.
        char adr[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_get_adr(&infos[i], adr) <= 0)
            continue;
        DRDeviceRef d = new DRDevice;
        d->kind = DeviceKind::libburn;
        d->vendor = Trimmed(infos[i].vendor, sizeof infos[i].vendor);
        d->product = Trimmed(infos[i].product, sizeof infos[i].product);
        d->location = adr;
        out.push_back(d);
    }
    // Gives up the library's hold on each drive before the array itself is freed. The devices
    // returned keep only copied strings, so nothing in them points into infos.
    for (unsigned int i = 0; i < count; ++i)
        burn_drive_info_forget(&infos[i], 0);
    burn_drive_info_free(infos);
    return out;
}

namespace
{

// Grabs the drive for a question and lets it go again; false when it cannot be had.
template <class F> bool WithDrive(const DRDevice& device, F&& ask)
{
    if (!Started() || device.location.empty())
        return false;
    burn_drive_info* info = nullptr;
    std::string adr = device.location;
    // The library takes the address as a writable char pointer, hence the copy in adr. The last
    // argument asks the drive to load its medium, so a question can draw in an open tray.
    if (burn_drive_scan_and_grab(&info, adr.data(), 1) <= 0 || !info)
        return false;
    // The info and its drive are valid only during this call. Whatever ask wants to keep must be
    // copied out, as both callers do into locals of their own.
    ask(*info);
    // Zero leaves the disc in the drive instead of ejecting it. The release comes before the free
    // because the drive pointer is read out of info.
    burn_drive_release(info->drive, 0);
    burn_drive_info_free(info);
    return true;
}

} // namespace

CFDictionaryRef CopyDriveInfo(const DRDevice& device)
{
    CFMutableDictionaryRef info = NewDictionary();
    // Every byte is a character in Latin-1, so odd bytes in a drive's name still give a string; a
    // null one could not be put into the dictionary.
    CFStringRef vendor = CFStringCreateWithCString(nullptr, device.vendor.c_str(), kCFStringEncodingISOLatin1);
    CFStringRef product = CFStringCreateWithCString(nullptr, device.product.c_str(), kCFStringEncodingISOLatin1);
    CFDictionarySetValue(info, kDRDeviceVendorNameKey, vendor);
    CFDictionarySetValue(info, kDRDeviceProductNameKey, product);
    CFRelease(vendor);
    CFRelease(product);
    // libburn reaches a drive through the SCSI layer, whatever its bus.
    CFDictionarySetValue(info, kDRDevicePhysicalInterconnectKey,
                         device.location.find("/dev/sr") == 0 ? kDRDevicePhysicalInterconnectATAPI
                                                              : kDRDevicePhysicalInterconnectSCSI);
    DriveFacts facts;
    // The result is not needed: without the drive the facts stay false, while the names and the
    // interconnect, which come from the device itself, are still reported.
    WithDrive(device,
              [&facts](burn_drive_info& d)
              {
                  facts.cdr = d.write_cdr;
                  facts.cdrw = d.write_cdrw;
                  facts.dvdr = d.write_dvdr;
                  facts.dvdrw = d.write_dvdram;
                  facts.sao = (d.sao_block_types & BURN_BLOCK_SAO) != 0;
                  facts.simulate = d.write_simulate;
              });
    CFMutableDictionaryRef caps = NewDictionary();
    SetBool(caps, kDRDeviceCanWriteCDRKey, facts.cdr);
    SetBool(caps, kDRDeviceCanWriteCDRWKey, facts.cdrw);
    SetBool(caps, kDRDeviceCanWriteDVDRKey, facts.dvdr);
    SetBool(caps, kDRDeviceCanWriteDVDRWKey, facts.dvdrw);
    // Session-at-once carries the index points, ISRCs and CD-Text in its cue sheet.
    SetBool(caps, kDRDeviceCanWriteIndexPointsKey, facts.sao);
    SetBool(caps, kDRDeviceCanWriteISRCKey, facts.sao);
    SetBool(caps, kDRDeviceCanWriteCDTextKey, facts.sao);
    SetBool(caps, kDRDeviceCanTestWriteCDKey, facts.simulate);
    SetBool(caps, kDRDeviceCanUnderrunProtectCDKey, true);
    CFDictionarySetValue(info, kDRDeviceWriteCapabilitiesKey, caps);
    CFRelease(caps);
    return info;
}

CFDictionaryRef CopyDriveStatus(const DRDevice& device)
{
    CFMutableDictionaryRef status = NewDictionary();
    // These start as an empty drive would be described, and the lambda fills them while the drive
    // is held. They keep these values if the grab fails, and had tells the two cases apart.
    bool present = false, blank = false, appendable = false;
    int maxSpeed = 0;
    std::vector<int> speeds;
    const bool had = WithDrive(device,
                               [&](burn_drive_info& d)
                               {
                                   const burn_disc_status s = burn_disc_get_status(d.drive);
                                   // Only these three states count as a medium; any other answer
                                   // from the library reads as no medium. Blank also counts as
                                   // appendable, so a blank disc sets all three flags and a full
                                   // one sets present alone.
                                   present = s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE || s == BURN_DISC_FULL;
                                   blank = s == BURN_DISC_BLANK;
                                   appendable = s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE;
                                   // Speeds are in libburn's unit, kilobytes per second, and go
                                   // out unconverted. BurnOnDrive hands a requested speed back to
                                   // the library in the same unit.
                                   maxSpeed = burn_drive_get_write_speed(d.drive);
                                   burn_speed_descriptor* list = nullptr;
                                   // The list is a copy made for the caller, so it is freed here
                                   // once its speeds are in the vector. Entries without a write
                                   // speed are passed over.
                                   if (burn_drive_get_speedlist(d.drive, &list) > 0 && list)
                                   {
                                       for (burn_speed_descriptor* e = list; e; e = e->next)
                                           if (e->write_speed > 0)
                                               speeds.push_back(e->write_speed);
                                       burn_drive_free_speedlist(&list);
                                   }
                               });
    // A drive that could not be grabbed is neither empty nor loaded as far as is known, so it is
    // reported as in transition.
    CFDictionarySetValue(status, kDRDeviceMediaStateKey,
                         !had ? kDRDeviceMediaStateInTransition
                              : present ? kDRDeviceMediaStateMediaPresent : kDRDeviceMediaStateNone);
    if (present)
    {
        CFMutableDictionaryRef media = NewDictionary();
        SetBool(media, kDRDeviceMediaIsBlankKey, blank);
        SetBool(media, kDRDeviceMediaIsAppendableKey, appendable);
        SetBool(media, kDRDeviceMediaIsReservedKey, false);
        CFDictionarySetValue(status, kDRDeviceMediaInfoKey, media);
        CFRelease(media);
    }
    // Always set, as 0 when no speed is known. The list of speeds, in contrast, is left out when
    // it would be empty.
    SetFloat(status, kDRDeviceMaximumWriteSpeedKey, float(maxSpeed));
    if (!speeds.empty())
    {
        CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (int s : speeds)
        {
            const float f = float(s);
            CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &f);
            CFArrayAppendValue(list, n);
            CFRelease(n);
        }
        CFDictionarySetValue(status, kDRDeviceBurnSpeedsKey, list);
        CFRelease(list);
    }
    return status;
}

namespace
{

// Bytes in one raw audio sector: 588 stereo samples of 16 bits, 588 * 4 = 2352.
constexpr int kBlock = 2352;
// The largest request made of a producer: 2048 blocks, or 2048 * 2352 = 4816896 bytes. The burn's
// buffer must hold at least that much, for writing and for verifying.
constexpr uint32_t kPullBlocks = 0x800;

// One track's audio as libburn reads it: the producer asked for the pregap, then the track, a request
// at a time into the burn's buffer (libburn reads the tracks one after the other).
struct TrackSource
{
    DRBurn* burn;
    const TrackPlan* plan;
    // Counts what the producer has delivered, not what libburn has taken; it runs ahead by have -
    // at bytes.
    uint64_t producedBytes = 0;
    // The unread part of the burn's buffer is from at up to have. When they are equal the buffer
    // is spent and the next read asks the producer again.
    uint32_t have = 0, at = 0;
    // Set when ReadTrack gives up. BurnOnDrive polls it to cancel the write and later makes it the
    // burn's status.
    OSStatus error = 0;
};

// Fills out from the burn's buffer, refilling that from the producer as often as needed. Returns
// size in full, less at the end of the track, 0 once all is read, or -1 with the reason in error.
int ReadTrack(burn_source* source, unsigned char* out, int size)
{
    auto* s = static_cast<TrackSource*>(source->data);
    // The pregap is part of the stream. A pregap of 150 blocks and a track of 15000 give 15150 *
    // 2352 = 35632800 bytes.
    const uint64_t total = uint64_t(s->plan->pregapBlocks + s->plan->lengthBlocks) * kBlock;
    int copied = 0;
    while (copied < size)
    {
        if (s->at == s->have)
        {
            if (s->producedBytes >= total)
                break;
            if (s->burn->abort.load())
            {
                s->error = kDRUserCanceledErr;
                return -1;
            }
            const uint64_t doneBlocks = s->producedBytes / kBlock;
            const bool pregap = doneBlocks < s->plan->pregapBlocks;
            // A request never crosses from the pregap into the track, since each has its own
            // message. With 150 and 15000 blocks the requests are 150, then seven of 2048, then
            // the last 664.
            const uint64_t end = pregap ? s->plan->pregapBlocks : s->plan->pregapBlocks + s->plan->lengthBlocks;
            const uint32_t blocks = uint32_t(std::min<uint64_t>(kPullBlocks, end - doneBlocks));
            // The address is a logical block address, which is 0 at 150 blocks into the disc. With
            // firstBlock 0 and a pregap of 150, the pregap starts at -150, carried in the unsigned
            // field by wrapping, and the track's audio starts at 0.
            DRTrackProductionInfo info{s->burn->buffer.data(), blocks * kBlock, 0, 0, kBlock,
                                       uint64_t(int64_t(s->plan->firstBlock + doneBlocks) - 150)};
            DRTrackRef t = s->plan->track;
            const OSStatus status = t->callback(
                t, pregap ? kDRTrackMessageProducePreGap : kDRTrackMessageProduceData, &info);
            // A producer that reports success but delivers nothing would keep this loop going for
            // ever, so that ends the track as a bad layout.
            if (status != 0 || info.actCount == 0)
            {
                s->error = status != 0 ? status : OSStatus(kDRBadLayoutErr);
                return -1;
            }
            // A count above what was asked for is cut down, so that the copy below stays within
            // the requested part of the buffer.
            s->have = std::min(info.actCount, blocks * uint32_t(kBlock));
            s->at = 0;
            s->producedBytes += s->have;
        }
        // libburn's reads need not match the requests: what does not fit in out stays in the
        // buffer for the next call.
        const uint32_t n = std::min<uint32_t>(uint32_t(size - copied), s->have - s->at);
        std::memcpy(out + copied, s->burn->buffer.data() + s->at, n);
        s->at += n;
        copied += int(n);
    }
    return copied;
}

// Session-at-once needs each track's length before any audio is read, as the layout is sent first.
// It must equal the total in ReadTrack.
off_t TrackSize(burn_source* source)
{
    auto* s = static_cast<TrackSource*>(source->data);
    return off_t(s->plan->pregapBlocks + s->plan->lengthBlocks) * kBlock;
}

// Accepts the library's call and changes nothing, because the length is fixed by the plan.
int KeepSize(burn_source*, off_t)
{
    return 1;
}

// The feed's data points into a vector of BurnOnDrive, which frees it.
void NoData(burn_source*) {}

// The CD-Text items of one index of the block, as libburn's packs: Latin-1 texts ending in a NUL.
template <class Set> void PutCDText(DRCDTextBlockRef text, CFIndex index, Set set)
{
    if (!text)
        return;
    const std::pair<CFStringRef, int> items[] = {
        {kDRCDTextTitleKey, 0x80},      {kDRCDTextPerformerKey, 0x81},      {kDRCDTextSongwriterKey, 0x82},
        {kDRCDTextComposerKey, 0x83},   {kDRCDTextArrangerKey, 0x84},       {kDRCDTextSpecialMessageKey, 0x85},
        {kDRCDTextDiscIdentKey, 0x86}};
    for (const auto& [key, pack] : items)
    {
        CFTypeRef v = DRCDTextBlockGetValue(text, index, key);
        if (!v || CFGetTypeID(v) != CFStringGetTypeID())
            continue;
        // The string lives for this pass only, so set must have taken the bytes by the time it
        // returns. The length passed on is one more than its size, to count the ending NUL.
        std::string bytes = StringBytes(CFStringRef(v), text->encoding);
        if (bytes.empty())
            continue;
        set(pack, reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()) + 1);
    }
    // The genre belongs to the disc as a whole, so it is looked up for index 0 alone.
    if (index == 0)
        if (CFTypeRef g = DRCDTextBlockGetValue(text, 0, kDRCDTextGenreCodeKey); g && CFGetTypeID(g) == CFNumberGetTypeID())
        {
            int64_t code = 0;
            CFNumberGetValue(CFNumberRef(g), kCFNumberSInt64Type, &code);
            if (code > 0 && code < 0x10000)
            {
                // High byte first, then an empty text: a code of 261 is 0x0105 and gives the bytes
                // 1, 5, 0. Zero or a code beyond two bytes is left out above.
                unsigned char genre[3] = {uint8_t(code >> 8), uint8_t(code), 0};
                set(0x87, genre, 3);
            }
        }
}

// Reads the written tracks back and hands them to the producer to compare. 0 or the status that ends
// the burn.
OSStatus VerifyOnDrive(DRBurn& b, burn_drive* drive)
{
    burn_disc* disc = burn_drive_get_disc(drive);
    if (!disc)
        return kDRVerificationFailedErr;
    int sessions = 0, tracks = 0;
    burn_session** s = burn_disc_get_sessions(disc, &sessions);
    // The last session is the one just written. With no session the track count stays 0 and fails
    // the comparison with a plan that has tracks.
    burn_track** t = sessions > 0 ? burn_session_get_tracks(s[sessions - 1], &tracks) : nullptr;
    // The counts must agree because the tracks on the disc are matched to the plan by position
    // below.
    OSStatus status = tracks == int(b.plan.size()) ? OSStatus(0) : OSStatus(kDRVerificationFailedErr);
    // Every producer hears that verification starts before the first block is read. The first to
    // refuse ends it.
    for (size_t i = 0; i < b.plan.size() && status == 0; ++i)
        status = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessageVerificationStarting, nullptr);
    for (int i = 0; i < tracks && status == 0; ++i)
    {
        burn_toc_entry entry{};
        burn_track_get_entry(t[i], &entry);
        const TrackPlan& plan = b.plan[size_t(i)];
        b.currentTrack.store(i + 1);
        b.state.store(int(BurnState::verifying), std::memory_order_release);
        // The table of contents gives where the track's audio begins, after its pregap. For a
        // start of 15300 and a pregap of 150, part 0 reads 15150 to 15299 and part 1 goes on from
        // 15300.
        const int64_t start = int64_t(entry.start_lba);
        for (int part = 0; part < 2 && status == 0; ++part)
        {
            const int64_t from = part == 0 ? start - plan.pregapBlocks : start;
            const uint32_t count = part == 0 ? plan.pregapBlocks : plan.lengthBlocks;
            for (uint32_t done = 0; done < count && status == 0;)
            {
                if (b.abort.load())
                    return kDRUserCanceledErr;
                const uint32_t blocks = std::min(kPullBlocks, count - done);
                off_t got = 0;
                // A read that fails or comes up short counts as a failed verification, so the
                // producer only ever compares full requests.
                if (burn_read_audio(drive, int(from + done), reinterpret_cast<char*>(b.buffer.data()),
                                    off_t(blocks) * kBlock, &got, 0) <= 0 ||
                    got < off_t(blocks) * kBlock)
                    return kDRVerificationFailedErr;
                DRTrackProductionInfo info{b.buffer.data(), blocks * kBlock, 0, 0, kBlock, uint64_t(from + done)};
                status = plan.track->callback(plan.track,
                                              part == 0 ? kDRTrackMessageVerifyPreGap : kDRTrackMessageVerifyData,
                                              &info);
                if (status == 0 && info.actCount == 0)
                    status = kDRBadLayoutErr;
                // Moves on by the whole blocks the producer compared: if it took 1000 of 2048, the
                // next read starts 1000 blocks further. Less than one block would be a step of 0
                // and repeat the same read.
                done += info.actCount / kBlock > 0 ? info.actCount / kBlock : blocks;
            }
        }
    }
    for (size_t i = 0; i < b.plan.size() && status == 0; ++i)
        status = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessageVerificationDone, nullptr);
    burn_disc_free(disc);
    return status;
}

} // namespace

// Takes the drive, has every producer prepare, builds the disc in memory, lets libburn write it
// while this thread polls, then verifies if asked and tells the producers it is over. Nothing
// reaches the disc before burn_disc_write.
void BurnOnDrive(DRBurn& b)
{
    b.state.store(int(BurnState::preparing), std::memory_order_release);
    burn_drive_info* info = nullptr;
    std::string adr = b.device->location;
    if (!Started() || burn_drive_scan_and_grab(&info, adr.data(), 1) <= 0 || !info)
    {
        FailBurn(b, kDRDeviceNotReadyErr, "The drive could not be opened.");
        return;
    }
    burn_drive* drive = info->drive;
    // Lets the drive go and settles the burn, so it must come once and last. It captures by
    // reference and so releases the drive grabbed for verification when there was one.
    const auto finish = [&](OSStatus status, const char* text)
    {
        burn_drive_release(drive, 0);
        burn_drive_info_free(info);
        if (status != 0)
        {
            FailBurn(b, status, text);
            return;
        }
        b.percentTenths.store(1000);
        b.state.store(int(BurnState::done), std::memory_order_release);
        // Cleared after the state is set, so that whoever sees the burn stopped also finds it
        // done.
        b.running.store(false);
    };
    if (burn_disc_get_status(drive) != BURN_DISC_BLANK)
        return finish(kDRDeviceNotReadyErr, "The drive holds no blank disc.");
    OSStatus status = 0;
    // Runs before any libburn object is built, so a producer that refuses leaves only the drive to
    // let go.
    for (size_t i = 0; i < b.plan.size() && status == 0; ++i)
        status = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessagePreBurn, nullptr);
    if (status != 0)
        return finish(status, "The burn failed.");

    DRCDTextBlockRef text = nullptr;
    if (CFTypeRef v = CFTypeRef(CFDictionaryGetValue(b.properties, kDRCDTextKey)); v && CFGetTypeID(v) == kCDTextTypeID)
        text = DRCDTextBlockRef(const_cast<platform::cf::CFObject*>(v));
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    if (text)
    {
        // Eight entries because CD-Text allows eight language blocks; only block 0 is filled, for
        // the disc here and for the tracks below.
        int codes[8] = {0x00, 0, 0, 0, 0, 0, 0, 0}, copyrights[8] = {}, languages[8] = {0x09, 0, 0, 0, 0, 0, 0, 0};
        burn_session_set_cdtext_par(session, codes, copyrights, languages, 0);
        PutCDText(text, 0, [session](int pack, unsigned char* payload, int length)
                  { burn_session_set_cdtext(session, 0, pack, nullptr, payload, length, 0); });
    }
    // Both vectors get their full size now and must not grow: the feeds point at the sources, and
    // libburn keeps pointers to the feeds until the tracks are freed.
    std::vector<TrackSource> sources(b.plan.size());
    std::vector<burn_source> feeds(b.plan.size());
    std::vector<burn_track*> tracks;
    for (size_t i = 0; i < b.plan.size(); ++i)
    {
        const TrackPlan& plan = b.plan[i];
        CFDictionaryRef p = plan.track->properties;
        int mode = BURN_AUDIO;
        if (GetBool(p, kDRAudioPreEmphasisKey))
            mode |= BURN_PREEMPHASIS;
        CFTypeRef scms = CFTypeRef(CFDictionaryGetValue(p, kDRSerialCopyManagementStateKey));
        // Copying is permitted unless the track is marked as a protected original; a track without
        // the property is therefore marked as free to copy.
        if (!(scms && CFEqual(scms, kDRSCMSCopyrightProtectedOriginal)))
            mode |= BURN_COPY;
        burn_track* t = burn_track_create();
        burn_track_define_data(t, 0, 0, 1, mode);
        // Index positions count from the start of the track's stream, pregap included. Index 0
        // marks the pregap and index 1 the audio behind it.
        burn_track_set_index(t, 0, 0, 0);
        if (plan.pregapBlocks > 0)
            burn_track_set_index(t, 1, int(plan.pregapBlocks), 0);
        if (CFTypeRef points = CFTypeRef(CFDictionaryGetValue(p, kDRIndexPointsKey));
            points && CFGetTypeID(points) == CFArrayGetTypeID())
        {
            int number = plan.pregapBlocks > 0 ? 2 : 1;
            for (CFIndex x = 0; x < CFArrayGetCount(CFArrayRef(points)) && number < 100; ++x)
            {
                int64_t block = 0;
                CFNumberGetValue(CFNumberRef(CFArrayGetValueAtIndex(CFArrayRef(points), x)), kCFNumberSInt64Type,
                                 &block);
                // The points are relative to the audio, so the pregap is added: with a pregap of
                // 150, a point at 3000 becomes index 2 at 3150. A point outside the track is
                // dropped without using up a number, and numbers end at 99.
                if (block > 0 && block < int64_t(plan.lengthBlocks))
                    burn_track_set_index(t, number++, int(plan.pregapBlocks + block), 0);
            }
        }
        if (CFTypeRef isrc = CFTypeRef(CFDictionaryGetValue(p, kDRTrackISRCKey));
            isrc && CFGetTypeID(isrc) == CFDataGetTypeID() && CFDataGetLength(CFDataRef(isrc)) >= 12)
        {
            // The thirteenth byte stays 0 and ends the string. Longer data is cut to twelve
            // characters.
            char code[13] = {};
            std::memcpy(code, CFDataGetBytePtr(CFDataRef(isrc)), 12);
            burn_track_set_isrc_string(t, code, 0);
        }
        // Entry 0 of the block is the disc, so the first track's texts are at 1.
        if (text)
            PutCDText(text, CFIndex(i + 1), [t](int pack, unsigned char* payload, int length)
                      { burn_track_set_cdtext(t, 0, pack, nullptr, payload, length, 0); });
        sources[i] = TrackSource{&b, &plan};
        burn_source& feed = feeds[i];
        std::memset(&feed, 0, sizeof feed);
        // This count stands for the vector's own hold. libburn adds one when the source is set and
        // drops it with the track, so it never reaches 0 and the library never frees memory that
        // belongs to the vector.
        feed.refcount = 1;
        feed.read = ReadTrack;
        feed.get_size = TrackSize;
        feed.set_size = KeepSize;
        feed.free_data = NoData;
        feed.data = &sources[i];
        burn_track_set_source(t, &feed);
        burn_session_add_track(session, t, BURN_POS_END);
        tracks.push_back(t);
    }
    burn_write_opts* opts = burn_write_opts_new(drive);
    burn_write_opts_set_write_type(opts, BURN_WRITE_SAO, BURN_BLOCK_SAO);
    burn_write_opts_set_simulate(opts, GetBool(b.properties, kDRBurnTestingKey) ? 1 : 0);
    burn_write_opts_set_underrun_proof(opts, GetBool(b.properties, kDRBurnUnderrunProtectionKey) ? 1 : 0);
    burn_write_opts_set_multi(opts, GetBool(b.properties, kDRBurnAppendableKey) ? 1 : 0);
    // The catalogue number is passed as thirteen bytes without a NUL, and the library uses it only
    // once the second call says that there is one.
    if (CFTypeRef mcn = CFTypeRef(CFDictionaryGetValue(b.properties, kDRMediaCatalogNumberKey));
        mcn && CFGetTypeID(mcn) == CFDataGetTypeID() && CFDataGetLength(CFDataRef(mcn)) >= 13)
    {
        unsigned char code[13];
        std::memcpy(code, CFDataGetBytePtr(CFDataRef(mcn)), 13);
        burn_write_opts_set_mediacatalog(opts, code);
        burn_write_opts_set_has_mediacatalog(opts, 1);
    }
    int64_t speed = 0;
    // The 0 leaves the read speed at its maximum. Without a requested speed the drive keeps its
    // own setting.
    if (GetInt(b.properties, kDRBurnRequestedSpeedKey, &speed) && speed > 0)
        burn_drive_set_speed(drive, 0, int(speed));
    b.state.store(int(BurnState::trackWrite), std::memory_order_release);
    // Returns while the library writes on a thread of its own, so the options, disc, tracks and
    // feeds must all stay until the drive is idle.
    burn_disc_write(opts, disc);
    burn_progress progress{};
    bool cancelled = false;
    while (burn_drive_get_status(drive, &progress) != BURN_DRIVE_IDLE)
    {
        b.currentTrack.store(progress.track + 1);
        // When the disc is to be verified, writing fills only the first half: sector 5000 of 20000
        // gives 250 tenths, halved to 125. The check avoids dividing by 0 before the total is
        // known.
        if (progress.sectors > 0)
            b.percentTenths.store(int(int64_t(progress.sector) * 1000 / progress.sectors) / (b.verify ? 2 : 1));
        // A producer's failure has to stop the write as a cancellation does. The cancel is sent
        // once, and the loop goes on until the drive is idle, since nothing may be freed before
        // that.
        const bool sourceFailed = std::any_of(sources.begin(), sources.end(), [](const TrackSource& s) { return s.error != 0; });
        if ((b.abort.load() || sourceFailed) && !cancelled)
        {
            burn_drive_cancel(drive);
            cancelled = true;
        }
        usleep(100000);
    }
    // Asked while the drive is still held, before verification releases it.
    const bool wroteWell = burn_drive_wrote_well(drive) != 0;
    burn_write_opts_free(opts);
    for (burn_track* t : tracks)
        burn_track_free(t);
    burn_session_free(session);
    burn_disc_free(disc);
    // A producer's error comes first because it is the cause; a cancelled or failed write is
    // looked at only when no source reported one.
    for (const TrackSource& s : sources)
        if (s.error != 0)
            status = s.error;
    if (status == 0 && b.abort.load())
        status = kDRUserCanceledErr;
    if (status == 0 && !wroteWell)
        status = kDRWriteErr;
    // A test burn leaves nothing on the disc to read back.
    if (status == 0 && b.verify && !GetBool(b.properties, kDRBurnTestingKey))
    {
        // The drive is grabbed again so that it reads the new table of contents.
        burn_drive_release(drive, 0);
        burn_drive_info_free(info);
        info = nullptr;
        if (burn_drive_scan_and_grab(&info, adr.data(), 1) <= 0 || !info)
        {
            // Not through finish: the first grab has already been released and this one gave no
            // drive, so there is nothing left to let go.
            FailBurn(b, kDRVerificationFailedErr, "The drive could not be opened to verify the disc.");
            return;
        }
        drive = info->drive;
        status = VerifyOnDrive(b, drive);
    }
    // Every producer gets this message even when the burn failed, so that each can close its work.
    // An earlier error is kept over one returned here.
    for (size_t i = 0; i < b.plan.size(); ++i)
    {
        const OSStatus post = b.plan[i].track->callback(b.plan[i].track, kDRTrackMessagePostBurn, nullptr);
        if (status == 0)
            status = post;
    }
    // The text is used only for a failure. A producer's own error code falls through to the last
    // one.
    finish(status, status == kDRUserCanceledErr         ? "The burn was cancelled."
                   : status == kDRVerificationFailedErr ? "The data read back from the disc differs from the data written."
                                                        : "The drive could not write the disc.");
}

} // namespace platform::discrecording
