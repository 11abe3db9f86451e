#include "editor/shell/rur_menus.h"

#include "editor/common/common_upcalls.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/about_box.h"
#include "editor/dialogs/rur_about.h"
#include "editor/dialogs/rur_driver_dialog.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_devices.h"
#include "editor/driver/rur_driver.h"
#include "editor/events/rur_win_menus.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/rur_vstbounce.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/processing.h"
#include "editor/shell/rur_dispatch_state.h"
#include "editor/shell/rur_handlers.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_movie_window.h"
#include "editor/windows/rur_win_open.h"
#include "platform/memory/memory.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/Cursors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace
{

struct Item
{
    int16_t menu;
    int16_t item;
};

// Items that run nothing. Whole menus are listed with item 0. MaintainMenus keeps them disabled over
// every other rule.
constexpr Item kNotBuilt[] = {
    // Batch Processor: it has no action of its own (a script is opened as a file and runs); the item
    // only carries the check mark while a script runs.
    {kFileMenuID, 17},
    // The processing submenu, which nothing fills (the registry lists its processes in the Process
    // menu), and the sampler menu, which has no commands and is disabled as a whole.
    {kProcessSubmenuID, 0},
    {kSamplerMenuID, 0},
    // The Window menu's "Documents" heading.
    {kWindowMenuID, 12},
};

bool IsVSTSlotMenu(int16_t id)
{
    return id == 158 || id == 159 || (id >= 161 && id <= 163) || (id >= 180 && id <= 184);
}

// The slot (0 to 4) of a slot or maker menu, -1 for any other menu.
int16_t SlotOfMenu(int16_t id)
{
    constexpr int16_t kSlotMenus[kVSTSlots] = {158, 159, 161, 162, 163};
    for (int16_t s = 0; s < kVSTSlots; ++s)
        if (id == kSlotMenus[s] || id == 180 + s)
            return s;
    return -1;
}

// One check mark for the slot: on the item of the menu, none in the slot's other menus and submenus.
void DoVSTCheckmark(MenuRef menu, int16_t item, int16_t slot)
{
    constexpr int16_t kSlotMenus[kVSTSlots] = {158, 159, 161, 162, 163};
    auto clear = [](auto& self, MenuRef m, int depth) -> void
    {
        if (!m || depth > 8)
            return;
        for (uint16_t k = 1; k <= CountMenuItems(m); ++k)
        {
            CheckMenuItem(m, k, false);
            MenuID sub = 0;
            if (GetMenuItemHierarchicalID(m, k, &sub) == noErr && sub != 0)
                self(self, GetMenuHandle(sub), depth + 1);
        }
    };
    if (slot >= 0 && slot < kVSTSlots)
    {
        clear(clear, GetMenuHandle(kSlotMenus[slot]), 0);
        clear(clear, GetMenuHandle(MenuID(180 + slot)), 0);
    }
    if (menu)
        CheckMenuItem(menu, MenuItemIndex(item), true);
}

// A choice in a slot menu, a maker menu or a folder's submenu: "None" (item 1 of a slot or maker
// menu) removes the slot's plug-in; a plug-in item's command ID carries its slot and table index.
// The chosen item is checked in its menu.
void DoVSTSlotMenu(int16_t menuID, int16_t item)
{
    MenuRef menu = GetMenuHandle(MenuID(menuID));
    if (!menu)
        return;
    const int16_t slot = SlotOfMenu(menuID);
    bool done = false;
    if (slot >= 0 && item == 1)
    {
        RUR_InstantiateVSTPlug(-1, slot);
        done = true;
    }
    else
    {
        MenuCommand command = 0;
        if (GetMenuItemCommandID(menu, MenuItemIndex(item), &command) != noErr)
            return;
        const int16_t index = int16_t(command & 0xFFFF);
        const int16_t target = int16_t(command >> 16);
        if (index < 0x4000 && target >= 0 && target < kVSTSlots)
            done = RUR_InstantiateVSTPlug(index, target) == 1;
    }
    if (!done)
        return;
    int16_t s = slot;
    MenuCommand command = 0;
    if (s < 0 && GetMenuItemCommandID(menu, MenuItemIndex(item), &command) == noErr)
        s = int16_t(command >> 16);
    DoVSTCheckmark(menu, item, s);
}

// The item of the menu or its submenus whose command ID is command: true with the menu and item.
bool FindCommandItem(MenuRef m, MenuCommand command, MenuRef* found, MenuItemIndex* item, int depth = 0)
{
    if (!m || depth > 8)
        return false;
    for (uint16_t k = 1; k <= CountMenuItems(m); ++k)
    {
        MenuCommand c = 0;
        if (GetMenuItemCommandID(m, k, &c) == noErr && c == command)
        {
            *found = m;
            *item = k;
            return true;
        }
        MenuID sub = 0;
        if (GetMenuItemHierarchicalID(m, k, &sub) == noErr && sub != 0 &&
            FindCommandItem(GetMenuHandle(sub), command, found, item, depth + 1))
            return true;
    }
    return false;
}

// Plug-ins item 7: the matrix host into a slot, checked in that slot's menus where its item is (in
// the slot menu, a folder's submenu or its maker's menu).
void DoNubixCommand()
{
    constexpr int16_t kSlotMenus[kVSTSlots] = {158, 159, 161, 162, 163};
    const int16_t slot = RUR_OpenNubix();
    if (slot < 0)
        return;
    const MenuCommand command = (MenuCommand(slot) << 16) | MenuCommand(gVSTPlugInW[slot].plugIndex);
    MenuRef menu = nullptr;
    MenuItemIndex item = 0;
    if (FindCommandItem(GetMenuHandle(kSlotMenus[slot]), command, &menu, &item) ||
        FindCommandItem(GetMenuHandle(MenuID(180 + slot)), command, &menu, &item))
        DoVSTCheckmark(menu, int16_t(item), slot);
}

// Bounce through the inserts (Plug-ins item 9). The delay: none, the inserts' measured latency with
// automatic latency on (kept as the last delay), or with Option held a delay the user types (the
// measured one when the question is cancelled). After a bounce the inserts' effect is part of the
// audio: the user may bypass them or remove them so that it is not heard twice.
void DoBounceCommand()
{
    int32_t delay = 0;
    if (kbdOPT || ThePreferences().gAutoLatency)
        delay = RUR_CalculatePluginLatency();
    if (ThePreferences().gAutoLatency)
        ThePreferences().gVSTDelay = delay;
    else if (kbdOPT)
    {
        int32_t typed = ThePreferences().gVSTDelay;
        if (APM_PollUser(
                "Bounce Effects...", "Delay compensation:", "samps",
                "Compensate for VST effect delay by entering a value in samples above.  For instance, a "
                "VST effect chain may not produce any audible effects for 102 samples due to internal "
                "delays.  In this case, you may enter a value above to compensate for the delay.",
                "", "", "", 0, 2147483647, ThePreferences().gVSTDelay, &typed) == 0)
        {
            ThePreferences().gVSTDelay = typed;
            delay = typed;
        }
    }
    if (RUR_VSTBounce(delay) != 1 || TheFileFormats().save.gBatching)
        return;
    WT_Update(0, 0);
    Str255 text, detail, yes, no, all;
    PStrFromUTF8("Bypass all plug-ins after bounce?", text);
    PStrFromUTF8(
        "Since the plug-in effects are now part of the audio, you may want to bypass the plug-ins so "
        "you do not hear the plug-in effect(s) twice.",
        detail);
    PStrFromUTF8("Yes", yes);
    PStrFromUTF8("No", no);
    PStrFromUTF8("Disable All", all);
    const int16_t answer = RUR_StandardAlertX(kAlertNoteAlert, 0, text, detail, yes, no, all);
    constexpr int16_t kSlotMenus[kVSTSlots] = {158, 159, 161, 162, 163};
    for (int16_t s = 0; s < kVSTSlots; ++s)
    {
        if (gAUWin[s].active.load())
        {
            // The slot's Audio Unit: bypassed (when it is not already), or removed.
            if (answer == 1 && !gAUWin[s].bypass.load())
                APM_BypassAU(s);
            else if (answer == 3 && APM_DeinstantiateAU(s, true) == 1)
                DoAUCheckmark(nullptr, 0, s);
        }
        if (!gVSTPlugInW[s].active.load())
            continue;
        if (answer == 1)
            gVSTPlugInW[s].bypass.store(1);
        else if (answer == 3)
        {
            RUR_DeInstantiateVSTPlug(s);
            DoVSTSlotMenu(kSlotMenus[s], 1); // the slot menu's check mark moves to "None"
        }
    }
    MaintainMenus();
}

void Enable(int16_t menu, int16_t item, bool on)
{
    if (MenuHandle m = RUR_Menu(menu))
    {
        if (on)
            EnableMenuItem(m, MenuItemIndex(item));
        else
            DisableMenuItem(m, MenuItemIndex(item));
    }
}

void Check(int16_t menu, int16_t item, bool on)
{
    if (MenuHandle m = RUR_Menu(menu))
        CheckMenuItem(m, MenuItemIndex(item), on);
}

void EnableAll(int16_t menu, std::initializer_list<int16_t> items, bool on)
{
    for (int16_t i : items)
        Enable(menu, i, on);
}

void SetText(int16_t menu, int16_t item, const char* utf8)
{
    if (MenuHandle m = RUR_Menu(menu))
    {
        Str255 p;
        PStrFromUTF8(utf8, p);
        SetMenuItemText(m, MenuItemIndex(item), p);
    }
}

RURWin* MenuCurrentWindow()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
        return nullptr;
    return &gafmWin[currRURWin];
}

