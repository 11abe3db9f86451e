/*
 * Carries out choices from the window, go-to and scrub menus, lays out the document windows, and
 * finds markers by typed name. The menu handlers change a preference or move the current
 * document's view, then clear the menu highlight and report the item as handled. Tiling and
 * stacking walk the document table in order and move each window that exists. The typed search
 * gathers keys in a small shared buffer until Return, Enter or a pause ends it, then centres the
 * first marker whose name contains the text. Playback reaches the scrub choice through a hook that
 * must be installed first.
 */
#include "editor/events/rur_win_menus.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/events/events_services.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_scrub.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/rur_movie_window.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"
#include "platform/mp/timing.h"

#include <cstdio>
#include <cstring>

// The search text typed so far, zero-terminated: at most 31 characters and the terminator.
char gLocatorKeys[32];
// Set to 1 by the first accepted character and back to 0 by AWM_AutoLocatorGo. While it is 0,
// Return, Enter, Delete and space are ignored here.
uint8_t gTypingLocatorKeys = 0;
// The tick count at the last character added to the text; the pause is measured from it.
uint32_t gALLastKeyPress = 0;

namespace
{
// Ticks run at about 60 a second, so the pause is about 1.5 seconds.
constexpr uint32_t kLocatorPauseTicks = 90;
constexpr size_t kLocatorMaxKeys = 31;
// The smallest grid cell that tiling accepts. Windows come out smaller than their cell, by 12
// across and 24 down.
constexpr int kMinCellWidth = 276, kMinCellHeight = 150;

// Gives the current document's entry in the window table, or null when no document is open or the
// index is out of range. Callers test for null before using it.
RURWin* Current()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
        return nullptr;
    return &gafmWin[currRURWin];
}

// The smallest whole number whose square is at least n.
int GridSize(int n)
{
    // Counts up from 1, so 4 gives 2, 5 gives 3, and 0 or less gives 1.
    int g = 1;
    while (g * g < n)
        ++g;
    return g;
}

// Refreshes the coordinate display after the typed text changes; without a current document it
// does nothing.
void ShowCurrentCoords()
{
    if (RURWin* w = Current())
        ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
}

// Changes ASCII letters only. Other bytes, such as those of accented letters, pass through and
// must match exactly.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

} // namespace

