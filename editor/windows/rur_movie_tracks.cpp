// The movie's sound-track dialogs: the track chooser of the import (dialog 555), when a movie has
// several sound tracks, and the sound-track list of the movie window (dialog 556).

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_quicktime.h"
#include "editor/windows/rur_movie_window.h"
#include "editor/windows/windows_services.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Lists.h"

#include <string>
#include <vector>

namespace
{

// Runs two modal dialogs that list a movie's sound tracks, one to pick a track and one to switch
// tracks on and off. Both go through RunListDialog, which builds the list, passes each item hit to
// the caller's step function and cleans up. Row numbers index the track vector gathered at the
// start, so the two must stay in the same order. While a dialog is up, the globals theList,
// gListActive and gListFont describe its list and must be reset afterwards.
constexpr int16_t kChooserDialog = 555, kTrackListDialog = 556;
constexpr int16_t kMonaco = 4;

// Movie track indexes start at 1, and a null track ends the loop. A movie without sound tracks
// gives an empty vector.
std::vector<Track> SoundTracks(Movie movie)
{
    std::vector<Track> tracks;
    for (long i = 1; Track t = GetMovieIndTrackType(movie, i, SoundMediaType, movieTrackMediaType); ++i)
        tracks.push_back(t);
    return tracks;
}

// The rows, one a track; with marks, a check before each enabled track and four spaces before the others.
void Fill(ListHandle list, const std::vector<Track>& tracks, bool marks, int16_t selected)
{
    // Drawing is off while rows change, so the list is not repainted for each one.
    LSetDrawingMode(false, list);
    // A row count of 0 makes the List Manager delete all rows, so Fill can be called again on a
    // filled list.
    LDelRow(0, 0, list);
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        std::string text = RUR_SoundTrackRow(tracks[i]);
        for (char& c : text)
            if (c == '\t')
                c = ' ';
        // The escaped bytes are UTF-8 for the check sign, which is why the text is converted as
        // UTF-8 below.
        if (marks)
            text = (GetTrackEnabled(tracks[i]) ? "\xE2\x88\x9A " : "    ") + text;
        Str255 cell;
        PStrFromUTF8(text.c_str(), cell);
        const int16_t row = LAddRow(1, int16_t(i), list);
        // cell is a Pascal string: its length is in byte 0 and its text starts at byte 1.
        LSetCell(cell + 1, cell[0], Cell{row, 0}, list);
    }
    if (selected >= 0 && selected < int16_t(tracks.size()))
        LSetSelect(true, Cell{selected, 0}, list);
    LSetDrawingMode(true, list);
}

// Runs a list dialog: `init` sets its controls up, `step` handles each item hit and answers true to
// end the dialog.
template <typename Init, typename Step>
int16_t RunListDialog(int16_t id, Movie movie, bool marks, Init init, Step step)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // The window pointer of -1 opens the dialog in front of the other windows.
    DialogRef dialog = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return -1;
    WindowRef window = GetDialogWindow(dialog);
    SetPortDialogPort(dialog);
    ShowWindow(window);
    SetThemeCursor(kThemeArrowCursor);
    ListHandle list = CA_NewMonacoList(dialog, 3);
    if (!list)
    {
        DisposeDialog(dialog);
        SetPort(saved);
        return -1;
    }
    SetListSelectionFlags(list, lOnlyOne);
    // These globals are set before the first ModalDialog call, as the list stays the current one
    // for as long as the dialog runs.
    theList = list;
    gListActive = 1;
    gListFont = kMonaco;
    const std::vector<Track> tracks = SoundTracks(movie);
    init(dialog);
    // The marked list starts with its first row selected; the chooser starts with none, so a track
    // has to be picked before item 1 is accepted.
    Fill(list, tracks, marks, marks ? 0 : -1);
    DrawListDialog(dialog, list, !marks);
    int16_t result = 0;
    for (;;)
    {
        DialogItemIndex item = 0;
        ModalDialog(ListDialogFilter, &item);
        // Starts at -1 for each hit, the value the step functions reject as no selection.
        int16_t row = -1;
        ListSelectedRow(list, &row);
        if (step(dialog, item, row, tracks, &result))
            break;
        SetPortDialogPort(dialog);
        // Refilling updates the checks after a step has switched a track. It also removes the old
        // rows with their selection, so the selected row is passed back in.
        if (marks)
            Fill(list, tracks, marks, row);
        DrawListDialog(dialog, list, !marks);
    }
    // The list is disposed of before the dialog whose window it draws in.
    LDispose(list);
    theList = nullptr;
    gListActive = 0;
    gListFont = 0;
    DisposeDialog(dialog);
    SetPort(saved);
    return result;
}

