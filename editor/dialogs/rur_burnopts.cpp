// The burn options dialog and the writer queries.

#include "editor/dialogs/rur_burnopts.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

constexpr int16_t kBurnOptionsDialogID = 569;
// MakeMenu puts both menus in the application's menu list under these IDs while the dialog is
// open, so no other menu in that list may use them.
constexpr int16_t kDeviceMenuID = 6442;
constexpr int16_t kSpeedMenuID = 6443;

// Dialog items.
enum : DialogItemIndex
{
    // These numbers are item positions in the dialog resource kBurnOptionsDialogID, so an item
    // moved there must be renumbered here as well.
    kOK = 1,
    kCancel = 2,
    kDither = 5,
    kVerify = 6,
    kTest = 7,
    kDevicePopup = 8,
    kSpeedPopup = 9,
    kUnderrun = 10,
    kMediaText = 11,
    kRegions = 12,
    kIndexes = 13,
    kCDText = 15,
    kISRC = 16,
    kAppendable = 18,
};

// What the playlist being burned holds for the disc: CD-Text (the disc's block, or a selected event's
// with its flag on, holding some text) and ISRCs (a selected event's code that a burn can write).
void PlaylistHoldings(bool* cdText, bool* isrc)
{
    *cdText = *isrc = false;
    // A document's burn leaves both answers false, even when a playlist is open; only the playlist
    // being burned is looked at.
    const PlaylistRecord* p = currPL;
    if (!TheDialogs().burn.gBurningPlaylist || !p)
        return;
    *cdText = RUR_CDTextHoldsText(p->discCDText);
    for (int16_t i = 0; i < p->eventCount; ++i)
    {
        if (!APS_EventIsSelected(p, i))
            continue;
        const PlaylistEvent* e = APS_GetEvent(p, i);
        *cdText = *cdText || (e->cdTextEnabled && RUR_CDTextHoldsText(e->trackCDText));
        // Twelve characters of ISRC and the terminator. The text is thrown away here; only whether
        // a code could be made counts.
        char code[13];
        *isrc = *isrc || (e->trackCDText && RUR_TrackISRC(e->trackCDText, code));
    }
}

// Reads a value without taking ownership: the result lives only as long as the dictionary and must
// not be released. A null dictionary reads like a missing key.
CFTypeRef Value(CFDictionaryRef d, CFStringRef key)
{
    return d ? CFTypeRef(CFDictionaryGetValue(d, key)) : nullptr;
}

// A missing key, a value of another type and a stored false all give false, so a capability the
// writer does not report counts as one it lacks.
bool IsTrue(CFDictionaryRef d, CFStringRef key)
{
    CFTypeRef v = Value(d, key);
    return v && CFGetTypeID(v) == CFBooleanGetTypeID() && CFBooleanGetValue(CFBooleanRef(v));
}

// The result is borrowed from d, so whatever is needed from it has to be read before d is
// released.
CFDictionaryRef SubDictionary(CFDictionaryRef d, CFStringRef key)
{
    CFTypeRef v = Value(d, key);
    return v && CFGetTypeID(v) == CFDictionaryGetTypeID() ? CFDictionaryRef(v) : nullptr;
}

// A speed in kilobytes per second as a multiple of 1x, to the nearest whole.
int32_t SpeedMultiple(CFTypeRef v)
{
    if (!v || CFGetTypeID(v) != CFNumberGetTypeID())
        return 0;
    double kb = 0;
    CFNumberGetValue(CFNumberRef(v), kCFNumberFloat64Type, &kb);
    // Zero is the answer for every unusable value, and RUR_MakeBurnSpeedList takes it to mean that
    // no maximum is known.
    if (!std::isfinite(kb) || kb <= 0)
        return 0;
    // Adding a half before the floor rounds to nearest: 7.6 times the 1x rate gives 8, 7.4 times
    // gives 7, and less than half of 1x gives 0. The cap at 32767 is there because the callers
    // narrow the result to int16_t.
    return int32_t(std::min(32767.0, std::floor(kb / double(kDRDeviceBurnSpeedCD1x) + 0.5)));
}

