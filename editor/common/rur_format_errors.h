#pragma once
// The refusals of the file-format readers and of saving: one name and one message each, so every
// damaged file gets its own clear reason and a test can walk the whole table.

#include "editor/common/rur_types.h"

enum RURFormatError : int16_t
{
    kFormatInvalidFile = 1,
    kFormatAIFFChannels,
    kFormatAIFFBits,
    kFormatCommonTooShort,
    kFormatMarkersPastChunk,
    kFormatRegionsPastChunk,
    kFormatTooLong,
    kFormatWaveCompressed,
    kFormatWaveChannels,
    kFormatWaveBits,
    kFormatWaveFormatTooShort,
    kFormatWaveNoData,
    kFormatCuePastChunk,
    kFormatSaveFailed,
    kFormatSaveAborted,
    kFormatSavePlaying,
    kFormatSaveTargetInUse,
    kFormatSaveKeptTemporary,
    kFormatNotEnoughDiskSpace,
    kFormatOriginalBusy,
    kFormatParisHeader,
    kFormatParisChannels,
    kFormatNeedsSoundManager,
    kFormatCompressorError,
    kFormatCompressionNoMemory,
    kFormatConverterError,
    kFormatCompressedUnreadable,
    kFormatSDIIOpenResource,
    kFormatSDIIUseResource,
    kFormatSDIINoSampleSize,
    kFormatSDIIBits,
    kFormatSDIINoRate,
    kFormatSDIINoChannels,
    kFormatSDIIChannels,
    kFormatSDIIResourceError,
    kFormatSDIITooManyMarkers,
    kFormatSDIIMarkerName,
    kFormatSDIIRegionRecord,
    kFormatSDIISaveInPlace,
    kFormatSystem7NoMemory,
    kFormatSystem7Create,
    kFormatSystem7Open,
    kFormatWaveNoFormat,
    kFormatParisRate,
    kFormatFloatClipped,
    kFormatDamaged,
    kFormatRateOutOfRange,
    kFormatSaveSourceUnreadable,
    kFormatSaveWriteFailed,
    kFormatMovieChannelsMixed,
    kFormatWaveTooManyCues,
    kFormatAIFCUnknownCompression,
    kFormatWaveDataCut,
    kFormatAIFFDataCut,
    kFormatErrorCount // one past the last
};

// The sample rates a sound file may declare to be opened: what the players can sound and every time
// read-out can divide by. The Sound Manager's channels play any rate by interpolation, but a rate of a
// few hertz or of many megahertz is a damaged header, never audio, and its times and sizes overflow.
constexpr double kLowestFileRate = 1000.0;
constexpr double kHighestFileRate = 768000.0;
inline bool RUR_FileRateAcceptable(double rate)
{
    return rate >= kLowestFileRate && rate <= kHighestFileRate; // false for NaN too
}

// The message of a code; null for a code outside the table.
const char* RUR_FormatErrorText(int16_t code);
// Shows the message (with detail, when given, after it). 0.
int16_t RUR_ReportFormatError(int16_t code, const char* detail = nullptr);
