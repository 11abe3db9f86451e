/*
 * Marks the places where sound sets in after quiet, and searches for the level that spaces those
 * marks most evenly. RUR_ThresholdDialog tries a series of levels; for each one
 * RUR_MakeThresholdMarkersBelow replaces the markers of the pass before, and GradeThisThreshold
 * scores the result. The best level is then run once more and the whole becomes one undo step. The
 * passes share gLastMarkerInsert, which must hold the marker count from before the first pass,
 * because everything from that index up is deleted.
 */
#include "editor/processing/process_threshold.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_open_docs.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/processing.h"
#include "editor/windows/rur_win_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

int64_t ThresholdMagnitude(int32_t v)
{
    return std::llabs(int64_t(v));
}

// A base level a little under a fifth of full scale at the document's word length.
int32_t BaseLevel(int16_t bits)
{
    if (bits <= 16)
        return 6550;
    return bits <= 24 ? 1676800 : 429260500;
}

} // namespace

void RUR_MakeThresholdMarkersBelow(RURWin* win, int32_t start, int32_t end, float minQuiet, int32_t threshold,
                                   const char* name, Boolean redraw)
{
    if (!win || !win->editList)
        return;
    // Clears the previous pass from the top index down: with 12 markers and gLastMarkerInsert at
    // 5, indexes 11 to 5 go and the first five entries stay.
    while (win->markerCount > TheProcessing().threshold.gLastMarkerInsert && win->markerCount > 0)
        RUR_DeleteMarker(win, int16_t(win->markerCount - 1));
    const double rate = win->editList->rate > 0 ? win->editList->rate : 44100.0;
    const float b = float(kOverviewBlock / rate);
    const int32_t blocks = end > start ? int32_t((int64_t(end) - start) / kOverviewBlock) : 0;
    const bool stereo = win->editList->channels == 2;
    // Quiet at the very start of the range already counts as long enough.
    float quiet = minQuiet;
    // Starts false although quiet starts full: a range that opens with sound gets no marker there,
    // while a single quiet block before the first sound is enough to arm.
    bool armed = false;
    int32_t number = 0;
    // A block outside every edit leaves the values of the last block read.
    int32_t lMin = 0, lMax = 0, rMin = 0, rMax = 0;
    for (int32_t i = 0; i < blocks; ++i)
    {
        const int32_t p = std::max<int32_t>(0, int32_t(int64_t(start) + int64_t(kOverviewBlock) * i));
        RUR_GetReduxPoint(win, p, 0, &lMin, &lMax);
        int64_t mn = ThresholdMagnitude(lMin), mx = ThresholdMagnitude(lMax);
        if (stereo)
        {
            RUR_GetReduxPoint(win, p, 1, &rMin, &rMax);
            mn = (mn + ThresholdMagnitude(rMin)) / 2;
            mx = (mx + ThresholdMagnitude(rMax)) / 2;
        }
        if (std::max(mn, mx) < threshold)
        {
            quiet += b;
            if (quiet >= minQuiet)
                armed = true;
            continue;
        }
        if (armed)
        {
            // At the start of the last quiet block before the onset.
            const float before = std::max(0.0f, float(i - 1) * b);
            // At 44100 Hz, with start 0 and the onset in block 10, before is 9 blocks or about
            // 0.052 s, which gives a frame near 2304; gSludgeAttack is then added in frames.
            const int32_t frame =
                int32_t(double(start) + rate * double(before) + TheProcessing().threshold.gSludgeAttack);
            char text[300];
            std::snprintf(text, sizeof text, "%s %02d", name, ++number);
            if (RUR_NewMarker(win, frame, text, 1, 0) == -1)
                break; // the marker table is full
        }
        quiet = 0;
        armed = false;
    }
    // The index comes from pointer subtraction, so with redraw set win must be an element of
    // gafmWin.
    if (redraw)
        UpdateWindow(int16_t(win - gafmWin), true);
}