int32_t MenuDocumentLength(const RURWin* w)
{
    return w->editList ? w->editList->length : 0;
}

bool IsSoundManagerDevice(int32_t device)
{
    return device != kDeviceDAE && device != kDeviceThirdEngine && device != kDeviceDriver;
}

// Makes the driver the output after its dialog: its record's name becomes the saved driver name, so
// that the next start-up finds it again.
void TakeDriverAsOutput()
{
    gSoundOutputDevice = kDeviceDriver;
    gOutputDeviceStandsIn = false;
    if (const ASIODriverRecord* d = RUR_CurrentASIODriver())
        std::snprintf(ThePreferences().gASIOPrefs.name, sizeof ThePreferences().gASIOPrefs.name, "%.*s",
                      int(d->name[0]), d->name + 1);
    CheckSoundDeviceMenus();
}

// The output device menu: the Sound Manager's devices (items 1 to gNumSoundOutputDevices), then
// "CoreAudio...", the audio driver.
//
// Not reachable here, so not handled: the DAE engine and the third engine (device codes -1221 and
// -1441) are never in the device table or current, so neither their refusals while documents are
// open nor their channel hand-overs can happen. The Sound Manager output keeps no insert request
// whose real-time flag would need clearing: its read completion runs the inserts itself, under the
// plug-in lock. There is no main toolbar whose item would be lit during the command.
int32_t DoOutputDeviceMenu(int16_t item)
{
    if (RUR_AQCount() > 0)
    {
        ErrMessText("Please stop the audio playback before attempting to change audio output devices.", 0);
        HiliteMenu(0);
        return 1;
    }
    if (item >= 1)
    {
        const bool driverItem = item > gNumSoundOutputDevices;
        const int32_t old = gSoundOutputDevice;
        gSoundOutputDevice = driverItem ? kDeviceDriver : smDevices[item - 1].code;
        CheckSoundDeviceMenus();
        if (driverItem)
        {
            // SndDisposeChannel frees the channel once no mix reads it any more.
            if (IsSoundManagerDevice(old))
                RUR_DisposeSoundChannel("Closing the sound output.");
            // The dialog answers 0 also after OK without a driver it could start ("Error initializing
            // driver." said so): then there is no driver to play through.
            if (RUR_DoASIODialog() == 0 && gCurrentASIODriver.load() >= 0)
                TakeDriverAsOutput();
            else
            {
                // The dialog starts a driver for its settings; none may go on running beside the
                // device that comes back.
                if (old != kDeviceDriver)
                    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
                gSoundOutputDevice = old;
                if (IsSoundManagerDevice(old))
                    RUR_InitSoundChannel();
                CheckSoundDeviceMenus();
            }
        }
        else
        {
            gOutputDeviceStandsIn = false; // the person's own choice, saved as such
            const int16_t driver = old == kDeviceDriver ? gCurrentASIODriver.load() : int16_t(-1);
            if (old == kDeviceDriver)
                RUR_DeactivateASIODriver(driver);
            if (!RUR_InitSoundChannel())
            {
                ErrMessText(
                    "Zeph™ was unable to allocate a sound channel on this output device for audio playback.",
                    0);
                if (old == kDeviceDriver && RUR_ActivateASIODriver(driver) == 0)
                    gSoundOutputDevice = kDeviceDriver;
                CheckSoundDeviceMenus();
            }
        }
    }
    gLastUserTime = TickCount();
    MaintainMenus();
    HiliteMenu(0);
    return 1;
}

} // namespace

