#include "editor/plugins/apm_au.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/plugins/rur_insert_slots.h"
#include "editor/plugins/rur_plugreports.h"
#include "editor/plugins/rur_plugtime.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

std::vector<AUComponentRecord> gAU;
int32_t gNumAU = 0;
std::vector<AUManufName> AUManufList;
int16_t gNumAUManuf = 0;
AUInsertSlot gAUWin[kVSTSlots];
HostCallbackInfo gAUHostCallbacks{};

namespace
{

constexpr int32_t kLockTimeout = 1000000; // microseconds
constexpr size_t kBufferListBytes = 8192;
constexpr OSType kKSWV = 0x6B735756; // 'ksWV'

// The chain's float channels the render callback reads; set before each render.
float** gRendererLocation = nullptr;
// The maker submenus made by the scan, so that a choice in them comes here and a new scan removes them.
std::vector<int16_t> gAUSubMenus;

bool Valid(int16_t slot)
{
    return slot >= 0 && slot < kVSTSlots;
}

std::string Text(ConstStr255Param p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void SetPString(Str255 out, const std::string& s)
{
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

// The first menu ID from kAUSubMenuFirstID upwards that no menu in the list has.
int16_t NewMenuID()
{
    for (int id = kAUSubMenuFirstID; id < 32000; ++id)
        if (!GetMenuHandle(MenuID(id)))
            return int16_t(id);
    return 0;
}

void AppendText(MenuRef menu, const std::string& text)
{
    // A placeholder first, then the text, so that menu metacharacters in the name show as text.
    AppendMenu(menu, reinterpret_cast<const uint8_t*>("\x01"
                                                      "A"));
    Str255 p;
    SetPString(p, text);
    SetMenuItemText(menu, CountMenuItems(menu), p);
}

// The maker (before the first colon) and the model (after the colon and the character after it) of
// a name; a name without a colon has no maker and is all model.
void SplitName(const std::string& name, std::string* maker, std::string* model)
{
    const size_t colon = name.find(':');
    if (colon == std::string::npos)
    {
        maker->clear();
        *model = name;
        return;
    }
    *maker = name.substr(0, colon);
    *model = colon + 2 <= name.size() ? name.substr(colon + 2) : std::string();
}

void ShowStatus(OSStatus status, const char* context)
{
    if (status != noErr)
        FileErrorText(OSErr(status), context);
}

// The plug-in lock for a change of a slot's unit: false after "Processor overload." when it is not
// free within a second.
bool Lock()
{
    if (ZS_AcquireWithTimeout(0, kLockTimeout) != 0)
    {
        ErrMessText("Processor overload.", 0);
        return false;
    }
    return true;
}

// The supported channel pairs of the unit: true when they are exactly one in and one out.
bool MonoOnly(AudioUnit unit)
{
    uint32_t size = 0;
    Boolean writable = false;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                                 &size, &writable) != noErr ||
        size != sizeof(AUChannelInfo))
        return false;
    AUChannelInfo info{};
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &info,
                             &size) != noErr)
        return false;
    return info.inChannels == 1 && info.outChannels == 1;
}

// Reads the unit's channels into the slot (main thread, lock held or slot not active): true when
// they differ from what the slot had.
bool ReadShape(AUInsertSlot& s)
{
    if (!s.unit)
        return false;
    const bool ksWV =
        s.unitIndex >= 0 && s.unitIndex < gNumAU && gAU[size_t(s.unitIndex)].manufacturer == kKSWV;
    const uint8_t stereo = ksWV && MonoOnly(s.unit) ? 0 : 1;
    return s.stereo.exchange(stereo) != stereo;
}

// Closes the slot's unit (the slot is out of the chain, the lock held): uninitialise and close.
void CloseUnit(AUInsertSlot& s)
{
    if (!s.unit)
        return;
    AudioUnitUninitialize(s.unit);
    CloseComponent(s.unit);
    s.unit = nullptr;
}

