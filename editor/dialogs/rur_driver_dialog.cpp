#include "editor/dialogs/rur_driver_dialog.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr MenuID kDriverMenuID = 9312;
constexpr MenuID kClockMenuID = 9313;
constexpr MenuID kRateMenuID = 9314;
constexpr MenuID kOutputMenuID = 9315;
constexpr MenuID kSRCMenuID = 9316;
// The pop-ups' menus, in the order of their titles below.
constexpr MenuID kPopupMenuIDs[5] = {kDriverMenuID, kClockMenuID, kRateMenuID, kOutputMenuID, kSRCMenuID};

enum : DialogItemIndex
{
    kOKItem = 1,
    kCancelItem = 2,
    kDriverPopupItem = 4,
    kClockItem = 6,
    kDriverRateItem = 7,
    kHardwareItem = 9,
    kOutputItem = 10,
    kSRCItem = 16,
    kNoDeviceItem = 14, // a static text, hidden unless no driver could be activated
};

constexpr int kOfferedRates = 9;

// The driver's control panel (dialog 566).
constexpr int16_t kPanelDialogID = 566;
constexpr MenuID kPanelSizeMenuID = 9317;
enum : DialogItemIndex
{
    kPanelRateItem = 3,
    kPanelSizeItem = 5,
    kPanelFirstPortItem = 7,
};

void AppendText(MenuRef menu, const char* utf8)
{
    Str255 text;
    PStrFromUTF8(utf8, text);
    AppendMenuItemText(menu, text);
}

void MoveItem(DialogRef dialog, DialogItemIndex item, int16_t up)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) != noErr || !control)
        return;
    Rect r;
    GetControlBounds(control, &r);
    MoveControl(control, r.left, int16_t(r.top - up));
}

void HideDriverItem(DialogRef dialog, DialogItemIndex item)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == noErr && control)
        HideControl(control);
}

void EmptyMenu(MenuRef menu)
{
    const uint16_t n = CountMenuItems(menu);
    if (n)
        DeleteMenuItems(menu, 1, n);
}

int16_t ControlValueOf(DialogRef dialog, DialogItemIndex item)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) != noErr || !control)
        return 0;
    return GetControlValue(control);
}

// Fills the four menus the dialog changes; the Sample Rate item to select (1: "Auto").
int16_t FillMenus(MenuRef menus[5])
{
    for (int i = 1; i < 5; ++i)
        EmptyMenu(menus[i]);
    for (int q = 1; q <= 5; ++q)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%ld%s", long(q),
                      q == 1   ? " - Fastest, lower quality"
                      : q == 5 ? " - Slowest, best quality"
                               : "");
        AppendText(menus[4], text);
    }
    int16_t selected = 1;
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d)
        return selected;
    for (int32_t i = 0; i < d->clockSourceCount; ++i)
    {
        char name[33];
        std::snprintf(name, sizeof name, "%s", d->clockSources[i].name);
        AppendText(menus[1], name);
    }
    for (int32_t j = 0; j < d->outputCount; j += 2)
    {
        ASIOChannelInfo info{};
        info.channel = j;
        info.isInput = 0;
        if (d->entry.getChannelInfo(&info) != kASIOOK)
            continue;
        char name[33], text[96];
        std::snprintf(name, sizeof name, "%s", info.name);
        std::snprintf(text, sizeof text, "%s %ld & %ld", name, long(j + 1), long(j + 2));
        AppendText(menus[3], text);
    }
    AppendText(menus[2], "Auto");
    AppendText(menus[2], "-");
    for (int i = 0; i < kOfferedRates; ++i)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%ld", long(ASIOSampleRates[i]));
        AppendText(menus[2], text);
        const MenuItemIndex item = MenuItemIndex(i + 3);
        if (d->entry.canSampleRate(ASIOSampleRates[i]) == kASIONoClock)
            DisableMenuItem(menus[2], item);
        if (ASIOSampleRates[i] == ASIOOutputRatePref())
            selected = int16_t(item);
    }
    return selected;
}