bool RUR_ItemIsBuilt(int16_t menuID, int16_t item)
{
    for (const Item& i : kNotBuilt)
        if (i.menu == menuID && (i.item == 0 || i.item == item))
            return false;
    return true;
}

bool SetUpMenus()
{
    for (int i = 0; i < kMenuCount; ++i)
    {
        if (myMenus[i])
            DisposeMenu(myMenus[i]);
        myMenus[i] = GetMenu(kMenuIDs[i]);
        if (!myMenus[i])
            return false;
    }
    ClearMenuBar();
    for (int position : {0, 1, 2, 4, 5, 11, 12, 13, 16, 17, 26})
        InsertMenu(myMenus[position], 0);
    for (int i = 0; i < kMenuCount; ++i)
    {
        if (i == 0 || i == 1 || i == 2 || i == 4 || i == 5 || i == 11 || i == 12 || i == 13 || i == 16 ||
            i == 17 || i == 26)
            continue;
        InsertMenu(myMenus[i], hierMenu);
    }
    Check(kUnitsMenuID, ThePreferences().mousePosMode, true);
    Check(kSampleValueMenuID, int16_t(ThePreferences().sampleValueMode + 1), true);
    Check(kOptionsMenuID, 8, ThePreferences().showEdits);
    Check(kOptionsMenuID, 5, ThePreferences().scrollWhilePlay);
    Check(kOptionsMenuID, 6, ThePreferences().animateWhilePlay);
    Check(kScrubMenuID, ThePreferences().ScrubbingTime, true);
    // The Plug-ins menu ends with the matrix host plug-in (7) and the bounce (9).
    MenuHandle plugins = RUR_Menu(kPlugInsMenuID);
    DeleteMenuItem(plugins, CountMenuItems(plugins));
    Str255 t;
    AppendMenu(plugins, reinterpret_cast<const uint8_t*>("\x02(-"));
    PStrFromUTF8("Nubix...", t);
    AppendMenuItemText(plugins, t);
    AppendMenu(plugins, reinterpret_cast<const uint8_t*>("\x02(-"));
    PStrFromUTF8("Bounce...", t);
    AppendMenuItemText(plugins, t);
    if (gSampleUnitsM)
        DisposeMenu(gSampleUnitsM);
    gSampleUnitsM = GetMenu(kSampleUnitsMenuID);
    if (gSampleUnitsM)
        InsertMenu(gSampleUnitsM, hierMenu);
    // This system has no application menu of its own, so Quit stays in the File menu.
    DrawMenuBar();
    MaintainMenus();
    UpdateFrequentFileMenuItems();
    return true;
}

