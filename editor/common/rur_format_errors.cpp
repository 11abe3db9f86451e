/*
 * Turns the number of a refused open or save, or of a note about a file, into the text the person
 * reads. RUR_ReportFormatError takes the text from the table, adds the detail, and lets
 * RUR_OpeningMessage put the file's name in front and the advice from RUR_FormatErrorAdvice behind
 * before ErrMessText shows it. The name comes from sOpeningName, one shared string that a
 * RUROpeningFileName sets for its lifetime. So an open has to hold such an object while its
 * readers report; with none, messages go out without name or advice.
 */
#include "editor/common/rur_format_errors.h"

#include "editor/common/rur_errors.h"

#include <string>

namespace
{

struct FormatMessage
{
    RURFormatError code;
    const char* text;
};

// Rows are found by their code, not by their position, so their order is free:
// kFormatAIFFSampleSize stands fifth here though it is the last code of the enum. A text that ends
// in a space expects a detail straight after it. The three with %s and %d must be filled in by
// whoever fetches them with RUR_FormatErrorText, because RUR_ReportFormatError only appends and
// would show the marks as they stand. Their %s touches the bracket, so the text put there needs
// its own space at the end.
const FormatMessage kFormatMessages[] = {
    {kFormatInvalidFile,
     "This audio file is either invalid or you do not have adequate permissions to open it."},
    {kFormatAIFFChannels, "Zeph can only work with mono or stereo AIFF files."},
    {kFormatAIFFBits,
     "Zeph™ supports 8, 16, 24, and 32 bit AIFF files.  This file is a different resolution and "
     "cannot be read by Zeph."},
    {kFormatCommonTooShort,
     "This AIFF file is damaged: its common chunk is too short to describe the audio."},
    {kFormatAIFFSampleSize,
     "Zeph™ supports 8, 16, 24, and 32 bit AIFF files.  This file is a different resolution and cannot be "
     "read by Zeph.  It is damaged: its common chunk gives each sample "},
    {kFormatMarkersPastChunk, "This audio file is damaged: its marker list runs past the end of its chunk."},
    {kFormatRegionsPastChunk, "This audio file is damaged: its region list runs past the end of its chunk."},
    {kFormatTooLong, "This audio file is too long for Zeph™ to open."},
    {kFormatWaveCompressed, "Zeph™ does not support compressed WAVE files."},
    {kFormatWaveChannels, "Zeph™ does not support WAVE files with more than 2 channels of audio."},
    {kFormatWaveBits,
     "Zeph™ supports 8, 16, 24, and 32 bit WAVE files.  This file is a different resolution and "
     "cannot be read by Zeph."},
    {kFormatWaveFormatTooShort,
     "This WAVE file is damaged: its format chunk is too short to describe the audio."},
    {kFormatWaveNoData, "This WAVE file is damaged: it has no sample data chunk."},
    {kFormatCuePastChunk, "This WAVE file is damaged: its cue list runs past the end of its chunk."},
    {kFormatSaveFailed, "Zeph™ did not save this audio document!  You may not have enough free space on the "
                        "chosen disk to save this audio document."},
    {kFormatSaveAborted, "Save aborted.  This audio document was not saved."},
    {kFormatSavePlaying,
     "Zeph™ cannot save this audio document while audio is playing.  Please stop playback "
     "before saving this audio document."},
    {kFormatSaveTargetInUse,
     "Zeph™ cannot replace that file: an open audio document, the clipboard or an undo "
     "step still uses it.  Choose another name, or close the documents that use it."},
    {kFormatSaveKeptTemporary, "The existing file is unchanged, and the new audio is kept in the file "},
    {kFormatNotEnoughDiskSpace,
     "There is not enough disk space to save the audio document on this disk.  Please "
     "try again with another disk or make more space available on the drive you are "
     "attempting to save to."},
    {kFormatOriginalBusy,
     "The original audio document is in use by another application.  Use Save As.. or close "
     "the audio document in the other application before saving it with Zeph."},
    {kFormatParisHeader, "This PARIS file is damaged: its header is missing or does not begin with ' paf'."},
    {kFormatParisChannels, "Zeph™ can only work with mono or stereo PARIS files."},
    {kFormatNeedsSoundManager,
     "This operation requires Sound Manager 3.2 or later installed in your System."},
    {kFormatCompressorError,
     "Zeph™ was unable to complete the requested conversion because the Sound Compressor "
     "returned an error."},
    {kFormatCompressionNoMemory,
     "Zeph™ was unable to complete the requested conversion because it ran out of RAM."},
    {kFormatConverterError,
     "Zeph™ was unable to complete the requested conversion because the Sound Converter "
     "returned an error."},
    {kFormatCompressedUnreadable, "Zeph™ could not decode the compressed audio of this file."},
    {kFormatSDIIOpenResource,
     "This Sound Designer II file's resources, which describe its audio, could not be opened.  %s(error "
     "%d)"},
    {kFormatSDIIUseResource,
     "This Sound Designer II file's resources, which describe its audio, could not be used.  %s(error "
     "%d)"},
    {kFormatSDIINoSampleSize,
     "This SDII file is missing resources (sample size)!  Zeph™ can not open this audio document."},
    {kFormatSDIIBits,
     "Zeph™ supports 8, 16, 24 and 32-bit Sound Designer II files.  This file is a different resolution "
     "and cannot be read by Zeph."},
    {kFormatSDIINoRate,
     "This SDII document is missing resources (sample rate)!  Zeph™ can not open this audio document."},
    {kFormatSDIINoChannels,
     "This SDII document is missing resources (channel info)!  Zeph™ can not open this audio document."},
    {kFormatSDIIChannels, "Zeph can only open mono or stereo SDII files."},
    {kFormatSDIIResourceError,
     "Part of this Sound Designer II file's resources could not be read.  %s(Resource error %d)"},
    {kFormatSDIITooManyMarkers,
     "This SDII file holds more than the 1,999 markers a Zeph™ document can keep, and cannot be opened."},
    {kFormatSDIIMarkerName,
     "This SDII file is damaged: a marker name is longer than 255 characters or runs past its list."},
    {kFormatSDIIRegionRecord, "This SDII file is damaged: its region list does not have 56-byte records."},
    {kFormatSDIISaveInPlace, "An error occurred while trying to save this Sound Designer document."},
    {kFormatSystem7NoMemory,
     "Zeph™ does not have enough RAM to save this audio document as a System 7 sound."},
    {kFormatSystem7Create, "Zeph was unable to create a System 7 sound resource."},
    {kFormatSystem7Open, "Zeph was unable to open a System 7 sound resource for saving."},
    {kFormatWaveNoFormat, "This WAVE file is damaged: it has no format chunk."},
    {kFormatParisRate, "This PARIS file is damaged: its sample rate is 0 Hz."},
    {kFormatFloatClipped,
     "Samples beyond full scale were clipped to full scale as Zeph™ opened the floating-point audio file"},
    {kFormatDamaged, "This audio file is damaged: Zeph™ cannot read the description of its audio."},
    {kFormatSaveSourceUnreadable,
     "Zeph™ did not save this audio document: its audio could not be read from the file it came from, which "
     "is now shorter than the document (another program may have changed it).  The existing file is "
     "unchanged."},
    {kFormatSaveWriteFailed, "Zeph™ did not save this audio document: writing the new file failed: "},
    {kFormatRateOutOfRange,
     "This audio file's sample rate is outside the 1000 Hz to 768000 Hz that Zeph™ can "
     "play: Zeph™ can not open this audio document."},
    {kFormatMovieChannelsMixed,
     "This file holds more than 2 channels of audio.  Zeph™ edits mono and stereo, so they were mixed down "
     "to stereo for this document; the file itself is unchanged.  Channels in the file: "},
    {kFormatWaveTooManyCues,
     "This WAVE file holds more cue points than a Zeph™ document keeps (1,999 markers, 999 regions): the "
     "first were opened, the rest left out, and saving over the file would drop them.  Cue points in the "
     "file: "},
    {kFormatAIFCUnknownCompression,
     "This AIFC file's audio is compressed in a way Zeph™ cannot decode, so it was not opened (reading it "
     "as plain samples would give noise).  A WAVE or AIFF copy made by another program may open.  "
     "Compression: "},
    {kFormatWaveDataCut,
     "This WAVE file holds less audio than its header says (it may have been cut short): Zeph™ opened "
     "the audio that is there; the rest is missing from the file.  Frames in the file and in its header: "},
    {kFormatAIFFDataCut,
     "This AIFF file holds less audio than its header says (it may have been cut short): Zeph™ opened "
     "the audio that is there; the rest is missing from the file.  Frames in the file and in its header: "},
    {kFormatMovieDataCut,
     "This file holds less audio than its header says (it may have been cut short): Zeph™ opened the audio "
     "that could be decoded; the rest is missing from the file.  Frames in the file and in its header: "},
};

// The codes run from 1 without gaps, so 57 for kFormatErrorCount asks for 56 rows, and a new code
// without a row stops the build here. Only the number of rows is compared, so when adding one
// check that its code is not in the table already.
static_assert(sizeof kFormatMessages / sizeof kFormatMessages[0] == kFormatErrorCount - 1,
              "every format error has one message");

// Empty means that no open is naming a file, and RUR_OpeningMessage takes it so. There is no lock,
// so everything that sets or reads it must run on one thread.
std::string sOpeningName;

constexpr const char* kAnotherCopy =
    "If there is another copy of the file (the one it was made from, a backup), open that one; a program "
    "that reads damaged sound files may save a WAVE or AIFF copy that Zeph™ opens.";
constexpr const char* kMixDown = "Mix it down to mono or stereo in another program, then open that copy.";
constexpr const char* kConvertDepth = "Convert it to 16 or 24 bits in another program, then open that copy.";

} // namespace

