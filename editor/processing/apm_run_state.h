#pragma once
// The run path's state, a part of the one Processing object (processing.h), apart from apm_run.h so that
// the files that hold the object need not take in the concern's routines.

#include <cstdint>

// What the run path needs of the shell above it, installed as the program starts.
struct APMRunHooks
{
    // Runs a menu command (its MenuCommand); the dispatcher's result.
    int32_t (*doCommand)(int32_t command);
    // Shows the entry's main-toolbar button pressed (state 4) or normal (1).
    void (*activateToolbarItem)(int32_t ID, int16_t state);
};

// The run path's state, held by Processing (processing.h): TheProcessing().run.
struct ProcessRunState
{
    APMRunHooks sHooks{};
};