void SetBypassCheck(int16_t slot, bool on)
{
    if (MenuHandle m = GetMenuHandle(MenuID(kAUSlotMenuFirstID + slot)))
        CheckMenuItem(m, kAUItemBypass, on);
}

// Empties the slot, the plug-in lock held: out of the chain first, then the view and the unit closed
// and, with closeWindow, the window.
void RemoveLocked(int16_t slot, bool closeWindow)
{
    AUInsertSlot& s = gAUWin[slot];
    s.active.store(0);
    RUR_UpdateInsertsActive();
    s.shown = 0;
    s.bypass.store(0);
    SetBypassCheck(slot, false);
    if (s.view)
    {
        CloseComponent(s.view);
        s.view = nullptr;
        s.viewControl = nullptr;
    }
    CloseUnit(s);
    s.unitIndex = -1;
    if (closeWindow)
        APM_SetupAUWindow(slot, true);
    if (s.toolbar)
    {
        KTB_DisposeToolbar(s.toolbar);
        s.toolbar = nullptr;
    }
}

const RURWin* PlayingDocument()
{
    if (RUR_AQCount() <= 0 || RUR_AQCurrent() < 0)
        return nullptr;
    const AQEvent& e = RUR_AQEntry(RUR_AQCurrent());
    return AQIsPlaylist(e) ? nullptr : AQDocument(e);
}

double SamplesPerBeat()
{
    double numerator, denominator, tempo, rate;
    RUR_GetBPMInfo(&numerator, &denominator, &tempo, &rate);
    return tempo > 0 ? rate / (tempo / 60.0) : rate / 2.0;
}

} // namespace

// ---- The list and the menus ----

bool APM_AUNameAfter(ConstStr255Param a, ConstStr255Param b)
{
    auto fold = [](uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; };
    const size_t n = std::min(a[0], b[0]);
    for (size_t i = 1; i <= n; ++i)
    {
        const uint8_t x = i == 1 ? fold(a[i]) : a[i];
        const uint8_t y = i == 1 ? fold(b[i]) : b[i];
        if (x != y)
            return x > y;
    }
    return a[0] > b[0];
}

void APM_RegisterAU(Component component, uint8_t receivesMIDI, uint8_t pullsDocumentInput)
{
    AUComponentRecord r;
    r.component = component;
    ComponentDescription cd{};
    Handle name = NewHandle(0);
    if (GetComponentInfo(component, &cd, name, nullptr, nullptr) == noErr && name && GetHandleSize(name) > 0)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*name);
        std::memcpy(r.name, p, size_t(std::min<long>(GetHandleSize(name), p[0] + 1)));
    }
    if (name)
        DisposeHandle(name);
    r.type = cd.componentType;
    r.subType = cd.componentSubType;
    r.manufacturer = cd.componentManufacturer;
    r.receivesMIDI = receivesMIDI;
    r.pullsDocumentInput = pullsDocumentInput;
    gAU.push_back(r);
    gNumAU = int32_t(gAU.size());
}

void APM_AlphabetizeAUList()
{
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (int32_t i = 0; i + 1 < gNumAU; ++i)
            if (APM_AUNameAfter(gAU[size_t(i)].name, gAU[size_t(i + 1)].name))
            {
                std::swap(gAU[size_t(i)], gAU[size_t(i + 1)]);
                swapped = true;
            }
    }
}