// Members are initialised before the body runs, so the current name is moved into mPrevious before
// the new one replaces it. When one open starts inside another, "a.sd2" is kept here while "b.wav"
// is current, and the destructor brings "a.sd2" back.
RUROpeningFileName::RUROpeningFileName(std::string name) : mPrevious(std::move(sOpeningName))
{
    sOpeningName = std::move(name);
}

// Objects must end in the reverse order of their making, as local variables do. Ended in another
// order, an older one would put back its own previous name while a newer open is still reading.
RUROpeningFileName::~RUROpeningFileName()
{
    sOpeningName = std::move(mPrevious);
}

// The reference is to the shared string itself, so its contents change when a RUROpeningFileName
// begins or ends; copy it to keep the name longer.
const std::string& RUR_OpeningFileName()
{
    return sOpeningName;
}

const char* RUR_FormatErrorAdvice(int16_t code)
{
    switch (code)
    {
    case kFormatInvalidFile:
        return "Check that you may read the file (its owner and permissions); if you may, it is damaged: "
               "open another copy of it.";
    case kFormatCommonTooShort:
    // This message speaks of an unsupported resolution too, but it also calls the file damaged, so
    // it gets the advice to look for another copy and not the one to convert the depth.
    case kFormatAIFFSampleSize:
    case kFormatMarkersPastChunk:
    case kFormatRegionsPastChunk:
    case kFormatWaveFormatTooShort:
    case kFormatWaveNoData:
    case kFormatCuePastChunk:
    case kFormatParisHeader:
    case kFormatWaveNoFormat:
    case kFormatParisRate:
    case kFormatDamaged:
    case kFormatSDIIOpenResource:
    case kFormatSDIIUseResource:
    case kFormatSDIINoSampleSize:
    case kFormatSDIINoRate:
    case kFormatSDIINoChannels:
    case kFormatSDIIResourceError:
    case kFormatSDIIMarkerName:
    case kFormatSDIIRegionRecord:
        return kAnotherCopy;
    case kFormatAIFFChannels:
    case kFormatWaveChannels:
    case kFormatParisChannels:
    case kFormatSDIIChannels:
        return kMixDown;
    case kFormatAIFFBits:
    case kFormatWaveBits:
    case kFormatSDIIBits:
        return kConvertDepth;
    case kFormatTooLong:
        return "Split it into shorter files in another program, then open those.";
    case kFormatWaveCompressed:
        return "Convert it to an uncompressed (PCM) WAVE or AIFF file in another program, then open "
               "that copy.";
    case kFormatRateOutOfRange:
        return "Convert it to a rate in that range in another program, then open that copy.";
    case kFormatSDIITooManyMarkers:
        return "Remove markers from it in another program, or save a copy without them, then open that copy.";
    case kFormatCompressedUnreadable:
        return "The file may be damaged; a WAVE or AIFF copy made by another program may open.";
    // Null also covers kFormatAIFCUnknownCompression, whose text already suggests a copy from
    // another program, the notes about files that did open, such as kFormatWaveDataCut, and
    // numbers outside the enum. A new refusal without a case here is shown without advice; unlike
    // a missing text, that does not stop the build.
    default:
        return nullptr;
    }
}

