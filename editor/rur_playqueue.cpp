/*
 * Keeps the play requests packed at the front of audio_Q, with numAQ as their count, and moves a
 * document's view to follow a frame. Stopping an entry only marks it; deleting it closes the gap,
 * so the indexes of later entries drop by one.
 */
#include "editor/rur_playqueue.h"

#include "editor/dialog_utils.h"
#include "editor/rur.h"
#include "editor/rur_aq.h"
#include "editor/rur_errors.h"
#include "editor/rur_sm.h"
#include "editor/rur_win.h"
#include "editor/rur_win_view.h"

#include <algorithm>
#include <cstring>

AQEvent audio_Q[kMaxAQEvents];
int16_t currAQ = 0;
int32_t gPosition = 0;
int32_t gTransportShownFrames = 0, gTransportShownRate = 0;

int16_t RUR_AQAdd(RURWin* source, int32_t start, int32_t end, int16_t mode, float rate, int32_t loopStart,
                  int32_t loopEnd)
{
    // Checked only when both marker indexes are valid, so -1 queues without a loop. Markers at
    // 1000 and 1127 are refused, 1000 and 1128 pass, and an end before its start is refused too.
    if (source && loopStart >= 0 && loopEnd >= 0 && loopStart < source->markerCount &&
        loopEnd < source->markerCount &&
        int64_t(source->markers[loopEnd].position) - source->markers[loopStart].position < 128)
    {
        ErrMessText("Zeph™ cannot play a loop that has less than 128 samples", 0);
        return -1;
    }
    const int16_t n = numAQ.load();
    if (n >= kMaxAQEvents)
    {
        ErrMessText("Zeph™ cannot queue more than 29 play requests.", 0);
        return -1;
    }
    // The entry is filled before the count is raised to include it.
    audio_Q[n] = AQEvent{source, loopStart, loopEnd, start, end, mode, rate, 0};
    numAQ.store(int16_t(n + 1));
    return 0;
}

void RUR_AQStop(int16_t index)
{
    if (index >= 0 && index < numAQ.load())
        audio_Q[index].state = 1;
}

void RUR_AQDelete(int16_t index)
{
    const int16_t n = numAQ.load();
    if (index < 0 || index >= n)
        return;
    // Deleting index 1 of 4 moves two entries down and clears slot 3.
    std::memmove(&audio_Q[index], &audio_Q[index + 1], size_t(n - index - 1) * sizeof(AQEvent));
    audio_Q[n - 1] = AQEvent{};
    numAQ.store(int16_t(n - 1));
}

void AWM_CenterPlaytimeInWindow(RURWin* w, int32_t frame, Boolean force)
{
    if (!w || !w->editList)
        return;
    const int64_t length = w->editList->length;
    const int64_t width = int64_t(w->viewEnd) - w->viewStart;
    const int64_t shift = int64_t(frame) - (w->viewStart + width / 2);
    if (!force && (shift <= 0 || w->viewEnd >= length))
        return;
    // A view of 1000 to 3000 and frame 2500 give a shift of 500, so 1500 to 3500. In a document of
    // 3200 frames the end clamps to 3200, the width shrinks to 1700 and the view stays put.
    const int64_t start = std::clamp<int64_t>(w->viewStart + shift, 0, length);
    const int64_t end = std::clamp<int64_t>(w->viewEnd + shift, 0, length);
    if (end - start != width || shift == 0)
        return;
    w->redrawMode = -1;
    if (!w->window)
        return;
    Rect port = *CA_GetPortRect(w->window);
    RUR_DrawSamplesInWindow(w, w->window, &port, start, end, w->editList->channels, nullptr);

    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
}
