#pragma once
// The private call between Marlo and Zeph's plug-in host: Marlo sends audioMasterCurrentId with this
// code as the value, and Zeph's host answers with the same code, so each side knows the other.
// Other hosts answer what they will; Marlo does not depend on the answer.

#include "platform/vst/vst2.h"

constexpr int32_t kZephHostHandshake = VstFourCC('Z', 'p', 'h', 'M');