void APM_BuildAUMenus(MenuRef slotMenus[], int16_t count)
{
    AUManufList.clear();
    for (AUComponentRecord& r : gAU)
    {
        if (r.name[0] == 0)
            SetPString(r.name, "Unknown: Unknown");
        std::string maker, model;
        SplitName(Text(r.name), &maker, &model);
        int16_t index = -1;
        for (size_t m = 0; m < AUManufList.size(); ++m)
            if (maker == AUManufList[m].name)
                index = int16_t(m);
        if (index < 0)
        {
            AUManufName n{};
            std::snprintf(n.name, sizeof n.name, "%s", maker.c_str());
            AUManufList.push_back(n);
            index = int16_t(AUManufList.size() - 1);
        }
        r.manufacturerIndex = index;
    }
    gNumAUManuf = int16_t(AUManufList.size());
    // The makers by the same rule as the units, the units' indexes following every swap.
    auto pascal = [](const char* c, Str255 out) { SetPString(out, c); };
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (int16_t m = 0; m + 1 < gNumAUManuf; ++m)
        {
            Str255 a, b;
            pascal(AUManufList[size_t(m)].name, a);
            pascal(AUManufList[size_t(m + 1)].name, b);
            if (!APM_AUNameAfter(a, b))
                continue;
            std::swap(AUManufList[size_t(m)], AUManufList[size_t(m + 1)]);
            for (AUComponentRecord& r : gAU)
                if (r.manufacturerIndex == m)
                    r.manufacturerIndex = int16_t(m + 1);
                else if (r.manufacturerIndex == m + 1)
                    r.manufacturerIndex = m;
            swapped = true;
        }
    }
    for (int16_t m = 0; m < gNumAUManuf; ++m)
        for (int16_t slot = 0; slot < count; ++slot)
        {
            MenuRef menu = slotMenus[slot];
            if (!menu)
                continue;
            AppendText(menu, AUManufList[size_t(m)].name);
            const int16_t id = NewMenuID();
            MenuRef sub = NewMenu(MenuID(id), reinterpret_cast<const uint8_t*>("\x08Sub Menu"));
            if (!sub)
                continue;
            InsertMenu(sub, hierMenu);
            gAUSubMenus.push_back(id);
            SetMenuItemHierarchicalID(menu, CountMenuItems(menu), MenuID(id));
            for (int32_t u = 0; u < gNumAU; ++u)
            {
                const AUComponentRecord& r = gAU[size_t(u)];
                if (r.manufacturerIndex != m)
                    continue;
                std::string maker, model;
                SplitName(Text(r.name), &maker, &model);
                AppendText(sub, model);
                SetMenuItemCommandID(sub, CountMenuItems(sub),
                                     (MenuCommand(slot) << 16) | MenuCommand(kAUCommandBase + uint32_t(u)));
            }
        }
}

