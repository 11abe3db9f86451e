#pragma once
// Disc Recording: the writers attached to the machine, their media, and the burn of an audio disc
// written session-at-once from tracks whose audio a producer callback hands over block by block.
//
// Two kinds of writer are listed. Real drives come from libburn's scan. The image recorder always
// exists: it "burns" into a folder chosen beforehand (DRImageRecorderSetDestination), writing the raw
// disc audio (16-bit little-endian stereo, as a drive receives it) to NAME.bin, a cdrdao TOC file
// NAME.toc and a CUE sheet NAME.cue beside it, with the pregaps, index points, ISRCs, the catalogue
// number, the pre-emphasis and copy flags and the CD-Text. Each file is written to a temporary in the
// same folder and renamed into place only when the whole burn (and its verification) succeeded: a
// cancelled or failed burn leaves nothing behind.
//
// Objects are Core Foundation objects: Create/Copy calls hand over one reference, CFRelease drops it.
// Dictionaries of properties and of status use the keys below; numbers are CFNumbers, flags
// CFBooleans, ISRCs and the catalogue number CFData of their characters.
//
// Threads: everything here is called on the main thread, except the producer callback, which the burn
// calls on a thread of its own. That thread never allocates or locks: it reads the burn's fixed
// buffer, calls the callback and writes the image; the status it reaches is kept in atomic fields,
// which the notification center's run-loop timer turns into notifications on the thread of the run
// loop it was added to.

#include "platform/base/MacTypes.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFBase.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/cf/CFString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace platform::discrecording
{
class DRDevice;
class DRBurn;
class DRTrack;
class DRCDTextBlock;
class DRNotificationCenter;
} // namespace platform::discrecording

typedef platform::discrecording::DRDevice* DRDeviceRef;
typedef platform::discrecording::DRBurn* DRBurnRef;
typedef platform::discrecording::DRTrack* DRTrackRef;
typedef platform::discrecording::DRCDTextBlock* DRCDTextBlockRef;
typedef platform::discrecording::DRNotificationCenter* DRNotificationCenterRef;
typedef CFDictionaryRef DRDeviceInfoRef;
typedef CFRunLoopTimerRef DRRunLoopSourceRef;

// What the burn asks of a track's producer.
typedef uint32_t DRTrackMessage;
enum : DRTrackMessage
{
    kDRTrackMessagePreBurn = 0x70726520,              // 'pre '
    kDRTrackMessageProduceData = 0x70726F64,          // 'prod'
    kDRTrackMessageProducePreGap = 0x70727072,        // 'prpr'
    kDRTrackMessageVerificationStarting = 0x76737472, // 'vstr'
    kDRTrackMessageVerifyData = 0x76726679,           // 'vrfy'
    kDRTrackMessageVerifyPreGap = 0x76727072,         // 'vrpr'
    kDRTrackMessageVerificationDone = 0x76646F6E,     // 'vdon'
    kDRTrackMessagePostBurn = 0x706F7374,             // 'post'
};

// The record of one production or verification request. To produce: fill buffer with reqCount
// bytes and set actCount. To verify: buffer holds the bytes read back from the disc; compare them
// and set actCount. blockSize is 2352; requestedAddress the block's address on the disc.
struct DRTrackProductionInfo
{
    void* buffer;
    uint32_t reqCount;
    uint32_t actCount;
    uint32_t flags;
    uint32_t blockSize;
    uint64_t requestedAddress;
};

// The producer: 0, or an error status that stops the burn (reported in the burn's final status).
typedef OSStatus (*DRTrackCallbackProc)(DRTrackRef track, DRTrackMessage message, void* ioParam);

// A notification's observer.
typedef void (*DRNotificationCallback)(DRNotificationCenterRef center, void* observer, CFStringRef name,
                                       CFTypeRef object, CFDictionaryRef info);

// ---- the objects behind the references (only this layer touches their fields) -------------------------