const char* RUR_FormatErrorText(int16_t code)
{
    // 0 and kFormatErrorCount itself match no row and give null, so callers must be ready for it,
    // as RUR_ReportFormatError is with its general sentence.
    for (const FormatMessage& m : kFormatMessages)
        if (m.code == code)
            return m.text;
    return nullptr;
}

std::string RUR_OpeningMessage(int16_t code, std::string message, bool advise)
{
    // A message met while opening names the file, since several may open at once (a drop, a launch),
    // and a refusal says what to do about it.
    if (sOpeningName.empty() || code == kFormatFloatClipped) // that note names the file itself
        return message;
    // With "take.paf" being opened, kFormatParisRate gives the name in quotes, a colon, "This
    // PARIS file is damaged: its sample rate is 0 Hz.", two spaces and then kAnotherCopy.
    message = "\"" + sOpeningName + "\": " + message;
    // back() needs a message that is not empty, and the prefix just added sees to that even for an
    // empty text. Sentences are set two spaces apart, so a message that already ends in a space
    // gets only one more.
    if (const char* advice = advise ? RUR_FormatErrorAdvice(code) : nullptr)
        message += std::string(message.back() == ' ' ? " " : "  ") + advice;
    return message;
}

int16_t RUR_ReportFormatError(int16_t code, const char* detail)
{
    const char* text = RUR_FormatErrorText(code);
    std::string message = text ? text : "Zeph™ could not read this audio file.";
    // The detail goes in before the name and the advice are added, so that it completes the
    // sentence: "gives each sample " with the detail "12 bits." reads on, and the advice follows
    // the full stop.
    if (detail)
        message += detail;
    return ErrMessText(RUR_OpeningMessage(code, message).c_str(), 0);
}
