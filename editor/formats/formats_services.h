#pragma once
// The wiring of the formats layer: InstallFormatServices installs every hook through which a lower layer (or
// the platform) reaches this one. The program's start-up calls it once, after the layers below have installed
// theirs (InstallZephServices), before anything can call those hooks.

void InstallFormatServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallFormatServices only.
void RUR_InstallCompressionHooks(); // rur_compression.cpp: RUR_SetCompressedForgetter