namespace platform::discrecording
{

enum : CFTypeID
{
    kDeviceTypeID = 0x4452'0001,
    kBurnTypeID,
    kTrackTypeID,
    kCDTextTypeID,
    kCenterTypeID,
};

enum class DeviceKind
{
    image,     // the image recorder
    libburn,   // a drive found by libburn's scan
    simulated, // a writer a test describes
};

class DRDevice final : public cf::CFObject
{
public:
    DRDevice() : CFObject(kDeviceTypeID) {}
    ~DRDevice() override;

    DeviceKind kind = DeviceKind::image;
    std::string vendor, product;
    std::string location;             // libburn's address of the drive
    CFDictionaryRef info = nullptr;   // simulated: as given
    CFDictionaryRef status = nullptr; // simulated: as given
    bool reserved = false;
    bool busy = false; // a burn runs on it
    // The image recorder's destination and the files of its last burn.
    std::string folder, baseName;
    std::array<std::string, 3> lastPaths;
};

class DRTrack final : public cf::CFObject
{
public:
    DRTrack() : CFObject(kTrackTypeID) {}
    ~DRTrack() override;

    CFDictionaryRef properties = nullptr;
    DRTrackCallbackProc callback = nullptr;
    void* refCon = nullptr;
};

class DRCDTextBlock final : public cf::CFObject
{
public:
    DRCDTextBlock() : CFObject(kCDTextTypeID) {}
    ~DRCDTextBlock() override;

    uint32_t encoding = kCFStringEncodingISOLatin1;
    std::array<CFMutableDictionaryRef, 100> indexes{}; // made on first use
};

// One track of a burn as the burn thread sees it, worked out before it starts.
struct TrackPlan
{
    DRTrackRef track = nullptr;
    uint32_t pregapBlocks = 0;
    uint32_t lengthBlocks = 0;
    uint64_t firstBlock = 0; // in the image, the pregap included
};

// The states a burn goes through, in the order of the status strings.
enum class BurnState : int
{
    none,
    preparing,
    trackWrite,
    trackClose,
    sessionClose,
    verifying,
    done,
    failed,
};

class DRBurn final : public cf::CFObject
{
public:
    DRBurn() : CFObject(kBurnTypeID) {}
    ~DRBurn() override;

    DRDeviceRef device = nullptr;
    CFMutableDictionaryRef properties = nullptr;

    // Set up by DRBurnWriteLayout on the main thread.
    std::vector<TrackPlan> plan;
    bool verify = false, testing = false;
    std::string toc, cue;                  // the image recorder's sheets, written at the end
    std::string binTemp, tocTemp, cueTemp; // temporaries in the destination folder
    std::string binPath, tocPath, cuePath;
    int binFd = -1;
    std::vector<uint8_t> buffer; // one request
    std::vector<uint8_t> simulatedDisc;
    std::thread thread;

    // Reached by the burn thread, read by the notification center.
    std::atomic<int> state{int(BurnState::none)};
    std::atomic<int> currentTrack{0};
    std::atomic<int> percentTenths{0}; // 0 to 1000
    std::atomic<bool> abort{false};
    std::atomic<bool> running{false};
    OSStatus error = 0;    // written before the failed state is stored
    char errorText[256]{}; // likewise
};

class DRNotificationCenter final : public cf::CFObject
{
public:
    DRNotificationCenter() : CFObject(kCenterTypeID) {}
    ~DRNotificationCenter() override;

    struct Observer
    {
        void* observer;
        DRNotificationCallback callback;
        CFStringRef name;
        DRBurnRef burn; // retained
        int lastState = -1, lastTrack = -1, lastPercent = -1;
    };
    std::vector<Observer> observers;
    void Deliver();
};

} // namespace platform::discrecording

// ---- devices ------------------------------------------------------------------------------------------

