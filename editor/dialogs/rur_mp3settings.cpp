// The MP3 Settings dialog (507): the encoder's bit rate, mono and quality settings and the ID3
// version 1 tag that MP3 exports write. It edits the preference globals; the preferences file keeps
// them. Installed as the save dialog's options for MP3.

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_mp3.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

constexpr int16_t kMP3DialogID = 507;
constexpr MenuID kBitRateMenuID = 5070, kQualityMenuID = 5071;
constexpr int16_t kMonoBox = 3, kBitRatePopup = 5, kHigherQualityBox = 8, kTitleField = 10, kArtistField = 11,
                  kAlbumField = 12, kCommentField = 16, kYearField = 19, kGenrePopup = 21, kQualityPopup = 23;

// One text of the tag: the dialog item it is typed in and its place and width in bytes within
// gMPEGTag. The same table fills the fields at opening and reads them back at the end, so both
// directions agree on the layout.
struct TagText
{
    int16_t item;
    size_t offset, width;
};
constexpr TagText kTagTexts[] = {
    {kTitleField, kTagTitle, 30},     {kArtistField, kTagArtist, 30}, {kAlbumField, kTagAlbum, 30},
    {kCommentField, kTagComment, 30}, {kYearField, kTagYear, 4},
};

// The tag holds ISO Latin 1, as ID3 version 1 readers take it; the dialog's texts are UTF-8. A
// character Latin 1 lacks is stored as '?'.
std::string TagTextFrom(const char* utf8, size_t width)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
    // Text that is not valid UTF-8 makes no string; the empty result leaves the field as zeros.
    if (!s)
        return {};
    uint8_t bytes[256];
    CFIndex used = 0;
    // The width is the room given to the conversion, so a longer text is cut there and the result
    // fits its field. Widths must stay within the 256 bytes of the buffer. "Café" is five bytes in
    // UTF-8 and comes out as four.
    CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingISOLatin1, '?', false, bytes,
                     CFIndex(width), &used);
    CFRelease(s);
    return std::string(reinterpret_cast<const char*>(bytes), size_t(used));
}

// The way back from the tag to the dialog. A text that fills its field has no closing zero, so the
// length is sought within the width and the bytes are copied before they are converted.
std::string ShownTagText(size_t offset, size_t width)
{
    const char* field = reinterpret_cast<const char*>(ThePreferences().gMPEGTag + offset);
    const std::string latin1(field, strnlen(field, width));
    CFStringRef s = CFStringCreateWithCString(nullptr, latin1.c_str(), kCFStringEncodingISOLatin1);
    if (!s)
        return {};
    // A Latin 1 character takes at most two bytes in UTF-8, so a 30-byte field needs at most 60
    // here.
    char text[256] = {};
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<uint8_t*>(text), 255, &used);
    CFRelease(s);
    return std::string(text, size_t(used));
}

