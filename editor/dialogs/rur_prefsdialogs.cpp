/*
 * Runs the preferences hub and the settings dialogs it opens. Each dialog follows one path:
 * RUR_OpenSettingsDialog gives the dialog and the port to restore, the items are filled from
 * preference globals, RunDialog loops until item 1 or 2, and RUR_CloseSettingsDialog ends it. Most
 * dialogs write their globals only after item 1, while the appearance and MIDI dialogs write them
 * at the click. The hub calls the others from inside its own loop, so a nested dialog must leave
 * the hub's port and window usable. Writing the preferences to disk is left to the installed
 * saver.
 */
#include "editor/dialogs/rur_prefsdialogs.h"

#include "editor/common/apm_blend.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/dialogs/rur_colors.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/dialogs/rur_scratch_dialog.h"
#include "editor/documents/rur_scratch.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_dither.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/rur_timeoverlay.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace
{

constexpr int16_t kHubDialogID = 567, kPlaybackDialogID = 542, kBlendingDialogID = 444,
                  kFloatersDialogID = 787, kAuditioningDialogID = 547, kDitherDialogID = 565,
                  kAppearanceDialogID = 568;
// The MIDI dialog has 32 source boxes, items 5 to 36, followed directly by 32 destination boxes
// from item 37. The loops there add a port index to these bases, so the dialog's item list must
// keep both runs unbroken.
constexpr int16_t kMIDISettingsDialogID = 572, kFirstSourceBox = 5, kFirstDestinationBox = 37;
constexpr MenuID kPlaybackBufferMenuID = 5420, kDocumentBufferMenuID = 5421, kDitherKindMenuID = 5650;

// Entry i stands for pop-up item i + 1 in both tables. The menus come from resources, so a size
// added or moved here needs the same change in the menu, or the item chosen gives another size
// than its label.
constexpr int32_t kPlaybackSizes[] = {8192, 16384, 32768, 65536, 131072, 262144};
constexpr int32_t kDocumentSizes[] = {131072, 262144, 524288, 1048576};

const char kBufferRestartText[] =
    "Buffer size changes will not take effect until the next time you launch Zeph™.";
const char kFloatersRestartText[] = "Changes will not occur until the next time you launch Zeph™.";

// Runs the dialog until item 1 or 2, which it returns; other items go to onItem, and a redraw
// request redraws the dialog within its update bracket.
DialogItemIndex RunDialog(DialogRef dialog, const std::function<void(DialogItemIndex)>& onItem,
                          ModalFilterUPP filter = nullptr)
{
    // Starting from 0, which is neither closing item, makes the loop run at least once.
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        // The filter is what yields kFilterRedrawItem. A dialog passing its own filter must hand
        // the events it does not use to myAboutFilter, as PlaybackFilter does, or this loop gets
        // no redraw requests.
        ModalDialog(filter ? filter : myAboutFilterUPP, &item);
        if (item == kFilterRedrawItem)
        {
            // BeginUpdate and EndUpdate clear the window's update region. Drawn without them, the
            // window would stay marked as needing an update and the same request would come back
            // again and again.
            WindowRef window = GetDialogWindow(dialog);
            BeginUpdate(window);
            DrawDialog(dialog);
            EndUpdate(window);
        }
        else if (item != 1 && item != 2)
            onItem(item);
    }
    return item;
}

// Puts the keyboard focus in a text field and selects its text from 0 to 32767, the largest end a
// 16-bit position can hold, so that typing replaces what is there. An item without a control is
// passed over.
void FocusAll(DialogRef dialog, DialogItemIndex item)
{
    ControlRef field = nullptr;
    if (GetDialogItemAsControl(dialog, item, &field) == noErr && field)
    {
        SetKeyboardFocus(GetDialogWindow(dialog), field, kControlFocusNextPart);
        SetEditTextSelection(field, 0, 32767);
    }
}

// The selection of the current document in milliseconds, or 1000 without a document.
float SelectionMilliseconds()
{
    // The order of the tests matters: the count and the index are checked before gafmWin is
    // indexed, and the edit list before its rate is read below.
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return 1000.0f;
    const RURWin& w = gafmWin[currRURWin];
    // Frames divided by the rate give seconds: 22050 selected frames at 44100 Hz give 0.5, so 500
    // ms. A bare insertion point, with selStart equal to selEnd, gives 0 and not the 1000 used
    // without a document.
    return float(w.selEnd - w.selStart) / float(w.editList->rate) * 1000.0f;
}