std::string Ascii(CFTypeRef v)
{
    if (!v || CFGetTypeID(v) != CFStringGetTypeID())
        return {};
    CFStringRef s = CFStringRef(v);
    const CFIndex n = CFStringGetLength(s);
    std::string out(size_t(n), '\0');
    CFIndex used = 0;
    // Each UTF-16 unit yields at most one ASCII byte, so n bytes are enough. A character outside
    // ASCII becomes a full stop rather than ending the conversion, and the string is then cut to
    // the bytes really written.
    CFStringGetBytes(s, CFRangeMake(0, n), kCFStringEncodingASCII, '.', false,
                     reinterpret_cast<uint8_t*>(out.data()), n, &used);
    out.resize(size_t(used));
    return out;
}

MenuRef MakeMenu(int16_t id, const char* title)
{
    Str255 p;
    PStrFromUTF8(title, p);
    MenuRef m = NewMenu(MenuID(id), p);
    // With hierMenu the menu joins the menu list without a title appearing in the menu bar.
    // DisposeMenus has to undo this.
    InsertMenu(m, hierMenu);
    return m;
}

void DisposeMenus(MenuRef devices, MenuRef speeds)
{
    for (MenuRef m : {devices, speeds})
        if (m)
        {
            // The menu leaves the menu list while its ID can still be read from it; disposing of
            // it first would leave the list holding a dead handle.
            DeleteMenu(GetMenuID(m));
            DisposeMenu(m);
        }
}

// The array keeps ownership: a caller that needs the device after the array is released must
// retain it, as druPromptForDevice does.
DRDeviceRef DeviceAt(CFArrayRef devices, CFIndex i)
{
    return DRDeviceRef(const_cast<void*>(CFArrayGetValueAtIndex(devices, i)));
}

// The dialog's choices into gBurnPrefs.
void StoreChoices(DialogRef dialog)
{
    // Popup values count from 1 and the stored indexes from 0, so the third item is stored as 2. A
    // control without a value reads 0, which would give -1 and is raised to 0.
    ThePreferences().gBurnPrefs.deviceIndex =
        int16_t(std::max(0, GetDialogItemControlValue(dialog, kDevicePopup) - 1));
    ThePreferences().gBurnPrefs.speedIndex =
        int16_t(std::max(0, GetDialogItemControlValue(dialog, kSpeedPopup) - 1));
    const auto on = [dialog](DialogItemIndex item)
    { return uint8_t(GetDialogItemControlValue(dialog, item) ? 1 : 0); };
    ThePreferences().gBurnPrefs.verify = on(kVerify);
    ThePreferences().gBurnPrefs.dither = 0;
    ThePreferences().gBurnPrefs.testBurn = on(kTest);
    ThePreferences().gBurnPrefs.underrunProtection = on(kUnderrun);
    ThePreferences().gBurnPrefs.regionsAsTracks = on(kRegions);
    ThePreferences().gBurnPrefs.indexPoints = on(kIndexes);
    ThePreferences().gBurnPrefs.cdText = on(kCDText);
    ThePreferences().gBurnPrefs.isrc = on(kISRC);
    ThePreferences().gBurnPrefs.appendable = 0;
}