void SetupMenus2()
{
    gOutputDeviceStandsIn = false;
    // The sound layer has one output, the default device, which the Sound Manager channel plays
    // through; its channel is made when the first play request starts.
    gNumSoundOutputDevices = 1;
    smDevices[0].code = kDefaultSoundOutput;
    static const char kDefaultName[] = "Default Output";
    smDevices[0].name[0] = uint8_t(sizeof kDefaultName - 1);
    std::memcpy(smDevices[0].name + 1, kDefaultName, sizeof kDefaultName - 1);
    MenuHandle menu = RUR_Menu(kOutputDeviceMenuID);
    for (int i = 0; i < gNumSoundOutputDevices; ++i)
        if (menu)
            AppendMenuItemText(menu, smDevices[i].name);
    // The driver is chosen by default only while its device answers: a driver registered on a machine
    // without its server (or the headless backend's dummy clock) leaves the Sound Manager device in
    // place, unless the saved choice is the driver.
    const int16_t lastDriver = int16_t(gNumASIODrivers - 1);
    Str255 driverName;
    PStrFromUTF8("ASIO...", driverName);
    const bool choseDriver =
        std::memcmp(ThePreferences().gSoundOutDeviceNamePref, driverName, size_t(driverName[0]) + 1) == 0;
    const bool answers = gASIOAvailable && !choseDriver && RUR_ASIODriverAnswers(lastDriver);
    int32_t picked = RUR_PickOutputDevice(smDevices, gNumSoundOutputDevices,
                                          ThePreferences().gSoundOutDeviceNamePref, gASIOAvailable, answers);
    if (picked == kDeviceDriver && !choseDriver)
        std::snprintf(ThePreferences().gASIOPrefs.name, sizeof ThePreferences().gASIOPrefs.name, "%s",
                      "CoreAudio");
    const int32_t soundManagerDevice = gNumSoundOutputDevices > 0 ? smDevices[0].code : kDefaultSoundOutput;
    if (gASIOAvailable)
    {
        Str255 item;
        PStrFromUTF8("CoreAudio...", item);
        if (menu)
            AppendMenuItemText(menu, item);
        if (picked == kDeviceDriver)
        {
            const int16_t driver = RUR_FindASIODriverNamed(ThePreferences().gASIOPrefs.name);
            if (driver < 0)
            {
                ErrMessText("Zeph™ was unable to restore the CoreAudio settings because it has not yet been "
                            "properly configured.  Please select CoreAudio again from Zeph's Audio Menu.",
                            0);
                picked = soundManagerDevice;
            }
            else
            {
                AboutMessage("• CoreAudio");
                if (RUR_ActivateASIODriver(driver) != 0)
                {
                    // The driver's own reason ("No JACK server is running.") has been shown: the start
                    // goes on silently without repeating it in other words.
                    if (!RUR_ASIODriverToldWhy(driver))
                        ErrMessText("Zeph™ was unable to initialize the CoreAudio driver because the driver "
                                    "returned an error.",
                                    0);
                    // The Sound Manager device plays for this run only: the choice of the driver stays
                    // saved, for the next start with its server running.
                    picked = soundManagerDevice;
                    gOutputDeviceStandsIn = true;
                }
            }
        }
    }
    if (gNumSoundOutputDevices > 0 || gASIOAvailable)
        gSoundOutputDevice = picked; // otherwise the sound layer's own output stays
    CheckSoundDeviceMenus();
    MaintainMenus();
}

bool RUR_TakeUpStandInDriver(uint32_t now)
{
    constexpr uint32_t kAskEveryTicks = 120; // two seconds
    static uint32_t sLastAsked = 0;
    static bool sAsked = false;
    static bool sRefused = false; // activation failed while the device answered
    if (!gOutputDeviceStandsIn || !gASIOAvailable || RUR_AQCount() > 0 || gCurrentASIODriver.load() >= 0)
        return false;
    if (sAsked && now - sLastAsked < kAskEveryTicks)
        return false;
    sAsked = true;
    sLastAsked = now;
    const int16_t driver = RUR_FindASIODriverNamed(ThePreferences().gASIOPrefs.name);
    if (driver < 0 || !RUR_ASIODriverAnswers(driver))
    {
        sRefused = false;
        return false;
    }
    if (sRefused)
        return false;
    if (RUR_ActivateASIODriver(driver) != 0)
    {
        sRefused = true;
        return false;
    }
    // The Sound Manager channel, idle since nothing plays, is closed as the menu closes it.
    if (IsSoundManagerDevice(gSoundOutputDevice))
        RUR_DisposeSoundChannel("Closing the sound output.");
    TakeDriverAsOutput();
    MaintainMenus();
    return true;
}

