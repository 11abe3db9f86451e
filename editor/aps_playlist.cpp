/*
 * Defines three global variables with their starting values, without any logic.
 */
#include "editor/aps_playlist.h"

PlaylistRecord* currPL = nullptr;
int16_t plUnitsV = 2;
float gDefaultGapTime = 0.0f;