// The dialog for the writer at gBurnPrefs.deviceIndex, set up as steps 1 to 10 lay out; null when the
// resources have no dialog.
DialogRef BuildDialog(CFArrayRef devices, DRDeviceRef* shown, MenuRef* deviceMenu, MenuRef* speedMenu,
                      GrafPtr* saved)
{
    const CFIndex count = CFArrayGetCount(devices);
    // The stored index may come from a time when more writers were attached: 3 with two writers
    // now becomes 1. The list is not empty, since RUR_DoBurnOptions turns an empty one away before
    // coming here.
    if (ThePreferences().gBurnPrefs.deviceIndex >= count)
        ThePreferences().gBurnPrefs.deviceIndex = int16_t(count - 1);
    if (ThePreferences().gBurnPrefs.deviceIndex < 0)
        ThePreferences().gBurnPrefs.deviceIndex = 0;
    *deviceMenu = MakeMenu(kDeviceMenuID, "Device");
    *speedMenu = MakeMenu(kSpeedMenuID, "Speed");
    for (CFIndex i = 0; i < count; ++i)
    {
        char description[100];
        druGetDeviceDescription(DeviceAt(devices, i), description, sizeof description);
        Str255 item;
        PStrFromUTF8(description, item);
        AppendMenuItemText(*deviceMenu, item);
        CheckMenuItem(*deviceMenu, MenuItemIndex(i + 1), i == ThePreferences().gBurnPrefs.deviceIndex);
    }
    DRDeviceRef device = DeviceAt(devices, ThePreferences().gBurnPrefs.deviceIndex);
    *shown = device;
    // This reservation outlives the function, even when it returns null. The caller releases it
    // through *shown, which is therefore set before anything here can fail.
    DRDeviceAcquireMediaReservation(device);
    CFDictionaryRef info = DRDeviceCopyInfo(device);
    CFDictionaryRef status = DRDeviceCopyStatus(device);
    TheDialogs().burnOptions.gNumBurnSpeeds =
        RUR_MakeBurnSpeedList(status, TheDialogs().burnOptions.gBurnSpeedsList, kMaxBurnSpeeds);
    // Each writer has its own list of speeds, so an index kept from another may lie past the end:
    // 5 in a list of three becomes 2. An empty list gives 0.
    if (ThePreferences().gBurnPrefs.speedIndex >= TheDialogs().burnOptions.gNumBurnSpeeds)
        ThePreferences().gBurnPrefs.speedIndex =
            int16_t(std::max(0, TheDialogs().burnOptions.gNumBurnSpeeds - 1));
    for (int16_t i = 0; i < TheDialogs().burnOptions.gNumBurnSpeeds; ++i)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%ldx", long(TheDialogs().burnOptions.gBurnSpeedsList[i]));
        Str255 item;
        PStrFromUTF8(text, item);
        AppendMenuItemText(*speedMenu, item);
    }
    // caps belongs to info, so all five capability flags are copied out before info is released
    // below.
    CFDictionaryRef caps = SubDictionary(info, kDRDeviceWriteCapabilitiesKey);
    TheDialogs().burnOptions.gCanWriteIndexes = IsTrue(caps, kDRDeviceCanWriteIndexPointsKey);
    TheDialogs().burnOptions.gCanWriteISRC = IsTrue(caps, kDRDeviceCanWriteISRCKey);
    TheDialogs().burnOptions.gCanWriteCDText = IsTrue(caps, kDRDeviceCanWriteCDTextKey);
    const bool canTest = IsTrue(caps, kDRDeviceCanTestWriteCDKey);
    const bool canUnderrun = IsTrue(caps, kDRDeviceCanUnderrunProtectCDKey);
    CFRelease(info);
    CFRelease(status);

    DialogRef dialog = RUR_OpenSettingsDialog(kBurnOptionsDialogID, saved);
    if (!dialog)
        return nullptr;
    // The menus must be filled by now, and the stored index goes back to a popup value by adding
    // 1, the reverse of StoreChoices.
    AssignPopup(dialog, kDevicePopup, *deviceMenu, 0, int16_t(ThePreferences().gBurnPrefs.deviceIndex + 1));
    AssignPopup(dialog, kSpeedPopup, *speedMenu, 0, int16_t(ThePreferences().gBurnPrefs.speedIndex + 1));
    if (!TheDialogs().burnOptions.gCanWriteIndexes)
    {
        DisableAControl(dialog, kIndexes);
        // Clearing the option as well makes the disabled box open unticked. StoreChoices then
        // stores it as off, so it stays off if a writer with this capability is chosen afterwards.
        ThePreferences().gBurnPrefs.indexPoints = 0;
    }
    if (!TheDialogs().burnOptions.gCanWriteISRC)
        DisableAControl(dialog, kISRC);
    if (!TheDialogs().burnOptions.gCanWriteCDText)
        DisableAControl(dialog, kCDText);
    if (!canTest)
        DisableAControl(dialog, kTest);
    if (!canUnderrun)
    {
        DisableAControl(dialog, kUnderrun);
        ThePreferences().gBurnPrefs.underrunProtection = 0;
    }
    // These two are disabled whatever the writer can do, and both here and in StoreChoices their
    // options are forced to 0.
    DisableAControl(dialog, kDither);
    DisableAControl(dialog, kAppendable);
    ThePreferences().gBurnPrefs.dither = ThePreferences().gBurnPrefs.appendable = 0;
    // For a playlist the two boxes follow what it holds until the person has set them: CD-Text or
    // ISRCs it holds are written unless the person unticks them, and what it does not hold is not
    // offered ticked. A box the person has set shows that choice from then on, as a document's burn
    // always shows the stored options.
    bool holdsCDText = false, holdsISRC = false;
    PlaylistHoldings(&holdsCDText, &holdsISRC);
    const bool playlist = TheDialogs().burn.gBurningPlaylist && currPL;
    // Until its bit is set, the stored option is ignored for a playlist: one with CD-Text and a
    // writer able to write it opens ticked even if the option was stored as off. Once the bit is
    // set, the stored option decides.
    const uint8_t cdText = playlist && !(TheDialogs().burnOptions.gBurnTextBoxesSet & kBurnBoxCDText)
                               ? uint8_t(holdsCDText && TheDialogs().burnOptions.gCanWriteCDText)
                               : ThePreferences().gBurnPrefs.cdText;
    const uint8_t isrc = playlist && !(TheDialogs().burnOptions.gBurnTextBoxesSet & kBurnBoxISRC)
                             ? uint8_t(holdsISRC && TheDialogs().burnOptions.gCanWriteISRC)
                             : ThePreferences().gBurnPrefs.isrc;
    // The table is built after the options above were cleared for the writer, so the boxes show
    // the adjusted values and not those stored before.
    const std::pair<DialogItemIndex, uint8_t> boxes[] = {
        {kDither, ThePreferences().gBurnPrefs.dither},
        {kVerify, ThePreferences().gBurnPrefs.verify},
        {kTest, ThePreferences().gBurnPrefs.testBurn},
        {kUnderrun, ThePreferences().gBurnPrefs.underrunProtection},
        {kRegions, ThePreferences().gBurnPrefs.regionsAsTracks},
        {kIndexes, ThePreferences().gBurnPrefs.indexPoints},
        {kCDText, cdText},
        {kISRC, isrc},
        {kAppendable, ThePreferences().gBurnPrefs.appendable}};
    for (const auto& [item, value] : boxes)
        SetDialogItemControlValue(dialog, item, value ? 1 : 0);
    return dialog;
}

