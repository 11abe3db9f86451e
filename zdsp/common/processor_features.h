#pragma once
// How the processor type is worked out from the system's feature settings, apart from where the
// answers come from, so that the rule can be checked with made-up machines.

#include <cstdint>

namespace orvel::dsp_detail
{

// Answers one feature setting ("hw.optional.sse" ...): true with its value when the system has it.
using FeatureQuery = bool (*)(const char* name, int32_t& value);

// The library's type: AltiVec, then SSE, then SSE2 are asked in turn; each setting the system knows
// overwrites the answer before it (with its type when present, else with 0), and 0 at the end means 1.
long ProcessorTypeFromFeatures(FeatureQuery query);

// The editor's build: 2 when the processor has a vector unit, else 1.
long EditorProcessorTypeFromFeatures(FeatureQuery query);

// This machine's answers.
bool QuerySystemFeature(const char* name, int32_t& value);

} // namespace orvel::dsp_detail