// Catches mouse clicks on the volume slider ahead of the shared filter and tracks them itself. It
// has no argument for the dialog's own data, so the slider reaches it through sVolumeSlider, which
// is null unless the playback dialog is running.
Boolean PlaybackFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    if (event->what == mouseDown && TheDialogs().prefs.sVolumeSlider)
    {
        Rect content{};
        GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &content);
        // The click arrives in screen coordinates and FindControl wants the window's own. With the
        // content area's top left at (100, 200), a click at v 130, h 260 becomes v 30, h 60.
        const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        ControlRef hit = nullptr;
        if (FindControl(local, GetDialogWindow(dialog), &hit) && hit == TheDialogs().prefs.sVolumeSlider)
        {
            // TrackControl returns once the mouse button is up. The new value then stays in the
            // control alone; reporting item 3 only ends this ModalDialog call, as the dialog's
            // item handler does nothing, and OK reads the value later.
            TrackControl(hit, local, nullptr);
            *itemHit = 3;
            return true;
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

} // namespace

// Searches the table and returns the 1-based position: 32768 is the third entry, so item 3.
int16_t GetPlaybackBufferSize(int32_t bytes)
{
    for (int16_t i = 0; i < int16_t(std::size(kPlaybackSizes)); ++i)
        if (kPlaybackSizes[i] == bytes)
            return int16_t(i + 1);
    return 1;
}

// The range test comes before the table is indexed with item - 1, so item 0, which a pop-up
// without a choice could give, gets the default. Item 3 gives entry 2, 32768.
int32_t GetPlaybackBufferSizeFromMenuItem(int16_t item)
{
    return item >= 1 && item <= int16_t(std::size(kPlaybackSizes)) ? kPlaybackSizes[item - 1] : 32768;
}

// Same search as GetPlaybackBufferSize over the document sizes: 524288 is the third entry and
// gives item 3.
int16_t GetDocumentBufferSize(int32_t bytes)
{
    for (int16_t i = 0; i < int16_t(std::size(kDocumentSizes)); ++i)
        if (kDocumentSizes[i] == bytes)
            return int16_t(i + 1);
    return 1;
}

int32_t GetDocumentBufferSizeFromMenuItem(int16_t item)
{
    return item >= 1 && item <= int16_t(std::size(kDocumentSizes)) ? kDocumentSizes[item - 1] : 131072;
}

