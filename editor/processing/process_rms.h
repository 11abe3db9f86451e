#pragma once
// Level measurement of a document's frame range in one pass: the largest sample magnitude and where it
// first occurs, and the mean power in decibels, for the left channel, the right one or both. Normalize
// scales by the peak, the gain dialog's Clipguard sets the largest gain that does not clip from it.
// Thread: main thread (it shows the progress display and reads through the document's edit list).

#include "editor/common/rur_types.h"

// Frames the measurement reads at a time.
constexpr int32_t kMaxAmpBlockFrames = 16384;
// The level given for silence (no power at all).
constexpr double kSilenceLevel = -144.0;

// Measures frames [start, end) of the document. channels: 0 the left, 1 the right, 2 both; every
// sample of a one-channel document counts whatever channels says. Samples are in the document's
// integer scale (16-bit values up to 16 bits, 24-bit values for 24 bits, 32-bit values for 32). The
// result is the largest magnitude (that of the most negative 32-bit value, which has no positive
// counterpart, is held at 2,147,483,647), *peakFrame the first frame with it (unchanged for silence),
// *level the mean power of the samples scaled to +-1 in dB (kSilenceLevel for silence; for two
// channels and channels 2 the average of the two channels' levels). -1 when the user stopped the
// search in the progress display, or when the audio could not be read (after the disk-error message):
// *level is then not set.
int32_t RUR_FindMaxAmp(RURWin* window, int32_t start, int32_t end, int32_t* peakFrame, int16_t channels,
                       double* level);
