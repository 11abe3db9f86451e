/*
 * Lets the user edit the CD-Text of a disc or of one track in a modal dialog. The block's texts
 * are converted to UTF-8 and put in the edit fields, the loop runs until Cancel or until OK finds
 * a code without a problem, and then the fields are written back. Nothing is stored in the block
 * before the loop has ended with OK. Fields and block members are tied by item number, so the
 * dialog's items, the enum and Slot have to keep the same order.
 */
#include "editor/dialogs/rur_cdtext.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/playlist/aps_cdtext.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

constexpr int16_t kCDTextDialog = 585;
constexpr MenuID kGenreMenu = 5850;
constexpr int16_t kCDTextGenreCount = 28; // the menu's items: genre codes 0 to 27

enum : DialogItemIndex
{
    kCDTextOK = 1,
    kCDTextCancel = 2,
    kMessageLabel = 8,
    kDiscIDLabel = 9,
    kGenreLabel = 10,
    kTrackCodeLabel = 11,
    kFirstText = 12, // title, performer, songwriter, composer, arranger, message, disc identification
    kMessageText = 17,
    kDiscIDText = 18,
    kCode = 19,
    kGenre = 20,
    kDiscCodeLabel = 21,
    kChoiceOn = 22,
    kChoiceOff = 23,
};

// Maps by distance from kFirstText: item 17 gives slots[5], the message. The item must lie in 12
// to 18, as there is no range check.
unsigned char* Slot(CDTextBlock* block, int16_t item)
{
    unsigned char* slots[7] = {block->title,    block->performer, block->songwriter,        block->composer,
                               block->arranger, block->message,   block->discIdentification};
    return slots[item - kFirstText];
}

// Null when the item has no control; callers test for that before they use it.
ControlRef CDTextItem(DialogRef dialog, DialogItemIndex item)
{
    ControlRef control = nullptr;
    return GetDialogItemAsControl(dialog, item, &control) == noErr ? control : nullptr;
}

void Hide(DialogRef dialog, DialogItemIndex item)
{
    if (ControlRef c = CDTextItem(dialog, item))
        HideControl(c);
}

// The field's text, UTF-8, whole (an edit field may hold more than a Pascal string does).
std::string FieldText(DialogRef dialog, DialogItemIndex item)
{
    ControlRef c = CDTextItem(dialog, item);
    CFStringRef s = nullptr;
    if (!c || GetControlData(c, 0, kControlEditTextCFStringTag, sizeof s, &s, nullptr) != noErr || !s)
        return {};
    std::string text = platform::cf::ToUTF8(s);
    CFRelease(s);
    return text;
}

void SetFieldText(DialogRef dialog, DialogItemIndex item, const std::string& utf8)
{
    ControlRef c = CDTextItem(dialog, item);
    // Null if the text is not valid UTF-8; the field then keeps what it had.
    CFStringRef s = CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
    if (c && s)
        SetControlData(c, 0, kControlEditTextCFStringTag, sizeof s, &s);
    if (s)
        CFRelease(s);
}

void RedrawCDText(DialogRef dialog)
{
    WindowRef window = GetDialogWindow(dialog);
    // BeginUpdate limits drawing to the area waiting for an update and clears that area, so
    // DrawDialog must run between the two calls.
    BeginUpdate(window);
    DrawDialog(dialog);
    EndUpdate(window);
}

void Focus(DialogRef dialog, DialogItemIndex item)
{
    if (ControlRef c = CDTextItem(dialog, item))
    {
        SetKeyboardFocus(GetDialogWindow(dialog), c, kControlEditTextPart);
        // The range 0 to 32767 takes in the whole text, so the next typing replaces it.
        SetEditTextSelection(c, 0, 32767);
    }
}

// The typed code, cleaned: upper case, without spaces, dashes or other characters a code never holds.
std::string CleanedCode(DialogRef dialog)
{
    char code[256];
    // Copied into an array because the cleaning edits the text in place; anything past 255 bytes
    // is cut.
    std::snprintf(code, sizeof code, "%s", FieldText(dialog, kCode).c_str());
    RUR_CleanCDTextCode(code);
    return code;
}

} // namespace

