#include "editor/shell/rur_handlers.h"
#include "editor/common/rur_open_docs.h"
#include "editor/dialogs/rur_meters_dialog.h"

#include "editor/dialogs/about_box.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/windows/rur_draw.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_aq.h"
#include "editor/dialogs/rur_audioinfo.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/common/rur_errors.h"
#include "editor/dialogs/rur_exportregions.h"
#include "editor/documents/rur_markers.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_open.h"
#include "editor/common/rur_open_request.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/formats/rur_recover.h"
#include "editor/common/rur_task.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/windows/rur_win_open.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"

#include "platform/launch/launch_services.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace
{

constexpr const char* kLinks[] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "https://www.orvel.example/",                 // 5 the maker's home page
    "https://www.orvel.example/zeph/updates/",    // 6 updates
    "https://www.orvel.example/support/",         // 7 support
    "https://www.orvel.example/zeph/manual/",     // 8 documentation
    nullptr,
    "https://www.orvel.example/marlo/",           // 10 another product
    nullptr,
    "https://www.orvel.example/tessel/",          // 12 a further product
};

RURWin* Current()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
        return nullptr;
    return &gafmWin[currRURWin];
}

// Shows the view [start, end]: the waveform, its ruler and the selection are drawn anew at once (a
// view changed without redrawing the image had the selection drawn for the new view over the old
// one), and the scroll bar follows. The drawing keeps the view inside the document.
void Redraw(RURWin* w, int32_t start, int32_t end)
{
    int32_t length = w->editList ? w->editList->length : 0;
    start = std::max<int32_t>(0, start);
    end = std::min<int32_t>(std::max<int32_t>(0, length - 1), end);
    if (end < start)
        end = start;
    w->wholeShown = 0;
    w->redrawMode = -1;
    if (!w->window || w->noDisplay)
    {
        w->viewStart = start;
        w->viewEnd = end;
        return;
    }
    Rect port = *CA_GetPortRect(w->window);
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
}

} // namespace

int32_t LaunchURL(const char* url)
{
    return platform::launch::OpenURL(url) ? 0 : -1;
}

void RUR_OpenUserGuide()
{
    LaunchURL(kLinks[8]);
}

int16_t DoLinksMenu(int16_t item)
{
    if (item > 0 && item < int16_t(std::size(kLinks)) && kLinks[item])
    {
        LaunchURL(kLinks[item]);
        return 1;
    }
    return item;
}

int16_t DoFileMenu(int16_t item)
{
    switch (item)
    {
    case 2:
    {
        StandardFileReply reply{};
        if (GetSFRFilePointer(&reply, 0) == noErr && reply.sfGood)
            OpenAudio(reply, 1, nullptr, 0);
        if (reply.sfReserved1)
            CFRelease(reply.sfReserved1);
        break;
    }
    case 3:
        if (currRURWin >= 0 && currRURWin < numRURWin)
            RUR_WinKill(currRURWin, 1, 0, 1);
        break;
    case 4:
        // Close All: an answer given with Option held answers for the remaining documents.
        while (numRURWin > 0)
        {
            const int16_t result = RUR_WinKill(int16_t(numRURWin - 1), 1, 0, 1);
            if (result == -1)
                break;
            if (result == -2 || result == -3)
            {
                while (numRURWin > 0)
                {
                    if (result == -3)
                        DoFileMenu(6);
                    if (RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1) == -1)
                        break;
                }
                break;
            }
        }
        break;
    case 12:
        DoRecoverAudio();
        break;
    case 15:
        if (currRURWin >= 0 && currRURWin < numRURWin)
            RUR_ExportRegions(&gafmWin[currRURWin]);
        break;
    case 34:
    {
        // Stop what plays, close every document; a cancelled save prompt keeps the editor running.
        while (numAQ > 0)
            --numAQ;
        while (numRURWin > 0)
            if (RUR_WinKill(int16_t(numRURWin - 1), 1, 0, 1) == -1)
            {
                HiliteMenu(0);
                return 1;
            }
        SetThemeCursor(kThemeWatchCursor);
        HiliteMenu(0);
        return 0;
    }
    default:
        if (item >= 21 && item < 21 + kRecentDocuments)
        {
            // A recent document: its alias finds the file again, by path or else by name.
            Handle alias = lastDocument[item - 21];
            StandardFileReply reply{};
            if (alias && RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(alias), &reply.sfFile) == noErr)
            {
                FInfo info{};
                FSpGetFInfo(&reply.sfFile, &info);
                reply.sfGood = true;
                reply.sfType = info.fdType;
                OpenAudio(reply, 1, nullptr, 0);
            }
        }
        break; // the other items come with saving, importing and exporting
    }
    HiliteMenu(0);
    return 1;
}