// The settings dialogs change the preference globals themselves, so closing the hub by item 1 does
// not take their changes back; it just leaves out the write to disk.
void RUR_DoPreferences()
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kHubDialogID, &saved);
    if (!dialog)
        return;
    // Hidden only once the dialog exists, so the early return above leaves the overlay as it was.
    RUR_TOHide();
    const DialogItemIndex closed =
        RunDialog(dialog,
                  [dialog](DialogItemIndex item)
                  {
                      // The port is noted anew for each item, because the dialogs opened below set
                      // ports of their own; it is put back after the switch.
                      GrafPtr hub = nullptr;
                      GetPort(&hub);
                      switch (item)
                      {
                      case 3:
                          DoColorDialog();
                          break;
                      case 4:
                          SetScratchDisks();
                          break;
                      case 5:
                          DoBlendingSettings();
                          break;
                      case 6:
                          DoAuditioningDialog();
                          break;
                      case 7:
                          // The envelope is edited over a length of time: that of the current
                          // selection, cut to whole milliseconds, or one second without a
                          // document.
                          DoEnvelopeDialog(&ThePreferences().fadeInEnvelope, "Fade In Envelope", nullptr,
                                           int32_t(SelectionMilliseconds()), false, true, true,
                                           kEnvelopeScaleNegative, nullptr);
                          break;
                      case 8:
                          DoEnvelopeDialog(&ThePreferences().fadeOutEnvelope, "Fade Out Envelope", nullptr,
                                           int32_t(SelectionMilliseconds()), false, true, true,
                                           kEnvelopeScaleNegative, nullptr);
                          break;
                      case 12:
                          DoPlaybackPreferencesDialog();
                          break;
                      case 14:
                          RUR_DoFloatersDialog();
                          break;
                      case 15:
                      {
                          // The result is a 1-based item while gWhichPOWR counts from 0, so item 4
                          // is stored as 3. Cancel gives 0 and a dialog that could not be made
                          // gives -1; the test for a positive value keeps both from changing the
                          // stored kind.
                          const int16_t kind = RUR_DoPOWRSettings();
                          if (kind > 0)
                              TheFileFormats().dither.gWhichPOWR = int16_t(kind - 1);
                          break;
                      }
                      case 16:
                          DoAppearanceDialog();
                          break;
                      case 17:
                          DoMIDISettings();
                          break;
                      default:
                          break;
                      }
                      // The hub comes back in front of whatever a settings dialog redrew.
                      SelectWindow(GetDialogWindow(dialog));
                      SetPort(hub);
                  });
    RUR_CloseSettingsDialog(dialog, saved);
    // Item 2 here is the button that saves, unlike in the settings dialogs, where item 1 accepts
    // and item 2 leaves without storing. The saver may be null, hence the second test.
    if (closed == 2 && TheDialogs().prefs.sPreferencesSaver)
        TheDialogs().prefs.sPreferencesSaver();
    // The overlay comes back from its preference and not from whether it was visible before the
    // hub opened.
    if (ThePreferences().gShowOverlay)
        RUR_TOShow();
}

void DoPlaybackPreferencesDialog()
{
    TheDialogs().prefs.spaceBarFromInsertion = 1;
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kPlaybackDialogID, &saved);
    if (!dialog)
        return;
    Rect box{};
    // Item 3 supplies just the rectangle in which the slider is made.
    GetDialogItem(dialog, 3, nullptr, nullptr, &box);
    ControlRef volume = nullptr;
    // The stored volume is clamped to the slider's range of 0 to 7, so a value of 9 shows as 7.
    // Eight tick marks give one for each value.
    CreateSliderControl(GetDialogWindow(dialog), &box, std::clamp<int16_t>(ThePreferences().OurVolume, 0, 7),
                        0, 7, kControlSliderPointsDownOrRight, 8, false, nullptr, &volume);
    AssignPopup(dialog, 8, RUR_ResourcePopupMenu(kPlaybackBufferMenuID), 0,
                GetPlaybackBufferSize(ThePreferences().gBufferSizePref));
    AssignPopup(dialog, 11, RUR_ResourcePopupMenu(kDocumentBufferMenuID), 0,
                GetDocumentBufferSize(ThePreferences().gDocBufferSizePref));
    // The slider and the pop-ups were set up after the dialog was opened, so it is drawn once more
    // to show them.
    DrawDialog(dialog);
    // The slider is published only for the time RunDialog runs and is set back to null before the
    // dialog closes, so the filter cannot compare a click with a control that is gone.
    TheDialogs().prefs.sVolumeSlider = volume;
    // Static, so one filter pointer is made on the first call and reused by later ones instead of
    // a new one being allocated at each opening.
    static const ModalFilterUPP filter = NewModalFilterUPP(PlaybackFilter);
    const DialogItemIndex closed = RunDialog(
        dialog, [](DialogItemIndex) {}, filter);
    TheDialogs().prefs.sVolumeSlider = nullptr;
    if (closed == 1)
    {
        // The slider may not have been made; volume is then still null and the stored value stays.
        if (volume)
            ThePreferences().OurVolume = int16_t(GetControlValue(volume));
        const int32_t playback = GetPlaybackBufferSizeFromMenuItem(GetDialogItemControlValue(dialog, 8));
        const int32_t document = GetDocumentBufferSizeFromMenuItem(GetDialogItemControlValue(dialog, 11));
        // Both sizes are compared with the stored ones before either is written. Pressing OK with
        // neither changed shows no message.
        if (playback != ThePreferences().gBufferSizePref || document != ThePreferences().gDocBufferSizePref)
        {
            ErrMessText(kBufferRestartText, 0);
            ThePreferences().gBufferSizePref = playback;
            ThePreferences().gDocBufferSizePref = document;
        }
    }
    RUR_CloseSettingsDialog(dialog, saved);
}