// Keeps the message and the OK button in step. The event loop tests the same blank state itself
// before it accepts an OK.
void ShowMediaState(DialogRef dialog, bool blank)
{
    SetStaticItemText(dialog, kMediaText, blank ? "A blank disc is ready." : "Please insert a blank disc.");
    if (blank)
        EnableAControl(dialog, kOK);
    else
        DisableAControl(dialog, kOK);
}

} // namespace

// Fills list with multiples of 1x and returns how many were stored, never more than capacity. The
// writer's own list is preferred; without one, a ladder of speeds is made from its maximum. A null
// status is allowed and gives the ladder for 24x.
int16_t RUR_MakeBurnSpeedList(CFDictionaryRef status, int16_t* list, int16_t capacity)
{
    if (!list || capacity <= 0)
        return 0;
    int16_t n = 0;
    CFTypeRef speeds = Value(status, kDRDeviceBurnSpeedsKey);
    if (speeds && CFGetTypeID(speeds) == CFArrayGetTypeID())
    {
        // One entry per speed the writer lists, however many it lists: the list holds capacity.
        const CFIndex count = CFArrayGetCount(CFArrayRef(speeds));
        for (CFIndex i = 0; i < count && n < capacity; ++i)
            list[n++] = int16_t(SpeedMultiple(CFTypeRef(CFArrayGetValueAtIndex(CFArrayRef(speeds), i))));
        // An array that is present but empty falls through to the ladder, so the speed popup still
        // has something to offer.
        if (n > 0)
            return n;
    }
    int32_t m = SpeedMultiple(Value(status, kDRDeviceMaximumWriteSpeedKey));
    if (m == 0)
        m = 24;
    list[n++] = 1;
    if (n < capacity)
        list[n++] = 8;
    int32_t next = 16;
    // For a maximum of 24 the list starts with 1 and 8, the loop adds 16 and stops with next at
    // 24, and the equality test below adds 24 itself. For 48 the loop adds 16, 24, 32 and 40, and
    // the test adds 48.
    for (; next < m && n < capacity; next += 8)
        list[n++] = int16_t(next);
    if (next == m && n < capacity)
        list[n++] = int16_t(m);
    return n;
}

