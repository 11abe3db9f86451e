// The writers, tracks, CD-Text blocks and the notification center.

#include "platform/discrecording/DRSimulated.h"
#include "platform/discrecording/dr_internal.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace platform::discrecording;

// ---- keys ---------------------------------------------------------------------------------------------

#define DR_KEY(name, text) const CFStringRef name = CFSTR(text)
// Each constant is looked up by its text, not by its address: the dictionaries made here use the
// CFType key callbacks, so an equal string built elsewhere finds the same entry. Changing a text
// therefore breaks dictionaries that were filled with the old one.
DR_KEY(kDRDeviceVendorNameKey, "DRDeviceVendorName");
DR_KEY(kDRDeviceProductNameKey, "DRDeviceProductName");
DR_KEY(kDRDevicePhysicalInterconnectKey, "DRDevicePhysicalInterconnect");
DR_KEY(kDRDeviceWriteCapabilitiesKey, "DRDeviceWriteCapabilities");
DR_KEY(kDRDeviceCanWriteCDRKey, "DRDeviceCanWriteCDR");
DR_KEY(kDRDeviceCanWriteCDRWKey, "DRDeviceCanWriteCDRW");
DR_KEY(kDRDeviceCanWriteDVDRKey, "DRDeviceCanWriteDVDR");
DR_KEY(kDRDeviceCanWriteDVDRWKey, "DRDeviceCanWriteDVDRW");
DR_KEY(kDRDeviceCanWriteIndexPointsKey, "DRDeviceCanWriteIndexPoints");
DR_KEY(kDRDeviceCanWriteISRCKey, "DRDeviceCanWriteISRC");
DR_KEY(kDRDeviceCanWriteCDTextKey, "DRDeviceCanWriteCDText");
DR_KEY(kDRDeviceCanTestWriteCDKey, "DRDeviceCanTestWriteCD");
DR_KEY(kDRDeviceCanUnderrunProtectCDKey, "DRDeviceCanUnderrunProtectCD");
// These four are values for the interconnect key, plain words without the DR prefix. The image
// recorder answers with "File", which has no constant of its own.
DR_KEY(kDRDevicePhysicalInterconnectATAPI, "ATAPI");
DR_KEY(kDRDevicePhysicalInterconnectFireWire, "FireWire");
DR_KEY(kDRDevicePhysicalInterconnectSCSI, "SCSI");
DR_KEY(kDRDevicePhysicalInterconnectUSB, "USB");
DR_KEY(kDRDeviceMediaStateKey, "DRDeviceMediaState");
DR_KEY(kDRDeviceMediaStateMediaPresent, "DRDeviceMediaStateMediaPresent");
DR_KEY(kDRDeviceMediaStateInTransition, "DRDeviceMediaStateInTransition");
DR_KEY(kDRDeviceMediaStateNone, "DRDeviceMediaStateNone");
DR_KEY(kDRDeviceMediaInfoKey, "DRDeviceMediaInfo");
DR_KEY(kDRDeviceMediaIsBlankKey, "DRDeviceMediaIsBlank");
DR_KEY(kDRDeviceMediaIsAppendableKey, "DRDeviceMediaIsAppendable");
DR_KEY(kDRDeviceMediaIsReservedKey, "DRDeviceMediaIsReserved");
DR_KEY(kDRDeviceMaximumWriteSpeedKey, "DRDeviceMaximumWriteSpeed");
DR_KEY(kDRDeviceBurnSpeedsKey, "DRDeviceBurnSpeeds");
DR_KEY(kDRBlockSizeKey, "DRBlockSize");
DR_KEY(kDRBlockTypeKey, "DRBlockType");
DR_KEY(kDRDataFormKey, "DRDataForm");
DR_KEY(kDRSessionFormatKey, "DRSessionFormat");
DR_KEY(kDRTrackModeKey, "DRTrackMode");
DR_KEY(kDRPreGapLengthKey, "DRPreGapLength");
DR_KEY(kDRTrackLengthKey, "DRTrackLength");
DR_KEY(kDRIndexPointsKey, "DRIndexPoints");
DR_KEY(kDRTrackISRCKey, "DRTrackISRC");
DR_KEY(kDRAudioPreEmphasisKey, "DRAudioPreEmphasis");
DR_KEY(kDRSerialCopyManagementStateKey, "DRSerialCopyManagementState");
DR_KEY(kDRSCMSCopyrightFree, "DRSCMSCopyrightFree");
DR_KEY(kDRSCMSCopyrightProtectedOriginal, "DRSCMSCopyrightProtectedOriginal");
DR_KEY(kDRVerificationTypeKey, "DRVerificationType");
DR_KEY(kDRVerificationTypeReceiveData, "DRVerificationTypeReceiveData");
DR_KEY(kDRCDTextTitleKey, "DRCDTextTitle");
DR_KEY(kDRCDTextPerformerKey, "DRCDTextPerformer");
DR_KEY(kDRCDTextSongwriterKey, "DRCDTextSongwriter");
DR_KEY(kDRCDTextComposerKey, "DRCDTextComposer");
DR_KEY(kDRCDTextArrangerKey, "DRCDTextArranger");
DR_KEY(kDRCDTextSpecialMessageKey, "DRCDTextSpecialMessage");
DR_KEY(kDRCDTextDiscIdentKey, "DRCDTextDiscIdent");
DR_KEY(kDRCDTextGenreCodeKey, "DRCDTextGenreCode");
DR_KEY(kDRCDTextMCNISRCKey, "DRCDTextMCNISRC");
DR_KEY(kDRBurnRequestedSpeedKey, "DRBurnRequestedSpeed");
DR_KEY(kDRBurnVerifyDiscKey, "DRBurnVerifyDisc");
DR_KEY(kDRBurnAppendableKey, "DRBurnAppendable");
DR_KEY(kDRBurnTestingKey, "DRBurnTesting");
DR_KEY(kDRBurnUnderrunProtectionKey, "DRBurnUnderrunProtection");
DR_KEY(kDRBurnStrategyKey, "DRBurnStrategy");
DR_KEY(kDRBurnStrategyCDSAO, "DRBurnStrategyCDSAO");
DR_KEY(kDRCDTextKey, "DRCDText");
DR_KEY(kDRMediaCatalogNumberKey, "DRMediaCatalogNumber");
DR_KEY(kDRStatusStateKey, "DRStatusState");
DR_KEY(kDRStatusPercentCompleteKey, "DRStatusPercentComplete");
DR_KEY(kDRStatusCurrentTrackKey, "DRStatusCurrentTrack");
DR_KEY(kDRErrorStatusKey, "DRErrorStatus");
DR_KEY(kDRErrorStatusErrorKey, "DRErrorStatusError");
DR_KEY(kDRErrorStatusErrorStringKey, "DRErrorStatusErrorString");
DR_KEY(kDRStatusStateNone, "DRStatusStateNone");
DR_KEY(kDRStatusStatePreparing, "DRStatusStatePreparing");
DR_KEY(kDRStatusStateTrackWrite, "DRStatusStateTrackWrite");
DR_KEY(kDRStatusStateTrackClose, "DRStatusStateTrackClose");
DR_KEY(kDRStatusStateSessionClose, "DRStatusStateSessionClose");
DR_KEY(kDRStatusStateVerifying, "DRStatusStateVerifying");
DR_KEY(kDRStatusStateErasing, "DRStatusStateErasing");
DR_KEY(kDRStatusStateDone, "DRStatusStateDone");
DR_KEY(kDRStatusStateFailed, "DRStatusStateFailed");
DR_KEY(kDRBurnStatusChangedNotification, "DRBurnStatusChangedNotification");
#undef DR_KEY

