#pragma once
// The wiring of the event handlers: InstallEventServices installs every interface through which a lower
// layer (playback, the windows, the playlist window) reaches this one: playback's and the windows'
// interfaces (PlaybackUpcalls::Events, WindowsUpcalls::Events) whole. The program's start-up calls it
// once, after the layers below have installed theirs (InstallZephServices), before anything can call
// them; an interface left incomplete stops the program there (RUR_RefuseToStart).

#include "editor/playback/playback_upcalls.h"

void InstallEventServices();

// Each file's share of it: fills in the members of the interfaces that file provides. Called by
// InstallEventServices only.
void RUR_InstallWinMenuHooks(PlaybackUpcalls::Events& playback); // rur_win_menus.cpp: chooseScrubTime
void RUR_InstallWindowEvents(); // window_events.cpp: WindowsUpcalls::Events (what the windows reach of these handlers)