void CheckSoundDeviceMenus()
{
    MenuHandle menu = RUR_Menu(kOutputDeviceMenuID);
    if (!menu)
        return;
    int found = -1;
    for (int i = 0; i < gNumSoundOutputDevices; ++i)
        if (smDevices[i].code == gSoundOutputDevice)
            found = i;
    uint16_t n = CountMenuItems(menu);
    for (uint16_t i = 1; i <= n; ++i)
    {
        Str255 text;
        GetMenuItemText(menu, i, text);
        bool on = found >= 0 && std::memcmp(text, smDevices[found].name, size_t(text[0]) + 1) == 0;
        CheckMenuItem(menu, i, on);
    }
    if (found < 0 && gSoundOutputDevice == kDeviceDriver && n > 0)
        CheckMenuItem(menu, n, true);
}


namespace
{

// Edit 1 and 2 name the step they return to or repeat: "Undo <name of the state shown>" while an
// older state exists, "Redo <name of the next state>" while a newer one does.
void UndoRedoItems(const RURWin* doc)
{
    const RURWin* current = doc->undoNewest;
    if (!current)
    {
        // Without a history there is nothing to undo or redo.
        SetText(kEditMenuID, 1, "Undo");
        SetText(kEditMenuID, 2, "Redo");
        EnableAll(kEditMenuID, {1, 2}, false);
        return;
    }
    std::string undo = "Undo", redo = "Redo";
    if (current->undoOlder)
        undo += std::string(" ") + current->undoName;
    if (current->undoNewest)
        redo += std::string(" ") + current->undoNewest->undoName;
    SetText(kEditMenuID, 1, undo.c_str());
    SetText(kEditMenuID, 2, redo.c_str());
    Enable(kEditMenuID, 1, current->undoOlder != nullptr);
    Enable(kEditMenuID, 2, current->undoNewest != nullptr);
}

void RebuildLocationMenu(const RURWin* doc)
{
    if (gLastLocation.document == currRURWin && gLastLocation.markers == doc->markerCount)
        return;
    if (MenuHandle loc = RUR_Menu(kLocationMenuID))
    {
        DeleteMenuItems(loc, 1, CountMenuItems(loc));
        for (int i = 0; i < doc->markerCount; ++i)
        {
            // A placeholder first, then the name as typed, so that menu metacharacters in it show. The
            // name is UTF-8, so that one in any script keeps its characters; bytes that are not UTF-8
            // (a name read from an older file) are read as Mac Roman.
            AppendMenuItemText(loc, reinterpret_cast<const uint8_t*>("\x03" "abc"));
            const char* utf8 = doc->markers[i].name ? doc->markers[i].name : "";
            CFStringRef name = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
            if (!name)
                name = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingMacRoman);
            if (name)
            {
                SetMenuItemTextWithCFString(loc, CountMenuItems(loc), name);
                CFRelease(name);
            }
        }
    }
    gLastLocation = LastLocation{currRURWin, doc->markerCount};
}

} // namespace