namespace platform::discrecording
{

// ---- dictionary helpers -------------------------------------------------------------------------------

void SetBool(CFMutableDictionaryRef d, CFStringRef key, bool value)
{
    CFDictionarySetValue(d, key, value ? kCFBooleanTrue : kCFBooleanFalse);
}

void SetInt(CFMutableDictionaryRef d, CFStringRef key, int32_t value)
{
    // The dictionary retains the number, so the reference made here is given back at once; without
    // the release each call would leak one number.
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(d, key, n);
    CFRelease(n);
}

void SetFloat(CFMutableDictionaryRef d, CFStringRef key, float value)
{
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &value);
    CFDictionarySetValue(d, key, n);
    CFRelease(n);
}

// Takes a CFBoolean or a CFNumber (0 is false, anything else true). A null dictionary, a missing
// key or a value of another type gives the caller's default.
bool GetBool(CFDictionaryRef d, CFStringRef key, bool otherwise)
{
    const void* v = d ? CFDictionaryGetValue(d, key) : nullptr;
    if (!v)
        return otherwise;
    if (CFGetTypeID(CFTypeRef(v)) == CFBooleanGetTypeID())
        return CFBooleanGetValue(CFBooleanRef(v));
    if (CFGetTypeID(CFTypeRef(v)) == CFNumberGetTypeID())
    {
        int64_t n = 0;
        CFNumberGetValue(CFNumberRef(v), kCFNumberSInt64Type, &n);
        return n != 0;
    }
    return otherwise;
}