int16_t DoNewMenu(int16_t)
{
    HiliteMenu(0);
    return 1; // every New item makes a document window, which this build does not have
}

bool RUR_ZoomOutView(int32_t viewStart, int32_t viewEnd, int32_t selStart, int32_t length, int32_t* newStart,
                     int32_t* newEnd)
{
    int32_t span = viewEnd - viewStart;
    if (span >= length)
        return false;
    int64_t half = span < 5 ? 6 : int64_t(span * 1.5);
    if (viewStart + half > length)
        half = length - viewStart;
    int64_t centre = viewStart + span / 2;
    if (selStart >= viewStart && selStart <= viewEnd)
        centre = selStart;
    if (centre - half < 0)
    {
        *newStart = 0;
        *newEnd = int32_t(std::min<int64_t>(2 * half, INT32_MAX));
    }
    else
    {
        *newStart = int32_t(centre - half);
        *newEnd = int32_t(std::min<int64_t>(centre + half, INT32_MAX));
    }
    return true;
}

bool RUR_ZoomInView(int32_t viewStart, int32_t viewEnd, int32_t selStart, int32_t* newStart, int32_t* newEnd)
{
    int32_t span = viewEnd - viewStart;
    int32_t half = span / 6;
    if (half < 2)
        return false;
    int64_t centre = viewStart + span / 2;
    if (selStart >= viewStart && selStart <= viewEnd)
        centre = selStart;
    *newStart = int32_t(std::max<int64_t>(centre - half, INT32_MIN));
    *newEnd = int32_t(std::min<int64_t>(centre + half, INT32_MAX));
    return true;
}

int16_t DoActionMenu(int16_t item)
{
    if (kbdSHIFT && item == 2)
        item = 5;
    else if (kbdSHIFT && item == 1)
        item = 6;
    RURWin* w = Current();
    if (!w)
        return 1;
    int32_t length = w->editList ? w->editList->length : 0;
    int32_t s = 0, e = 0;
    switch (item)
    {
    case 1:
        if (RUR_ZoomOutView(w->viewStart, w->viewEnd, w->selStart, length, &s, &e))
            Redraw(w, s, e);
        break;
    case 2:
        if (RUR_ZoomInView(w->viewStart, w->viewEnd, w->selStart, &s, &e))
            Redraw(w, s, e);
        break;
    case 5:
        if ((w->viewEnd - w->viewStart) / 4 >= 2 && w->selEnd > w->selStart && w->selStart >= 0)
        {
            int32_t margin = int32_t((int64_t(w->selEnd) - w->selStart) * 5 / 100);
            Redraw(w, w->selStart - margin, w->selEnd + margin);
            AWM_StoreSelectionState(w);
        }
        break;
    case 6:
        Redraw(w, 0, length);
        break;
    case 7:
        // Sample level: half the window's width in frames, a quarter of it each side of the
        // selection start, kept inside the document.
        if (w->window)
        {
            Rect port = *CA_GetPortRect(w->window);
            const int64_t quarter = (port.right - port.left) / 4, span = 2 * quarter;
            int64_t start = int64_t(w->selStart) - quarter;
            if (start + span > length)
                start = length - span;
            start = std::max<int64_t>(start, 0);
            const int64_t end = std::min<int64_t>(start + span, length);
            w->wholeShown = 0;
            w->redrawMode = -1;
            RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);
            RUR_UpdateWinSlider(w);
            RUR_ThumbWinSlider(w);
            AWM_StoreSelectionState(w);
        }
        break;
    case 20:
        RUR_DoMarkersFromTempo();
        break;
    default:
        break; // the other items are kept disabled until their routines exist
    }
    return 1;
}