// The note shown in place of the clock, rate and output pop-ups when no driver could be activated:
// the driver's own reason ("No JACK server is running.") and what to do.
std::string NoDeviceNote()
{
    std::string reason;
    for (int16_t i = 0; gASIODrivers && i < gNumASIODrivers; ++i)
        if (gASIODrivers[i].failure[0])
            reason = gASIODrivers[i].failure;
    if (reason.empty())
        reason = "No audio device could be opened.";
    return reason + "  Sound is silent until a JACK server runs: start one, then choose this dialog again.";
}

void ShowNoDevice(DialogRef dialog)
{
    for (DialogItemIndex i : {5, 6, 7, 8, 10, 11})
        HideDriverItem(dialog, i);
    ControlRef note = nullptr;
    if (GetDialogItemAsControl(dialog, kNoDeviceItem, &note) != noErr || !note)
        return;
    MoveControl(note, 12, 20);
    SizeControl(note, 220, 120);
    const std::string text = NoDeviceNote();
    SetStaticItemText(dialog, kNoDeviceItem, text.c_str());
    ShowControl(note);
}

// One run of the dialog; *hardware tells that "Hardware Settings..." ended it.
int16_t RunDialogOnce(bool* hardware)
{
    *hardware = false;
    // A driver let go when its server stopped is taken up again when a server runs (its rates are the
    // new server's); otherwise the first driver is tried.
    if (gCurrentASIODriver.load() < 0 && !RUR_ASIOReconnectLostDriver() && gNumASIODrivers > 0)
        RUR_ActivateASIODriver(RUR_ASIOLostDriver() >= 0 ? RUR_ASIOLostDriver() : 0);
    DialogRef dialog = GetNewDialog(kASIODialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return -1;
    WindowRef window = GetDialogWindow(dialog);
    SetPortDialogPort(dialog);
    MoveItem(dialog, kOKItem, 96);
    MoveItem(dialog, kCancelItem, 96);
    for (DialogItemIndex i = 3; i <= 16; ++i)
        MoveItem(dialog, i, 64);
    ControlRef hardwareButton = nullptr;
    if (GetDialogItemAsControl(dialog, kHardwareItem, &hardwareButton) == noErr && hardwareButton)
        SetControlTitleWithCFString(hardwareButton, CFSTR("Hardware Settings..."));
    for (DialogItemIndex i : {3, 12, 4, 13, 14})
        HideDriverItem(dialog, i);
    // Without a device the pop-ups would stand empty: the dialog says instead why there is none and
    // what to do.
    const bool saidWhy = gCurrentASIODriver.load() < 0;
    if (saidWhy)
        ShowNoDevice(dialog);
    Str255 title;
    PStrFromUTF8("CoreAudio Playback", title);
    SetWTitle(window, title);
    SizeWindow(window, 244, 290, true);
    ShowWindow(window);

    const char* const kTitles[5] = {"Driver", "Clock Source", "Sample Rate", "Output", "SRC"};
    MenuRef menus[5];
    for (int i = 0; i < 5; ++i)
    {
        Str255 t;
        PStrFromUTF8(kTitles[i], t);
        menus[i] = NewMenu(kPopupMenuIDs[i], t);
        InsertMenu(menus[i], hierMenu);
    }
    AppendText(menus[0], "None");
    AppendText(menus[0], "-");
    for (int16_t i = 0; i < gNumASIODrivers; ++i)
    {
        char name[256];
        std::snprintf(name, sizeof name, "%.*s", int(gASIODrivers[i].name[0]), gASIODrivers[i].name + 1);
        AppendText(menus[0], name);
    }

    ASIODriverRecord* d = RUR_CurrentASIODriver();
    bool first = true;
    int16_t selected = 1;
    int16_t clock = 0, output = 1, src = ThePreferences().gRTSRCQuality;
    DialogItemIndex item = 0;
    bool redraw = false;
    do
    {
        // On a redraw the choices made so far stay, the sample rate's too.
        int16_t chosenRate = 0;
        if (!first)
        {
            clock = ControlValueOf(dialog, kClockItem);
            output = ControlValueOf(dialog, kOutputItem);
            src = ControlValueOf(dialog, kSRCItem);
            chosenRate = ControlValueOf(dialog, kDriverRateItem);
        }
        d = RUR_CurrentASIODriver();
        selected = FillMenus(menus);
        if (chosenRate > 0)
            selected = chosenRate;
        if (first)
        {
            clock = d ? int16_t(ASIOClockSourcePref() + 1) : 0;
            output = d ? int16_t(ASIOOutputPairPref() + 1) : 1;
            src = ThePreferences().gRTSRCQuality;
        }
        const int16_t current = gCurrentASIODriver.load();
        AssignPopup(dialog, kClockItem, menus[1], 0, clock);
        AssignPopup(dialog, kDriverRateItem, menus[2], 0, selected);
        AssignPopup(dialog, kOutputItem, menus[3], 0, output);
        AssignPopup(dialog, kSRCItem, menus[4], 0, src);
        AssignPopup(dialog, kDriverPopupItem, menus[0], 0, int16_t(current >= 0 ? current + 3 : 1));
        first = false;
        const int16_t rateItem = d ? selected : 1;
        ControlRef rate = nullptr;
        if (GetDialogItemAsControl(dialog, kDriverRateItem, &rate) == noErr && rate)
            SetControlValue(rate, rateItem);
        CheckMenuItem(menus[2], MenuItemIndex(rateItem), true);
        SetDialogDefaultItem(dialog, kOKItem);
        DrawDialog(dialog);

        redraw = false;
        for (;;)
        {
            ModalDialog(myAboutFilterUPP ? myAboutFilterUPP : NewModalFilterUPP(myAboutFilter), &item);
            if (item == kDriverRateItem && d)
                d->dialogChoices[0] = ControlValueOf(dialog, kDriverRateItem);
            else if (item == kHardwareItem && d)
            {
                *hardware = true;
                break;
            }
            else if (item == kFilterRedrawItem)
            {
                redraw = true;
                break;
            }
            else if (item == kOKItem || item == kCancelItem)
                break;
        }
    } while (redraw);

    if (item == kOKItem)
    {
        ASIOOutputPairPref() = int16_t(std::max(ControlValueOf(dialog, kOutputItem) - 1, 0));
        ASIOClockSourcePref() = int16_t(ControlValueOf(dialog, kClockItem) - 1);
        ThePreferences().gRTSRCQuality = ControlValueOf(dialog, kSRCItem);
        const int16_t rateValue = ControlValueOf(dialog, kDriverRateItem);
        ASIOOutputRatePref() = (rateValue <= 2 || rateValue - 3 >= kASIOStandardRateCount)
                                   ? -1.0
                                   : ASIOSampleRates[rateValue - 3];
    }
    for (int i = 0; i < 5; ++i)
    {
        DeleteMenu(kPopupMenuIDs[i]);
        DisposeMenu(menus[i]);
    }
    DisposeDialog(dialog);

    if (*hardware)
        RUR_ASIOHardwareSettings();
    const int16_t current = gCurrentASIODriver.load();
    // Without a driver neither Cancel nor OK reports anything more when the dialog itself said why
    // there is none (in the driver's words where it gave a reason) and what to do; the bare
    // "Error initializing driver." is left for a driver lost while the dialog stood that gave no
    // reason of its own.
    if (current < 0)
    {
        bool toldWhy = saidWhy;
        for (int16_t i = 0; !toldWhy && i < gNumASIODrivers; ++i)
            toldWhy = RUR_ASIODriverToldWhy(i);
        if (item == kOKItem && !toldWhy)
            ErrMessText("Error initializing driver.", 0);
    }
    else
    {
        RUR_DeactivateASIODriver(current);
        if (RUR_ActivateASIODriver(current) != 0)
        {
            if (!RUR_ASIODriverToldWhy(current))
                ErrMessText(
                    "Zeph™ was unable to initialize the CoreAudio driver because the driver returned an error.",
                    0);
            *hardware = false;
            return -1;
        }
    }
    return (gCurrentASIODriver.load() >= 0 || item == kOKItem) ? 0 : -1;
}

} // namespace

