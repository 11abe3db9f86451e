/*
 * Runs the modal dialog for the colours and shading of audio documents, with a live preview in the
 * current one. Colour choices collect in a Working copy, and each change that yields colours
 * redraws the document from it. OK then stores the choices for the current document, Apply All for
 * every open one, and Cancel puts the kept document colours back. The waveColor table is shared:
 * its entries 16 to 21 are the custom colours, which the picker changes along with the preferences
 * and RUR_ApplyUserColors fills from whatever the preferences hold when it is called.
 */
#include "editor/dialogs/rur_colors.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "platform/toolbox/ColorPicker.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstdio>

namespace
{

constexpr int16_t kColorDialogID = 539;
constexpr MenuID kThemeMenuID = 5390, kColorMenuID = 5391;
// One past the last entry of kThemes; RUR_ColorTheme refuses it, so selecting it changes no
// colours.
constexpr int16_t kCustomTheme = 20;
// The first colour the user picks, and how many there are.
constexpr int16_t kFirstUserColor = 16, kUserColorCount = 6;

// Items 9 to 14 must stay consecutive and in the order of Working::colors, because the code
// reaches them as kBackItem + i.
enum : DialogItemIndex
{
    kApplyAllItem = 22,
    kShadeSliderItem = 4,
    kShadeItem = 5,
    kShadowsItem = 7,
    kThemeItem = 8,
    kBackItem = 9,
    kPlaylistWaveItem = 10,
    kWaveItem = 11,
    kMarkerItem = 12,
    kLoopItem = 13,
    kRegionItem = 14,
    kPlaylistLabelItem = 17,
};

// Themes 1 to 19 (5 is none): background, waveform, marker, loop, region.
constexpr ColorTheme kThemes[20] = {
    {},
    {0, 11, 3, 4, 10},
    {0, 12, 3, 4, 10},
    {0, 13, 3, 4, 10},
    {0, 14, 3, 4, 10},
    {},
    {10, 0, 0, 0, 0},
    {0, 6, 3, 4, 10},
    {1, 2, 10, 6, 3},
    {0, 3, 2, 5, 1},
    {7, 3, 1, 4, 10},
    {0, 7, 10, 9, 3},
    {8, 7, 10, 4, 3},
    {1, 8, 10, 4, 3},
    {8, 10, 3, 4, 1},
    {1, 7, 3, 4, 10},
    {6, 8, 10, 5, 0},
    {4, 9, 3, 2, 0},
    {4, 0, 3, 6, 9},
    {0, 10, 10, 10, 10},
};

const char kNoDocumentText[] =
    "Zeph™ cannot configure this dialog without an audio document open.  Please open an "
    "audio document and try again.";

// The working colours, by pop-up item 9 to 14.
struct Working
{
    // The theme pop-up's value; it becomes kCustomTheme as soon as a single colour is chosen by
    // hand.
    int16_t theme;
    // Indexes into waveColor, counted from 0; the pop-ups show them plus 1.
    int16_t colors[6]; // background, playlist waveform, waveform, marker, loop, region
};

void HideItem(DialogRef dialog, DialogItemIndex item)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == noErr && control)
        HideControl(control);
}

// Keeps stored or chosen values within 0 to kWaveColorCount - 1: a pop-up value of 0, less 1,
// gives -1 and ends as 0.
int16_t ColorIndex(int16_t index)
{
    return std::clamp<int16_t>(index, 0, kWaveColorCount - 1);
}

void SetPopups(DialogRef dialog, const Working& work)
{
    // Only sets what the controls show; index 3 appears as item 4.
    SetDialogItemControlValue(dialog, kThemeItem, work.theme);
    for (int i = 0; i < 6; ++i)
        SetDialogItemControlValue(dialog, DialogItemIndex(kBackItem + i), int16_t(work.colors[i] + 1));
}

