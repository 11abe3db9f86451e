#pragma once
// The main loop's flags that the shell's menus, handlers, Apple events and opening read and set, apart
// from rur_dispatch.h so that these need not take in the loop's routines. The loop (rur_dispatch.cpp)
// owns them. Thread: main thread only.

#include <cstdint>

// Passes of the loop still to wait after the launch before the open dialog may show; -1 once done.
extern int16_t gAppOpened;
// The tick of the person's last action (a key, a click, a menu command), and of the last disk sync.
extern uint32_t gLastUserTime, gLastDiskSyncTime;
// Stop every running operation; the space bar holds playback; Caps Lock at the last key event.
extern uint8_t gMasterCancel, SPACE_HELD, gLastKbdALPHA;
// Set by the quit event: the main loop then ends.
extern uint8_t gQuitRequested;