int16_t RUR_DoASIODialog()
{
    // "Hardware Settings..." closes the dialog, runs the control panel, and opens the dialog again.
    bool hardware = false;
    int16_t result;
    do
        result = RunDialogOnce(&hardware);
    while (hardware);
    return result;
}

namespace
{
// The driver's control panel as the driver describes it: its rate, its buffer size to choose from the
// sizes it offers, and what its ports are connected to. 1 with the chosen size on OK, 0 on Cancel.
int32_t PresentDriverPanel(const TamsinPanelInfo* info, int32_t* chosenSize)
{
    if (!info || !chosenSize || info->sizeCount <= 0)
        return 0;
    DialogRef dialog = GetNewDialog(kPanelDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return 0;
    SetPortDialogPort(dialog);
    char text[200];
    std::snprintf(text, sizeof text, "%.31s Settings", info->device);
    Str255 title;
    PStrFromUTF8(text, title);
    SetWTitle(GetDialogWindow(dialog), title);
    std::snprintf(text, sizeof text, "Sample rate: %ld Hz", long(std::lround(info->rate)));
    SetStaticItemText(dialog, kPanelRateItem, text);
    for (int i = 0; i < kTamsinPanelPorts; ++i)
    {
        std::snprintf(text, sizeof text, "%.159s", info->ports[i]);
        SetStaticItemText(dialog, DialogItemIndex(kPanelFirstPortItem + i), text);
    }
    Str255 menuTitle;
    PStrFromUTF8("Buffer Size", menuTitle);
    MenuRef sizes = NewMenu(kPanelSizeMenuID, menuTitle);
    InsertMenu(sizes, hierMenu);
    int16_t current = 1;
    const int count = std::min(info->sizeCount, int32_t(kTamsinPanelSizes));
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(text, sizeof text, "%ld frames", long(info->sizes[i]));
        AppendText(sizes, text);
        if (info->sizes[i] == info->bufferSize)
            current = int16_t(i + 1);
    }
    AssignPopup(dialog, kPanelSizeItem, sizes, 0, current);
    SetDialogDefaultItem(dialog, kOKItem);
    ShowWindow(GetDialogWindow(dialog));
    DrawDialog(dialog);
    DialogItemIndex item = 0;
    do
    {
        ModalDialog(myAboutFilterUPP ? myAboutFilterUPP : NewModalFilterUPP(myAboutFilter), &item);
        if (item == kFilterRedrawItem)
            DrawDialog(dialog);
    } while (item != kOKItem && item != kCancelItem);
    const int16_t value = ControlValueOf(dialog, kPanelSizeItem);
    if (item == kOKItem && value >= 1 && value <= count)
        *chosenSize = info->sizes[value - 1];
    DeleteMenu(kPanelSizeMenuID);
    DisposeMenu(sizes);
    DisposeDialog(dialog);
    return item == kOKItem ? 1 : 0;
}

} // namespace