void DoBlendingSettings()
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kBlendingDialogID, &saved, "Blending");
    if (!dialog)
        return;
    // The working length. The field's edits change this copy, the envelope dialog receives it, and
    // gBlendInMilliseconds is written only after OK.
    long milliseconds = gBlendInMilliseconds;
    SetETToLong(dialog, 6, int32_t(milliseconds));
    FocusAll(dialog, 6);
    SetBooleanControl(dialog, 8, gBlendIsLinear ? 1 : 0);
    const DialogItemIndex closed = RunDialog(
        dialog,
        [&](DialogItemIndex item)
        {
            if (item == 8)
                ToggleControl(dialog, 8);
            else if (item == 6)
            {
                // Each edit is read at once so that the envelope dialog opens with the length now
                // in the field. sscanf takes a leading number, so "12 ms" gives 12, while an empty
                // field leaves the last number read.
                char text[256];
                GetETToString(dialog, 6, text);
                long typed = 0;
                if (std::sscanf(text, "%ld", &typed) == 1)
                    milliseconds = typed;
            }
            else if (item == 4)
            {
                DoEnvelopeDialog(&ThePreferences().blendEnvelope, "Blend", nullptr, int32_t(milliseconds),
                                 true, false, false, kEnvelopeScaleNegative, nullptr);
                // The envelope dialog draws in a port of its own; this dialog's port must be
                // current again before its items are drawn.
                SetPortDialogPort(dialog);
            }
        });
    if (closed == 1)
    {
        // The field is read once more on OK, so the final text counts even if its last edit was
        // not reported as an item.
        char text[256];
        GetETToString(dialog, 6, text);
        long typed = 0;
        if (std::sscanf(text, "%ld", &typed) == 1)
            milliseconds = typed;
        // The preference is 16 bits wide, so the length is held within 0 to 32767 before the cast:
        // 40000 becomes 32767 and -5 becomes 0. Without the clamp, large numbers would wrap.
        gBlendInMilliseconds = int16_t(std::clamp<long>(milliseconds, 0, 32767));
        gBlendIsLinear = GetDialogItemControlValue(dialog, 8) ? 1 : 0;
    }
    RUR_CloseSettingsDialog(dialog, saved);
    if (closed == 1)
        for (int16_t i = 0; i < numRURWin; ++i)
            UpdateWindow(i, 1);
}

void RUR_DoFloatersDialog()
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kFloatersDialogID, &saved, "Floaters");
    if (!dialog)
        return;
    // Index i belongs to item 4 + i, so the order of this list must match the dialog's check
    // boxes. The first five are the floating windows; the last, item 9, is live resizing, which
    // the comparison after OK treats apart.
    uint8_t* const flags[] = {
        &ThePreferences().gFloatTransportPref, &ThePreferences().gFloatContentsPref,
        &ThePreferences().gFloatToolbarPref,   &ThePreferences().gFloatMoviePref,
        &ThePreferences().gFloatVSTPref,       &ThePreferences().gAudioDocumentLiveResize};
    for (int i = 0; i < 6; ++i)
        SetBooleanControl(dialog, int16_t(4 + i), *flags[i] ? 1 : 0);
    const DialogItemIndex closed = RunDialog(dialog,
                                             [&](DialogItemIndex item)
                                             {
                                                 if (item >= 4 && item <= 9)
                                                     ToggleControl(dialog, item);
                                             });
    if (closed == 1)
    {
        bool floatingChanged = false;
        for (int i = 0; i < 6; ++i)
        {
            // The value is brought to 0 or 1 and compared before it is stored; afterwards the old
            // setting would be lost. Live resizing, at index 5, does not count as a change that
            // needs a restart.
            const uint8_t value = GetDialogItemControlValue(dialog, int16_t(4 + i)) ? 1 : 0;
            if (i < 5 && value != *flags[i])
                floatingChanged = true;
            *flags[i] = value;
        }
        // Live resizing is applied to the windows already open. An entry without a window is
        // skipped.
        for (int16_t i = 0; i < numRURWin; ++i)
            if (WindowRef window = gafmWin[i].window)
            {
                // ChangeWindowAttributes takes the attributes to set and then those to clear, so
                // the two values trade places according to the preference.
                const WindowAttributes live = kWindowLiveResizeAttribute;
                const WindowAttributes none = 0;
                ChangeWindowAttributes(window, ThePreferences().gAudioDocumentLiveResize ? live : none,
                                       ThePreferences().gAudioDocumentLiveResize ? none : live);
            }
        if (floatingChanged)
            ErrMessText(kFloatersRestartText, 0);
    }
    RUR_CloseSettingsDialog(dialog, saved);
}

