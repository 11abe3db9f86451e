#pragma once
// Sample access and the windowed-sinc sample-rate converter used by Change Pitch and the playlist
// bounce. The access layer reads a document one sample at a time as a double and writes results one
// sample at a time into a workspace file: a pass is prepared, values are pulled and pushed one by one,
// and the pass is completed, which flushes the last buffered values and frees the buffers. One pass
// at a time (its state is RateConvertState's); main thread only.
//
// A read turns a word s into s / (0.9970231 x M), M the full scale of the width (32767, 8388607,
// 2147483647); a write clamps to [-1, 1], multiplies by M and truncates.

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "editor/common/rur_types.h"
#include "editor/processing/rur_srateconvert_state.h"

// The quality every conversion that writes a user's file runs at: the band-limited converter's top
// quality (see RUR_ConvertSampleRate).
constexpr int16_t kCARLTopQuality = int16_t(orvel::kBandLtdTopQuality);

// Allocates the cleared write buffer of 32768 frames (unless one is allocated) and starts a pass
// reading from startFrame. 1 when ready; 0, with no buffer left allocated, when memory runs out.
uint8_t RURPrepareCARLEmulation(int32_t startFrame, int16_t channels, int16_t bits);
// The next sample of a mono document at *out: 1, or -1 (out untouched) at the document's end.
int16_t RURGetDouble(RURWin* win, double* out);
// Called twice a frame: the left sample (reading the frame), then the right one. -1 on both calls of
// the pair at the document's end or when the frame cannot be read.
int16_t RURGetDoubleStereo(RURWin* win, double* out);
// One mono value, or one value of a left-right pair, into the write buffer; full buffers are written
// to the workspace in availRUR[slot].
void RURPutDouble(int16_t slot, double value);
void RURPutDoubleStereo(int16_t slot, double value);
// Writes the buffered frames to availRUR[slot] at ceLastWritePos; the write's result (true when
// there was nothing to write).
Boolean RURFlushCEWriteBuffer(int16_t slot);
// Flushes (unless slot is -1) and frees the pass's buffers.
void RURCompleteCARLEmulation(int16_t slot);

// The status of a conversion.
constexpr int16_t kCARLDone = 0;
// Cancelled by the user, or stopped for lack of memory after its message: the caller deletes the
// workspace in both cases.
constexpr int16_t kCARLStopped = 2;

// Converts the document from startFrame (up to endFrame input frames read) to newRate into the
// workspace in availRUR[slot], from its frame 0. quality 1..100 sets the filter's length (others give
// the short default table), except that quality 10, the one every caller passes, runs the band-limited
// converter at its top quality (orvel::kBandLtdTopQuality): unity gain, flat to 20 kHz and its stop
// band 120 dB down and more from the lower Nyquist frequency on. kCARLDone or kCARLStopped.
int16_t RUR_ConvertSampleRate(RURWin* win, int32_t startFrame, int32_t endFrame, double newRate,
                              int16_t quality, int16_t slot);
int16_t RUR_ConvertSampleRateStereo(RURWin* win, int32_t startFrame, int32_t endFrame, double newRate,
                                    int16_t quality, int16_t slot);

// count values of a Kaiser window of the given length from its centre: values[i] =
// ino(beta sqrt(1 - 4c^2 / (length - 1)^2)) / ino(beta), c = i when odd is non-zero, else i + 0.5.
void kaiser(int32_t length, double* values, int32_t count, int32_t odd, float beta);
// The modified Bessel function I0 by its power series, stopping once a term falls below 1e-8 of the sum.
double ino(double x);