// Writes text of the form "VENDOR PRODUCT via USB" into the caller's buffer and returns that
// buffer. Text that is too long is cut to fit and still terminated; a null buffer or zero size is
// left alone.
char* druGetDeviceDescription(DRDeviceRef device, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    CFDictionaryRef info = DRDeviceCopyInfo(device);
    CFTypeRef link = Value(info, kDRDevicePhysicalInterconnectKey);
    const char* via = "unknown interface";
    for (const auto& [key, word] : {std::pair{kDRDevicePhysicalInterconnectFireWire, "FireWire"},
                                    std::pair{kDRDevicePhysicalInterconnectUSB, "USB"},
                                    std::pair{kDRDevicePhysicalInterconnectATAPI, "ATAPI"},
                                    std::pair{kDRDevicePhysicalInterconnectSCSI, "SCSI"}})
        if (link && CFEqual(link, key))
            via = word;
    // A writer on another link names it itself (the disc image recorder's is "File"): its own word
    // says more than "unknown interface".
    std::string own;
    if (link && std::strcmp(via, "unknown interface") == 0 && CFGetTypeID(link) == CFStringGetTypeID())
        own = Ascii(link);
    // via now points into own, which must stay unchanged until the text has been put together.
    if (!own.empty())
        via = own.c_str();
    const std::string text = Ascii(Value(info, kDRDeviceVendorNameKey)) + " " +
                             Ascii(Value(info, kDRDeviceProductNameKey)) + " via " + via;
    // link and the names are borrowed from info, so it is released only after their last use.
    if (info)
        CFRelease(info);
    std::snprintf(buffer, size, "%s", text.c_str());
    return buffer;
}

// A writer qualifies with any one of the four recordable or rewritable CD and DVD capabilities.
// One without a capabilities dictionary does not.
Boolean druFilter_AnyBurner(DRDeviceRef device)
{
    CFDictionaryRef info = DRDeviceCopyInfo(device);
    CFDictionaryRef caps = SubDictionary(info, kDRDeviceWriteCapabilitiesKey);
    const bool any = IsTrue(caps, kDRDeviceCanWriteCDRKey) || IsTrue(caps, kDRDeviceCanWriteCDRWKey) ||
                     IsTrue(caps, kDRDeviceCanWriteDVDRKey) || IsTrue(caps, kDRDeviceCanWriteDVDRWKey);
    if (info)
        CFRelease(info);
    return any;
}