// On a null dictionary, a missing key or a value that is no number, *value is left as it was.
// DRBurnWriteLayout counts on this: its pregap starts at 0 and stays 0 when the track names none.
bool GetInt(CFDictionaryRef d, CFStringRef key, int64_t* value)
{
    const void* v = d ? CFDictionaryGetValue(d, key) : nullptr;
    if (!v || CFGetTypeID(CFTypeRef(v)) != CFNumberGetTypeID())
        return false;
    return CFNumberGetValue(CFNumberRef(v), kCFNumberSInt64Type, value) != 0;
}

// The bytes of a string in the given encoding, with '?' for each character the encoding lacks.
// Null, or an object that is no string, gives an empty result.
std::string StringBytes(CFStringRef s, uint32_t encoding)
{
    if (!s || CFGetTypeID(CFTypeRef(s)) != CFStringGetTypeID())
        return {};
    const CFIndex length = CFStringGetLength(s);
    // Sized for the worst case first, then cut to the bytes really written. The extra byte keeps
    // the buffer from being empty for an empty string.
    std::string out(size_t(CFStringGetMaximumSizeForEncoding(length, encoding)) + 1, '\0');
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, length), encoding, '?', false, reinterpret_cast<uint8_t*>(out.data()),
                     CFIndex(out.size()), &used);
    out.resize(size_t(used));
    return out;
}

// ---- objects ------------------------------------------------------------------------------------------

DRDevice::~DRDevice()
{
    if (info)
        CFRelease(info);
    if (status)
        CFRelease(status);
}

DRTrack::~DRTrack()
{
    if (properties)
        CFRelease(properties);
}

DRCDTextBlock::~DRCDTextBlock()
{
    // An entry stays null until DRCDTextBlockSetValue first writes to that index, so each one is
    // tested before its release.
    for (CFMutableDictionaryRef d : indexes)
        if (d)
            CFRelease(d);
}

DRNotificationCenter::~DRNotificationCenter()
{
    // An observer already removed has a null burn, its reference having been released by
    // DRNotificationCenterRemoveObserver.
    for (Observer& o : observers)
        if (o.burn)
            CFRelease(o.burn);
}

} // namespace platform::discrecording

// ---- the device list ----------------------------------------------------------------------------------

namespace
{

// Owns one reference to each device. The position in this list is the index that
// SetSimulatedDeviceStatus takes.
std::vector<DRDeviceRef> sSimulated;
bool sScanDrives = true;
DRDeviceRef sImageRecorder = nullptr;

// Made on first use and then handed out as the same object every time, so the destination, the
// reservation and the last paths survive from one device list to the next.
DRDeviceRef ImageRecorder()
{
    if (!sImageRecorder)
    {
        sImageRecorder = new DRDevice;
        sImageRecorder->kind = DeviceKind::image;
        sImageRecorder->vendor = "Zeph";
        sImageRecorder->product = "Disc Image (cdrdao TOC)";
    }
    return sImageRecorder;
}

// The caller owns the result. The callbacks make the dictionary retain what is put in, which is
// why the functions here release their own references after setting a value.
CFMutableDictionaryRef NewDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

// The media info of a status dictionary with the reservation set as the device holds it.
CFDictionaryRef WithReservation(CFDictionaryRef status, bool reserved)
{
    // The copy is one level deep: the values are shared with the source. A null status gives an
    // empty dictionary.
    CFMutableDictionaryRef out = NewDictionary();
    if (status)
    {
        const CFIndex n = CFDictionaryGetCount(status);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(status, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i)
            CFDictionarySetValue(out, keys[size_t(i)], values[size_t(i)]);
    }
    const void* media = CFDictionaryGetValue(out, kDRDeviceMediaInfoKey);
    // A status without a media info dictionary gets no reservation flag, as there is no disc entry
    // to hold it.
    if (media && CFGetTypeID(CFTypeRef(media)) == CFDictionaryGetTypeID())
    {
        CFDictionaryRef m = CFDictionaryRef(media);
        // The inner dictionary still belongs to the stored status, so the flag goes into a copy;
        // setting it in place would alter the device's own record.
        CFMutableDictionaryRef copy = NewDictionary();
        const CFIndex n = CFDictionaryGetCount(m);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(m, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i)
            CFDictionarySetValue(copy, keys[size_t(i)], values[size_t(i)]);
        // Set after the copying, so the device's flag wins over any reservation value the status
        // brought with it.
        SetBool(copy, kDRDeviceMediaIsReservedKey, reserved);
        CFDictionarySetValue(out, kDRDeviceMediaInfoKey, copy);
        CFRelease(copy);
    }
    return out;
}

} // namespace