namespace
{

// Set by the start-up scan until the units are listed into the menu bar's Audio Unit menus.
bool sAUListPending = false;

// The host callbacks, the five slots (those holding no unit reset) and the fixed items of a bare
// slot menu.
void PrepareSlots(MenuRef slotMenus[], int16_t count)
{
    gAUHostCallbacks.hostUserData = nullptr;
    gAUHostCallbacks.beatAndTempoProc = &APM_HCB_GetBeatAndTempo;
    gAUHostCallbacks.musicalTimeLocationProc = &APM_HCB_GetMusicalTimeLocation;
    gAUHostCallbacks.transportStateProc = &APM_HCB_GetTransportState;
    for (int16_t slot = 0; slot < kVSTSlots; ++slot)
    {
        // The menus of the resource file begin with the fixed items already; a bare menu gets them.
        if (slot < count && slotMenus[slot] && CountMenuItems(slotMenus[slot]) == 0)
            for (const char* item : {"None", "(-", "Bypass", "(-", "Load Preset…", "Save Preset…", "(-"})
            {
                Str255 p;
                PStrFromUTF8(item, p);
                AppendMenu(slotMenus[slot], p);
            }
        AUInsertSlot& s = gAUWin[slot];
        if (s.active.load())
            continue;
        s.sampleRate = 44100.0;
        s.shown = 0;
        s.bypass.store(0);
        s.unitIndex = -1;
        if (!s.bufferList)
            s.bufferList = static_cast<AudioBufferList*>(::operator new(kBufferListBytes, std::nothrow));
        if (s.bufferList)
            std::memset(s.bufferList, 0, kBufferListBytes);
    }
}

// Lists the installed units (waiting for the platform's scan) and builds the maker submenus of the
// slot menus in place of an earlier list's.
void ListUnits(MenuRef slotMenus[], int16_t count)
{
    // A scan replaces what an earlier one listed: its submenus go, the slot menus keep their fixed items.
    for (int16_t id : gAUSubMenus)
        if (MenuRef m = GetMenuHandle(MenuID(id)))
        {
            DeleteMenu(MenuID(id));
            DisposeMenu(m);
        }
    gAUSubMenus.clear();
    for (int16_t slot = 0; slot < count; ++slot)
        if (slotMenus[slot] && CountMenuItems(slotMenus[slot]) > kAUFixedItems)
            DeleteMenuItems(slotMenus[slot], kAUFixedItems + 1,
                            uint32_t(CountMenuItems(slotMenus[slot]) - kAUFixedItems));
    gAU.clear();
    gNumAU = 0;
    const struct
    {
        OSType type;
        uint8_t midi;
    } kKinds[] = {{kAudioUnitType_Effect, 0},
                  {kAudioUnitType_MusicEffect, 1},
                  {kAudioUnitType_MusicDevice, 1},
                  {kAudioUnitType_SamplePlayer, 1},
                  {kAudioUnitType_Panner, 0}};
    for (const auto& k : kKinds)
    {
        ComponentDescription d{k.type, 0, 0, 0, 0};
        for (Component c = FindNextComponent(nullptr, &d); c; c = FindNextComponent(c, &d))
            APM_RegisterAU(c, k.midi, 0);
    }
    // Format converters take the document's audio, not the chain's: only those without a view list.
    ComponentDescription d{kAudioUnitType_FormatConverter, 0, 0, 0, 0};
    for (Component c = FindNextComponent(nullptr, &d); c; c = FindNextComponent(c, &d))
    {
        ComponentInstance unit = nullptr;
        if (OpenAComponent(c, &unit) != noErr || !unit)
            continue;
        uint32_t size = 0;
        Boolean writable = false;
        const bool hasViews = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_GetUIComponentList,
                                                       kAudioUnitScope_Global, 0, &size, &writable) == noErr;
        CloseComponent(unit);
        if (!hasViews)
            APM_RegisterAU(c, 0, 1);
    }
    APM_AlphabetizeAUList();
    APM_BuildAUMenus(slotMenus, count);
}

// The menu bar's five Audio Unit menus (null where one is missing).
void MenuBarSlotMenus(MenuRef menus[kVSTSlots])
{
    for (int16_t slot = 0; slot < kVSTSlots; ++slot)
        menus[slot] = RUR_Menu(int16_t(kAUSlotMenuFirstID + slot));
}

} // namespace

void APM_ScanForAUInto(MenuRef slotMenus[], int16_t count)
{
    PrepareSlots(slotMenus, count);
    ListUnits(slotMenus, count);
}

void APM_ScanForAU()
{
    MenuRef menus[kVSTSlots];
    MenuBarSlotMenus(menus);
    PrepareSlots(menus, kVSTSlots);
    platform::audiounit::BeginScan();
    sAUListPending = true;
    APM_ServeAUScan(false);
}

bool APM_ServeAUScan(bool wait)
{
    if (!sAUListPending)
        return true;
    if (!wait && !platform::audiounit::ScanFinished())
        return false;
    sAUListPending = false;
    MenuRef menus[kVSTSlots];
    MenuBarSlotMenus(menus);
    ListUnits(menus, kVSTSlots);
    // The bundles and plug-ins the platform could not read or offer: named in one message when
    // first met, and again only once their bundle changed.
    RUR_QueuePlugInReport("These Audio Unit plug-ins could not be read and are not offered:",
                          platform::audiounit::NewScanProblems(), false);
    return true;
}

void APM_FreeAU()
{
    sAUListPending = false;
    for (int16_t slot = 0; slot < kVSTSlots; ++slot)
    {
        if (gAUWin[slot].active.load())
            APM_DeinstantiateAU(slot, true);
        ::operator delete(gAUWin[slot].bufferList);
        gAUWin[slot].bufferList = nullptr;
    }
    gAU.clear();
    gNumAU = 0;
    AUManufList.clear();
    gNumAUManuf = 0;
}