void RUR_ASIOHardwareSettings()
{
    const uint8_t wasEngine = ThePlayback().preview.gGAPBEngine.exchange(1);
    ASIODriverRecord* d = RUR_CurrentASIODriver();
    if (!d)
    {
        ErrMessText("Unable to access device settings.", 0);
        ThePlayback().preview.gGAPBEngine.store(wasEngine);
        return;
    }
    int32_t minSize = 0, maxSize = 0, before = 0, granularity = 0;
    d->entry.getBufferSize(&minSize, &maxSize, &before, &granularity);
    // The driver shows its panel through us, who own the screen.
    if (auto setPresenter = reinterpret_cast<TamsinSetPanelPresenterFn>(
            d->bundle ? CFBundleGetFunctionPointerForName(d->bundle, CFSTR("TamsinSetPanelPresenter"))
                      : nullptr))
        setPresenter(PresentDriverPanel);
    if (d->entry.controlPanel() != kASIOOK)
        ErrMessText("Unable to access device settings.", 0);
    const int16_t current = gCurrentASIODriver.load();
    if (current >= 0)
    {
        RUR_DeactivateASIODriver(current);
        // A buffer size changed in the panel made the driver ask for the reset done here.
        gASIOResetRequest.store(0);
        RUR_ActivateASIODriver(current);
    }
    ThePlayback().preview.gGAPBEngine.store(wasEngine);
}