// Every writer: the drives libburn finds, then the image recorder. The caller releases the array.
CFArrayRef DRCopyDeviceArray();
// The device's description: vendor, product, interconnect and write capabilities. Caller releases.
CFDictionaryRef DRDeviceCopyInfo(DRDeviceRef device);
// The device's state now: media state, media info, speeds. Caller releases.
CFDictionaryRef DRDeviceCopyStatus(DRDeviceRef device);
// Reserves the medium for this program; released by DRDeviceReleaseMediaReservation. A reservation
// is shown in the media info (kDRDeviceMediaIsReservedKey) while it lasts.
void DRDeviceAcquireMediaReservation(DRDeviceRef device);
void DRDeviceReleaseMediaReservation(DRDeviceRef device);
// Whether the device is the image recorder.
Boolean DRDeviceIsImageRecorder(DRDeviceRef device);
// Where the image recorder's next burn goes: an existing folder and a base name for the three files
// (UTF-8 letters of any script kept whole, at most 251 bytes: a file name's 255 less ".bin"; no leading
// '.' or space; '/', control characters, bytes that are no UTF-8, '"' and '\' become '_'; a leading '-'
// gets a '_' before it, so that no program reads the name as an option). paramErr for a folder that is
// not there or a device that is not the image recorder.
OSStatus DRImageRecorderSetDestination(DRDeviceRef device, const char* folder, const char* baseName);
// The base name the image recorder's next burn gives its files (NAME.bin, NAME.toc, NAME.cue) as set
// by DRImageRecorderSetDestination; "" before one was set or for another device.
const char* DRImageRecorderBaseName(DRDeviceRef device);
// The full paths of the files the image recorder's last successful burn wrote ("" before one).
// Which: 0 the BIN, 1 the TOC, 2 the CUE sheet.
const char* DRImageRecorderLastPath(DRDeviceRef device, int which);
// Told the path of the image recorder's temporary image (".<base>.bin.XXXXXX" beside the output) as a
// burn makes it, on the thread that calls DRBurnWriteLayout, so that the program can remove it at its
// next start should it be killed mid-burn. Null tells nothing.
typedef void (*DRImageTemporaryProc)(const char* path);
void DRSetImageTemporaryProc(DRImageTemporaryProc proc);

// Info keys.
extern const CFStringRef kDRDeviceVendorNameKey;
extern const CFStringRef kDRDeviceProductNameKey;
extern const CFStringRef kDRDevicePhysicalInterconnectKey; // one of the interconnect values below
extern const CFStringRef kDRDeviceWriteCapabilitiesKey;    // a dictionary of CFBooleans:
extern const CFStringRef kDRDeviceCanWriteCDRKey;
extern const CFStringRef kDRDeviceCanWriteCDRWKey;
extern const CFStringRef kDRDeviceCanWriteDVDRKey;
extern const CFStringRef kDRDeviceCanWriteDVDRWKey;
extern const CFStringRef kDRDeviceCanWriteIndexPointsKey;
extern const CFStringRef kDRDeviceCanWriteISRCKey;
extern const CFStringRef kDRDeviceCanWriteCDTextKey;
extern const CFStringRef kDRDeviceCanTestWriteCDKey;
extern const CFStringRef kDRDeviceCanUnderrunProtectCDKey;
extern const CFStringRef kDRDevicePhysicalInterconnectATAPI;
extern const CFStringRef kDRDevicePhysicalInterconnectFireWire;
extern const CFStringRef kDRDevicePhysicalInterconnectSCSI;
extern const CFStringRef kDRDevicePhysicalInterconnectUSB;

// Status keys.
extern const CFStringRef kDRDeviceMediaStateKey; // one of the three states below
extern const CFStringRef kDRDeviceMediaStateMediaPresent;
extern const CFStringRef kDRDeviceMediaStateInTransition;
extern const CFStringRef kDRDeviceMediaStateNone;
extern const CFStringRef kDRDeviceMediaInfoKey; // a dictionary, with media present:
extern const CFStringRef kDRDeviceMediaIsBlankKey;
extern const CFStringRef kDRDeviceMediaIsAppendableKey;
extern const CFStringRef kDRDeviceMediaIsReservedKey;
extern const CFStringRef kDRDeviceMaximumWriteSpeedKey; // a float, in kilobytes per second
extern const CFStringRef kDRDeviceBurnSpeedsKey;        // an array of floats, when the device lists them
// The 1x CD speed in kilobytes per second (75 blocks of 2352 bytes).
constexpr float kDRDeviceBurnSpeedCD1x = 176.4f;

