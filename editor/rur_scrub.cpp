/*
 * Keeps the scrub state and the play position for document windows: starting a scrub sets the
 * mode, block size and position, each step moves the position, and stopping clears only the
 * running flag.
 */
#include "editor/rur_scrub.h"

#include "editor/rur_playqueue.h"
#include "editor/rur_prefs.h"
#include "editor/rur_sm.h"

uint8_t SCRUBBING = 0, SCRUB_WITH_JOG = 0, scrubbingMode = 1;
int32_t dbScrubIncSize = 0;

namespace
{

constexpr int16_t kOutputDeviceThird = -1441;

} // namespace

int32_t GetScrubTime(int16_t item)
{
    static const int32_t kTimes[] = {10, 15, 25, 45, 60, 80, 150, 300, 600, 800};
    return item >= 1 && item <= 10 ? kTimes[item - 1] : 25;
}

int16_t RUR_StartScrub(RURWin* w, int32_t frame, float)
{
    if (!w || !w->editList)
        return -1;
    scrubbingMode = ScrubbingTime == 10 ? 0 : 1;
    // This output forces block mode even when item 10 chose tape style.
    if (gSoundOutputDevice == kOutputDeviceThird)
        scrubbingMode = 1;
    // Item 4 gives 45 ms, so at a rate of 44100 a block is 1984 frames, the fraction dropped.
    dbScrubIncSize = int32_t(w->editList->rate * GetScrubTime(ScrubbingTime) / 1000.0);
    gPosition = frame;
    SCRUBBING = 1;
    return 0;
}

void RUR_ScrubAt(RURWin* w, int32_t position, float)
{
    gPosition = position;
    if (w && w->editList)
        WT_UpdateTime(position, int32_t(w->editList->rate));
}

void RUR_StopScrub()
{
    SCRUBBING = 0;
}

