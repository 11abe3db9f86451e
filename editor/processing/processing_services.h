#pragma once
// The wiring of the processing layer: InstallProcessingServices installs every hook through which a lower
// layer (or the platform) reaches this one. The program's start-up calls it once, after the layers below have
// installed theirs (InstallZephServices), before anything can call those hooks.

void InstallProcessingServices();

// Each file's share of it: installs the hooks that file provides. Called by InstallProcessingServices only.
void APM_InstallPollHooks();           // apm_poll_hooks.cpp: WindowsUpcalls::Processing
void RUR_InstallBatchLogHooks();       // rur_batch.cpp: CommonUpcalls::Processing
void APM_InstallEnvelopeFileHooks();   // apm_envfiles.cpp: APS_SetEnvelopePresetLoader