// ---- tracks -------------------------------------------------------------------------------------------

// A track of the given properties (copied) produced by callback. The caller releases it.
DRTrackRef DRTrackCreate(CFDictionaryRef properties, DRTrackCallbackProc callback);
CFDictionaryRef DRTrackGetProperties(DRTrackRef track);
void DRSetRefCon(DRTrackRef track, void* refCon, const void* callbacks);
void* DRGetRefCon(DRTrackRef track);

// Track property keys.
extern const CFStringRef kDRBlockSizeKey;     // 2352 for audio
extern const CFStringRef kDRBlockTypeKey;     // 0 for audio
extern const CFStringRef kDRDataFormKey;      // 0 for audio
extern const CFStringRef kDRSessionFormatKey; // 0 for audio
extern const CFStringRef kDRTrackModeKey;     // 0 for audio
extern const CFStringRef kDRPreGapLengthKey;  // blocks
extern const CFStringRef kDRTrackLengthKey;   // blocks, the pregap not included
extern const CFStringRef kDRIndexPointsKey;   // an array of block offsets from the track's start
extern const CFStringRef kDRTrackISRCKey;     // 12 bytes
extern const CFStringRef kDRAudioPreEmphasisKey;
extern const CFStringRef kDRSerialCopyManagementStateKey;
extern const CFStringRef kDRSCMSCopyrightFree;
extern const CFStringRef kDRSCMSCopyrightProtectedOriginal;
extern const CFStringRef kDRVerificationTypeKey;
extern const CFStringRef kDRVerificationTypeReceiveData;

// ---- CD-Text ------------------------------------------------------------------------------------------

// A CD-Text block: index 0 the disc, n track n (at most 99). language is unused; encoding the
// encoding of the strings as they are burned (kCFStringEncodingISOLatin1).
DRCDTextBlockRef DRCDTextBlockCreate(CFStringRef language, uint32_t encoding);
// Sets (value non-null) or removes one item of an index. Values: CFStrings for the texts, CFData for
// kDRCDTextMCNISRCKey, a CFNumber for the genre code.
void DRCDTextBlockSetValue(DRCDTextBlockRef block, CFIndex index, CFStringRef key, CFTypeRef value);
CFTypeRef DRCDTextBlockGetValue(DRCDTextBlockRef block, CFIndex index, CFStringRef key);

extern const CFStringRef kDRCDTextTitleKey;
extern const CFStringRef kDRCDTextPerformerKey;
extern const CFStringRef kDRCDTextSongwriterKey;
extern const CFStringRef kDRCDTextComposerKey;
extern const CFStringRef kDRCDTextArrangerKey;
extern const CFStringRef kDRCDTextSpecialMessageKey;
extern const CFStringRef kDRCDTextDiscIdentKey;
extern const CFStringRef kDRCDTextGenreCodeKey;
extern const CFStringRef kDRCDTextMCNISRCKey;

// ---- burns --------------------------------------------------------------------------------------------