// Handles one item of the window menu. For the items that show or hide a window, the preference
// flips even when the window does not exist; the window is then made to agree with it. Returns
// true for unknown items too.
Boolean DoWindowMenu(int16_t item)
{
    switch (item)
    {
    case kWindowMenuTransport:
        ThePreferences().gShowTransport = !ThePreferences().gShowTransport;
        if (ThePlayback().transport.gTransport)
        {
            if (ThePreferences().gShowTransport)
            {
                ShowWindow(ThePlayback().transport.gTransport);
                WT_Update(true, 0);
            }
            else
                HideWindow(ThePlayback().transport.gTransport);
        }
        break;
    case kWindowMenuToolbar:
        ThePreferences().gShowToolbar = !ThePreferences().gShowToolbar;
        if (TB)
        {
            if (ThePreferences().gShowToolbar)
            {
                ShowWindow(TB);
                SelectWindow(TB);
            }
            else
                HideWindow(TB);
        }
        break;
    case kWindowMenuContents:
        ThePreferences().gShowRML = !ThePreferences().gShowRML;
        // Called before gRML is tested, so a window created here is shown in the same pass.
        RUR_MakeContentsWindow();
        if (gRML && ThePreferences().gShowRML)
        {
            ShowWindow(gRML);
            SelectWindow(gRML);
            AWM_UpdateRMLWindow(false, true, gRML, &gRMLBrowser, true, 0, false);
            if (gRMLTB)
                KTB_ToolbarRefresh(gRMLTB);
        }
        else if (gRML)
            HideWindow(gRML);
        break;
    case kWindowMenuMovie:
        // Shown only while a movie is open.
        ThePreferences().gShowMovie = gMovie ? !ThePreferences().gShowMovie : 0;
        if (gMovieWindow && gMovie)
        {
            if (ThePreferences().gShowMovie)
            {
                ShowWindow(gMovieWindow);
                SelectWindow(gMovieWindow);
                RUR_MovieFollow();
            }
            else
                HideWindow(gMovieWindow);
        }
        break;
    case kWindowMenuPlaylist:
        // Its window comes to the front.
        if (currPL && currPL->window)
        {
            SelectWindow(currPL->window);
            gPlaylistIsFront = 1;
            RUR_MaintainMenus();
        }
        break;
    case kWindowMenuMIDIKeyboard:
        ThePreferences().gShowMIDI = !ThePreferences().gShowMIDI;
        if (gMIDIKeyboard)
        {
            if (ThePreferences().gShowMIDI)
            {
                ShowWindow(gMIDIKeyboard);
                RUR_MIDIWindowDraw();
            }
            else
                HideWindow(gMIDIKeyboard);
        }
        break;
    case kWindowMenuTile:
        // Tile and stack mode are kept opposite: whichever item is chosen flips its own flag, and
        // the other flag takes the inverse. Turning tiling off therefore turns stack mode on, but
        // moves no window until stacking is itself chosen.
        ThePreferences().gTileMode = !ThePreferences().gTileMode;
        if (ThePreferences().gTileMode && numRURWin > 1)
            AWM_TileWindows(true);
        ThePreferences().gStackMode = !ThePreferences().gTileMode;
        RUR_MaintainMenus();
        break;
    case kWindowMenuStack:
        ThePreferences().gStackMode = !ThePreferences().gStackMode;
        if (ThePreferences().gStackMode)
            AWM_StackWindows();
        ThePreferences().gTileMode = !ThePreferences().gStackMode;
        RUR_MaintainMenus();
        break;
    case kWindowMenuHideAll:
        ThePreferences().gHideAll = !ThePreferences().gHideAll;
        RUR_MaintainMenus();
        for (int16_t i = 0; i < numRURWin; ++i)
        {
            RURWin* w = &gafmWin[i];
            if (!w->window)
                continue;
            // A hidden document is marked with showPending. When documents come back, each is
            // shown and updated before the mark is cleared.
            if (ThePreferences().gHideAll)
            {
                HideWindow(w->window);
                w->showPending = 1;
            }
            else
            {
                ShowWindow(w->window);
                UpdateWindow(i, true);
                w->showPending = 0;
            }
        }
        break;
    default:
        // Document items follow the table order (two documents may share a title).
        if (item >= kFirstWindowMenuDocument)
        {
            const int16_t index = RUR_DocumentForWindowMenuItem(item);
            // A negative index means that no document belongs to the item, and the current
            // document stays as it is.
            if (index >= 0)
                ChangeCurrRURWin(index);
        }
        break;
    }
    RUR_MaintainMenus();
    HiliteMenu(0);
    return true;
}