namespace
{

// Insert slots: their VST menus; the Window menu's slot items read their plain names.
void MaintainSlotItems()
{
    for (int s = 1; s <= 5; ++s)
    {
        EnableAll(int16_t(168 + s - 1), {1, 2, 3}, true);
        char text[64];
        std::snprintf(text, sizeof text, "Plug-In Effect %d", s);
        // A slot holding a plug-in names its item with the plug-in window's title; an Audio Unit
        // with its name (its window may be closed).
        const VSTInsertSlot& slot = gVSTPlugInW[s - 1];
        const AUInsertSlot& unit = gAUWin[s - 1];
        Str255 title{};
        if (unit.active.load() && unit.unitIndex >= 0 && unit.unitIndex < gNumAU)
            std::memcpy(title, gAU[size_t(unit.unitIndex)].name, sizeof title);
        else if (slot.active.load() && slot.window)
            GetWTitle(slot.window, title);
        if (MenuHandle window = RUR_Menu(kWindowMenuID); window && title[0] > 0)
            SetMenuItemText(window, MenuItemIndex(13 + s), title);
        else
            SetText(kWindowMenuID, int16_t(13 + s), text);
        Enable(kWindowMenuID, int16_t(13 + s), (slot.active.load() && slot.window) || unit.active.load());
        Check(int16_t(kAUSlotMenuFirstID + s - 1), kAUItemBypass, unit.active.load() && unit.bypass.load());
    }
}

// No document open: what acts on one is disabled, and the Location menu forgets the last one's
// markers.
void MaintainWithoutDocument()
{
    SetThemeCursor(kThemeArrowCursor);
    Enable(kProcessMenuID, 0, false);
    Enable(kGoToMenuID, 0, false);
    EnableAll(kOptionsMenuID, {4, 10, 15}, false);
    EnableAll(kFileMenuID, {3, 4, 6, 7, 8, 14, 19}, false);
    EnableAll(kEditMenuID, {1, 2, 3, 7, 9, 10, 11, 19, 20, 21, 22, 23, 24, 25}, false);
    // The closed document's steps are no longer named.
    SetText(kEditMenuID, 1, "Undo");
    SetText(kEditMenuID, 2, "Redo");
    EnableAll(kActionMenuID, {1, 2, 3, 4, 6, 7, 8, 16, 17, 19, 20, 21, 23, 24, 25, 27}, false);
    EnableAll(kAudioMenuID, {1, 2, 3, 4, 5, 6}, false);
    WT_Update(0, 0);
    // No plug-in window can be open in this build, so Close stays disabled too.
    // The Location menu listed the markers of a document that has closed: it is emptied, and the
    // next document's markers fill it whatever its index and count.
    if (gLastLocation.document != -1)
    {
        if (MenuHandle loc = RUR_Menu(kLocationMenuID))
            DeleteMenuItems(loc, 1, CountMenuItems(loc));
        gLastLocation = LastLocation{-1, -1};
    }
}

// A document open: its items by its state, its view, what plays and its undo steps.
void MaintainDocumentItems(RURWin* doc, bool queued)
{
    Check(kOptionsMenuID, 10, doc->showOverview != 0);
    Check(kOptionsMenuID, 4, doc->loopPlayback != 0);
    EnableAll(kOptionsMenuID, {4, 10, 15}, true);
    EnableAll(kFileMenuID, {2, 3, 4, 6, 7, 8, 10, 11, 14, 19}, true);
    if (!doc->editList || doc->editList->editCount == 0)
        EnableAll(kFileMenuID, {6, 7, 8, 14}, false);
    EnableAll(kEditMenuID, {3, 11, 19, 20, 21, 22, 23, 24, 25}, true);
    EnableAll(kNewMenuID, {1, 2}, true);
    // The processing menu lists the registered processes; without one it stays dimmed.
    MenuHandle processes = RUR_Menu(kProcessMenuID);
    Enable(kProcessMenuID, 0, processes && CountMenuItems(processes) > 0);
    Enable(kGoToMenuID, 0, true);
    EnableAll(kActionMenuID, {1, 3, 4, 7, 8, 16, 17, 19, 20, 21, 23, 24, 25, 27}, true);
    EnableAll(kAudioMenuID, {1, 2, 3, 4, 5, 6}, true);
    const int32_t length = MenuDocumentLength(doc);
    const bool partView = doc->viewEnd < length - 1 || doc->viewStart > 0;
    Enable(kActionMenuID, 1, partView);
    Enable(kActionMenuID, 6, partView);
    Enable(kActionMenuID, 2, (doc->viewEnd - doc->viewStart) / 6 >= 2);
    if (queued)
    {
        EnableAll(kFileMenuID, {3, 4, 6, 7, 8, 10, 14, 15}, false);
        Enable(kNewMenuID, 4, false);
        Enable(kPlugInsMenuID, 6, false);
    }
    else
    {
        Enable(kNewMenuID, 4, true);
        Enable(kPlugInsMenuID, 6, true);
    }
    UndoRedoItems(doc);
    // Export Dual Mono splits a stereo document.
    Enable(kFileMenuID, 14, doc->editList && doc->editList->channels == 2 && !queued);
    if (!doc->modified)
        Enable(kFileMenuID, 6, false);
    RebuildLocationMenu(doc);
}

// The settings shown as check marks in the File, Options, Window and Snap menus.
void CheckSettingItems()
{
    Check(kFileMenuID, 17, TheProcessing().batch.batchMode != 0);
    Check(kOptionsMenuID, 5, ThePreferences().scrollWhilePlay);
    Check(kOptionsMenuID, 6, ThePreferences().animateWhilePlay);
    Check(kOptionsMenuID, 7, gComputeFileMax);
    Check(kOptionsMenuID, 9, ThePreferences().gShowMarkerTimes);
    Check(kOptionsMenuID, 11, ThePreferences().gShowOverlay);
    Check(kOptionsMenuID, 13, ThePreferences().autoImportDualMono);
    Check(kOptionsMenuID, 14, ThePreferences().gAutoLatency);
    Check(kOptionsMenuID, 18, ThePreferences().gAutoSnap);
    Check(kOptionsMenuID, 20, ThePreferences().gKeyboardMIDI);
    Check(kOptionsMenuID, 24, ThePreferences().gOpenOnLaunch);
    Check(kWindowMenuID, 1, ThePreferences().gShowTransport);
    Check(kWindowMenuID, 2, ThePreferences().gShowToolbar);
    Check(kWindowMenuID, 3, ThePreferences().gShowRML);
    Check(kWindowMenuID, 4, ThePreferences().gShowMovie);
    Check(kWindowMenuID, 5, ThePreferences().gShowMIDI);
    Check(kWindowMenuID, 8, ThePreferences().gTileMode);
    Check(kWindowMenuID, 9, ThePreferences().gStackMode);
    Check(kWindowMenuID, 10, ThePreferences().gHideAll);
    for (int16_t i = 1; i <= 6; ++i)
        Check(kSnapMenuID, i, i == ThePreferences().gSnapMode);
}

// With the playlist in front, Undo and Redo name the playlist's steps, and Delete, Duplicate and Select
// All act on its events. The items that change a document's audio or markers (Cut, Paste, Replace,
// Insert, Insert Silence, Silence, Delete except Audio, Crop) would reach the document behind it, so
// they are disabled; Copy still copies the document's selection.
void MaintainPlaylistEditItems()
{
    EnableAll(kEditMenuID,
              {kEditCut, kEditPaste, kEditReplace, kEditInsert, kEditInsertSilence, kEditSilence,
               kEditDeleteExceptAudio, kEditCrop},
              false);
    Enable(kEditMenuID, kEditDelete, APS_GetFirstSelectedEvent(currPL) >= 0);
    char undo[64], redo[64];
    Boolean canUndo = false, canRedo = false;
    APS_UndoMenuTexts(currPL, undo, redo, sizeof undo, &canUndo, &canRedo);
    SetText(kEditMenuID, 1, undo);
    SetText(kEditMenuID, 2, redo);
    Enable(kEditMenuID, 1, canUndo);
    Enable(kEditMenuID, 2, canRedo);
    Enable(kEditMenuID, 9, APS_GetFirstSelectedEvent(currPL) >= 0);
    Enable(kEditMenuID, 19, currPL->eventCount > 0);
}

// The items that run nothing (kNotBuilt) stay disabled.
void DisableItemsNotBuilt()
{
    for (int i = 0; i < kMenuCount; ++i)
    {
        if (!myMenus[i])
            continue;
        int16_t id = kMenuIDs[i];
        if (!RUR_ItemIsBuilt(id, 0))
        {
            DisableMenuItem(myMenus[i], 0);
            continue;
        }
        uint16_t n = CountMenuItems(myMenus[i]);
        for (uint16_t k = 1; k <= n; ++k)
            if (!RUR_ItemIsBuilt(id, int16_t(k)))
                DisableMenuItem(myMenus[i], k);
    }
}

} // namespace