void DoAuditioningDialog()
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kAuditioningDialogID, &saved);
    if (!dialog)
        return;
    char text[64];
    // Stored milliseconds are shown as seconds with six decimals: 1500 appears as 1.500000. The
    // field can be accepted untouched, as reading multiplies by 1000 again.
    std::snprintf(text, sizeof text, "%f", ThePreferences().prerollTime / 1000.0);
    SetETToString(dialog, 3, text);
    std::snprintf(text, sizeof text, "%f", ThePreferences().postrollTime / 1000.0);
    SetETToString(dialog, 4, text);
    FocusAll(dialog, 3);
    const DialogItemIndex closed = RunDialog(dialog, [](DialogItemIndex) {});
    if (closed == 1)
    {
        // Text that does not read as a number leaves that value as it was.
        auto read = [&](DialogItemIndex item, int32_t* milliseconds)
        {
            char typed[256];
            GetETToString(dialog, item, typed);
            double seconds = 0;
            // Clamped while still a double, because converting a double outside the range of
            // int32_t is undefined. Typing 2.5 stores 2500; a number too large stores 2147483647.
            if (std::sscanf(typed, "%lf", &seconds) == 1)
                *milliseconds = int32_t(std::clamp(seconds * 1000.0, -2147483648.0, 2147483647.0));
        };
        read(3, &ThePreferences().prerollTime);
        read(4, &ThePreferences().postrollTime);
    }
    RUR_CloseSettingsDialog(dialog, saved);
}

int16_t RUR_DoPOWRSettings()
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kDitherDialogID, &saved);
    if (!dialog)
        return -1;
    // The stored kind counts from 0 and the menu from 1. A stored value outside 0 to 5 is first
    // brought to the nearest end, so 9 shows as item 6.
    AssignPopup(dialog, 4, RUR_ResourcePopupMenu(kDitherKindMenuID), 0,
                int16_t(std::clamp<int16_t>(TheFileFormats().dither.gWhichPOWR, 0, 5) + 1));
    DrawDialog(dialog);
    const DialogItemIndex closed = RunDialog(dialog, [](DialogItemIndex) {});
    const int16_t result = closed == 1 ? GetDialogItemControlValue(dialog, 4) : 0;
    RUR_CloseSettingsDialog(dialog, saved);
    return result;
}

void DoAppearanceDialog()
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kAppearanceDialogID, &saved);
    if (!dialog)
        return;
    SetBooleanControl(dialog, 6, ThePreferences().gAppMetersPref ? 1 : 0);
    // The return value is not looked at: the check box has already written its preference at the
    // click, so both ways of closing end the same.
    RunDialog(dialog,
              [&](DialogItemIndex item)
              {
                  if (item == 6)
                      ThePreferences().gAppMetersPref = ToggleControl(dialog, 6);
                  if (item == 5 || item == 6)
                  {
                      // Items 5 and 6 redraw the documents straight away. That drawing happens in
                      // other windows, so the dialog's port is made current again afterwards.
                      RUR_UpdateAppearance();
                      SetPortDialogPort(dialog);
                  }
              });
    RUR_CloseSettingsDialog(dialog, saved);
}

void RUR_UpdateAppearance()
{
    // This build has no Transport window to make again; the documents are redrawn from their samples.
    for (int16_t i = 0; i < numRURWin; ++i)
    {
        // Must come before UpdateWindow, which would otherwise be free to use the drawing kept
        // from before the change.
        gafmWin[i].redrawMode = -1;
        UpdateWindow(i, 1);
    }
}