// The loop ends on item 1 alone, so there is no way to leave without keeping the settings. Both
// check boxes and the bit rate are stored as they are clicked; the quality and the tag are stored
// after the loop. The document may be null: the rate is then 0 and the stored tag is shown.
void DoMPEG3Settings(const RURWin* document)
{
    MenuRef genres = BuildGenreMenu();
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kMP3DialogID, &saved);
    if (!dialog)
    {
        // The genre menu was built before the dialog, so this early return has to release it as
        // well.
        if (genres)
        {
            DeleteMenu(kGenreMenuID);
            DisposeMenu(genres);
        }
        return;
    }
    SetBooleanControl(dialog, kMonoBox, TheFileFormats().mp3.gSWAAlwaysMono ? 1 : 0);
    SetBooleanControl(dialog, kHigherQualityBox, TheFileFormats().mp3.gSWAHigherQuality ? 1 : 0);
    // Only the bit rates the encoder writes at the document's rate are offered: another would be
    // changed by the encoder without a word.
    const double rate = document && document->editList ? document->editList->rate : 0.0;
    MenuRef rates = RUR_ResourcePopupMenu(kBitRateMenuID);
    for (int16_t item = 1; item <= 14 && rates; ++item)
    {
        if (RUR_MP3BitRateFits(RUR_GetSWABitRate(item), rate))
            EnableMenuItem(rates, MenuItemIndex(item));
        else
            DisableMenuItem(rates, MenuItemIndex(item));
    }
    AssignPopup(dialog, kBitRatePopup, rates, 0,
                RUR_MP3FittingBitRateItem(ThePreferences().gSWAQuality, rate));
    // Qualities 0 to 9 stand at menu items 1 to 10: a stored 2 selects item 3, and a stored value
    // outside the range is held to it first.
    AssignPopup(dialog, kQualityPopup, RUR_ResourcePopupMenu(kQualityMenuID), 0,
                int16_t(std::clamp<int16_t>(ThePreferences().gLAMEQuality, 0, 9) + 1));
    const int16_t genreItem =
        int16_t(FindGenreID(!document || TheFileFormats().mp3.gMPEGTagDocument == document->serial
                                ? ThePreferences().gMPEGTag[kTagGenre]
                                : 0) +
                1);
    AssignPopup(dialog, kGenrePopup, genres, 0, int16_t(std::clamp<int16_t>(genreItem, 1, kGenreCount)));
    // The tag typed for another document is not offered for this one: its texts start empty.
    const bool ownTag = !document || TheFileFormats().mp3.gMPEGTagDocument == document->serial;
    for (const TagText& t : kTagTexts)
        SetETToString(dialog, t.item, ownTag ? ShownTagText(t.offset, t.width).c_str() : "");
    DrawDialog(dialog);

    DialogItemIndex item = 0;
    while (item != 1)
    {
        ModalDialog(myAboutFilterUPP, &item);
        if (item == kFilterRedrawItem)
        {
            WindowRef window = GetDialogWindow(dialog);
            BeginUpdate(window);
            DrawDialog(dialog);
            EndUpdate(window);
        }
        else if (item == kMonoBox)
            TheFileFormats().mp3.gSWAAlwaysMono = uint8_t(ToggleControl(dialog, kMonoBox));
        else if (item == kHigherQualityBox)
            TheFileFormats().mp3.gSWAHigherQuality = uint8_t(ToggleControl(dialog, kHigherQualityBox));
        else if (item == kBitRatePopup)
            ThePreferences().gSWAQuality = GetDialogItemControlValue(dialog, kBitRatePopup);
    }

    // The popup is read once more at the end, so the stored value is what it shows even if it was
    // not touched.
    ThePreferences().gSWAQuality = GetDialogItemControlValue(dialog, kBitRatePopup);
    ThePreferences().gLAMEQuality = int16_t(GetDialogItemControlValue(dialog, kQualityPopup) - 1);
    // The whole tag is cleared first, so a shorter text leaves no bytes of the former one behind
    // it.
    std::memset(ThePreferences().gMPEGTag, 0, sizeof ThePreferences().gMPEGTag);
    for (const TagText& t : kTagTexts)
    {
        char text[256];
        GetETToString(dialog, t.item, text);
        const std::string latin1 = TagTextFrom(text, t.width);
        std::memcpy(ThePreferences().gMPEGTag + t.offset, latin1.data(), latin1.size());
    }
    // The popup counts from 1 and the table from 0. What is stored is the table's number, which
    // need not match the menu position; a choice out of range leaves the zero from the clearing
    // above.
    const int16_t chosen = GetDialogItemControlValue(dialog, kGenrePopup);
    if (chosen >= 1 && chosen <= kGenreCount)
        ThePreferences().gMPEGTag[kTagGenre] = uint8_t(RUR_GenreTable()[chosen - 1].number);
    std::memcpy(ThePreferences().gMPEGTag, "TAG", 3);
    // Ties the tag to this document, which is what the test for an own tag compares at the next
    // opening.
    TheFileFormats().mp3.gMPEGTagDocument = document ? document->serial : 0;
    RUR_CloseSettingsDialog(dialog, saved);
    if (genres)
    {
        DeleteMenu(kGenreMenuID);
        DisposeMenu(genres);
    }
}

} // namespace

void RUR_InstallMP3SettingsHooks(FormatsUpcalls::Dialogs& formats)
{
    formats.mp3Settings = &DoMPEG3Settings;
}