void MaintainMenus()
{
    if (numRURWin > 0 && (currRURWin < 0 || currRURWin >= numRURWin))
        ChangeCurrRURWin(0);
    RURWin* doc = MenuCurrentWindow();
    const bool docs = doc != nullptr;
    const bool queued = RUR_AQCount() > 0;

    MaintainSlotItems();

    // The movie items while a movie is open; the playlist's item shows its window while one is open.
    Enable(kOptionsMenuID, 22, gMovie != nullptr);
    Enable(kWindowMenuID, 4, gMovie != nullptr);
    if (!gMovie)
        ThePreferences().gShowMovie = 0;
    Enable(kWindowMenuID, 6, currPL != nullptr);
    Check(kWindowMenuID, 6, currPL != nullptr && gPlaylistIsFront);

    Check(kSampleValueMenuID, 1, ThePreferences().sampleValueMode == 0);
    Check(kSampleValueMenuID, 2, ThePreferences().sampleValueMode == 1);
    Check(kSampleValueMenuID, 3, ThePreferences().sampleValueMode == 2);
    for (int16_t i = 1; i <= 10; ++i)
        Check(kUnitsMenuID, i, false);
    Check(kUnitsMenuID, ThePreferences().mousePosMode, true);

    const bool selection = docs && doc->selEnd > doc->selStart;
    EnableAll(kEditMenuID, {5, 6, 12, 13, 14, 15}, selection);
    EnableAll(kActionMenuID, {5, 11, 12, 13, 15, 21, 25, 30}, selection);
    Enable(kFileMenuID, 15, selection);
    Enable(kNewMenuID, 3, selection);
    Enable(kActionMenuID, 22, docs && doc->selEnd == doc->selStart);
    Enable(kActionMenuID, 23, docs); // Capture Region To Playlist: asks for a playlist when none is open
    EnableAll(kEditMenuID, {7, 8, 9, 10, 17}, CCP.file != nullptr);

    if (!docs)
        MaintainWithoutDocument();
    else
        MaintainDocumentItems(doc, queued);

    // Hardware Settings shows the audio driver's own settings. Without the driver as output it would
    // show the sound input device's options panel (DoRecordingOptions) and keep the grabber's settings
    // (SGGetSettings into gSGSettingsPrefH); the platform's sound input (SDL capture, or the headless
    // input) has no options panel and no settings of its own to show or keep, so the item is disabled.
    Enable(kAudioMenuID, 11, !queued && gSoundOutputDevice == kDeviceDriver);
    // Recording: from the sound input, or from the audio driver's inputs when it is the output.
    EnableAll(kAudioMenuID, {7, 8}, !queued);

    CheckSettingItems();
    Enable(kSamplerMenuID, 0, false);
    // While the document's background processing runs, it is neither saved nor edited.
    if (docs && doc->processCount > 0)
    {
        EnableAll(kFileMenuID, {6, 7, 8}, false);
        EnableAll(kEditMenuID, {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 15}, false);
    }
    // The playlist: Export as Text while one is open; with its window in front Close, Save (when it has
    // unsaved changes) and Save As act on it.
    Enable(kFileMenuID, 16, currPL != nullptr && !queued);
    Enable(kNewMenuID, 5, currPL != nullptr && currPL->eventCount > 0 && !queued);
    if (currPL && gPlaylistIsFront)
    {
        Enable(kFileMenuID, 3, true);
        Enable(kFileMenuID, 6, currPL->modified != 0);
        Enable(kFileMenuID, 7, true);
        Enable(kFileMenuID, 8, false);
    }
    // A recent-document item is enabled only while it holds a document ("<none>" otherwise).
    for (int16_t k = 21; k < 21 + kRecentDocuments; ++k)
        Enable(kFileMenuID, k, ThePreferences().lastDocument[k - 21] != nullptr);

    if (gPlaylistIsFront && currPL)
        MaintainPlaylistEditItems();

    DisableItemsNotBuilt();
    DrawMenuBar();
    gLastUserTime = TickCount();
}

