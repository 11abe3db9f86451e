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
    kFormatErrorCount // one past the last
};

// The message of a code; null for a code outside the table.
const char* RUR_FormatErrorText(int16_t code);
// Shows the message (with detail, when given, after it). 0.
int16_t RUR_ReportFormatError(int16_t code, const char* detail = nullptr);