namespace platform::discrecording
{

// A null argument becomes an empty dictionary, so a simulated device has both an info and a status
// object. DRDeviceCopyInfo and SetSimulatedDeviceStatus retain or release them without a test.
void AddSimulatedDevice(CFDictionaryRef info, CFDictionaryRef status)
{
    DRDeviceRef d = new DRDevice;
    d->kind = DeviceKind::simulated;
    d->info = info ? CFDictionaryRef(CFRetain(info)) : NewDictionary();
    d->status = status ? CFDictionaryRef(CFRetain(status)) : NewDictionary();
    sSimulated.push_back(d);
}

void SetSimulatedDeviceStatus(int index, CFDictionaryRef status)
{
    if (index < 0 || size_t(index) >= sSimulated.size() || !status)
        return;
    // Retained before the old one is released: when the caller passes the very dictionary the
    // device holds, the other order could destroy it in between.
    CFRetain(status);
    CFRelease(sSimulated[size_t(index)]->status);
    sSimulated[size_t(index)]->status = status;
}

void RemoveSimulatedDevices()
{
    // Only the list's reference goes. A device that a burn or a copied array still holds lives on
    // until that holder lets go.
    for (DRDeviceRef d : sSimulated)
        CFRelease(d);
    sSimulated.clear();
}

void SetDriveScanEnabled(bool enabled)
{
    sScanDrives = enabled;
}

} // namespace platform::discrecording

// The order is simulated writers, then the drives found (unless scanning is off), then the image
// recorder, which is in the list in every case. The caller releases the array.
CFArrayRef DRCopyDeviceArray()
{
    CFMutableArrayRef out = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (DRDeviceRef d : sSimulated)
        CFArrayAppendValue(out, d);
    if (sScanDrives)
        for (DRDeviceRef d : ScanDrives())
        {
            CFArrayAppendValue(out, d);
            // The array has retained the drive, so the reference that came from the scan is
            // dropped. The simulated devices and the image recorder are not released here, because
            // their statics keep those references.
            CFRelease(d);
        }
    CFArrayAppendValue(out, ImageRecorder());
    return out;
}

// The caller owns the result whatever the kind: a simulated device's stored dictionary is
// retained, a drive is asked through CopyDriveInfo, and the image recorder's entry is built anew
// below the switch.
CFDictionaryRef DRDeviceCopyInfo(DRDeviceRef device)
{
    if (!device)
        return nullptr;
    switch (device->kind)
    {
    case DeviceKind::simulated:
        return CFDictionaryRef(CFRetain(device->info));
    case DeviceKind::libburn:
        return CopyDriveInfo(*device);
    case DeviceKind::image:
        break;
    }
    CFMutableDictionaryRef info = NewDictionary();
    CFStringRef vendor = CFStringCreateWithCString(nullptr, device->vendor.c_str(), kCFStringEncodingUTF8);
    CFStringRef product = CFStringCreateWithCString(nullptr, device->product.c_str(), kCFStringEncodingUTF8);
    CFDictionarySetValue(info, kDRDeviceVendorNameKey, vendor);
    CFDictionarySetValue(info, kDRDeviceProductNameKey, product);
    CFRelease(vendor);
    CFRelease(product);
    CFDictionarySetValue(info, kDRDevicePhysicalInterconnectKey, CFSTR("File"));
    CFMutableDictionaryRef caps = NewDictionary();
    // The two DVD keys are left out instead of being set to false; a reader that uses GetBool gets
    // its own default for them.
    for (CFStringRef key : {kDRDeviceCanWriteCDRKey, kDRDeviceCanWriteCDRWKey, kDRDeviceCanWriteIndexPointsKey,
                            kDRDeviceCanWriteISRCKey, kDRDeviceCanWriteCDTextKey, kDRDeviceCanTestWriteCDKey,
                            kDRDeviceCanUnderrunProtectCDKey})
        SetBool(caps, key, true);
    CFDictionarySetValue(info, kDRDeviceWriteCapabilitiesKey, caps);
    CFRelease(caps);
    return info;
}

