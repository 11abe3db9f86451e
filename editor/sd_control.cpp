/*
 * Defines two shared settings with their starting values, 92 and false.
 */
#include "editor/sd_control.h"

int16_t gTrackHeight = 92;
Boolean gSlidingDoorsStaggerPref = false;