int16_t DoAudioMenu(int16_t item)
{
    switch (item)
    {
    case 1: // Stop+Rewind: stops everything queued (the rewind comes with the Transport)
        while (numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        break;
    case 3: // Play Selection: the current document's selection, or from it to the end
        if (RURWin* w = Current(); w && w->editList)
        {
            const int32_t length = w->editList->length;
            int32_t loopStart = -1, loopEnd = -1;
            const bool loop = w->loopCount > 0 && w->loopPlayback &&
                              (loopStart = FindMarker(w, w->loops[0].startMarkerID)) >= 0 &&
                              (loopEnd = FindMarker(w, w->loops[0].endMarkerID)) >= 0;
            int32_t end = length;
            if (loop)
                end = kbdOPT ? w->selEnd : kPlayUntilStopped;
            else if (w->selEnd > w->selStart && !kbdSHIFT)
                end = w->selEnd;
            if (!loop)
                loopStart = loopEnd = -1;
            if (RUR_AQAdd(w, w->selStart, end, 0, 1.0f, loopStart, loopEnd) == 0)
                RUR_TaskManager();
        }
        break;
    case 12: // Meters...
        DoMIDIMetersDialog();
        break;
    default:
        break; // the other items come with recording and the driver's transport controls
    }
    return 1;
}

int16_t DoOptionMenu(int16_t item)
{
    switch (item)
    {
    case 5:
        scrollWhilePlay = !scrollWhilePlay;
        break;
    case 6:
        animateWhilePlay = !animateWhilePlay;
        break;
    case 7:
        gComputeFileMax = !gComputeFileMax;
        break;
    case 8:
        showEdits = !showEdits;
        if (MenuHandle m = RUR_Menu(kOptionsMenuID))
            CheckMenuItem(m, 8, showEdits);
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].redrawMode = -1;
        break;
    case 9:
        gShowMarkerTimes = !gShowMarkerTimes;
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].redrawMode = -1;
        break;
    case 13:
        autoImportDualMono = !autoImportDualMono;
        break;
    case 14:
        gAutoLatency = !gAutoLatency;
        break;
    case 15:
        if (numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin)
            RUR_EditAudioInfo(&gafmWin[currRURWin]);
        break;
    case 18:
        gAutoSnap = !gAutoSnap;
        break;
    case 20:
        gKeyboardMIDI = !gKeyboardMIDI;
        break;
    case 24:
        gOpenOnLaunch = !gOpenOnLaunch;
        break;
    default:
        break;
    }
    HiliteMenu(0);
    return 1;
}

int16_t DoLocationMenu(int16_t)
{
    return 1; // centring the view on a marker comes with the document windows
}

int32_t RUR_Preroll(double rate, int32_t position)
{
    double v = position - prerollTime / 1000.0 * rate;
    return v < 0 ? 0 : int32_t(v);
}

int32_t RUR_Postroll(double rate, int32_t position)
{
    double v = position + postrollTime / 1000.0 * rate;
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

int32_t RUR_ComputeOpenMax(const RURWin* window)
{
    if (!window->editList)
        return 0;
    int32_t length = window->editList->length;
    double rate = window->editList->rate > 0 ? window->editList->rate : 44100.0;
    if (float(length / rate) > OpenDocumentMaxSeconds)
        return int32_t(OpenDocumentMaxSeconds * rate);
    return length;
}

std::string RUR_NextNumberedName(const std::string& name)
{
    size_t first = 0;
    while (first < name.size() && !std::isdigit(static_cast<unsigned char>(name[first])))
        ++first;
    if (first == name.size())
        return name;
    long long n = 0;
    for (size_t i = first; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && n < 1000000000;
         ++i)
        n = n * 10 + (name[i] - '0');
    return name.substr(0, first) + std::to_string(n + 1);
}

std::vector<int32_t> RUR_TempoSpacings(RURWin* w)
{
    RUR_SortMarkers(w);
    std::vector<int32_t> p;
    for (int i = 0; i < w->markerCount; ++i)
        if (AWM_MarkerIsMarker(w, w->markers[i].markerID))
            p.push_back(w->markers[i].position);
    std::vector<int32_t> spacings;
    for (size_t k = 0; k + 1 < p.size(); ++k)
        if (w->selStart <= p[k] && p[k] <= w->selEnd)
            spacings.push_back(p[k + 1] - p[k]);
    return spacings;
}

bool RUR_TempoFromSpacings(std::vector<int32_t> spacings, double rate, float* tempo)
{
    // Transients at one position give spacings of 0: they carry no tempo, and an average of 0 would
    // make the tempo infinite, which no halving brings into range.
    spacings.erase(std::remove_if(spacings.begin(), spacings.end(), [](int32_t s) { return s <= 0; }),
                   spacings.end());
    if (spacings.size() < 2 || !(rate > 0))
        return false;
    std::sort(spacings.begin(), spacings.end());
    int64_t sum = 0;
    for (int32_t s : spacings)
        sum += s;
    int64_t mean = sum / int64_t(spacings.size());
    if (mean <= 0)
        return false;
    std::vector<int32_t> kept;
    for (int32_t s : spacings)
        if (!(std::fabs(double(s - mean)) / double(mean) > 0.2))
            kept.push_back(s);
    if (kept.empty())
        return false;
    sum = 0;
    for (int32_t s : kept)
        sum += s;
    int64_t average = sum / int64_t(kept.size());
    if (average <= 0)
        return false;
    float t = float(60.0 * rate / double(average));
    if (!std::isfinite(t) || t <= 0)
        return false;
    for (;;)
    {
        while (t > 150.0f)
            t = float(t / 2.0f);
        if (t < 70.0f)
        {
            t = float(t * 2.0f);
            continue;
        }
        break;
    }
    *tempo = t;
    return true;
}