int16_t DisplayGenericDialog(int16_t resourceID)
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(resourceID, &saved);
    if (!dialog)
        return -1;
    const DialogItemIndex closed = RunDialog(dialog, [](DialogItemIndex) {});
    RUR_CloseSettingsDialog(dialog, saved);
    return closed;
}

void DoMIDISettings()
{
    if (!gMIDI)
        return;
    // The connections are made again from the preferences on OK.
    for (int i = 0; i < 32; ++i)
        if (ThePreferences().gMIDIInputPrefs[i] != -1)
            gMIDI->ZMDisconnectSource(static_cast<unsigned long>(ThePreferences().gMIDIInputPrefs[i]));
    // Destinations are dropped from the front until none is left. The loop depends on each call
    // lowering the count and moving the next connection to index 0.
    while (gMIDI->NumConnectedDestinations() > 0)
        gMIDI->ZMDisconnectDestination(0);
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kMIDISettingsDialogID, &saved);
    if (!dialog)
        return;
    // Each box names its port; the boxes of ports that do not exist are hidden.
    auto setUp = [dialog](int16_t item, bool exists, const orvel::devicePortInfo& info, int32_t preference)
    {
        // A box missing from the dialog is passed over, so the loop below can run through all 32
        // ports regardless.
        ControlRef box = nullptr;
        if (GetDialogItemAsControl(dialog, item, &box) != noErr || !box)
            return;
        if (!exists)
        {
            HideControl(box);
            return;
        }
        if (CFStringRef name = info.name)
            SetControlTitleWithCFString(box, name);
        SetControlValue(box, preference != -1 ? 1 : 0);
    };
    for (int i = 0; i < 32; ++i)
    {
        orvel::devicePortInfo source, destination;
        const bool hasSource = gMIDI->ZMGetSourceInfo(static_cast<unsigned long>(i), source);
        const bool hasDestination = gMIDI->ZMGetDestinationInfo(static_cast<unsigned long>(i), destination);
        // Port i uses box i of each run: port 3 has its source box at item 8 and its destination
        // box at item 40.
        setUp(int16_t(kFirstSourceBox + i), hasSource, source, ThePreferences().gMIDIInputPrefs[i]);
        setUp(int16_t(kFirstDestinationBox + i), hasDestination, destination,
              ThePreferences().gMIDIOutputPrefs[i]);
    }
    // The dialog was drawn when it opened, with every box: drawn again without the hidden ones.
    DrawDialog(dialog);
    const DialogItemIndex closed = RunDialog(dialog,
                                             [dialog](DialogItemIndex item)
                                             {
                                                 if (item >= kFirstSourceBox && item < kFirstSourceBox + 32)
                                                 {
                                                     // Slot i holds either i itself or -1, so a
                                                     // preference is at once the on or off state and the
                                                     // port number used to connect. It is written at the
                                                     // click, before OK or Cancel is known.
                                                     const int i = item - kFirstSourceBox;
                                                     ThePreferences().gMIDIInputPrefs[i] =
                                                         ToggleControl(dialog, item) ? i : -1;
                                                 }
                                                 else if (item >= kFirstDestinationBox &&
                                                          item < kFirstDestinationBox + 32)
                                                 {
                                                     const int i = item - kFirstDestinationBox;
                                                     ThePreferences().gMIDIOutputPrefs[i] =
                                                         ToggleControl(dialog, item) ? i : -1;
                                                 }
                                             });
    RUR_CloseSettingsDialog(dialog, saved);
    if (closed != 1)
        return; // the preferences keep the changes; nothing is connected until the next launch or OK
    // Runs after the dialog has closed and rebuilds the connections from the slots that are not
    // -1, whether they were changed in the dialog or not.
    for (int i = 0; i < 32; ++i)
    {
        if (ThePreferences().gMIDIInputPrefs[i] != -1)
            gMIDI->ZMConnectSource(static_cast<unsigned long>(ThePreferences().gMIDIInputPrefs[i]));
        if (ThePreferences().gMIDIOutputPrefs[i] != -1)
            gMIDI->ZMConnectDestination(static_cast<unsigned long>(ThePreferences().gMIDIOutputPrefs[i]));
    }
}