bool APM_IsAUMenu(int16_t menuID)
{
    if (menuID >= kAUSlotMenuFirstID && menuID < kAUSlotMenuFirstID + kVSTSlots)
        return true;
    return std::find(gAUSubMenus.begin(), gAUSubMenus.end(), menuID) != gAUSubMenus.end();
}

void DoAUCheckmark(MenuRef menu, int16_t item, int16_t slot)
{
    if (!Valid(slot))
        return;
    MenuRef slotMenu = GetMenuHandle(MenuID(kAUSlotMenuFirstID + slot));
    if (slotMenu)
    {
        // The unit items live in the maker submenus; "None" and the makers in the slot menu.
        CheckMenuItem(slotMenu, kAUItemNone, false);
        for (uint16_t k = kAUFixedItems + 1; k <= CountMenuItems(slotMenu); ++k)
        {
            CheckMenuItem(slotMenu, k, false);
            MenuID sub = 0;
            if (GetMenuItemHierarchicalID(slotMenu, k, &sub) == noErr && sub != 0)
                if (MenuRef m = GetMenuHandle(sub))
                    for (uint16_t j = 1; j <= CountMenuItems(m); ++j)
                        CheckMenuItem(m, j, false);
        }
    }
    if (menu)
        CheckMenuItem(menu, MenuItemIndex(item), true);
}

void APM_DoAUMenu(int16_t menuID, int16_t item)
{
    MenuRef menu = GetMenuHandle(MenuID(menuID));
    if (!menu)
        return;
    if (menuID >= kAUSlotMenuFirstID && menuID < kAUSlotMenuFirstID + kVSTSlots)
    {
        const int16_t slot = int16_t(menuID - kAUSlotMenuFirstID);
        switch (item)
        {
        case kAUItemNone:
            if (gAUWin[slot].active.load())
                APM_DeinstantiateAU(slot, true);
            if (!gAUWin[slot].active.load())
                DoAUCheckmark(nullptr, 0, slot);
            return;
        case kAUItemBypass:
            APM_BypassAU(slot);
            return;
        case kAUItemLoadPreset:
            APM_RestoreAUPreset(slot);
            return;
        case kAUItemSavePreset:
            APM_SaveAUPreset(slot);
            return;
        default:
            break;
        }
    }
    MenuCommand command = 0;
    if (GetMenuItemCommandID(menu, MenuItemIndex(item), &command) != noErr)
        return;
    const int16_t slot = int16_t(command >> 16);
    const uint32_t index = command & 0xFFFF;
    if (!Valid(slot) || index < kAUCommandBase)
        return;
    if (APM_InstantiateAU(slot, int16_t(index - kAUCommandBase)) == 1)
        DoAUCheckmark(menu, item, slot);
}

// ---- A slot's unit ----