// Moves the current document's view to the chosen place. With no document open it only clears the
// menu highlight, and it returns true either way.
Boolean DoGotoMenu(int16_t item)
{
    RURWin* w = Current();
    if (w)
    {
        int32_t start = 0, end = 0;
        switch (item)
        {
        case kGoToMenuSelectionStart:
            // The last argument is false for the two selection ends and true for the other
            // targets; AWM_AutoLocatorGo passes its moveInsertionPoint in the same place.
            CenterTimeInView(w, w->selStart, false);
            break;
        case kGoToMenuSelectionEnd:
            CenterTimeInView(w, w->selEnd, false);
            break;
        case kGoToMenuLoopStart:
        case kGoToMenuLoopEnd:
            // start and end are used only when the call returns 0; otherwise the view stays where
            // it is.
            if (GetLoopStartEnd(w, 0, &start, &end) == 0)
                CenterTimeInView(w, item == kGoToMenuLoopStart ? start : end, true);
            break;
        case kGoToMenuMarker:
        {
            Str255 text{};
            if (APM_PollUserETString("Go To Marker", "Enter the marker name to go to:", "",
                                     "Go To Marker moves the audio document's viewing area to the marker named in "
                                     "the text above.  It also places the insertion point at this time.  Enter the "
                                     "name of the marker you wish to go to.",
                                     text) != 0)
                break;
            char name[256] = {};
            // The reply is a Pascal string with its length in text[0], at most 255. The zeroed
            // 256-byte buffer therefore always keeps a terminator.
            std::memcpy(name, text + 1, text[0]);
            int16_t found = -1;
            // Stops at the first marker whose name is equal in full, case included. This is
            // stricter than the typed search, which ignores ASCII case and accepts part of a name.
            for (int16_t i = 0; i < w->markerCount && found < 0; ++i)
                if (w->markers[i].name && std::strcmp(w->markers[i].name, name) == 0)
                    found = i;
            if (found < 0)
                ErrMessText("Zeph™ could not find a marker by that name in this audio document.", 0);
            else
                CenterTimeInView(w, w->markers[found].position, true);
            break;
        }
        case kGoToMenuTime:
        {
            // Without an edit list there is no rate to read, so 44100 is used to turn frames into
            // seconds and back.
            const double rate = w->editList ? w->editList->rate : 44100.0;
            char shown[256] = {};
            RUR_MakeTimeString(w, rate, w->selStart, false, ThePreferences().mousePosMode, shown, false);
            Str255 text{};
            PStrFromUTF8(shown, text);
            if (APM_PollUserETString("Go To Time", "Enter the time to go to:", "",
                                     "Go To Time moves the audio document's viewing area to the time entered "
                                     "above.  It also places the insertion point at this time.  Enter the time in "
                                     "the audio document that you wish to go to.",
                                     text) != 0)
                break;
            char typed[256] = {};
            std::memcpy(typed, text + 1, text[0]);
            const double seconds =
                AWM_ReadTime(w, rate, typed, ThePreferences().mousePosMode, double(w->selStart) / rate);
            AWM_GotoTime(w, float(seconds), true);
            // The frame comes from the double, not from the float passed above, which holds fewer
            // digits. At 44100, 2.5 seconds is frame 110250.
            CenterTimeInView(w, int32_t(seconds * rate), true);
            break;
        }
        default:
            break;
        }
        if (w->editList)
            WT_UpdateTime(w->selStart, int32_t(w->editList->rate));
    }
    HiliteMenu(0);
    return true;
}

// Stores the scrub time and moves the check mark from the old item to the new one. The old mark
// must go before the preference changes, since the preference is what identifies it. The choice is
// stored even when the menu is not there.
Boolean DoScrubMenu(int16_t item)
{
    MenuHandle menu = RUR_Menu(kScrubMenuID);
    if (menu)
        CheckMenuItem(menu, MenuItemIndex(ThePreferences().ScrubbingTime), false);
    ThePreferences().ScrubbingTime = item;
    if (menu)
        CheckMenuItem(menu, MenuItemIndex(ThePreferences().ScrubbingTime), true);
    HiliteMenu(0);
    return true;
}