// Grades evenness from 0 to 100 as the share of intervals within 20% of the mean. For 100, 100,
// 100, 100 and 200 the mean is 120; the 200 is a stray and four of five remain, so the grade is
// 80. Fewer than four remaining gives 0.
int16_t RUR_GradeIntervals(const int32_t* intervals, int32_t count)
{
    if (count <= 1)
        return 0;
    std::vector<int64_t> d(intervals, intervals + count);
    std::sort(d.begin(), d.end());
    int64_t sum = 0;
    for (int64_t v : d)
        sum += v;
    // The mean of all of them, kept while the strays are removed.
    const int64_t m = sum / count;
    if (m <= 0)
        return 0;
    const auto stray = [m](int64_t v) { return std::fabs(double(v - m)) / double(m) > 0.2; };
    d.erase(std::remove_if(d.begin(), d.end(), stray), d.end());
    if (d.size() < 4)
        return 0;
    return int16_t(100.0 * double(d.size()) / double(count));
}

// Measures from each marker inside the selection to the next one in the table, which may itself
// lie past the selection. Markers that were there before the search count as well.
int16_t GradeThisThreshold(RURWin* win)
{
    if (!win || win->markerCount <= 0)
        return 0;
    const int32_t from = std::min(win->selStart, win->selEnd), to = std::max(win->selStart, win->selEnd);
    std::vector<int32_t> intervals;
    for (int16_t k = 0; k + 1 < win->markerCount; ++k)
    {
        const int32_t at = win->markers[k].position;
        if (at >= from && at <= to)
            intervals.push_back(win->markers[k + 1].position - at);
    }
    return RUR_GradeIntervals(intervals.data(), int32_t(intervals.size()));
}

void RUR_ThresholdDialog(RURWin* win, Boolean)
{
    if (!win || !win->editList)
        return;
    TheProcessing().threshold.gWin = win;
    TheProcessing().threshold.gLastMarkerInsert = win->markerCount;
    const int32_t selStart = win->selStart, selEnd = win->selEnd;
    TheProcessing().threshold.gTS = std::min(selStart, selEnd); // a selection made leftwards too
    TheProcessing().threshold.gTE = std::max(selStart, selEnd);
    std::snprintf(TheProcessing().threshold.gMarkerPrefix, sizeof TheProcessing().threshold.gMarkerPrefix,
                  "%s", "Region");
    // The first byte is the length, 12. The literal is split because the A would otherwise be read
    // as another hex digit of the escape.
    static const unsigned char kText[] = "\x0c"
                                         "Analyzing...";
    APM_ProgressInitiate(0, 48, 10, kText, false);
    RUR_SortMarkers(win);
    const int32_t base = BaseLevel(win->bits);
    int16_t best = 0;
    float bestG = 1.666f;
    // Because g stays below 5, the level fits the word length: 5 x 6550 is 32750, under 32767, and
    // the 32-bit product also stays inside int32_t. Stopping the search keeps the best level so
    // far, or 1.666 when none scored.
    for (float g = 0.25f; g < 5.0f; g += 0.05f)
    {
        if (APM_ProgressUpdate(int32_t(10.0f * (g - 0.25f))) == 2)
            break;
        RUR_MakeThresholdMarkersBelow(win, TheProcessing().threshold.gTS, TheProcessing().threshold.gTE,
                                      TheProcessing().threshold.gTaduration, int32_t(g * float(base)),
                                      TheProcessing().threshold.gMarkerPrefix, 0);
        const int16_t grade = GradeThisThreshold(win);
        // A tie keeps the lower level, which was tried first.
        if (grade > best)
        {
            best = grade;
            bestG = g;
        }
    }
    APM_ProgressFinish();
    TheProcessing().threshold.gThreshAPosition = int32_t(bestG * float(base));
    // Needed because the markers now in place belong to the last level tried, not the best one.
    RUR_MakeThresholdMarkersBelow(win, TheProcessing().threshold.gTS, TheProcessing().threshold.gTE,
                                  TheProcessing().threshold.gTaduration,
                                  TheProcessing().threshold.gThreshAPosition,
                                  TheProcessing().threshold.gMarkerPrefix, 1);
    win->selStart = selStart;
    win->selEnd = selEnd;
    RUR_WinMakeUndoable(win, "Threshold", TheProcessing().threshold.gTS,
                        TheProcessing().threshold.gTE - TheProcessing().threshold.gTS, 0);
}