// The track chooser: the chosen track, or null after Cancel.
Track ChooseTrack(Movie movie)
{
    // Set when a track is accepted, and returned only if the dialog answers 0; Cancel and a dialog
    // that failed to open both give null.
    Track chosen = nullptr;
    auto showMute = [](DialogRef dialog)
    {
        ControlRef box = nullptr;
        if (GetDialogItemAsControl(dialog, 5, &box) == noErr && box)
            SetControlValue(box, TheFileFormats().quickTime.gMuteOtherQTAudioTracks ? 1 : 0);
    };
    const int16_t result = RunListDialog(kChooserDialog, movie, false, showMute,
                                         [&](DialogRef dialog, DialogItemIndex item, int16_t row,
                                             const std::vector<Track>& tracks, int16_t* answer)
                                         {
                                             if (item == 5)
                                             {
                                                 // The setting changes at once, so a later Cancel
                                                 // leaves the new value in place.
                                                 TheFileFormats().quickTime.gMuteOtherQTAudioTracks =
                                                     !TheFileFormats().quickTime.gMuteOtherQTAudioTracks;
                                                 showMute(dialog);
                                             }
                                             // A double click in the list counts as item 1. With
                                             // no valid row selected, neither ends the dialog.
                                             if ((item == 1 || item == kFilterListDoubleItem) && row >= 0 &&
                                                 row < int16_t(tracks.size()))
                                             {
                                                 chosen = tracks[size_t(row)];
                                                 *answer = 0;
                                                 return true;
                                             }
                                             if (item == 2)
                                             {
                                                 *answer = -1;
                                                 return true;
                                             }
                                             return false;
                                         });
    return result == 0 ? chosen : nullptr;
}

} // namespace

int16_t DoQTMovieSoundTracks()
{
    if (!gMovie)
    {
        ErrMessText("There is no movie open.", 0);
        return 0;
    }
    uint32_t lastClick = 0;
    int16_t lastRow = -1;
    const int16_t result = RunListDialog(
        kTrackListDialog, gMovie, true, [](DialogRef) {},
        [&](DialogRef, DialogItemIndex item, int16_t row, const std::vector<Track>& tracks, int16_t* answer)
        {
            const bool valid = row >= 0 && row < int16_t(tracks.size());
            if (item == 3 && valid)
            {
                // Two clicks on one row within the double-click time toggle its track.
                const uint32_t now = TickCount();
                // Times are in ticks of a sixtieth of a second, and the unsigned difference stays
                // right when the counter wraps. With a double-click time of 30, clicks on one row
                // at 1000 and 1020 toggle its track.
                if (row == lastRow && now - lastClick <= GetDblTime())
                {
                    SetTrackEnabled(tracks[size_t(row)], !GetTrackEnabled(tracks[size_t(row)]));
                    // Starts a new pair, so a third quick click does not toggle the track back: at
                    // tick 1030 the difference from 0 is far above 30.
                    lastClick = 0;
                }
                else
                    lastClick = now;
                lastRow = row;
            }
            // Items 6 and 7 set the state outright, so using one twice changes nothing more.
            if (item == 6 && valid)
                SetTrackEnabled(tracks[size_t(row)], true);
            if (item == 7 && valid)
                SetTrackEnabled(tracks[size_t(row)], false);
            // Tracks are switched as the user works, so the two items differ only in the answer, 0
            // or -1; neither restores earlier states.
            if (item == 1 || item == 2)
            {
                *answer = item == 1 ? 0 : -1;
                return true;
            }
            return false;
        });
    // Called for either answer, because tracks may have been switched before Cancel as well.
    RUR_MovieFollow();
    return result;
}

void RUR_InstallTrackChooser(FormatsUpcalls::Windows& formats)
{
    // ChooseTrack is local to this file, so the import reaches it through this pointer.
    formats.chooseTrack = ChooseTrack;
}
