/*
 * Connects the registry of processes and menu commands to the places a user can start them from:
 * the main toolbar and the contextual menu. APM_Init registers the built-in processes and fills
 * the Process menu. The toolbar and contextual menu are built by walking the same descriptors,
 * each picking entries by their state. A button press or a chosen item ends in APM_Do, by command
 * number from the toolbar and by name from the menu. APM_InstallToolbarHooks gives the processing
 * and event layers function pointers back into this code.
 */
#include "editor/shell/apm_toolbar.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_menubar.h"
#include "editor/dialogs/rur_colors.h"
#include "editor/dialogs/rur_songsep.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/documents/rur_win.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_win_menus.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_ampenv.h"
#include "editor/processing/process_boomerang.h"
#include "editor/processing/process_fade.h"
#include "editor/processing/process_gain.h"
#include "editor/processing/process_invert.h"
#include "editor/processing/process_mix.h"
#include "editor/processing/process_pitch.h"
#include "editor/processing/process_reverse.h"
#include "editor/processing/process_songsep.h"
#include "editor/processing/process_src.h"
#include "editor/processing/process_timemachine.h"
#include "editor/processing/processing.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/rur_win_view.h"

#include <algorithm>
#include <cstring>
#include <string>

KTBToolbar* gMainToolbar = nullptr;

namespace
{
// A command packs the menu ID into the high 16 bits and the item number into the low 16; this is
// item 4 of the Options menu. Registry IDs of menu commands are taken apart the same way below.
constexpr int32_t kLoopInPlayback = (int32_t(kOptionsMenuID) << 16) | 4;

EventHandlerRef sCloseHandler = nullptr;

// Closing the window hides it as Window > Toolbar would; the window itself stays.
OSStatus TBWindowEventHandler(EventHandlerCallRef, EventRef event, void*)
{
    // Other events are passed on. Returning noErr for the close event ends it here, so the
    // standard window handler does not go on to dispose of the window.
    if (GetEventClass(event) != kEventClassWindow || GetEventKind(event) != kEventWindowClose)
        return eventNotHandledErr;
    DoWindowMenu(kWindowMenuToolbar);
    MaintainMenus();
    return noErr;
}

void TBInstallWindowHandler(WindowRef window)
{
    static const EventTypeSpec kClose[] = {{kEventClassWindow, kEventWindowClose}};
    // The old handler is removed first, so that one close event cannot run the menu command twice
    // and show the window again.
    if (sCloseHandler)
        RemoveEventHandler(sCloseHandler);
    sCloseHandler = nullptr;
    InstallWindowEventHandler(window, TBWindowEventHandler, 1, kClose, nullptr, &sCloseHandler);
}

// A menu item's text as a button's name: the images are named after it with a trailing ellipsis
// (one Mac Roman character, or three dots) left off.
std::string ButtonName(const char* englishName)
{
    // Mac Roman writes the ellipsis as the byte 0xC9; here it becomes three dots, so both
    // spellings give the same name. An empty text stays empty.
    std::string name = englishName;
    if (!name.empty() && uint8_t(name.back()) == 0xC9)
        name.replace(name.size() - 1, 1, "...");
    return name;
}

// Where the toolbar and its buttons are, for the live check (APM_ReportLayout).
void ReportLayout()
{
    Rect content{};
    GetWindowBounds(TB, kWindowContentRgn, &content);
    APM_ReportLayout("toolbar\t%d\t%d\t%d\t%d\n", content.left, content.top, content.right - content.left,
                     content.bottom - content.top);
    if (!gMainToolbar->tbItems)
        return;
    const KTBToolbarItem* items = reinterpret_cast<const KTBToolbarItem*>(*gMainToolbar->tbItems);
    for (int16_t i = 0; i < gMainToolbar->tbItemCount; ++i)
    {
        // Button positions are relative to the window's content, so its global corner is added for
        // the report. Buttons without a location are left out.
        float x = 0, y = 0, width = 0, height = 0;
        if (!TB_GetButtonLocation(gMainToolbar, i, &x, &y, &width, &height))
            continue;
        APM_ReportLayout("button\t%08X\t%d\t%d\t%d\t%d\t%s\n", unsigned(items[i].itemCommand),
                         content.left + int(x), content.top + int(y), int(width), int(height), items[i].itemName);
    }
}

} // namespace

void APM_KillToolbar()
{
    if (gMainToolbar)
        KTB_DisposeToolbar(gMainToolbar);
    // Clearing the pointer lets later calls, such as APM_ActivateToolbarItem, see that there is no
    // toolbar.
    gMainToolbar = nullptr;
}