namespace
{

// The media info of a writer with media present, or null; the status is released by the caller.
CFDictionaryRef PresentMedia(DRDeviceRef device, CFDictionaryRef* status)
{
    *status = DRDeviceCopyStatus(device);
    CFTypeRef state = Value(*status, kDRDeviceMediaStateKey);
    // A writer that reports no media state is treated like an empty one. The caller still has a
    // status to release in either case.
    if (!state || !CFEqual(state, kDRDeviceMediaStateMediaPresent))
        return nullptr;
    return SubDictionary(*status, kDRDeviceMediaInfoKey);
}

} // namespace

Boolean druDeviceContainsBlankMedia(DRDeviceRef device)
{
    CFDictionaryRef status = nullptr;
    CFDictionaryRef media = PresentMedia(device, &status);
    // Both flags are required: a disc that is blank but cannot be written to does not count. The
    // result is worked out before the status that owns media is released.
    const bool blank =
        media && IsTrue(media, kDRDeviceMediaIsBlankKey) && IsTrue(media, kDRDeviceMediaIsAppendableKey);
    if (status)
        CFRelease(status);
    return blank;
}

// Takes a fresh status on each call, so the answer is that of the moment; with no disc present it
// is false.
Boolean druMediaIsReserved(DRDeviceRef device)
{
    CFDictionaryRef status = nullptr;
    CFDictionaryRef media = PresentMedia(device, &status);
    const bool reserved = media && IsTrue(media, kDRDeviceMediaIsReservedKey);
    if (status)
        CFRelease(status);
    return reserved;
}

// Runs the dialog until it is answered: 1 for OK, 2 for Cancel, -1 when there are no writers or
// the dialog could not be made. After 1 the media reservation of the chosen writer is still held,
// for the burn that follows; every other way out after the dialog was attempted releases it.
int16_t RUR_DoBurnOptions(CFArrayRef devices)
{
    if (!devices || CFArrayGetCount(devices) == 0)
        return -1;
    DRDeviceRef shown = nullptr;
    MenuRef deviceMenu = nullptr, speedMenu = nullptr;
    GrafPtr saved = nullptr;
    DialogRef dialog = BuildDialog(devices, &shown, &deviceMenu, &speedMenu, &saved);
    if (!dialog)
    {
        DRDeviceReleaseMediaReservation(shown);
        DisposeMenus(deviceMenu, speedMenu);
        return -1;
    }
    bool blank = druDeviceContainsBlankMedia(shown);
    ShowMediaState(dialog, blank);
    DrawDialog(dialog);
    // The caller's setting is put back on both ways out from here, the failed rebuild and the
    // normal end.
    const uint8_t wantedNulls = gMDWantsNullEvents;
    gMDWantsNullEvents = 1;
    DialogItemIndex item = 0;
    // Gathered apart from the stored state so that Cancel drops the clicks, unless a rebuild has
    // already stored them.
    uint8_t clicked = 0; // the text boxes the person clicked, kept when the choices are stored
    for (;;)
    {
        ModalDialog(myAboutFilterUPP, &item);
        if (item == kCancel)
            break;
        // An OK without a blank disc does not end the loop: it passes through the switch with no
        // effect, and the medium is looked at again.
        if (item == kOK && blank)
            break;
        bool rebuild = false;
        switch (item)
        {
        case kDither:
        case kVerify:
        case kTest:
        case kUnderrun:
        case kRegions:
        case kIndexes:
        case kCDText:
        case kISRC:
        case kAppendable:
            // ModalDialog only reports which box was hit, so the tick is turned over here.
            SetDialogItemControlValue(dialog, item, GetDialogItemControlValue(dialog, item) ? 0 : 1);
            if (item == kCDText || item == kISRC)
                clicked |= item == kCDText ? kBurnBoxCDText : kBurnBoxISRC;
            break;
        case kDevicePopup:
            // deviceIndex still names the writer on show, because choices are stored only at a
            // rebuild or an OK. Picking the same writer again therefore rebuilds nothing.
            rebuild = GetDialogItemControlValue(dialog, kDevicePopup) - 1 !=
                      ThePreferences().gBurnPrefs.deviceIndex;
            break;
        case kFilterRedrawItem:
            DrawDialog(dialog);
            break;
        default:
            break;
        }
        // The medium is looked at again after every event; a change is handled like a change of writer.
        const bool nowBlank = druDeviceContainsBlankMedia(shown);
        if (rebuild || nowBlank != blank)
        {
            // The order matters. The old writer is released while shown still names it, the
            // choices are read while the dialog still has its controls, and the menus go only
            // after the dialog that uses them. BuildDialog then overwrites all of these variables.
            // Choices stored here remain even if the person cancels later.
            DRDeviceReleaseMediaReservation(shown);
            StoreChoices(dialog);
            TheDialogs().burnOptions.gBurnTextBoxesSet |= clicked;
            RUR_CloseSettingsDialog(dialog, saved);
            DisposeMenus(deviceMenu, speedMenu);
            dialog = BuildDialog(devices, &shown, &deviceMenu, &speedMenu, &saved);
            if (!dialog)
            {
                DRDeviceReleaseMediaReservation(shown);
                DisposeMenus(deviceMenu, speedMenu);
                gMDWantsNullEvents = wantedNulls;
                return -1;
            }
            // Read afresh because another writer may be on show; keeping the old answer could make
            // the next pass see a change that did not happen and rebuild again.
            blank = druDeviceContainsBlankMedia(shown);
            ShowMediaState(dialog, blank);
            DrawDialog(dialog);
        }
    }
    gMDWantsNullEvents = wantedNulls;
    if (item == kOK)
    {
        // The boxes and popups must be read before the dialog is closed below. The reservation is
        // deliberately not released on this path.
        StoreChoices(dialog);
        TheDialogs().burnOptions.gBurnTextBoxesSet |= clicked;
    }
    else
        DRDeviceReleaseMediaReservation(shown);
    RUR_CloseSettingsDialog(dialog, saved);
    DisposeMenus(deviceMenu, speedMenu);
    return item == kOK ? 1 : 2;
}