// Lays the documents out in a grid, in table order. With fewer than two it does nothing. When they
// do not all fit at the smallest cell size, the rest go in a further layer over the first;
// askForLayers puts a question to the user before that.
void AWM_TileWindows(Boolean askForLayers)
{
    const int total = numRURWin;
    if (total < 2)
        return;
    Rect area{};
    RUR_GetLargestWorkspace(&area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    int n = total, g = 1, cellW = 0, cellH = 0;
    // Drops one window at a time until the cells are large enough. In an area 1000 by 800, 10
    // windows need a grid of 4 with cells 250 wide, which is too narrow; 9 need a grid of 3 with
    // cells 333 by 266, which fits. If not even one window fits, nothing is moved.
    for (;;)
    {
        if (n == 0)
            return;
        g = GridSize(n);
        cellW = width / g;
        cellH = height / g;
        // Rows left empty by the grid give their height to the used rows.
        const int empty = (g * g - n) / g;
        // With 5 windows in a height of 900, the grid is 3 and one row is empty, so the cell
        // height grows from 300 to 300 + 300 * 1 / 2 = 450 and two rows fill the area.
        if (g - empty > 0)
            cellH = cellH + cellH * empty / (g - empty);
        if (cellW >= kMinCellWidth && cellH >= kMinCellHeight)
            break;
        --n;
    }
    int next = 0, layer = 0;
    bool asked = false;
    while (next < total)
    {
        if (layer > 0 && askForLayers)
        {
            if (asked)
                return;
            asked = true;
            Str255 text, explanation, yes, no;
            PStrFromUTF8("Zeph™ was unable to tile all the documents to fit the screen.", text);
            PStrFromUTF8("Would you like to continue tiling in layers?", explanation);
            PStrFromUTF8("Yes", yes);
            PStrFromUTF8("No", no);
            if (RUR_StandardAlert(1, 0, text, explanation, yes, no) != 1)
                return;
        }
        // The last layer may hold fewer windows than the grid has room for.
        const int batch = std::min(n, total - next);
        int c = 0, r = 0;
        for (int k = 0; k < batch; ++k, ++next)
        {
            RURWin* w = &gafmWin[next];
            if (w->window)
            {
                // Each further layer is shifted 8 right and 8 down, so the edges of the layer
                // beneath stay visible.
                MoveWindow(w->window, int16_t(area.left + c * cellW + 8 * layer),
                           int16_t(area.top + r * cellH + 8 * layer), false);
                // Height goes in the upper 16 bits and width in the lower 16. A cell 400 wide and
                // 450 high gives a width of 388 and a height of 426.
                const int32_t size = int32_t(uint32_t(uint16_t(cellH - 24)) << 16 | uint16_t(cellW - 12));
                AWM_ResizeWindow(int16_t(next), size, w->contentRect.left, w->contentRect.right, false);
                // The tiled position and size are read back after the resize and become the
                // window's saved ones, and the window no longer counts as zoomed.
                AWM_GetWindowPosition(w->window, &w->savedLeft, &w->savedTop);
                AWM_GetWindowSize(w->window, &w->savedWidth, &w->savedHeight);
                w->zoomed = 0;
                // The index has to be set before the task manager runs, once for each window.
                RURWinToUpdate = int16_t(next);
                RUR_TaskManager();
            }
            // Advances even for an entry without a window, whose cell stays empty.
            ++c;
            if (c > g - 1 && n > 2)
            {
                c = 0;
                ++r;
            }
        }
        ++layer;
        // Further layers repeat the grid; the question comes only from the menu, and only once.
        if (!askForLayers)
            asked = true;
    }
}

// Cascades the documents down the main screen, starting clear of a visible toolbar near the top or
// left edge. Sizes are left alone.
void AWM_StackWindows()
{
    GDHandle device = GetMainDevice();
    if (!device)
        return;
    const Rect screen = (*device)->gdRect;
    int x = screen.left, y = screen.top + 32;
    if (TB && ThePreferences().gShowToolbar && IsWindowVisible(TB))
    {
        Rect bar{};
        GetWindowBounds(TB, kWindowStructureRgn, &bar);
        const bool horizontal = bar.right - bar.left >= bar.bottom - bar.top;
        if (bar.top < 100)
        {
            // A horizontal bar pushes the start down by its height plus 12; an upright one pushes
            // it right by its width. A bar further from the edge changes nothing.
            if (horizontal && bar.top < 70)
                y += bar.bottom - bar.top + 12;
            else if (!horizontal && bar.left < 50)
                x += bar.right - bar.left;
        }
    }
    const int startX = x, startY = y;
    int columns = 0;
    for (int16_t i = 0; i < numRURWin; ++i)
    {
        RURWin* w = &gafmWin[i];
        if (!w->window)
            continue;
        // The step comes before the move, so the first window already sits 8 right and 16 below
        // the start. Entries without a window take no step.
        x += 8;
        y += 16;
        MoveWindow(w->window, int16_t(x), int16_t(y), false);
        // Starts a new column 240 further right once a window's top is within 248 of the screen's
        // bottom. With a bottom of 1080 and a start at 32, the 50th window lands at 832 and ends
        // the column.
        if (y + 200 >= screen.bottom - 48)
        {
            y = startY;
            ++columns;
            x = startX + 240 * columns;
        }
    }
}

// Takes one key of the typed marker search: the key code is in bits 8 to 15 of message and the
// character in the low 8. A message of 0 adds nothing, but lets a search end once the pause has
// passed.
void AWM_AutoLocatorKeypress(uint32_t message)
{
    const uint8_t key = uint8_t((message >> 8) & 0xFF);
    char c = char(message & 0xFF);
    if (message != 0 && key >= 18 && key <= 29)
        return; // the number row is the marker keys'
    if (message != 0 && key >= 82 && key <= 92)
    {
        // Keypad digits: 82 is 0, 83 to 89 are 1 to 7, 91 and 92 are 8 and 9 (90 is not a digit key).
        if (key == 90)
            return;
        // Codes above the gap at 90 subtract one more: 89 - 82 is 7 and 91 - 83 is 8.
        c = char('0' + (key <= 89 ? key - 82 : key - 83));
    }
    const uint32_t now = TickCount();
    // The unsigned difference stays right when the tick count wraps round to 0.
    if (now - gALLastKeyPress > kLocatorPauseTicks)
    {
        if (gTypingLocatorKeys)
        {
            // Ending by a pause moves only the view; ending with Return or Enter also moves the
            // insertion point.
            AWM_AutoLocatorGo(false);
            return;
        }
        gLocatorKeys[0] = 0;
    }
    if (message == 0)
        return;
    const size_t length = std::strlen(gLocatorKeys);
    // Key codes 36 and 76 are Return and the keypad's Enter; 51 below is Delete.
    if (gTypingLocatorKeys && (key == 36 || key == 76))
    {
        AWM_AutoLocatorGo(true);
        return;
    }
    if (gTypingLocatorKeys && key == 51)
    {
        if (length > 0)
            gLocatorKeys[length - 1] = 0;
        ShowCurrentCoords();
        return;
    }
    // A space counts only inside a search, so it cannot start one. A full buffer ignores further
    // characters and does not restart the pause.
    const bool printable = (c >= '!' && c <= '~') || (c == ' ' && gTypingLocatorKeys);
    if (!printable || length >= kLocatorMaxKeys)
        return;
    gALLastKeyPress = now;
    gTypingLocatorKeys = 1;
    gLocatorKeys[length] = c;
    gLocatorKeys[length + 1] = 0;
    ShowCurrentCoords();
}

// Ends the typed search: centres the first marker, in table order, whose name contains the text,
// then resets the state. "ver" finds "Verse 2", because both sides are put in capitals. If nothing
// matches, the view stays and the state is still reset.
void AWM_AutoLocatorGo(Boolean moveInsertionPoint)
{
    char wanted[sizeof gLocatorKeys];
    size_t n = 0;
    for (; gLocatorKeys[n] && n < sizeof wanted - 1; ++n)
        wanted[n] = Upper(gLocatorKeys[n]);
    wanted[n] = 0;
    if (RURWin* w = Current())
    {
        for (int16_t i = 0; i < w->markerCount; ++i)
        {
            // A marker can have no name; it is passed over before the name is read.
            if (!w->markers[i].name)
                continue;
            char name[256];
            size_t k = 0;
            for (; w->markers[i].name[k] && k < sizeof name - 1; ++k)
                name[k] = Upper(w->markers[i].name[k]);
            name[k] = 0;
            if (std::strstr(name, wanted))
            {
                // Shift may still be down from typing, so its state is cleared before the view
                // moves.
                kbdSHIFT = 0;
                CenterTimeInView(w, w->markers[i].position, moveInsertionPoint);
                break;
            }
        }
    }
    // Typing is switched off before the placard is updated, while the text itself is emptied only
    // afterwards.
    gTypingLocatorKeys = 0;
    if (RURWin* w = Current())
        RUR_UpdateMaxPlacard(w);
    gLocatorKeys[0] = 0;
}

// Points the playback side's scrub time choice at DoScrubMenu, so a choice made there updates the
// same preference and check mark as the menu.
void RUR_InstallWinMenuHooks(PlaybackUpcalls::Events& playback)
{
    playback.chooseScrubTime = &DoScrubMenu;
}