// A burn on the device; the caller releases it. Its properties are set before DRBurnWriteLayout.
DRBurnRef DRBurnCreate(DRDeviceRef device);
void DRBurnSetProperties(DRBurnRef burn, CFDictionaryRef properties);
CFDictionaryRef DRBurnGetProperties(DRBurnRef burn);
DRDeviceRef DRBurnGetDevice(DRBurnRef burn);
// Starts writing the tracks (an array of DRTrackRef, 1 to 99 of them) on the burn's own thread and
// returns at once: 0, or an error status when the burn cannot start (the device is busy or gone, the
// image recorder has no destination, a track's properties are not those of an audio track or it lasts
// less than 300 blocks (4 seconds), more than 99 tracks). The burn keeps the tracks until it ends.
OSStatus DRBurnWriteLayout(DRBurnRef burn, CFArrayRef layout);
// Words for a burn's status (0 or one of the error statuses below), for the user: a sentence ending
// in a full stop. A status it does not know gives "The burn failed.".
const char* DRStatusDescription(OSStatus status);
// Asks a running burn to stop; it ends failed with kDRUserCanceledErr.
void DRBurnAbort(DRBurnRef burn);
// The burn's status now (the keys below). Caller releases.
CFDictionaryRef DRBurnCopyStatus(DRBurnRef burn);
// Whether the burn's thread is still at work.
Boolean DRBurnIsRunning(DRBurnRef burn);

// Burn property keys.
extern const CFStringRef kDRBurnRequestedSpeedKey; // a float, kilobytes per second
extern const CFStringRef kDRBurnVerifyDiscKey;
extern const CFStringRef kDRBurnAppendableKey;
extern const CFStringRef kDRBurnTestingKey; // simulate: nothing is written
extern const CFStringRef kDRBurnUnderrunProtectionKey;
extern const CFStringRef kDRBurnStrategyKey;
extern const CFStringRef kDRBurnStrategyCDSAO;
extern const CFStringRef kDRCDTextKey;             // a DRCDTextBlockRef
extern const CFStringRef kDRMediaCatalogNumberKey; // 13 bytes, digits

// Status keys and states.
extern const CFStringRef kDRStatusStateKey;
extern const CFStringRef kDRStatusPercentCompleteKey; // a float, 0 to 1
extern const CFStringRef kDRStatusCurrentTrackKey;    // an integer, from 1
extern const CFStringRef kDRErrorStatusKey;           // a dictionary, on failure:
extern const CFStringRef kDRErrorStatusErrorKey;      // the status number
extern const CFStringRef kDRErrorStatusErrorStringKey;
extern const CFStringRef kDRStatusStateNone;
extern const CFStringRef kDRStatusStatePreparing;
extern const CFStringRef kDRStatusStateTrackWrite;
extern const CFStringRef kDRStatusStateTrackClose;
extern const CFStringRef kDRStatusStateSessionClose;
extern const CFStringRef kDRStatusStateVerifying;
extern const CFStringRef kDRStatusStateErasing;
extern const CFStringRef kDRStatusStateDone;
extern const CFStringRef kDRStatusStateFailed;

// Error statuses of a burn.
enum : OSStatus
{
    kDRFirstErr = OSStatus(0x80020000),
    kDRVerificationFailedErr = OSStatus(0x80020063),
    kDRUserCanceledErr = OSStatus(0x80020066),
    kDRDeviceBusyErr = OSStatus(0x80020020),
    kDRBadLayoutErr = OSStatus(0x80020001),
    kDRDeviceNotReadyErr = OSStatus(0x80020021),
    kDRWriteErr = OSStatus(0x80020040),
};

// ---- notifications ------------------------------------------------------------------------------------

// Names of notifications.
extern const CFStringRef kDRBurnStatusChangedNotification;

DRNotificationCenterRef DRNotificationCenterCreate();
// The center's run-loop source: a repeating timer that delivers the notifications when the run loop it
// is added to runs (CFRunLoopAddTimer; CFRunLoopTimerInvalidate ends it). The caller releases it.
DRRunLoopSourceRef DRNotificationCenterCreateRunLoopSource(DRNotificationCenterRef center);
// Calls callback(center, observer, name, object, status) for each change of the object's status; a
// burn notifies once when it starts, for each change of state, track or whole percent, and once when
// it ends.
void DRNotificationCenterAddObserver(DRNotificationCenterRef center, void* observer,
                                     DRNotificationCallback callback, CFStringRef name, CFTypeRef object);
void DRNotificationCenterRemoveObserver(DRNotificationCenterRef center, void* observer, CFStringRef name,
                                        CFTypeRef object);
