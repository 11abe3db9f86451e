/*
 * Measures the tempo of the current document's selection from onset markers that exist only while
 * it runs. DoGuessTempo has the threshold detection place them, copies their distances into a
 * plain vector through RUR_TempoSpacings, then undoes the marking before any result is shown.
 * RUR_TempoFromSpacings works on those numbers alone, so it needs no document. The distances must
 * be read before the undo, which takes the markers away.
 */
#include "editor/shell/rur_guesstempo.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/process_threshold.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/windows/rur_win_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

void DoGuessTempo()
{
    if (currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return;
    RURWin* w = &gafmWin[currRURWin];
    // The document's own markers are cleared out of the detection's way, as one undo step.
    const bool cleared = w->markerCount > 0;
    if (cleared)
        DoEditMenu(14);
    RUR_ThresholdDialog(w, 0);
    const std::vector<int32_t> spacings = RUR_TempoSpacings(w);
    RUR_WinUndo(w);
    // Undo runs backwards: the detection's step went first, so this second one brings back the
    // document's own markers.
    if (cleared)
        RUR_WinUndo(w);
    UpdateWindow(currRURWin, 0);

    float tempo = 0;
    if (!RUR_TempoFromSpacings(spacings, w->editList->rate, &tempo))
    {
        ErrMessText(
            "Zeph™ was unable to determine the tempo of this selection.  Try selecting more audio (at "
            "least one bar), or a portion of the audio where the beat is more obvious.",
            0);
        return;
    }
    char text[128];
    std::snprintf(text, sizeof text, "The tempo is %4.2f beats per minute.", double(tempo));
    Str255 message, ok, loop;
    PStrFromUTF8(text, message);
    PStrFromUTF8("OK", ok);
    PStrFromUTF8("Loop it!", loop);
    if (RUR_StandardAlert(1, 0, message, nullptr, ok, loop) == 2)
        LoopVeskDoWork();
}

std::vector<int32_t> RUR_TempoSpacings(RURWin* w)
{
    RUR_SortMarkers(w);
    std::vector<int32_t> p;
    for (int i = 0; i < w->markerCount; ++i)
        if (AWM_MarkerIsMarker(w, w->markers[i].markerID))
            p.push_back(w->markers[i].position);
    std::vector<int32_t> spacings;
    // The last marker has no successor and gives no spacing. Only the earlier marker of a pair
    // must lie in the selection: markers at 1000, 2000 and 5000 with a selection of 1000 to 2000
    // give 1000 and 3000.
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
    // Written as a negation so that a NaN rate is refused too.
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
    // Four spacings of 22050 and one of 44100 have the mean 26460; 22050 is about 17 % off and
    // stays, 44100 is 67 % off and goes. At a rate of 44100 the rest give 120.
    for (int32_t s : spacings)
        if (!(std::fabs(double(s - mean)) / double(mean) > 0.2))
            kept.push_back(s);
    // Spacings of 100 and 1000 have the mean 550, and both lie too far from it.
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
    // This ends because doubling a value below 70 stays below 140, and halving one above 150 stays
    // above 75: 240 becomes 120, 40 becomes 80.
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