// Returns the writer to burn with, retained for the caller to release, or null when none was
// found, the filter left none or the dialog ended without an OK. A plain Cancel shows no message;
// the other cases do. A null filter lets every writer through.
DRDeviceRef druPromptForDevice(void*, DRDeviceFilter filter)
{
    CFArrayRef all = DRCopyDeviceArray();
    if (!all || CFArrayGetCount(all) == 0)
    {
        if (all)
            CFRelease(all);
        ErrMessText("Zeph™ was unable to locate a CD-R drive.  Please make sure the device is powered up and "
                    "connected properly and try again.",
                    0);
        return nullptr;
    }
    // This array retains what is put in it, so the writers that passed the filter survive the
    // release of the full list.
    CFMutableArrayRef devices = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFIndex i = 0; i < CFArrayGetCount(all); ++i)
        if (!filter || filter(DeviceAt(all, i)))
            CFArrayAppendValue(devices, DeviceAt(all, i));
    CFRelease(all);
    if (CFArrayGetCount(devices) == 0)
    {
        CFRelease(devices);
        ErrMessText("Sorry, no eligible drives were found.", 0);
        return nullptr;
    }
    // Only an OK burns: a dialog that could not be made is a cancel, after saying so.
    const int16_t answer = RUR_DoBurnOptions(devices);
    DRDeviceRef chosen = nullptr;
    if (answer == 1)
    {
        // The stored index counts within the filtered array, the same one the dialog was given,
        // and not within the full device list.
        const CFIndex index =
            std::clamp<CFIndex>(ThePreferences().gBurnPrefs.deviceIndex, 0, CFArrayGetCount(devices) - 1);
        chosen = DeviceAt(devices, index);
        // The array's hold on the writer ends with the release below, so the caller's own
        // reference is taken first.
        CFRetain(chosen);
    }
    else if (answer == -1)
        ErrMessText("Zeph™ could not open the burn options dialog, so nothing was burned.", 0);
    CFRelease(devices);
    return chosen;
}