// Builds the toolbar from the registry and can be called again after a change. The window is made
// once and then reused; only the toolbar inside it is disposed of and made anew. The saved
// position and size and the floating preference are therefore applied just when the window is
// created.
void APM_BuildNewToolbar()
{
    if (TB)
    {
        APM_KillToolbar();
        HideWindow(TB);
    }
    else
    {
        // The order is top, left, bottom, right: 250 wide and 40 high, until the saved position
        // and size replace it.
        const Rect bounds{600, 50, 640, 300};
        const WindowAttributes attributes = kWindowCloseBoxAttribute | kWindowFullZoomAttribute |
                                            kWindowCollapseBoxAttribute | kWindowResizableAttribute |
                                            kWindowCompositingAttribute | kWindowStandardHandlerAttribute |
                                            kWindowLiveResizeAttribute;
        if (CreateNewWindow(ThePreferences().gFloatToolbarPref ? kFloatingWindowClass : kDocumentWindowClass,
                            attributes, &bounds, &TB) != noErr)
        {
            TB = nullptr;
            return;
        }
        MoveWindow(TB, ThePreferences().toolbarPosition.h, ThePreferences().toolbarPosition.v, false);
        SizeWindow(TB, ThePreferences().toolbarSize.h, ThePreferences().toolbarSize.v, false);
        // A saved position under the menu bar or off the screen is brought back into reach.
        ConstrainWindowToScreen(TB, kWindowStructureRgn,
                                kWindowConstrainAllowPartial | kWindowConstrainMoveRegardlessOfFit, nullptr,
                                nullptr);
        SetWTitle(TB, reinterpret_cast<const unsigned char*>("\x07"
                                                             "Toolbar"));
        TBInstallWindowHandler(TB);
    }
    if (ThePreferences().gShowToolbar)
        ShowWindow(TB);
    gMainToolbar = KTB_NewToolbar(TB, Point{0, 0}, true, false, true, 0, ThePreferences().gToolbarIconSize,
                                  mytbcallback, long(TB));
    if (!gMainToolbar)
        return;
    for (const ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
    {
        if (!inTB(d.state))
            continue;
        const bool command = d.kind == kRegistryMenuCommand;
        const std::string name = ButtonName(d.englishName);
        const std::string help = command ? name : std::string(d.name);
        // The descriptor's ID becomes the button's command, which mytbcallback receives on a
        // press. Menu commands pass their menu ID as the next argument, processes their kind.
        KTB_AddItemToToolbar(gMainToolbar, name.c_str(), OSType(d.ID), command ? (d.ID >> 16) : d.kind,
                             help.c_str());
        // A command this program does not have yet shows dimmed and cannot be pressed.
        if (command && !RUR_ItemIsBuilt(int16_t(d.ID >> 16), int16_t(d.ID & 0xFFFF)))
            KTB_SetToolbarItemState(gMainToolbar, OSType(d.ID), kKTBDisabled, false);
    }
    KTB_ToolbarRefresh(gMainToolbar);
    ReportLayout();
}

// Runs the command behind a pressed button. Looping is handled apart, because it is a lasting
// state: the button's new state is copied to the transport toolbar and no command is run.
void mytbcallback(OSType command, long, KTBToolbar* toolbar, int16_t state)
{
    if (int32_t(command) == kLoopInPlayback)
    {
        if (numRURWin > 0 && ThePlayback().transport.gTransportTB)
            KTB_SetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportLoopInPlayback, state, true);
        return;
    }
    if (state != kKTBOn)
        return;
    // As the menu item would (a dimmed one beeps); a process runs with its settings dialog.
    APM_Do(int32_t(command), nullptr, 1);
    // Command buttons do not stay down; the button is switched off again once the command has
    // returned.
    KTB_SetToolbarItemState(toolbar, command, kKTBOff, false);
}

// Shows a command's state on its button; without a toolbar it does nothing. The second argument is
// not used.
void APM_ActivateToolbarItem(int32_t command, int32_t, Boolean on)
{
    if (gMainToolbar)
        KTB_SetToolbarItemState(gMainToolbar, OSType(command), on ? kKTBOn : kKTBOff, false);
}

