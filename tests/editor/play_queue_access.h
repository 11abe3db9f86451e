#pragma once
// The play queue's own state, for tests that set up or inspect queue entries, the count and the
// play position directly (the editor outside playback goes through rur_playqueue.h).

#include "editor/playback/rur_playqueue_internal.h"