bool RUR_CDTextDialog(CDTextBlock* block, int32_t trackNumber)
{
    if (!block || trackNumber < 0)
        return false;
    const bool disc = trackNumber == 0;
    char title[64];
    if (disc)
        std::snprintf(title, sizeof title, "CD-Text for Audio CD");
    else
        std::snprintf(title, sizeof title, "CD-Text for Track %ld", long(trackNumber));
    MenuRef genres = RUR_ResourcePopupMenu(kGenreMenu);
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kCDTextDialog, &saved, title);
    if (!dialog)
        return false;
    // The disc uses items 12 to 18, a track only 12 to 16. The same limit governs the writing
    // back, so a track's message and disc identification stay as they were in the block.
    const int16_t lastText = disc ? int16_t(kDiscIDText) : int16_t(kMessageText - 1);
    for (int16_t item = kFirstText; item <= lastText; ++item)
        SetFieldText(dialog, item, RUR_CDTextSlotToUTF8(Slot(block, item)));
    SetFieldText(dialog, kCode, RUR_CDTextCodeShown(block, trackNumber));
    // Genre codes count from 0 and menu items from 1, so code 5 shows item 6. The item shown is
    // kept to tell later whether the user changed it.
    const int16_t shownGenre = int16_t(std::clamp<int>(block->genre + 1, 1, kCDTextGenreCount));
    AssignPopup(dialog, kGenre, genres, 0, shownGenre);
    SetBooleanControl(dialog, kChoiceOn, block->choice != 0);
    SetBooleanControl(dialog, kChoiceOff, block->choice == 0);
    if (disc)
        Hide(dialog, kTrackCodeLabel);
    else
        for (DialogItemIndex item : {kMessageText, kDiscIDText, kMessageLabel, kDiscIDLabel, kGenreLabel, kGenre,
                                     kDiscCodeLabel, kChoiceOn, kChoiceOff})
            Hide(dialog, item);
    Focus(dialog, kFirstText);
    RedrawCDText(dialog);

    DialogItemIndex item = 0;
    std::string code;
    for (;;)
    {
        ModalDialog(myAboutFilterUPP ? myAboutFilterUPP : NewModalFilterUPP(myAboutFilter), &item);
        if (item == kCDTextCancel)
            break;
        if (item == kFilterRedrawItem)
            RedrawCDText(dialog);
        else if (item == kChoiceOn || item == kChoiceOff)
        {
            // The pair stands for one choice: the button clicked is the one on.
            SetBooleanControl(dialog, kChoiceOn, item == kChoiceOn);
            SetBooleanControl(dialog, kChoiceOff, item == kChoiceOff);
        }
        else if (item == kCDTextOK)
        {
            code = CleanedCode(dialog);
            // A character no ISRC holds is named as typed, not judged by where cleaning moved the rest.
            const std::string typed = trackNumber != 0 ? RUR_TypedISRCProblem(FieldText(dialog, kCode).c_str())
                                                       : std::string();
            // problem may point into typed, so it has to be used before typed goes out of scope at
            // the end of this branch. For the disc typed is empty and only the cleaned code is
            // judged.
            const char* problem =
                !typed.empty() ? typed.c_str() : RUR_CDTextCodeProblem(code.c_str(), trackNumber);
            if (problem)
            {
                ErrMessText(problem, 0);
                Focus(dialog, kCode);
                RedrawCDText(dialog);
                continue;
            }
            break;
        }
    }
    if (item == kCDTextOK)
    {
        // Writing back needs the dialog still open, since the texts are read from its fields; the
        // code comes from the last check in the loop.
        RUR_SetCDTextCode(block, code.c_str());
        // The texts become the Latin-1 bytes a burn writes; characters without a Latin-1 form are '?'.
        for (int16_t text = kFirstText; text <= lastText; ++text)
            RUR_CDTextSlotFromUTF8(FieldText(dialog, text).c_str(), Slot(block, text));
        if (disc)
        {
            // A code beyond the menu's (from a file) stays unless another genre was chosen.
            const int16_t genre = GetDialogItemControlValue(dialog, kGenre);
            // With code 40 in the block the menu shows item 28; leaving it there keeps 40, while
            // choosing item 6 stores 5.
            if (genre != shownGenre && genre >= 1 && genre <= kCDTextGenreCount)
                block->genre = int16_t(genre - 1);
            // Any nonzero choice already in the block becomes 1 here if the first button is still
            // on.
            block->choice = GetDialogItemControlValue(dialog, kChoiceOn) ? 1 : 0;
        }
    }
    RUR_CloseSettingsDialog(dialog, saved);
    return item == kCDTextOK;
}
