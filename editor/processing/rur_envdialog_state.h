#pragma once
// The envelope editor's state, a part of the one Processing object (processing.h), apart from
// rur_envdialog.h so that the files that hold the object need not take in the editor's routines.

#include "editor/common/apm_envelope.h"
#include "editor/processing/apm_envfiles.h"
#include "platform/toolbox/Dialogs.h"

#include <utility>
#include <vector>

// Scale kinds: how levels 0 to 1 are labelled.
enum : int16_t
{
    kEnvelopeScalePositive = 0, // 0 % to +100 %
    kEnvelopeScaleNegative = 1, // -100 % to 0 %
    kEnvelopeScaleBipolar = 2,  // -100 % to +100 %
};

// The open dialog's state (only one is open at a time).
struct EnvelopeRun
{
    DialogRef dialog = nullptr;
    Envelope* working = nullptr;
    const Envelope* caller = nullptr; // to choose the reset shape
    Rect box{};                       // item 3, in dialog coordinates
    int16_t scaleKind = kEnvelopeScaleNegative;
    Boolean complement = false;
    int32_t millisecondsScale = 0;
    Boolean showWaveform = false;
    Boolean shapeWaveform = false;
    std::vector<EnvelopePreset> presets;
    // The waveform's lowest and highest sample per column, as fractions of full scale: read once, as
    // the document does not change while the dialog is open; a drag only reshapes them.
    std::vector<std::pair<double, double>> waveform;
};

// The envelope editor's state, held by Processing (processing.h): TheProcessing().envDialog.
struct EnvelopeDialogState
{
    // The selected point (-10 none); it outlives the dialog.
    int16_t lastSegment = -10;
    // What the readout showed last (-1 before it first showed).
    float lastTime = -1.0f, lastAmplitude = -1.0f;
    EnvelopeRun sRun;
};