// The reservation lives in the device and not in any stored status, so each kind has it merged in
// at the time of the call. A dictionary copied earlier does not follow later changes.
CFDictionaryRef DRDeviceCopyStatus(DRDeviceRef device)
{
    if (!device)
        return nullptr;
    switch (device->kind)
    {
    case DeviceKind::simulated:
        return WithReservation(device->status, device->reserved);
    case DeviceKind::libburn:
    {
        CFDictionaryRef status = CopyDriveStatus(*device);
        CFDictionaryRef out = WithReservation(status, device->reserved);
        // WithReservation made its own dictionary, so the drive's status is released here and only
        // the merged copy goes to the caller.
        CFRelease(status);
        return out;
    }
    case DeviceKind::image:
        break;
    }
    // The image recorder always holds a blank disc and writes as fast as the disk takes it; it names
    // no speeds of its own, so the speed list is the one made from its maximum.
    CFMutableDictionaryRef status = NewDictionary();
    CFDictionarySetValue(status, kDRDeviceMediaStateKey, kDRDeviceMediaStateMediaPresent);
    CFMutableDictionaryRef media = NewDictionary();
    SetBool(media, kDRDeviceMediaIsBlankKey, true);
    SetBool(media, kDRDeviceMediaIsAppendableKey, true);
    SetBool(media, kDRDeviceMediaIsReservedKey, device->reserved);
    CFDictionarySetValue(status, kDRDeviceMediaInfoKey, media);
    CFRelease(media);
    SetFloat(status, kDRDeviceMaximumWriteSpeedKey, 48 * kDRDeviceBurnSpeedCD1x);
    return status;
}

// The reservation is a flag and not a count: after two acquisitions a single release clears it.
void DRDeviceAcquireMediaReservation(DRDeviceRef device)
{
    if (device)
        device->reserved = true;
}

void DRDeviceReleaseMediaReservation(DRDeviceRef device)
{
    if (device)
        device->reserved = false;
}

// A null device gives false, so the functions that start with this test need no null check of
// their own.
Boolean DRDeviceIsImageRecorder(DRDeviceRef device)
{
    return device && device->kind == DeviceKind::image;
}

// The longest base name of the image's files: 255 bytes less ".bin".
constexpr size_t kMaxImageBaseName = 255 - 4;