int16_t APM_InstantiateAU(int16_t slot, int16_t index)
{
    if (!Valid(slot) || index < 0 || index >= gNumAU)
        return 0;
    AUInsertSlot& s = gAUWin[slot];
    if (s.active.load() && s.unitIndex == index)
    {
        // The unit is there already: its window comes back.
        if (APM_SetupAUWindow(slot, false) != 0)
            return 0;
        SelectWindow(s.window);
        return 1;
    }
    if (gSoundOutputDevice != kOutputDeviceDriver)
    {
        ErrMessText("Audio Unit Plug-Ins are only available when used with CoreAudio.", 0);
        return 0;
    }
    if (s.active.load())
    {
        APM_DeinstantiateAU(slot, true);
        if (s.active.load())
            return 0; // the lock was not free: the old unit stays
    }
    if (!Lock())
        return 0;
    const AUComponentRecord& r = gAU[size_t(index)];
    ComponentInstance unit = nullptr;
    OSStatus err = OpenAComponent(r.component, &unit);
    if (err != noErr || !unit)
    {
        ZS_Release(0);
        FileErrorText(OSErr(err != noErr ? err : invalidComponentID), "Initializing Audio Unit.");
        return 0;
    }
    s.unit = unit;
    s.unitIndex = index;
    if (const ASIODriverRecord* d = RUR_CurrentASIODriver(); d && d->bufferSize > 0)
    {
        const uint32_t frames = uint32_t(d->bufferSize);
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Input, 0,
                             &frames, sizeof frames);
    }
    uint32_t most = 0, mostSize = sizeof most;
    s.maxFrames = AudioUnitGetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                       0, &most, &mostSize) == noErr
                      ? int32_t(most)
                      : 0;
    // The unit starts at the rate the inserts run at now (the playing document's, else the front
    // one's): a unit inserted while a document plays renders that document's rate at once.
    double numerator = 0, denominator = 0, tempo = 0, current = 0;
    RUR_GetBPMInfo(&numerator, &denominator, &tempo, &current);
    if (current > 0)
        s.sampleRate = current;
    if (s.sampleRate > 0)
    {
        const Float64 rate = s.sampleRate;
        AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &rate,
                             sizeof rate);
    }
    err = AudioUnitInitialize(unit);
    if (err != noErr)
    {
        CloseUnit(s);
        s.unitIndex = -1;
        ZS_Release(0);
        FileErrorText(OSErr(err), "Initializing Audio Unit.");
        return 0;
    }
    // The host callbacks: as many of the four fields as the unit takes.
    uint32_t size = 0;
    Boolean writable = false;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &size,
                                 &writable) == noErr)
        AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                             &gAUHostCallbacks, std::min<uint32_t>(size, sizeof gAUHostCallbacks));
    s.renderCallback.inputProc = &APM_OurRenderer;
    s.renderCallback.inputProcRefCon = r.pullsDocumentInput ? static_cast<void*>(gDSPDigitalBlack) : nullptr;
    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                         &s.renderCallback, sizeof s.renderCallback);
    s.bypass.store(0);
    SetBypassCheck(slot, false);
    ReadShape(s);
    if (APM_SetupAUWindow(slot, false) != 0)
    {
        RemoveLocked(slot, true);
        ZS_Release(0);
        return 0;
    }
    s.active.store(1, std::memory_order_release);
    RUR_UpdateInsertsActive();
    ZS_Release(0);
    return 1;
}

int16_t APM_DeinstantiateAU(int16_t slot, Boolean closeWindow)
{
    if (!Valid(slot))
        return 0;
    if (!Lock())
        return 0;
    RemoveLocked(slot, closeWindow);
    ZS_Release(0);
    return 1;
}

int16_t APM_BypassAU(int16_t slot)
{
    if (!Valid(slot))
        return 0;
    AUInsertSlot& s = gAUWin[slot];
    if (!s.active.load() || !s.unit)
        return 0;
    // The reset on un-bypassing changes the unit's state while the chain may render it: both happen
    // under the lock, and a bypass that cannot have it changes nothing.
    if (!Lock())
        return 0;
    const uint8_t bypass = s.bypass.load() ? 0 : 1;
    if (!bypass)
        ShowStatus(AudioUnitReset(s.unit, kAudioUnitScope_Global, 0), "Resetting AU.");
    s.bypass.store(bypass);
    ZS_Release(0);
    RUR_UpdateInsertsActive();
    if (s.shown && s.toolbar)
        KTB_SetToolbarItemState(s.toolbar, platform::FourCC("BYPA"), bypass ? kKTBOn : kKTBOff, false);
    SetBypassCheck(slot, bypass != 0);
    return 1;
}