int32_t DoCommand(int32_t command)
{
    int16_t menu = int16_t(uint32_t(command) >> 16);
    int16_t item = int16_t(command & 0xFFFF);
    int32_t result = 1;
    if (menu != 0 && !RUR_ItemIsBuilt(menu, item))
    {
        HiliteMenu(0);
        return 1;
    }
    switch (menu)
    {
    case 0:
        return 1;
    case kAppleMenuID:
        if (item == kAppleMenuAbout)
            rur_doabout3(0);
        else if (item == kAppleMenuUserGuide)
            RUR_OpenUserGuide();
        else if (item == kAppleMenuPreferences)
            RUR_DoPreferences();
        HiliteMenu(0);
        MaintainMenus();
        return 1;
    case kFileMenuID:
        result = DoFileMenu(item);
        MaintainMenus();
        return result;
    case kActionMenuID:
        result = DoActionMenu(item);
        HiliteMenu(0);
        MaintainMenus();
        return result;
    case kAudioMenuID:
        result = DoAudioMenu(item);
        HiliteMenu(0);
        MaintainMenus();
        return result;
    case kProcessMenuID:
        if (MenuHandle processes = RUR_Menu(kProcessMenuID))
        {
            Str255 text;
            GetMenuItemText(processes, MenuItemIndex(item), text);
            const std::string name(reinterpret_cast<const char*>(text + 1), text[0]);
            HiliteMenu(0);
            APM_Do(0, name.c_str(), 1);
        }
        MaintainMenus();
        return 1;
    case kUnitsMenuID:
        ThePreferences().mousePosMode = item;
        ThePreferences().preferredUnits = item;
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].redrawMode = -1;
        MaintainMenus();
        HiliteMenu(0);
        return 1;
    case kNewMenuID:
        result = DoNewMenu(item);
        MaintainMenus();
        return result;
    case kOptionsMenuID:
        result = DoOptionMenu(item);
        MaintainMenus();
        return result;
    case kLocationMenuID:
        result = DoLocationMenu(item);
        HiliteMenu(0);
        gLastUserTime = TickCount();
        return result;
    case kOutputDeviceMenuID:
        return DoOutputDeviceMenu(item);
    case kSampleValueMenuID:
        ThePreferences().sampleValueMode = int16_t(item - 1);
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].redrawMode = -1;
        MaintainMenus();
        HiliteMenu(0);
        return 1;
    case kLinksMenuID:
        DoLinksMenu(item);
        MaintainMenus();
        HiliteMenu(0);
        return 1;
    case kEditMenuID:
        DoEditMenu(item);
        MaintainMenus();
        return 1;
    case kWindowMenuID:
        // The plug-in windows of the five insert slots.
        if (item >= kWindowMenuFirstPlugInEffect && item <= kWindowMenuLastPlugInEffect)
        {
            // A slot's Audio Unit gets its window built again (closing it closed its view); else
            // the slot's VST window comes back.
            const int16_t slot = int16_t(item - kWindowMenuFirstPlugInEffect);
            if (gAUWin[slot].active.load())
            {
                if (APM_SetupAUWindow(slot, false) == 0 && gAUWin[slot].window)
                    SelectWindow(gAUWin[slot].window);
            }
            else
                RUR_ShowVSTWindow(slot);
            HiliteMenu(0);
        }
        else
            DoWindowMenu(item);
        MaintainMenus();
        return 1;
    case kMovieMenuID:
        DoMovieMenu(item);
        HiliteMenu(0);
        MaintainMenus();
        return 1;
    case kGoToMenuID:
        if (numRURWin > 0)
            DoGotoMenu(item);
        HiliteMenu(0);
        MaintainMenus();
        return 1;
    case kScrubMenuID:
        DoScrubMenu(item);
        MaintainMenus();
        return 1;
    case kSnapMenuID:
        ThePreferences().gSnapMode = item;
        HiliteMenu(0);
        if (item == 6)
            DoCustomSnap();
        MaintainMenus();
        return 1;
    default:
        // Plug-in choices: a slot menu's "None" empties the slot, a plug-in item fills it.
        if (menu == kPlugInsMenuID && item == 9)
        {
            HiliteMenu(0);
            DoBounceCommand();
        }
        else if (menu == kPlugInsMenuID && item == 7)
        {
            HiliteMenu(0);
            DoNubixCommand();
        }
        else if (APM_IsAUMenu(menu))
            APM_DoAUMenu(menu, item);
        else if (IsVSTSlotMenu(menu) || menu >= kVSTSubMenuFirstID)
            DoVSTSlotMenu(menu, item);
        gLastUserTime = TickCount();
        MaintainMenus();
        HiliteMenu(0);
        return 1;
    }
}

namespace
{

// The recent-files items are rebuilt whenever the list changes: a list that differs from the one the
// preferences file holds is written to it at once, so that it outlasts a run that never quits normally.
void RecentFilesChanged()
{
    UpdateFrequentFileMenuItems();
    RUR_StoreChangedRecentList();
}

} // namespace

void RUR_InstallMenuHooks(CommonUpcalls::Shell& common)
{
    common.menus = {&MaintainMenus, &RecentFilesChanged, &DoFileMenu, &DoActionMenu, &DoAudioMenu};
}