// Checks and cleans everything in locals and writes to the device only at the end, so a refused
// call (-50) leaves the earlier destination in force. DRBurnWriteLayout later joins the two parts
// as folder/baseName.bin, .toc and .cue.
OSStatus DRImageRecorderSetDestination(DRDeviceRef device, const char* folder, const char* baseName)
{
    if (!DRDeviceIsImageRecorder(device) || !folder || !*folder || !baseName)
        return -50;
    struct stat st
    {
    };
    // Only the folder's existence is tested here; whether files can be made in it shows when the
    // burn creates its temporary file.
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return -50;
    // Letters of every script stay (whole UTF-8 characters, never cut in the middle); a slash, control
    // characters, bytes that are no UTF-8 and the two characters the CUE and TOC sheets cannot hold in
    // the BIN file's quoted name (the double quote and the backslash) become '_'. The sheets name the
    // BIN file by this same name.
    std::string name;
    const std::string given = baseName;
    for (size_t i = 0; i < given.size();)
    {
        const unsigned char u = static_cast<unsigned char>(given[i]);
        // The first byte tells how many bytes the character takes: 0xC3 masked with 0xE0 is 0xC0,
        // so 2. A continuation byte standing alone matches no pattern and gives 0, which counts as
        // invalid.
        size_t length = u < 0x80 ? 1 : (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 0;
        // The bounds test comes first because the loop below reads given[i + k]. 0xC0, 0xC1 and
        // bytes above 0xF4 fit the masks but begin no character in UTF-8.
        bool valid = length > 0 && i + length <= given.size() && !(u == 0xC0 || u == 0xC1 || u > 0xF4);
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(given[i + k]) & 0xC0) == 0x80;
        // Only the one bad byte is consumed, so the next is judged afresh: 0xC3 followed by 'A'
        // gives "_A" and the letter is not lost.
        if (!valid)
            length = 1;
        // A file name holds 255 bytes: the name keeps what leaves room for ".bin", cut between
        // characters.
        if (name.size() + length > kMaxImageBaseName)
            break;
        if (!valid || (length == 1 && (u < 0x20 || u == 0x7F || u == '/' || u == '"' || u == '\\')))
            name += '_';
        else
            name.append(given, i, length);
        i += length;
    }
    // Leading dots would hide the files, and a name of dots alone, such as "..", is emptied here
    // and gets the default name further down.
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(name.begin());
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // A name that starts with '-' would be read as an option by the programs that take the files'
    // names (cdrdao write NAME.toc): it starts with '_' instead.
    if (!name.empty() && name.front() == '-')
    {
        // With a name already at 251 bytes this makes 252, so the loop takes off one character. If
        // that one has three bytes, 249 remain.
        name.insert(name.begin(), '_');
        // The '_' may take the room of the last character.
        while (name.size() > kMaxImageBaseName)
        {
            // The last character goes whole: its continuation bytes, then the byte that starts it.
            unsigned char last = 0;
            // For the bytes E2 82 AC, AC and 82 are continuation bytes and the loop goes on; E2 is
            // removed too and ends it.
            do
            {
                last = static_cast<unsigned char>(name.back());
                name.pop_back();
            } while (!name.empty() && (last & 0xC0) == 0x80);
        }
    }
    // Reached when the given name was empty or held nothing but leading dots and spaces.
    if (name.empty())
        name = "Audio CD";
    device->folder = folder;
    device->baseName = name;
    return 0;
}

// The pointer leads into the device's own string: it holds until the destination is set again or
// the device goes away, so a caller that keeps the name must copy it.
const char* DRImageRecorderBaseName(DRDeviceRef device)
{
    if (!DRDeviceIsImageRecorder(device))
        return "";
    return device->baseName.c_str();
}

// which is 0 for the BIN, 1 for the TOC and 2 for the CUE file. DRBurnCopyStatus fills these in
// when it first sees an image burn done, so ask for the burn's status before asking for a path.
const char* DRImageRecorderLastPath(DRDeviceRef device, int which)
{
    if (!device || which < 0 || which > 2)
        return "";
    return device->lastPaths[size_t(which)].c_str();
}

// ---- tracks -------------------------------------------------------------------------------------------

DRTrackRef DRTrackCreate(CFDictionaryRef properties, DRTrackCallbackProc callback)
{
    DRTrackRef t = new DRTrack;
    // The track keeps its own dictionary, so keys the caller adds or changes afterwards do not
    // reach it. Null properties give an empty one. A null callback is accepted here, but
    // DRBurnWriteLayout refuses such a track.
    CFMutableDictionaryRef copy = NewDictionary();
    if (properties)
    {
        const CFIndex n = CFDictionaryGetCount(properties);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(properties, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i)
            CFDictionarySetValue(copy, keys[size_t(i)], values[size_t(i)]);
    }
    t->properties = copy;
    t->callback = callback;
    return t;
}

// The result is borrowed: it lives as long as the track, and the caller must not release it.
CFDictionaryRef DRTrackGetProperties(DRTrackRef track)
{
    return track ? track->properties : nullptr;
}

// The pointer is stored as it is and the last argument is ignored, so the caller must keep the
// object alive while the track's callback may still use it.
void DRSetRefCon(DRTrackRef track, void* refCon, const void*)
{
    if (track)
        track->refCon = refCon;
}