namespace
{
void ShowToolbarItem(int32_t ID, int16_t state)
{
    APM_ActivateToolbarItem(ID, 0, state == kKTBOn);
}

int32_t RunCommand(int32_t command)
{
    return DoCommand(command);
}

// Gives the colour dialog the signature of a process, so that it can be registered beside them;
// the descriptor is not needed.
int16_t ColorsExecute(ProcessDescriptor*)
{
    return DoColorDialog();
}

// The Change Duration dialog over the process's settings record; the dialog's ratio is stored with the
// envelope scale 20 it is meant for.
int16_t RunTICEDialog(TICESettings* s)
{
    // The dialog edits a copy, so a cancel, which returns -1, leaves the settings record as it
    // was. The names differ on the two sides: the target length is the dialog's duration, and the
    // current beats, bars and tempo are its source values.
    ChangeDurationSettings d;
    d.mode = s->mode;
    d.duration = s->targetLength;
    d.percentage = s->percentage;
    d.sourceBeats = s->currentBeats;
    d.sourceBars = s->currentBars;
    d.newBeats = s->newBeats;
    d.newBars = s->newBars;
    d.sourceTempo = s->currentTempo;
    d.newTempo = s->newTempo;
    d.flag = s->option;
    double ratio = 0;
    if (DoTICEDialog(&ratio, &d) != 0)
        return -1;
    s->mode = d.mode;
    s->envelopeScale = d.steps;
    s->ratio = ratio;
    s->targetLength = d.duration;
    s->percentage = d.percentage;
    s->currentBeats = d.sourceBeats;
    s->currentBars = d.sourceBars;
    s->newBeats = d.newBeats;
    s->newBars = d.newBars;
    s->currentTempo = d.sourceTempo;
    s->newTempo = d.newTempo;
    s->option = d.flag;
    return 0;
}

// Serves three times: to create the menu, to recognise its result and to take it out of the menu
// list.
constexpr MenuID kContextualMenuID = 665;

} // namespace

void APM_Init()
{
    // The built-in entries in their order: each processing operation joins here as it is built.
    APM_RegisterFunction("Auto Define Tracks...", 1, platform::FourCC("AUDT"), kRegistryDSP, 0, 0, 1, 0,
                         &SongSeparatorSettings, &SongSeparatorExecute);
    APM_RegisterFunction("Change Duration...", 5, platform::FourCC("TICE"), kRegistryDSP, 0, 0, 1, 0,
                         &TimeMachineSettings, &TimeMachineExecute);
    APM_RegisterFunction("Change Gain...", 1, platform::FourCC("GAIN"), kRegistryDSP, 0, 0, 1, 0,
                         &GainChangeSettings, &GainChangeExecute);
    APM_RegisterFunction("Change Pitch...", 5, platform::FourCC("CHPI"), kRegistryDSP, 0, 0, 1, 0,
                         &PitchChangeSettings, &PitchChangeExecute);
    APM_RegisterFunction("Convert Sample Rate...", 5, platform::FourCC("SRAT"), kRegistryDSP, 0, 0, 1, 0,
                         &ZSRCSettings, &ZSRCExecute);
    APM_RegisterFunction("Fade In", 1, platform::FourCC("FAIN"), kRegistryDSP, 0, 0, 1, 0, &FadeInSettings,
                         &FadeInExecute);
    APM_RegisterFunction("Fade Out", 1, platform::FourCC("FAOU"), kRegistryDSP, 0, 0, 1, 0, &FadeOutSettings,
                         &FadeOutExecute);
    APM_RegisterFunction("Gain Envelope...", 1, platform::FourCC("GAEN"), kRegistryDSP, 0, 0, 1, 0, &AmpEnvSettings,
                         &AmpEnvExecute);
    // No settings function is given for Invert, Reverse and Colors.
    APM_RegisterFunction("Invert", 1, platform::FourCC("INVT"), kRegistryDSP, 0, 0, 1, 0, nullptr, &InvertExecute);
    APM_RegisterFunction("Mix...", 1, platform::FourCC("MIXR"), kRegistryDSP, 0, 0, 1, 0, &MixSettings, &MixExecute);
    APM_RegisterFunction("Normalize...", 1, platform::FourCC("NORM"), kRegistryDSP, 0, 0, 1, 0,
                         &NormalizeSettings, &NormalizeExecute);
    APM_RegisterFunction("Reverse Boomerang...", 1, platform::FourCC("BMRG"), kRegistryDSP, 0, 0, 1, 0,
                         &BOOMERANGSettings, &BOOMERANGExecute);
    APM_RegisterFunction("Reverse", 1, platform::FourCC("REVS"), kRegistryDSP, 0, 0, 1, 0, nullptr,
                         &ReverseExecute);
    APM_RegisterFunction("Colors...", 4, platform::FourCC("COLO"), kRegistryDialog, 0, 0, 1, 0, nullptr,
                         &ColorsExecute);
    // Comes after the last registration, so that the menu is filled from the complete list.
    APM_FillProcessMenu();
}

