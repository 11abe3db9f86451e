#pragma once
// The time and pitch kit: a streaming stretcher that changes the duration and the pitch of
// de-interleaved float audio block by block, giving a fixed number of output frames per block and
// asking each time how many input frames the next block needs. Mode 0 favours speed, mode 1 quality.
// One instance is used by one thread at a time; it allocates, so never on the audio thread.

#include <cstdint>

struct ElastiqueInstance;
using ElastiqueHandle = ElastiqueInstance*;

// The error codes besides 0 (success).
constexpr int kElastiqueBadParameter = 1;
constexpr int kElastiqueOutOfMemory = 2;
constexpr int kElastiqueNoInstance = 3;
constexpr int kElastiqueInputTooLarge = 4;
constexpr int kElastiqueStarved = 5;

// What an error code means, in a sentence; null for 0 and for codes the kit does not give.
const char* Elastique_ErrorText(int code);

// The most input frames one block may ask for, whatever the factors: enough for the first block of a
// stretch to 1/20 to meet the finer engine's latency at 192 kHz.
constexpr int kElastiqueMaxFramesNeeded = 196608;

// A new instance in *instance giving outFrames output frames per block for channels channels (1 or
// 2) at sampleRate. mode 0 is the faster engine, 1 the finer one. 0, or an error code and a null
// *instance.
int Elastique_CreateInstance(ElastiqueHandle* instance, int outFrames, int channels, int mode,
                             float sampleRate);
// The stretch factor (new length / old length, 1/20 to 20, clamped and written back through stretch)
// and the pitch factor (frequency multiplier, 1/8 to 8) for the following blocks. 0 or an error code.
// Mode 1 runs on the short window of mode 0 from the first factors whose stretch x pitch lies strictly
// between 1/16 and 1/8 (its standard window reads past its own buffer there) to the end of the run:
// from the start when the first factors lie there, else handing over mid-run, the output cross-faded
// over 10 ms.
int Elastique_SetStretchQPitchFactor(ElastiqueHandle instance, float* stretch, float pitch);
// The input frames the next block needs (0 when enough output is already pending), at most
// kElastiqueMaxFramesNeeded.
int Elastique_GetFramesNeeded(ElastiqueHandle instance);
// Processes frames input frames (the number Elastique_GetFramesNeeded gave) and writes outFrames
// frames to each output channel: 0, or an error code. With no input and 0 frames the input has
// ended: the pending output drains, outFrames frames a call (0) until fewer are left (-1). Fewer
// frames than Elastique_GetFramesNeeded gave are the input's last: the kit continues them itself
// (their last stretch repeated), and gives what is left of the output, up to outFrames frames with
// the rest of the block cleared; the drain then gives the remainder. Either way the output ends at
// the input's length times the stretch. With the pitch factor 1 the output starts where the input
// does: each channel's tones take up the input's phases, and its first 10 ms fade in from the input's
// own first frames.
int Elastique_ProcessData(ElastiqueHandle instance, float* const* input, int frames, float* const* output);
// The last output frames, fewer than outFrames, written to each output channel: their number.
int Elastique_FlushBuffer(ElastiqueHandle instance, float* const* output);
// Releases the instance; null does nothing.
void Elastique_DestroyInstance(ElastiqueHandle instance);
// The instances made and not yet destroyed.
int Elastique_LiveInstances();
