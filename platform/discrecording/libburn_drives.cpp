// The optical drives, over libburn: the scan, each drive's description and capabilities, and the state of
// its medium (read with the drive grabbed for the moment of the question).

#include "platform/discrecording/dr_internal.h"

#include <libburn/libburn.h>

// libburn.h puts its C declarations in a namespace of their own when it is read as C++.
using namespace burn;

#include <cstring>
#include <mutex>

namespace platform::discrecording
{

namespace
{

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

std::string Trimmed(const char* text, size_t size)
{
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

CFMutableDictionaryRef NewDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

struct DriveFacts
{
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
    if (burn_drive_scan(&infos, &count) <= 0 || !infos)
        return out;
    for (unsigned int i = 0; i < count; ++i)
    {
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
    if (burn_drive_scan_and_grab(&info, adr.data(), 1) <= 0 || !info)
        return false;
    ask(*info);
    burn_drive_release(info->drive, 0);
    burn_drive_info_free(info);
    return true;
}

} // namespace

CFDictionaryRef CopyDriveInfo(const DRDevice& device)
{
    CFMutableDictionaryRef info = NewDictionary();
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
    bool present = false, blank = false, appendable = false;
    int maxSpeed = 0;
    std::vector<int> speeds;
    const bool had = WithDrive(device,
                               [&](burn_drive_info& d)
                               {
                                   const burn_disc_status s = burn_disc_get_status(d.drive);
                                   present = s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE || s == BURN_DISC_FULL;
                                   blank = s == BURN_DISC_BLANK;
                                   appendable = s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE;
                                   maxSpeed = burn_drive_get_write_speed(d.drive);
                                   burn_speed_descriptor* list = nullptr;
                                   if (burn_drive_get_speedlist(d.drive, &list) > 0 && list)
                                   {
                                       for (burn_speed_descriptor* e = list; e; e = e->next)
                                           if (e->write_speed > 0)
                                               speeds.push_back(e->write_speed);
                                       burn_drive_free_speedlist(&list);
                                   }
                               });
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

void BurnOnDrive(DRBurn& burn)
{
    burn.state.store(int(BurnState::preparing), std::memory_order_release);
    FailBurn(burn, kDRDeviceNotReadyErr,
             "Writing to an optical drive is not available in this version; choose the disc image recorder.");
}

} // namespace platform::discrecording
