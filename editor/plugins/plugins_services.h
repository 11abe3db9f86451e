#pragma once
// The wiring of the plug-in hosts: InstallPluginServices installs every hook through which a lower layer (or
// the platform) reaches this one. The program's start-up calls it once, after the layers below have installed
// theirs (InstallZephServices), before anything can call those hooks.

void InstallPluginServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallPluginServices only.
void APM_InstallGenericViewHooks(); // apm_auwin.cpp: SetGenericViewHooks
void RUR_InstallVSTHostHooks();     // rur_vsthost.cpp: ProcessingUpcalls::Plugins, WindowsUpcalls::Plugins
