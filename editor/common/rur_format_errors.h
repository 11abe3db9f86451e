#pragma once
// The refusals of the file-format readers and of saving: one name and one message each, so every
// damaged file gets its own clear reason and a test can walk the whole table.

#include "editor/common/rur_types.h"

#include <string>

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
    kFormatMovieDataCut,
    kFormatAIFFSampleSize,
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

// While an open reads a file, the readers' messages name it: the open names the file (its whole UTF-8
// name) for as long as this lives; the name it replaced comes back after.
class RUROpeningFileName
{
public:
    explicit RUROpeningFileName(std::string name);
    ~RUROpeningFileName();
    RUROpeningFileName(const RUROpeningFileName&) = delete;
    RUROpeningFileName& operator=(const RUROpeningFileName&) = delete;

private:
    std::string mPrevious;
};
// The file an open is reading, or empty.
const std::string& RUR_OpeningFileName();
// What the person can do about a refusal to open (a sentence), or null for a code that refuses nothing
// (a note about a file that opened, a save's message) or that says it already.
const char* RUR_FormatErrorAdvice(int16_t code);

// A code's message as shown: while an open reads a file, with the file's name in front and the advice after.
// Without advice, for a message that holds its advice itself (before a code in brackets that ends it).
std::string RUR_OpeningMessage(int16_t code, std::string message, bool advise = true);
// The message of a code; null for a code outside the table.
const char* RUR_FormatErrorText(int16_t code);
// Shows the message (with detail, when given, after it). While an open reads a file the message begins
// with the file's name in quotes and, for a refusal, ends with what the person can do. 0.
int16_t RUR_ReportFormatError(int16_t code, const char* detail = nullptr);
