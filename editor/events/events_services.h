#pragma once
// The wiring of the event handlers: InstallEventServices installs every hook through which a lower layer
// (the windows, the playlist window) reaches this one. The program's start-up calls it once, after the
// layers below have installed theirs (InstallZephServices), before anything can call those hooks.

void InstallEventServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallEventServices only.
void RUR_InstallWinMenuHooks(); // rur_win_menus.cpp: RUR_SetScrubTimeChooser
void RUR_InstallWindowEvents(); // window_events.cpp: WindowsUpcalls::Events (what the windows reach of these handlers)