void APM_SetAUFormat(double sampleRate)
{
    for (AUInsertSlot& s : gAUWin)
    {
        if (!s.active.load() || !s.unit)
            continue;
        if (sampleRate != s.sampleRate)
        {
            AudioUnitUninitialize(s.unit);
            const Float64 rate = sampleRate;
            ShowStatus(AudioUnitSetProperty(s.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0,
                                            &rate, sizeof rate),
                       "Setting AU Sample Rate.");
            s.sampleRate = sampleRate;
            ShowStatus(AudioUnitInitialize(s.unit), "Setting AU Sample Rate.");
        }
        ShowStatus(AudioUnitReset(s.unit, kAudioUnitScope_Global, 0), "Resetting AU.");
        // A new rate or a reset may change the unit's channels: read again, not trusted.
        ReadShape(s);
    }
}

void APM_ResetAUs()
{
    for (AUInsertSlot& s : gAUWin)
    {
        if (!s.active.load() || !s.unit)
            continue;
        ShowStatus(AudioUnitReset(s.unit, kAudioUnitScope_Global, 0), "Resetting AU.");
        ReadShape(s);
    }
}

int32_t APM_ReportAULatency(int16_t slot)
{
    if (!Valid(slot))
        return 0;
    AUInsertSlot& s = gAUWin[slot];
    if (!s.active.load() || !s.unit)
        return 0;
    Float64 seconds = 0;
    uint32_t size = sizeof seconds;
    if (AudioUnitGetProperty(s.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds,
                             &size) != noErr ||
        !(seconds > 0))
        return 0;
    return int32_t(std::lround(seconds * s.sampleRate));
}

bool APM_AnyAUActive()
{
    for (const AUInsertSlot& s : gAUWin)
        if (s.active.load())
            return true;
    return false;
}

void RUR_UpdateInsertsActive()
{
    uint8_t any = 0;
    for (const VSTInsertSlot& s : gVSTPlugInW)
        any |= s.active.load();
    for (const AUInsertSlot& s : gAUWin)
        any |= s.active.load();
    gInsertsActive.store(any);
}

// ---- The audio side ----

OSStatus APM_ProcessAU(int16_t slot, int32_t frames, int32_t sampleTime, int16_t channels, float** buffers)
{
    if (!Valid(slot) || frames <= 0 || !buffers)
        return paramErr;
    AUInsertSlot& s = gAUWin[slot];
    if (!s.active.load(std::memory_order_acquire) || s.bypass.load(std::memory_order_relaxed) || !s.unit ||
        !s.bufferList)
        return noErr;
    if (!s.stereo.load(std::memory_order_relaxed))
        channels = 1;
    // A block longer than the unit was told to expect (a bounce's, or the Sound Manager's) renders in
    // pieces of that length: the unit refuses a longer render.
    const int32_t most = s.maxFrames > 0 ? s.maxFrames : frames;
    OSStatus status = noErr;
    for (int32_t at = 0; at < frames; at += most)
    {
        const int32_t n = std::min(most, frames - at);
        float* piece[2] = {buffers[0] + at, buffers[1] + at};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = Float64(sampleTime) + at;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        AudioBufferList* list = s.bufferList;
        list->mNumberBuffers = uint32_t(channels);
        list->mBuffers[0].mNumberChannels = 1;
        list->mBuffers[0].mDataByteSize = uint32_t(n) * 4;
        list->mBuffers[0].mData = piece[0];
        if (channels > 1)
        {
            list->mBuffers[1].mNumberChannels = 1;
            list->mBuffers[1].mDataByteSize = uint32_t(n) * 4;
            list->mBuffers[1].mData = piece[1];
        }
        gRendererLocation = piece;
        if (const OSStatus r = AudioUnitRender(s.unit, &flags, &stamp, 0, uint32_t(n), list); r != noErr)
            status = r;
    }
    gRendererLocation = nullptr;
    for (int c = 0; c < (channels > 1 ? 2 : 1); ++c)
        for (int32_t k = 0; k < frames; ++k)
            buffers[c][k] = std::clamp(buffers[c][k], -1.0f, 1.0f);
    return status;
}