void* DRGetRefCon(DRTrackRef track)
{
    return track ? track->refCon : nullptr;
}

// ---- CD-Text ------------------------------------------------------------------------------------------

DRCDTextBlockRef DRCDTextBlockCreate(CFStringRef, uint32_t encoding)
{
    DRCDTextBlockRef b = new DRCDTextBlock;
    // Nothing is converted yet: the encoding is used when a burn's sheets are written, as TextOf
    // turns each string into bytes.
    b->encoding = encoding;
    return b;
}

// Index 0 is the disc and index i is track i, as WriteSheets reads them. A null value removes the
// key; an index outside the block is ignored.
void DRCDTextBlockSetValue(DRCDTextBlockRef block, CFIndex index, CFStringRef key, CFTypeRef value)
{
    if (!block || index < 0 || index >= CFIndex(block->indexes.size()) || !key)
        return;
    // A reference to the slot, so the dictionary made on the next lines is stored in the block
    // itself.
    CFMutableDictionaryRef& d = block->indexes[size_t(index)];
    if (!d)
        d = NewDictionary();
    if (value)
        CFDictionarySetValue(d, key, value);
    else
        CFDictionaryRemoveValue(d, key);
}

// The value is borrowed from the block. Null stands alike for an index out of range, one never
// written to and a missing key.
CFTypeRef DRCDTextBlockGetValue(DRCDTextBlockRef block, CFIndex index, CFStringRef key)
{
    if (!block || index < 0 || index >= CFIndex(block->indexes.size()) || !block->indexes[size_t(index)])
        return nullptr;
    return CFTypeRef(CFDictionaryGetValue(block->indexes[size_t(index)], key));
}

// ---- notifications ------------------------------------------------------------------------------------

namespace
{

// Maps the burn's state number to the public string. A number with no case of its own falls
// through to the "none" string.
CFStringRef StateString(int state)
{
    switch (BurnState(state))
    {
    case BurnState::preparing:
        return kDRStatusStatePreparing;
    case BurnState::trackWrite:
        return kDRStatusStateTrackWrite;
    case BurnState::trackClose:
        return kDRStatusStateTrackClose;
    case BurnState::sessionClose:
        return kDRStatusStateSessionClose;
    case BurnState::verifying:
        return kDRStatusStateVerifying;
    case BurnState::done:
        return kDRStatusStateDone;
    case BurnState::failed:
        return kDRStatusStateFailed;
    case BurnState::none:
        break;
    }
    return kDRStatusStateNone;
}

void DeliverTimer(CFRunLoopTimerRef, void* info)
{
    static_cast<DRNotificationCenter*>(info)->Deliver();
}

} // namespace

// Builds a snapshot that the caller owns and that does not change as the burn goes on; a later
// state needs another call. Deliver uses it for each notification.
CFDictionaryRef DRBurnCopyStatus(DRBurnRef burn)
{
    if (!burn)
        return nullptr;
    // The acquire pairs with the release store in FailBurn: once "failed" is seen here, the error
    // number and text written before it on the burn's thread can be read.
    const int state = burn->state.load(std::memory_order_acquire);
    // The image recorder's files are known from the moment its burn is done.
    if (BurnState(state) == BurnState::done && burn->device->kind == DeviceKind::image && !burn->binPath.empty())
        burn->device->lastPaths = {burn->binPath, burn->tocPath, burn->cuePath};
    CFMutableDictionaryRef status = NewDictionary();
    CFDictionarySetValue(status, kDRStatusStateKey, StateString(state));
    // The burn counts in thousandths and the key holds a fraction from 0 to 1: 525 becomes 0.525.
    SetFloat(status, kDRStatusPercentCompleteKey, float(burn->percentTenths.load()) / 1000.0f);
    // The key is absent until the first track begins. Tracks count from 1, and with verification
    // the number starts over for the second pass.
    if (const int track = burn->currentTrack.load(); track > 0)
        SetInt(status, kDRStatusCurrentTrackKey, track);
    if (BurnState(state) == BurnState::failed)
    {
        CFMutableDictionaryRef error = NewDictionary();
        SetInt(error, kDRErrorStatusErrorKey, burn->error);
        CFStringRef text = CFStringCreateWithCString(nullptr, burn->errorText, kCFStringEncodingUTF8);
        // The text can be null when the bytes are no valid UTF-8, for instance if FailBurn's
        // buffer cut a character in two. The error then carries its number alone.
        if (text)
        {
            CFDictionarySetValue(error, kDRErrorStatusErrorStringKey, text);
            CFRelease(text);
        }
        CFDictionarySetValue(status, kDRErrorStatusKey, error);
        CFRelease(error);
    }
    return status;
}

