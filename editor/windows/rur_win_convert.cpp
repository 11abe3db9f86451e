// Conversions on open: 8-bit, packed 24-bit PARIS and compressed files become a workspace of linear
// samples that replaces the document's audio; the opened file is left untouched. Each reads the file
// through its format's sample reader, as every other read of it does.
#include "editor/windows/rur_win_convert.h"

#include "editor/common/apm_progress.h"
#include "editor/documents/apm_workspace.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_redux.h"
#include "editor/common/rur_utils.h"
#include "platform/files/files.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr const char* kOutOfMemory =
    "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing application "
    "memory from Finder or closing some audio document windows.";

void Title(const char* text, Str255 out)
{
    PStrFromUTF8(text, out);
}

void Beeps()
{
    SysBeep(200);
    SysBeep(200);
}

// A workspace record by slot, or null.
RURFile* Workspace(int16_t slot)
{
    return slot >= 0 ? &availRUR[slot] : nullptr;
}

int16_t Fail(RURFile* workspace)
{
    if (workspace)
        APM_DeleteWorkspace(workspace);
    return -1;
}

// Frames read at a time: a whole number of packets of every coded format (1, 6 and 64 frames) and of
// PARIS groups (10 frames), so that each read starts where the last one ended and a decoder that
// depends on the packets before continues from there.
constexpr int32_t kBlockFrames = 30720;

// How a copy ended: every frame read and written, or stopped with the workspace left to the caller.
enum class Copy
{
    done,
    readFailed,
    writeFailed,
    cancelled,
};

// Copies the file's frames, read through its format's sample reader (which unpacks, decodes and puts
// them in this processor's order), into the workspace from frame 0, with the progress bar titled
// `title`. With `widenEight` the reader's 8-bit samples (signed bytes in every format, a WAVE file's
// unsigned ones already less 128) are written as 16-bit ones, each the signed byte x 256. The frames
// written are in *written.
Copy CopyThroughReader(RURFile* file, RURFile* workspace, bool widenEight, const char* title,
                       std::vector<uint8_t>& read, std::vector<uint8_t>& widened, int32_t* written)
{
    const int16_t channels = std::max<int16_t>(1, file->channels);
    Str255 progressTitle;
    Title(title, progressTitle);
    APM_ProgressInitiate(1, file->frames, 10, progressTitle, 1);
    Copy result = Copy::done;
    int32_t at = 0;
    while (at < file->frames)
    {
        const int32_t want = std::min(kBlockFrames, file->frames - at);
        const int32_t got = RUR_Retrieve(file, at, want, 2, reinterpret_cast<Ptr>(read.data()), false);
        if (got < 0)
        {
            result = Copy::readFailed;
            break;
        }
        if (got == 0)
            break;
        Ptr samples = reinterpret_cast<Ptr>(read.data());
        if (widenEight)
        {
            auto* out = reinterpret_cast<int16_t*>(widened.data());
            for (int32_t i = 0; i < got * channels; ++i)
                out[i] = int16_t(int32_t(int8_t(read[size_t(i)])) * 256);
            samples = reinterpret_cast<Ptr>(widened.data());
        }
        if (!RUR_WriteRURSamps(workspace, at, got, samples))
        {
            result = Copy::writeFailed;
            break;
        }
        at += got;
        if (APM_ProgressUpdate(at) == 2)
        {
            result = Copy::cancelled;
            break;
        }
    }
    APM_ProgressFinish();
    *written = at;
    return result;
}