// Gives a document the working colours (or the kept ones) and redraws it from its samples.
void Recolor(int16_t index, int16_t back, int16_t wave, int16_t marker, int16_t loop, int16_t region)
{
    // The index is not checked here, so callers must pass that of an open document.
    RURWin* w = &gafmWin[index];
    RUR_DisposeGradient(w);
    w->backColorIndex = back;
    w->waveColorIndex = wave;
    w->markerColorIndex = marker;
    w->loopColorIndex = loop;
    w->regionColorIndex = region;
    w->redrawMode = -1;
    UpdateWindow(index, 1);
}

// Leaves out colors[1], the playlist waveform, since Recolor takes no such colour; that one goes
// only to the preferences.
void RecolorWorking(int16_t index, const Working& work)
{
    Recolor(index, work.colors[0], work.colors[2], work.colors[3], work.colors[4], work.colors[5]);
}

// The colour pop-up's items 17 to 22 show the custom colours 16 to 21 in their texts.
void ColorUserItems()
{
    const RGBColor black{0, 0, 0}, white{65535, 65535, 65535};
    // In a menu item's entry the four colours are those of the mark, the name, the keyboard
    // equivalent and the background, so only the name takes the custom colour.
    MCEntry entries[kUserColorCount];
    for (int i = 0; i < kUserColorCount; ++i)
        entries[i] = MCEntry{kColorMenuID,
                             int16_t(kFirstUserColor + 1 + i),
                             black,
                             waveColor[kFirstUserColor + i],
                             black,
                             white,
                             0};
    SetMCEntries(kUserColorCount, entries);
}

void RedrawDialog(DialogRef dialog)
{
    DrawDialog(dialog);
    ColorUserItems();
}

// Typed numbers are clamped, so 150 gives 100 and -5 gives 0. A field that does not start with a
// number gives the current preference instead.
int32_t ReadShade(DialogRef dialog)
{
    char text[256];
    GetETToString(dialog, kShadeItem, text);
    long typed = 0;
    if (std::sscanf(text, "%ld", &typed) == 1)
        return int32_t(std::clamp<long>(typed, 0, 100));
    return ThePreferences().gShadeAmount;
}

} // namespace

// False for a number without a theme, leaving out untouched; out may be null when only the answer
// is wanted.
bool RUR_ColorTheme(int16_t theme, ColorTheme* out)
{
    if (theme < 1 || theme > 19 || theme == 5)
        return false;
    if (out)
        *out = kThemes[theme];
    return true;
}

void RUR_ApplyUserColors()
{
    for (int i = 0; i < kUserColorCount; ++i)
        waveColor[kFirstUserColor + i] = ThePreferences().gUserColors[i];
}