namespace platform::discrecording
{

// Runs at each tick of the timer and polls the burns, so callbacks come on the run loop's thread
// and not on the burn's. A state that comes and goes between two ticks is not reported.
void DRNotificationCenter::Deliver()
{
    // A callback may add or remove observers: the list is gone through by index, and an observer's
    // record is not used after its callback.
    for (size_t i = 0; i < observers.size(); ++i)
    {
        Observer& o = observers[i];
        // A removed observer leaves its slot behind with a null burn.
        if (!o.burn)
            continue;
        const int state = o.burn->state.load(std::memory_order_acquire);
        const int track = o.burn->currentTrack.load();
        // Whole percents, so small steps raise no notification: 457 and 459 both give 45.
        const int percent = o.burn->percentTenths.load() / 10;
        if (state == o.lastState && track == o.lastTrack && percent == o.lastPercent)
            continue;
        // A burn that has not started is not reported.
        if (state == int(BurnState::none))
            continue;
        // Stored before the callback, because a callback that adds an observer may move the
        // vector's storage and leave o dangling.
        o.lastState = state;
        o.lastTrack = track;
        o.lastPercent = percent;
        // This reads the burn again and may find it further on than the values just stored. The
        // next tick then sees a difference and reports once more, so the final state is not
        // missed.
        CFDictionaryRef status = DRBurnCopyStatus(o.burn);
        DRBurnRef burn = o.burn;
        // The callback may remove this observer, which releases the record's reference; the extra
        // one keeps the burn alive until the callback returns.
        CFRetain(burn);
        o.callback(this, o.observer, o.name, burn, status);
        CFRelease(burn);
        CFRelease(status);
    }
}

} // namespace platform::discrecording

DRNotificationCenterRef DRNotificationCenterCreate()
{
    return new DRNotificationCenter;
}

DRRunLoopSourceRef DRNotificationCenterCreateRunLoopSource(DRNotificationCenterRef center)
{
    if (!center)
        return nullptr;
    // The context has no retain or release callback, so the timer holds a bare pointer: the center
    // must outlive it, and the timer has to be invalidated before the center's last release.
    CFRunLoopTimerContext context{0, center, nullptr, nullptr, nullptr};
    // The first fire date lies in the past, so the timer is due as soon as the run loop has it,
    // then every 0.02 s, about 50 times a second.
    return CFRunLoopTimerCreate(nullptr, 0.0, 0.02, 0, 0, DeliverTimer, &context);
}

void DRNotificationCenterAddObserver(DRNotificationCenterRef center, void* observer, DRNotificationCallback callback,
                                     CFStringRef name, CFTypeRef object)
{
    // Only burns can be observed; a null object, meant as "any burn", or an object of another type
    // adds nothing.
    if (!center || !callback || !object || CFGetTypeID(object) != kBurnTypeID)
        return;
    DRBurnRef burn = DRBurnRef(const_cast<platform::cf::CFObject*>(object));
    CFRetain(burn);
    // The record owns the reference to the burn taken above. The name and the observer are kept as
    // bare pointers, so both must stay valid while the record is in use.
    center->observers.push_back({observer, callback, name, burn});
}

void DRNotificationCenterRemoveObserver(DRNotificationCenterRef center, void* observer, CFStringRef,
                                        CFTypeRef object)
{
    if (!center)
        return;
    // The name is not compared, so every record of this observer for this burn is removed, under
    // whatever name it was added.
    for (auto& o : center->observers)
        if (o.observer == observer && o.burn && CFTypeRef(o.burn) == object)
        {
            CFRelease(o.burn);
            // The slot is emptied and not erased: Deliver may be in the middle of its loop by
            // index, and erasing would shift the next observer into a place already passed.
            o.burn = nullptr;
        }
}
