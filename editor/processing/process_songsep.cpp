/*
 * Finds the songs in a recording by walking its overview block by block and noting where sound
 * returns after a long enough silence. SongSeparatorDoWork takes a local copy of the settings kept
 * in the descriptor, hands it to SongSeparator with the current selection, and records the undo
 * step afterwards. SongSeparator gathers the starts first and adds regions second, because a
 * region ends where the next track starts.
 */
#include "editor/processing/process_songsep.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/processing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

int32_t FullScale(int16_t bits)
{
    if (bits <= 16)
        return 32767;
    return bits <= 24 ? 8388607 : 2147483647;
}

// Widens before taking the absolute value, since -2147483648 has no positive 32-bit counterpart.
int64_t Magnitude(int32_t v)
{
    return std::llabs(int64_t(v));
}

} // namespace

int16_t SongSeparator(const SongSeparatorSettingsBlock* settings, Boolean makeRegions, int16_t window,
                      int32_t start, int32_t end, int32_t* starts)
{
    if (!settings || window < 0 || window >= numRURWin || !gafmWin[window].editList)
        return 0;
    RURWin* w = &gafmWin[window];
    if (end < start)
        std::swap(start, end); // a selection made leftwards
    const double rate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
    const int64_t threshold = int64_t(settings->threshold * FullScale(w->bits));
    const uint32_t minimumFrames = uint32_t(int64_t(settings->minimumTrack * rate));
    // At 44100 Hz a block lasts about 0.0058 s, so the default gap of 2 s takes 345 quiet blocks
    // in a row.
    const float blockSeconds = float(kOverviewBlock / rate);
    const int32_t blocks = end > start ? int32_t((int64_t(end) - start) / kOverviewBlock) : 0;
    const bool stereo = w->editList->channels == 2;

    int32_t found[kMaxSongSeparatorTracks];
    int16_t count = 0;
    // Silent at the start, as if a whole gap had passed: the first sound begins a track.
    bool silent = true;
    double quiet = settings->gap;
    // A block outside every edit leaves the values of the last block read.
    int32_t lMin = 0, lMax = 0, rMin = 0, rMax = 0;
    for (int32_t j = 0; j < blocks && count < kMaxSongSeparatorTracks; ++j)
    {
        const int32_t p = std::max<int32_t>(0, int32_t(int64_t(start) + int64_t(kOverviewBlock) * j));
        RUR_GetReduxPoint(w, p, 0, &lMin, &lMax);
        if (stereo)
            RUR_GetReduxPoint(w, p, 1, &rMin, &rMax);
        const int64_t secondMin = stereo ? Magnitude(rMin) : 0, secondMax = stereo ? Magnitude(rMax) : 0;
        // Minima and maxima are averaged across the two channels separately, and the larger
        // average counts. Stereo minima of -3000 and -1000 with maxima of 2000 and 4000 give 2000
        // and 3000, so the level is 3000.
        const int64_t level = std::max((Magnitude(lMin) + secondMin) / 2, (Magnitude(lMax) + secondMax) / 2);
        if (level < threshold)
        {
            quiet += blockSeconds;
            if (quiet >= settings->gap)
                silent = true;
            continue;
        }
        if (silent)
        {
            // The track starts one block before its first loud block, never before the range.
            const float before = float(j - 1) * blockSeconds;
            const int32_t candidate = start + std::max<int32_t>(0, int32_t(rate * double(before)));
            // The distance is taken from the last start kept. A candidate that comes too soon is
            // dropped, yet the lines below still end the silence, so another full gap has to pass
            // before the next candidate.
            if (count == 0 || uint32_t(candidate - found[count - 1]) > minimumFrames)
                found[count++] = candidate;
        }
        quiet = 0;
        silent = false;
    }
    if (starts)
        std::copy(found, found + count, starts);
    // A full table ends this loop early, but the count returned is still that of the starts found.
    if (makeRegions)
        for (int16_t k = 0; k < count; ++k)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Track %02d", k + 1);
            const int32_t to = k + 1 < count ? found[k + 1] : end;
            if (RUR_NewRegion(w, found[k], to, 0, 0, name, 1, 0) < 0)
                break; // the region table is full
        }
    return count;
}

// Returns a pointer into the handle's block, not a copy, so it is good only while that block stays
// allocated and does not move; SongSeparatorDoWork copies the values at once.
SongSeparatorSettingsBlock* SongSeparatorStoredSettings(ProcessDescriptor* descriptor)
{
    if (!descriptor)
        return nullptr;
    if (!descriptor->settings ||
        GetHandleSize(descriptor->settings) < Size(sizeof(SongSeparatorSettingsBlock)))
    {
        if (descriptor->settings)
            DisposeHandle(descriptor->settings);
        // Assigned straight to the descriptor, so a failed allocation leaves null there rather
        // than the handle just disposed.
        descriptor->settings = NewHandleClear(sizeof(SongSeparatorSettingsBlock));
        if (!descriptor->settings)
            return nullptr;
        std::memcpy(*descriptor->settings, &kSongSeparatorDefaults, sizeof kSongSeparatorDefaults);
    }
    return reinterpret_cast<SongSeparatorSettingsBlock*>(*descriptor->settings);
}

namespace
{

bool DocumentOpen()
{
    return numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin && gafmWin[currRURWin].editList;
}

} // namespace

int16_t SongSeparatorExecute(ProcessDescriptor* descriptor)
{
    return SongSeparatorDoWork(descriptor);
}

int16_t SongSeparatorDoWork(ProcessDescriptor* descriptor)
{
    if (!DocumentOpen())
        return 0;
    RURWin* w = &gafmWin[currRURWin];
    // A hidden document has no overview kept up by a window: it is made first.
    if (w->hidden)
        for (int i = 0; i < w->editList->editCount; ++i)
            if (RURFile* file = AAM_Edits(w->editList)[i].file)
                RUR_RecalculateRedux(w, file, false);
    SongSeparatorSettingsBlock copy = kSongSeparatorDefaults;
    if (const SongSeparatorSettingsBlock* stored = SongSeparatorStoredSettings(descriptor))
        copy = *stored;
    // Points at a local, so it has to be cleared before this function returns.
    TheProcessing().songSep.gSSSettings = &copy;
    SongSeparator(&copy, 1, currRURWin, w->selStart, w->selEnd);
    TheProcessing().songSep.gSSSettings = nullptr;
    RUR_WinMakeUndoable(w, "Auto Define Tracks", std::min(w->selStart, w->selEnd),
                        std::abs(w->selEnd - w->selStart), 0);
    return 0;
}