// Makes a new menu at each call, so that dimming reflects the menus as they are at that moment.
// The caller has to dispose of it; null means it could not be created.
MenuHandle APM_BuildContextualMenu()
{
    // The first byte is the length, 10. The literal is split because the A of "Audio" is a
    // hexadecimal digit and would otherwise be read as part of the escape.
    static const unsigned char kTitle[] = "\x0a"
                                          "Audio Info";
    MenuHandle menu = NewMenu(kContextualMenuID, kTitle);
    if (!menu)
        return nullptr;
    bool first = true;
    int32_t lastKind = 0;
    int16_t lastCommandMenu = 0;
    for (const ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
    {
        if (!IsCM(d.state))
            continue;
        const bool command = d.kind == kRegistryMenuCommand;
        const int16_t commandMenu = command ? int16_t(d.ID >> 16) : 0;
        // Processes apart from menu commands, and the commands of each menu apart.
        if (!first && (d.kind != lastKind || (command && lastCommandMenu != 0 && commandMenu != lastCommandMenu)))
        {
            static const unsigned char kSeparator[] = "\x01-";
            AppendMenu(menu, kSeparator);
        }
        static const unsigned char kPlaceholder[] = "\x01x";
        // AppendMenu treats characters such as "(", "/" and ";" as instructions, so the item is
        // added with a placeholder and its real text is set afterwards, where it is taken
        // literally.
        AppendMenu(menu, kPlaceholder);
        const MenuItemIndex item = MenuItemIndex(CountMenuItems(menu));
        Str255 text;
        // The length of a Pascal string is one byte, so longer names are cut at 255.
        text[0] = uint8_t(std::min<size_t>(std::strlen(d.name), 255));
        std::memcpy(text + 1, d.name, text[0]);
        SetMenuItemText(menu, item, text);
        if (command)
        {
            // A command is dimmed when its own menu is not there or its item there is disabled.
            MenuHandle own = RUR_Menu(commandMenu);
            if (!own || !IsMenuItemEnabled(own, MenuItemIndex(d.ID & 0xFFFF)))
                DisableMenuItem(menu, item);
            lastCommandMenu = commandMenu;
        }
        lastKind = d.kind;
        first = false;
    }
    return menu;
}

// Shows the menu for the front document at a point in that window's coordinates and runs the
// chosen entry. Without a front document that has a window nothing happens.
void DoContextualPopup(Point where)
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].window)
        return;
    MenuHandle menu = APM_BuildContextualMenu();
    if (!menu)
        return;
    // PopUpMenuSelect needs the menu in the menu list; hierMenu adds it there without a place in
    // the menu bar.
    InsertMenu(menu, hierMenu);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // LocalToGlobal converts by the current port, so the document's port is set for this one call
    // and the old one restored.
    SetPort(GetWindowPort(gafmWin[currRURWin].window));
    LocalToGlobal(&where);
    SetPort(saved);
    // The vertical position comes first; the menu opens 40 pixels to the left of the point.
    const int32_t chosen = PopUpMenuSelect(menu, where.v, int16_t(where.h - 40), 0);
    // This takes the menu out of the list but does not free it, so its text can still be read
    // below.
    DeleteMenu(kContextualMenuID);
    // The result holds the menu ID in the high word and the item in the low word; it is 0 when
    // nothing was chosen.
    const int16_t item = int16_t(chosen & 0xFFFF);
    if ((chosen >> 16) == kContextualMenuID && item > 0)
    {
        Str255 text;
        GetMenuItemText(menu, MenuItemIndex(item), text);
        // The name is copied out before the menu is disposed of, and the menu is gone before the
        // command runs.
        const std::string name(reinterpret_cast<const char*>(text + 1), text[0]);
        DisposeMenu(menu);
        APM_Do(0, name.c_str(), 1);
        MaintainMenus();
        return;
    }
    DisposeMenu(menu);
}

// Hands over the calls that the processing and event code makes into the shell. They have to be
// installed before either side uses them.
void APM_InstallToolbarHooks(ProcessingUpcalls::Shell& processing, EventsUpcalls::Shell& events)
{
    processing.ticeDialog = &RunTICEDialog;
    processing.run = {&RunCommand, &ShowToolbarItem};
    events.contextualMenu = &DoContextualPopup;
}