// The read block (and, when widening, the written block) of a copy: false when memory is short.
bool MakeBlocks(int16_t channels, bool widenEight, std::vector<uint8_t>& read, std::vector<uint8_t>& widened)
{
    try
    {
        read.assign(size_t(kBlockFrames) * size_t(channels) * 4, 0);
        if (widenEight)
            widened.assign(size_t(kBlockFrames) * size_t(channels) * 2, 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

} // namespace

int16_t RUR_EightToSixteen(RURWin* win, RURFile* file)
{
    std::vector<uint8_t> read, widened;
    if (!MakeBlocks(std::max<int16_t>(1, file->channels), true, read, widened))
    {
        Beeps();
        ErrMessText(kOutOfMemory, 0);
        return -1;
    }
    RURFile* workspace = Workspace(APM_MakeWorkspace(win, 2, 0, file->frames, 16));
    if (!workspace)
    {
        ErrMessText("There is not enough scratch disk space for Zeph™ to import this 8-bit audio document.", 0);
        return -1;
    }
    int32_t written = 0;
    const Copy copy = CopyThroughReader(file, workspace, true, "Import 8-bit audio document...", read, widened,
                                        &written);
    if (copy == Copy::writeFailed)
        ErrMessText(kDiskError, 0);
    if (copy == Copy::writeFailed || copy == Copy::cancelled)
        return Fail(workspace);
    win->bits = 16;
    win->fromEightBit = 1;
    if (APM_AcceptWorkspace(win, workspace, 1, 1, -1, -1, win->selStart, win->selEnd) != 0)
    {
        ErrMessText("Import 8-bit audio document could not complete because Zeph™ ran out of memory.", 0);
        return Fail(workspace);
    }
    return 0;
}

int16_t RUR_ImportParis24(RURWin* win, RURFile* file)
{
    std::vector<uint8_t> read, widened;
    if (!MakeBlocks(std::max<int16_t>(1, file->channels), false, read, widened))
    {
        Beeps();
        ErrMessText(kOutOfMemory, 0);
        return -1;
    }
    RURFile* workspace = Workspace(APM_MakeWorkspace(win, 0, 0, file->frames, win->bits));
    if (!workspace)
        return -1;
    int32_t written = 0;
    const Copy copy =
        CopyThroughReader(file, workspace, false, "Importing 24-bit PARIS...", read, widened, &written);
    if (copy == Copy::writeFailed)
        ErrMessText(kDiskError, 0);
    if (copy == Copy::writeFailed || copy == Copy::cancelled)
        return Fail(workspace);
    if (APM_AcceptWorkspace(win, workspace, 1, 1, -1, -1, win->selStart, win->selEnd) != 0)
    {
        ErrMessText("Import 24-bit PARIS audio document could not complete because Zeph™ ran out of memory.", 0);
        return Fail(workspace);
    }
    return 0;
}

int16_t RUR_ImportCompressedAIFF(RURWin* win, RURFile* file)
{
    // The reader decodes to the depth the file's header gives; 8-bit samples are widened to 16 bits.
    const bool widenEight = file->bits == 8;
    std::vector<uint8_t> read, widened;
    if (!MakeBlocks(std::max<int16_t>(1, file->channels), widenEight, read, widened))
    {
        ErrMessText("Zeph™ was unable to complete the requested conversion because it ran out of RAM.", 0);
        return -1;
    }
    RURFile* workspace = Workspace(APM_MakeWorkspace(win, 0, 0, -1, widenEight ? int16_t(16) : file->bits));
    if (!workspace)
    {
        ErrMessText("There is not enough scratch disk space for Zeph™ to import this compressed audio document.", 0);
        return -1;
    }
    int32_t written = 0;
    const Copy copy = CopyThroughReader(file, workspace, widenEight, "Importing compressed audio...", read,
                                        widened, &written);
    if (copy == Copy::readFailed)
        FileErrorText(-1, "Converting audio.");
    if (copy == Copy::writeFailed)
        ErrMessText(kDiskError, 0);
    if (copy != Copy::done)
        return Fail(workspace);
    workspace->frames = written;
    if (widenEight)
    {
        win->bits = 16;
        win->fromEightBit = 1;
    }
    if (APM_AcceptWorkspace(win, workspace, 1, 1, -1, -1, win->selStart, win->selEnd) != 0)
    {
        ErrMessText("Import compressed audio document could not complete because Zeph™ ran out of memory.", 0);
        return Fail(workspace);
    }
    std::memcpy(win->title, file->spec.name, size_t(file->spec.name[0]) + 1);
    return 0;
}
