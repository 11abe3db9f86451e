/*
 * Builds a new audio document from a file's raw bytes, interpreting them by the settings in
 * TheFileFormats().recover instead of by a format the file declares. DoRecoverAudio asks for the
 * file, runs the installed dialog if there is one and hands over to RUR_RecoverAudio, which reads
 * those settings, so they must be in place before it is called. There FindRange picks the span of
 * bytes to read, and ConvertBlock turns it block by block into native samples that are written to
 * a workspace. The workspace then becomes the content of a fresh window record, which ends up as
 * the current one.
 */
#include "editor/formats/rur_recover.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_format_errors.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_aiff.h"
#include "editor/formats/rur_wave.h"
#include "platform/base/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using platform::FourCC;

namespace
{

// In Hz, and inclusive: a rate of exactly 1000 is accepted.
constexpr int32_t kMinimumRate = 1000;

// What each sample format is on disk and in the document.
struct RecoverFormat
{
    int32_t fileBytes; // per sample
    int16_t documentBits;
    // Must be a multiple of a stereo frame as well as a mono one, because the read position
    // advances by whole blocks while the frame count advances by whole frames. 768 bytes hold 128
    // stereo or 256 mono frames of 24-bit audio.
    int32_t blockBytes; // read per pass
};

// Indexed by the format setting less one, so the order of the rows is part of the setting's
// meaning.
const RecoverFormat kFormats[] = {
    {2, 16, 512}, // 16-bit integer
    {3, 24, 768}, // 24-bit integer, widened to 32-bit words
    {4, 32, 512}, // 32-bit integer
    {4, 32, 512}, // 32-bit float, converted to integers
};

// A 32-bit float as an integer sample: truncated toward zero, saturating outside -1.0 to 1.0.
int32_t FloatToSample(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    // Full scale is 2^31, so 0.5 becomes 1073741824, while 1.0 gives 2147483648, one more than an
    // int32_t holds, and saturates below. The NaN and range tests have to come before the cast,
    // since converting an unrepresentable value is undefined.
    const double v = std::trunc(double(f) * 2147483648.0);
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// Turns one block read from the file into samples in memory (this processor's order; 24-bit samples
// in sign-extended 32-bit words). samples counts the whole samples of the block.
void ConvertBlock(const uint8_t* in, int32_t samples, int16_t format, bool littleEndian, uint8_t* out)
{
    // The input steps by the file's sample size and the output by the document's, so 24-bit audio
    // grows from 3 to 4 bytes a sample and out must have room for that.
    for (int32_t i = 0; i < samples; ++i)
    {
        if (format == 1)
        {
            const uint16_t v =
                littleEndian ? platform::ReadLE16(in, size_t(2 * i)) : platform::ReadBE16(in, size_t(2 * i));
            const int16_t s = int16_t(v);
            std::memcpy(out + 2 * i, &s, 2);
        }
        else if (format == 2)
        {
            const int32_t s = platform::SignExtend24(littleEndian ? platform::ReadLE24(in, size_t(3 * i))
                                                                  : platform::ReadBE24(in, size_t(3 * i)));
            std::memcpy(out + 4 * i, &s, 4);
        }
        else
        {
            const uint32_t v =
                littleEndian ? platform::ReadLE32(in, size_t(4 * i)) : platform::ReadBE32(in, size_t(4 * i));
            const int32_t s = format == 4 ? FloatToSample(v) : int32_t(v);
            std::memcpy(out + 4 * i, &s, 4);
        }
    }
}

// Where the samples start and end, from the chosen location; a chunk that is found may give its own
// length when the user wants it.
void FindRange(int16_t ref, int64_t eof, int64_t* start, int64_t* end)
{
    *start = 0;
    *end = eof;
    // Stays negative unless a chunk length was read; the question about using that length is then
    // skipped and the range runs to the end of the file.
    int64_t chunkSize = -1;
    if (TheFileFormats().recover.gRAFDataLocation == 1)
    {
        const int32_t size = FindChunk(ref, FourCC("SSND"), false);
        int64_t header = 0;
        if (size > 0 && GetFPos(ref, &header) == noErr)
        {
            *start = header + 16; // past the chunk's ID and size and its offset and block-size fields
            // The size field also counts the 8 bytes of offset and block size, which are not
            // audio: a size of 1008 leaves 1000 bytes of samples.
            chunkSize = int64_t(size) - 8;
        }
    }
    else if (TheFileFormats().recover.gRAFDataLocation == 2)
    {
        const int64_t header = RUR_FindRIFFChunk(ref, FourCC("data"), true);
        // The start is set even if the size cannot be read afterwards; in that case the data is
        // taken to the end of the file.
        if (header > 0)
        {
            *start = header + 8;
            uint8_t field[8];
            int32_t n = 8;
            if (SetFPos(ref, fsFromStart, header) == noErr && FSRead(ref, &n, field) == noErr && n == 8)
                chunkSize = platform::ReadLE32(field, 4);
        }
    }
    else if (TheFileFormats().recover.gRAFDataLocation == 4)
        *start = TheFileFormats().recover.gRAFPosition;
    *start = std::clamp<int64_t>(*start, 0, eof);
    if (chunkSize < 0)
        return;
    Str255 text, explanation, useChunk, toEnd;
    PStrFromUTF8("Audio Data Chunk Located", text);
    PStrFromUTF8(
        "Would you like to use the length information stored in the Audio Data Chunk to determine how "
        "much audio data is recovered, or would you rather import to the end-of-file?",
        explanation);
    PStrFromUTF8("Use Chunk Length", useChunk);
    PStrFromUTF8("End-Of-File", toEnd);
    if (RUR_StandardAlert(2, 0, text, explanation, useChunk, toEnd) == 1)
        *end = std::min(eof, *start + chunkSize); // a chunk is never taken past the end of the file
}

} // namespace

void RUR_SetRecoverDialog(RURRecoverDialogProc dialog)
{
    TheFileFormats().recover.sDialog = dialog;
}

// Reports the reason itself before returning false, so a caller need not add a message.
Boolean RUR_RecoverRateAcceptable(int32_t rate)
{
    // Above what any file may declare to be opened, a recovered document could not be played either.
    if (rate > int32_t(kHighestFileRate))
    {
        RUR_ReportFormatError(kFormatRateOutOfRange);
        return false;
    }
    if (rate >= kMinimumRate)
        return true;
    ErrMessText(
        "Recover audio needs a sample rate of at least 1000Hz.  Please enter a correct sample rate and try "
        "again.",
        0);
    return false;
}

// Returns the chooser's error, 2 when the dialog is declined, else 0. The result of the recovery
// itself is not passed on. With no dialog installed, the settings are used as they stand.
int16_t DoRecoverAudio()
{
    StandardFileReply reply{};
    const OSErr chosen = RUR_AskForFileToOpen(&reply);
    if (chosen != noErr)
        return chosen;
    if (TheFileFormats().recover.sDialog && !TheFileFormats().recover.sDialog())
        return 2;
    RUR_RecoverAudio(&reply.sfFile);
    return 0;
}

// Returns the index of the new window record, or -1 when no document was made. The rate is checked
// before the file is opened, and each later early exit closes the file again.
int16_t RUR_RecoverAudio(const FSSpec* file)
{
    // Values from outside the dialog are held to its choices.
    const int16_t channels = TheFileFormats().recover.gRAFChannels == 1 ? 1 : 2;
    const int16_t format = int16_t(std::clamp<int>(TheFileFormats().recover.gRAFBitDepth, 1, 4));
    const bool littleEndian = TheFileFormats().recover.gRAFByteOrdering == 2;
    const RecoverFormat& layout = kFormats[format - 1];
    if (!RUR_RecoverRateAcceptable(TheFileFormats().recover.gRAFSampleRate))
        return -1;

    int16_t ref = 0;
    if (FileErrorText(FSpOpenDF(file, fsRdPerm, &ref), "Opening audio file for recovery."))
        return -1;
    int64_t eof = 0;
    if (FileErrorText(GetEOF(ref, &eof), "Opening audio file for recovery."))
    {
        FSClose(ref);
        return -1;
    }
    int64_t start = 0, end = 0;
    FindRange(ref, eof, &start, &end);
    const int32_t frameBytes = layout.fileBytes * channels;
    // Bytes that do not fill a last frame are dropped: 1003 bytes of 16-bit stereo at 4 bytes a
    // frame give 250 frames. A start at or beyond the end gives 0 frames.
    const int64_t frames = std::min<int64_t>(std::max<int64_t>(end - start, 0) / frameBytes, INT32_MAX);

    const int16_t index = RUR_WinNewRecord(false);
    if (index < 0)
    {
        FSClose(ref);
        return -1;
    }
    RURWin* w = &gafmWin[index];
    w->editList->channels = channels;
    w->editList->rate = TheFileFormats().recover.gRAFSampleRate;
    w->rate = TheFileFormats().recover.gRAFSampleRate;
    w->bits = layout.documentBits;
    w->viewStart = w->viewEnd = w->selStart = w->selEnd = 0;
    w->selChannel = channels;
    w->modified = 1;
    const int16_t slot = APM_MakeWorkspace(w, 0, 0, int32_t(frames), layout.documentBits);
    if (slot < 0)
    {
        ErrMessText(
            "Unable to perform Recover Audio File.  All scratch disks may be full, or the process may "
            "have been canceled.",
            0);
        FSClose(ref);
        // The record exists from here on only if the workspace does too, so it is removed again
        // before leaving.
        RUR_WinKillRecord(index);
        return -1;
    }
    RURFile* ws = &availRUR[slot];
    // The second buffer is sized for the 24-bit case, where 768 bytes read become 256 words, or
    // 1024 bytes.
    std::vector<uint8_t> block(size_t(layout.blockBytes), 0),
        words(size_t(layout.blockBytes) * 4 / 3 + 16, 0);
    const int32_t blockFrames = layout.blockBytes / frameBytes;
    Str255 title;
    PStrFromUTF8("Recovering audio...", title);
    // Progress is measured in file bytes, not frames, and positions are capped because the
    // progress calls take 32-bit values.
    APM_ProgressInitiate(int32_t(std::min<int64_t>(start, INT32_MAX)),
                         int32_t(std::min<int64_t>(end, INT32_MAX)), 10, title, true);
    int32_t frame = 0;
    // Leaving the loop early, through a read or write error or a cancel, does not discard the
    // document: the workspace is still accepted below with its full frame count.
    for (int64_t position = start; position < end && frame < ws->frames;)
    {
        if (SetFPos(ref, fsFromStart, position) == eofErr)
            break;
        // A short read leaves silence in the rest of the block.
        std::fill(block.begin(), block.end(), 0);
        // Set anew on each pass, since FSRead replaces it with the count actually read. Reaching
        // the end of the file is not an error here, as the last block is usually short.
        int32_t n = layout.blockBytes;
        const OSErr err = FSRead(ref, &n, block.data());
        if (err != noErr && err != eofErr)
        {
            FileErrorText(err, "Reading audio file for recovery.");
            break;
        }
        // Limits the last block to the frames still wanted, even if more bytes were read. For 300
        // frames of 16-bit stereo the passes write 128, 128 and 44.
        const int32_t count = std::min(blockFrames, ws->frames - frame);
        ConvertBlock(block.data(), count * channels, format, littleEndian, words.data());
        if (!RUR_WriteRURSamps(ws, frame, count, reinterpret_cast<Ptr>(words.data())))
            break;
        position += layout.blockBytes;
        frame += count;
        if (APM_ProgressUpdate(int32_t(std::min<int64_t>(position, INT32_MAX))) == 2)
            break;
    }
    APM_ProgressFinish();
    FSClose(ref);
    if (APM_AcceptWorkspace(w, ws, 1, 1, -1, -1, 0, 0) != 0)
        ErrMessText("Recover Audio could be completed because Zeph ran out of memory.", 0);
    w->bits = layout.documentBits;
    w->selStart = w->selEnd = 0;
    w->viewStart = 0;
    // The view ends on the last frame's index, or 0 for an empty document.
    w->viewEnd = std::max(w->editList->length - 1, 0);
    currRURWin = index;
    return index;
}
