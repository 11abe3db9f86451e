/*
 * Keeps document windows repainting and a few keys and clicks working while a modal dialog holds
 * the event loop, and moves a document's selection and view to one of its regions. The dialog
 * filter either answers an event with an item number for the dialog's own loop, or hands it on to
 * the standard filter or the Dialog Manager. Update events pass through the document repaint
 * routine, which finds the window in the document table. Showing a region sets the selection
 * first, then derives the view from it, redraws, and lastly refreshes the slider and the
 * coordinate and time displays.
 */
#include "editor/windows/rur_win_routines.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/rur_transport.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdio>


namespace
{

// Virtual key codes: they number keys by position, so the filter compares them with the key code
// byte of the message, not with the character.
enum : uint8_t
{
    kKeyReturn = 36,
    kKeyEnter = 76,
    kKeyY = 16,
    kKeyEscape = 53,
    kKeyPeriod = 47,
    kKeyR = 15,
    kKeyUp = 126,
    kKeyDown = 125,
};

// Returning true tells the Dialog Manager that the event is dealt with and that the item stored
// here is the one hit.
Boolean Answer(DialogItemIndex* itemHit, DialogItemIndex item)
{
    *itemHit = item;
    return true;
}

} // namespace

// A window not in the document table, or null, matches nothing and is left for others to update.
// The current port is restored at the end because drawing switches it.
void RUR_UpdateDocumentWindow(WindowRef window)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    for (int16_t i = 0; i < numRURWin; ++i)
        if (window && gafmWin[i].window == window)
        {
            SetPort(GetWindowPort(window));
            // BeginUpdate and EndUpdate clear the update region; without the pair the same update
            // event would keep coming back.
            BeginUpdate(window);
            UpdateWindow(i, true);
            EndUpdate(window);
        }
    SetPort(saved);
}

Boolean MyDlgFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    RUR_TaskManager();
    WindowRef dialogWindow = GetDialogWindow(dialog);
    switch (event->what)
    {
    case osEvt:
        // The top byte of the message holds the kind of event, and bit 0 is set for resume and
        // clear for suspend, so only a return to the foreground redraws.
        if ((event->message >> 24) == suspendResumeMessage && (event->message & 1))
        {
            RUR_ResumeEventRedrawAll();
            return Answer(itemHit, kFilterRedrawItem);
        }
        break;
    case updateEvt:
    {
        WindowRef w = reinterpret_cast<WindowRef>(event->message);
        RUR_UpdateDocumentWindow(w);
        if (w && w == dialogWindow)
            return Answer(itemHit, kFilterRedrawItem);
        // The dialog's own update is answered with an item so its loop can redraw; other windows'
        // updates end here as unanswered.
        return false;
    }
    case keyDown:
    case autoKey:
    {
        const uint8_t key = uint8_t((event->message & keyCodeMask) >> 8);
        const bool command = (event->modifiers & cmdKey) != 0;
        if (key == kKeyReturn || key == kKeyEnter || key == kKeyY)
        {
            ButtonIlluminate(dialog, 1);
            return Answer(itemHit, 1);
        }
        if (key == kKeyEscape || (key == kKeyPeriod && command))
        {
            ButtonIlluminate(dialog, 2);
            return Answer(itemHit, 2);
        }
        if (key == kKeyR && command)
            return Answer(itemHit, kFilterCommandRItem);
        if (key == kKeyUp)
            return Answer(itemHit, kFilterUpItem);
        if (key == kKeyDown)
            return Answer(itemHit, kFilterDownItem);
        break;
    }
    case mouseDown:
    {
        WindowRef window = nullptr;
        const WindowPartCode part = FindWindow(event->where, &window);
        if (part == inDrag && window && (window == dialogWindow || window == TB))
        {
            DragWindow(window, event->where, &gGrowBounds);
            return true;
        }
        if (part == inGoAway && window == dialogWindow)
        {
            // Letting go inside the close box gives item 2, the same as Escape. Letting go outside
            // it cancels the close.
            if (TrackGoAway(window, event->where))
                return Answer(itemHit, 2);
            return true;
        }
        if (!dialogWindow)
            break;
        Rect content{};
        GetWindowBounds(dialogWindow, kWindowContentRgn, &content);
        // Turns the global click into dialog coordinates: a click at v 150, h 220 with the
        // content's corner at top 100, left 200 becomes v 50, h 20.
        const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        ControlRef control = nullptr;
        FindControl(local, dialogWindow, &control);
        if (!control)
            break;
        if (TrackControl(control, local, kControlUseStoredAction))
        {
            if (gDragSliderFlag)
            {
                // Cleared before answering, so one slider drag yields item 4 only once.
                gDragSliderFlag = 0;
                return Answer(itemHit, 4);
            }
            return false;
        }
        break;
    }
    default:
        break;
    }
    ModalFilterUPP standard = nullptr;
    if (GetStdFilterProc(&standard) != noErr || !standard)
        return false;
    return InvokeModalFilterUPP(dialog, event, itemHit, standard);
}

void RUR_DeleteAllRML(RURWin* document)
{
    RUR_ClearMarkerTables(document);
}

// A region holds marker IDs, not positions, so both markers are looked up first; a bad index or a
// missing marker returns before anything in the document changes.
void AWM_HiliteAndShowRegion(RURWin* document, int16_t regionIndex, Boolean makeCurrent)
{
    if (!document || regionIndex < 0 || regionIndex >= document->regionCount)
        return;
    const RURRegion& region = document->regions[regionIndex];
    const int16_t a = FindMarker(document, region.startMarkerID), b = FindMarker(document, region.endMarkerID);
    if (a < 0 || b < 0)
        return;
    document->selStart = document->markers[a].position;
    document->selEnd = document->markers[b].position;
    // Half the present span keeps the zoom: a view from 1000 to 5000 gives 2000, so a region
    // starting at 10000 is shown from 8000 to 12000.
    int32_t half = (document->viewEnd - document->viewStart) / 2;
    if (kbdSHIFT && document->window)
    {
        Rect port{};
        GetWindowPortBounds(document->window, &port);
        // With Shift the zoom follows the window instead: a port 800 wide gives 200, a view of 400
        // in all.
        half = (port.right - port.left) / 4;
    }
    // The view centres on the region's start, not its middle. Near the beginning the start can go
    // negative (500 - 2000 = -1500), so both ends pass through RUR_SkewValues before they are
    // stored.
    int32_t start = document->selStart - half, end = document->selStart + half;
    RUR_SkewValues(&start, &end);
    document->redrawMode = -1;
    document->viewStart = start;
    document->viewEnd = end;
    if (document->window)
    {
        Rect port{};
        GetWindowPortBounds(document->window, &port);
        RUR_DrawSamplesInWindow(document, document->window, &port, start, end,
                                document->editList ? document->editList->channels : 1, nullptr);
    }
    RUR_UpdateWinSlider(document);
    RUR_ThumbWinSlider(document);
    if (makeCurrent && document->window)
    {
        const int16_t index = FindMyWindow(document->window);
        if (index >= 0)
            ChangeCurrRURWin(index);
    }
    ShowCoords(document, 0, 1, 0, -1, 0, Point{0, 0});
    if (document->editList)
        WT_UpdateTime(document->selStart, int32_t(document->editList->rate));
}

void AWM_UpdateModePalette(Boolean)
{
}

void AWM_HandleModePaletteClick()
{
}