// Returns 1 for OK only. Apply All stores its changes too but returns 0, as do Cancel, a missing
// document and a dialog that cannot be made.
int16_t DoColorDialog()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
    {
        ErrMessText(kNoDocumentText, 0);
        return 0;
    }
    const int16_t current = currRURWin;
    const RURWin& doc = gafmWin[current];
    // doc refers to the live document, which the preview overwrites, so its colours are copied out
    // first for Cancel.
    const int16_t keptBack = doc.backColorIndex, keptWave = doc.waveColorIndex,
                  keptMarker = doc.markerColorIndex, keptLoop = doc.loopColorIndex,
                  keptRegion = doc.regionColorIndex;
    // These three preferences change during the preview and need a copy for Cancel; the other
    // last-used colours are written only after the loop.
    const int16_t keptShade = ThePreferences().gShadeAmount, keptLastWave = ThePreferences().lastWaveColor,
                  keptLastPLWave = ThePreferences().lastPLWaveColor;
    // Starts from the last-used colours, not the document's own, so the first preview gives the
    // document this whole set.
    Working work{ThePreferences().gLastTheme,
                 {ColorIndex(ThePreferences().lastBackColor), ColorIndex(ThePreferences().lastPLWaveColor),
                  ColorIndex(ThePreferences().lastWaveColor), ColorIndex(ThePreferences().lastMarkerColor),
                  ColorIndex(ThePreferences().lastLoopColor), ColorIndex(ThePreferences().lastRegionColor)}};

    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = GetNewDialog(kColorDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return 0;
    SetPortDialogPort(dialog);
    ShowWindow(GetDialogWindow(dialog));
    FixEditTextControls(dialog);
    SetThemeCursor(kThemeArrowCursor);
    // The playlist waveform pop-up is hidden but still filled and read with the others, which
    // keeps the run of six items whole.
    HideItem(dialog, kPlaylistWaveItem);
    HideItem(dialog, kPlaylistLabelItem);
    AssignPopup(dialog, kThemeItem, RUR_ResourcePopupMenu(kThemeMenuID), 0, work.theme);
    for (int i = 0; i < 6; ++i)
        AssignPopup(dialog, DialogItemIndex(kBackItem + i), RUR_ResourcePopupMenu(kColorMenuID), 0,
                    int16_t(work.colors[i] + 1));
    SetBooleanControl(dialog, kShadowsItem, ThePreferences().gUseShadows ? 1 : 0);
    SetETToLong(dialog, kShadeItem, ThePreferences().gShadeAmount);
    Rect box{};
    // Item 4 only supplies the rectangle; the slider itself is created in the window on top of it.
    GetDialogItem(dialog, kShadeSliderItem, nullptr, nullptr, &box);
    ControlRef slider = nullptr;
    // Static, so the callback is made once however often the dialog opens.
    static const ControlActionUPP sliderAction = NewControlActionUPP(SliderScrollProc);
    CreateSliderControl(GetDialogWindow(dialog), &box,
                        std::clamp<int16_t>(ThePreferences().gShadeAmount, 0, 100), 0, 100,
                        kControlSliderPointsDownOrRight, 0, true, sliderAction, &slider);
    ControlRef field = nullptr;
    if (GetDialogItemAsControl(dialog, kShadeItem, &field) == noErr && field)
    {
        SetKeyboardFocus(GetDialogWindow(dialog), field, kControlFocusNextPart);
        SetEditTextSelection(field, 0, 32767);
    }
    RedrawDialog(dialog);

    auto apply = [&]
    {
        // Previews in the current document only, even if Apply All follows. The dialog's port is
        // set again afterwards, before its pop-ups are changed, because the redraw works on
        // another window.
        RecolorWorking(current, work);
        ThePreferences().lastPLWaveColor = work.colors[1];
        ThePreferences().lastWaveColor = work.colors[2];
        SetPortDialogPort(dialog);
        SetPopups(dialog, work);
    };
    static const char* const kPrompts[6] = {
        "Pick a new background color...", "Pick a new playlist waveform color...",
        "Pick a new waveform color...",   "Pick a new marker color...",
        "Pick a new loop color...",       "Pick a new region color..."};

    // The loop finds slider moves by comparing with this value: if it was 40 and the slider now
    // stands at 55, the pass is handled as a shade change. A change in the number field is exempt,
    // since there the typed number leads.
    int16_t lastSlider = slider ? GetControlValue(slider) : 0;
    DialogItemIndex item = 0;
    while (item != 1 && item != 2 && item != kApplyAllItem)
    {
        ModalDialog(myAboutFilterUPP, &item);
        // The slider's live action writes its value into the number field.
        if (slider && GetControlValue(slider) != lastSlider && item != kShadeItem)
            item = kShadeSliderItem;
        switch (item)
        {
        case kShadeSliderItem:
        case kShadeItem:
            // Both cases read the number field. Only typing moves the slider in return, so a typed
            // 250 sets the preference and the slider to 100.
            ThePreferences().gShadeAmount = int16_t(ReadShade(dialog));
            if (slider && item == kShadeItem)
                SetControlValue(slider, ThePreferences().gShadeAmount);
            apply();
            break;
        case kShadowsItem:
            ThePreferences().gUseShadows = ThePreferences().gUseShadows ? 0 : 1;
            SetBooleanControl(dialog, kShadowsItem, ThePreferences().gUseShadows);
            apply();
            break;
        case kThemeItem:
        {
            work.theme = GetDialogItemControlValue(dialog, kThemeItem);
            ColorTheme theme{};
            // A number without a theme, such as 5 or 20, is shown in the pop-up but changes
            // neither colours nor document. A known theme sets five colours and leaves the
            // playlist waveform alone.
            const bool known = RUR_ColorTheme(work.theme, &theme);
            if (known)
            {
                work.colors[0] = theme.back;
                work.colors[2] = theme.wave;
                work.colors[3] = theme.marker;
                work.colors[4] = theme.loop;
                work.colors[5] = theme.region;
            }
            SetPopups(dialog, work);
            if (known)
                apply();
            break;
        }
        case kBackItem:
        case kPlaylistWaveItem:
        case kWaveItem:
        case kMarkerItem:
        case kLoopItem:
        case kRegionItem:
        {
            // Item 11 gives i = 2, the waveform, which picks both the colour slot and the prompt.
            const int i = item - kBackItem;
            const int16_t index = ColorIndex(int16_t(GetDialogItemControlValue(dialog, item) - 1));
            work.colors[i] = index;
            // From index 15 up, choosing the colour also opens the picker. Only 16 to 21 are
            // stored in the preferences; 15 changes just the waveColor table.
            if (index >= 15)
            {
                Str255 prompt;
                PStrFromUTF8(kPrompts[i], prompt);
                RGBColor picked{};
                // The point 0, 0 has the picker centre itself. If it is cancelled the table keeps
                // its colour, yet the chosen index still takes effect below.
                if (GetColor(Point{0, 0}, prompt, &waveColor[index], &picked))
                {
                    waveColor[index] = picked;
                    if (index >= kFirstUserColor && index < kFirstUserColor + kUserColorCount)
                        ThePreferences().gUserColors[index - kFirstUserColor] = picked;
                    ColorUserItems();
                }
                SetPortDialogPort(dialog);
            }
            work.theme = kCustomTheme;
            apply();
            break;
        }
        case kFilterRedrawItem:
            RedrawDialog(dialog);
            break;
        default:
            break;
        }
        // Taken after the switch, because the number field's case moves the slider itself and that
        // must not count as a user's move on the next pass.
        if (slider)
            lastSlider = GetControlValue(slider);
    }
    // The field must be read before the dialog is disposed of; this takes in a last typed number.
    // Cancel overwrites it below.
    ThePreferences().gShadeAmount = int16_t(ReadShade(dialog));
    DisposeDialog(dialog);
    SetPort(saved);

    if (item == 1 || item == kApplyAllItem)
    {
        ThePreferences().gLastTheme = work.theme;
        ThePreferences().lastBackColor = work.colors[0];
        ThePreferences().lastPLWaveColor = work.colors[1];
        ThePreferences().lastWaveColor = work.colors[2];
        ThePreferences().lastMarkerColor = work.colors[3];
        ThePreferences().lastLoopColor = work.colors[4];
        ThePreferences().lastRegionColor = work.colors[5];
        for (int16_t i = 0; i < numRURWin; ++i)
        {
            // OK stops at the current document, while Apply All goes through them all.
            if (item == 1 && i != current)
                continue;
            RecolorWorking(i, work);
            RURWin* w = &gafmWin[i];
            // The selection goes in as start and length: 100 to 250 is passed as 100 and 150.
            RUR_WinMakeUndoable(w, "Change Colors", w->selStart, w->selEnd - w->selStart, false);
        }
    }
    else
    {
        // Picked colours and the shading switch stay as changed.
        ThePreferences().gShadeAmount = keptShade;
        ThePreferences().lastPLWaveColor = keptLastPLWave;
        ThePreferences().lastWaveColor = keptLastWave;
        // Runs after the preferences are back, the same order as in the preview: settings first,
        // then the redraw.
        Recolor(current, keptBack, keptWave, keptMarker, keptLoop, keptRegion);
    }
    SetThemeCursor(kThemeArrowCursor);
    return item == 1 ? 1 : 0;
}