OSStatus APM_OurRenderer(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                         uint32_t frames, AudioBufferList* data)
{
    if (!data)
        return paramErr;
    for (uint32_t i = 0; i < data->mNumberBuffers; ++i)
    {
        AudioBuffer& b = data->mBuffers[i];
        auto* out = static_cast<float*>(b.mData);
        if (!out)
            continue;
        // The chain's channel; a unit that takes the document's audio is given the same audio, as the
        // chain has it already converted: the audio side reads no file.
        const float* in = gRendererLocation && i < 2 ? gRendererLocation[i] : nullptr;
        if (refCon && !PlayingDocument())
            in = nullptr; // nothing plays: silence
        if (in && in != out)
            std::memmove(out, in, size_t(frames) * 4);
        else if (!in)
            std::memset(out, 0, size_t(frames) * 4);
        b.mDataByteSize = frames * 4;
    }
    return noErr;
}

void APM_SendAUMIDI(uint8_t status, uint8_t data1, uint8_t data2, int16_t length)
{
    (void)length; // the unit reads what the status says
    for (AUInsertSlot& s : gAUWin)
        if (s.active.load(std::memory_order_acquire) && s.unit && s.unitIndex >= 0 && s.unitIndex < gNumAU &&
            gAU[size_t(s.unitIndex)].receivesMIDI)
            MusicDeviceMIDIEvent(s.unit, status, data1, data2, 0);
}

// ---- Host callbacks ----

OSStatus APM_HCB_GetBeatAndTempo(void*, Float64* currentBeat, Float64* tempo)
{
    double numerator, denominator, bpm, rate;
    RUR_GetBPMInfo(&numerator, &denominator, &bpm, &rate);
    if (tempo)
        *tempo = bpm;
    if (currentBeat)
        *currentBeat = RUR_AQPosition() / SamplesPerBeat();
    return noErr;
}

OSStatus APM_HCB_GetMusicalTimeLocation(void*, uint32_t* deltaSampleOffsetToNextBeat,
                                        Float32* timeSigNumerator, uint32_t* timeSigDenominator,
                                        Float64* currentMeasureDownBeat)
{
    double numerator, denominator, bpm, rate;
    RUR_GetBPMInfo(&numerator, &denominator, &bpm, &rate);
    const double perBeat = SamplesPerBeat();
    if (deltaSampleOffsetToNextBeat)
        *deltaSampleOffsetToNextBeat = uint32_t(perBeat);
    if (timeSigNumerator)
        *timeSigNumerator = Float32(numerator);
    if (timeSigDenominator)
        *timeSigDenominator = uint32_t(denominator);
    if (currentMeasureDownBeat)
        *currentMeasureDownBeat = RUR_AQPosition() / perBeat;
    return noErr;
}

OSStatus APM_HCB_GetTransportState(void*, Boolean* isPlaying, Boolean* transportStateChanged,
                                   Float64* currentSampleInTimeLine, Boolean* isCycling,
                                   Float64* cycleStartBeat, Float64* cycleEndBeat)
{
    if (isPlaying)
        *isPlaying = RUR_AQCount() > 0;
    if (transportStateChanged)
        *transportStateChanged = false;
    if (currentSampleInTimeLine)
        *currentSampleInTimeLine = RUR_AQPosition();
    Boolean cycling = false;
    double start = 0, end = 0;
    const double perBeat = SamplesPerBeat();
    const RURWin* w = PlayingDocument();
    bool fromPlaying = w != nullptr;
    if (!w && RUR_AQCount() <= 0 && numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin)
        w = &gafmWin[currRURWin];
    if (w && w->loopCount > 0)
    {
        int32_t s = 0, e = 0;
        GetLoopStartEnd(const_cast<RURWin*>(w), 0, &s, &e);
        start = s / perBeat;
        end = e / perBeat;
        if (fromPlaying)
            cycling = w->loopPlayback != 0;
    }
    if (isCycling)
        *isCycling = cycling;
    if (cycleStartBeat)
        *cycleStartBeat = start;
    if (cycleEndBeat)
        *cycleEndBeat = end;
    return noErr;
}
