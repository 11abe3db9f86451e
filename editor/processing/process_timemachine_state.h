#pragma once
// Change Duration's state, a part of the one Processing object (processing.h), apart from
// process_timemachine.h so that the files that hold the object need not take in the concern's routines.

#include <cstdint>

struct TICESettings;

// The Change Duration dialog, installed by the shell: 0 for OK with the settings updated, -1 for
// Cancel.
using TICEDialogHook = int16_t (*)(TICESettings* settings);

// Change Duration's installed dialog, held by Processing (processing.h): TheProcessing().timeMachine.
struct TimeMachineState
{
    TICEDialogHook sTICEDialog = nullptr;
};
