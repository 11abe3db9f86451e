#include "editor/plugins/rur_plugtime.h"

#include "editor/common/rur_open_docs.h"
#include "editor/documents/rur_markers.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_playlist.h"

#include <atomic>
#include <thread>

namespace
{

const RURWin* DocumentPlaying()
{
    if (RUR_AQCount() <= 0 || RUR_AQCurrent() < 0)
        return nullptr;
    const AQEvent& e = RUR_AQEntry(RUR_AQCurrent());
    return AQIsPlaylist(e) ? nullptr : AQDocument(e);
}

// Static initialisation runs on the program's main thread.
const std::thread::id sMainThread = std::this_thread::get_id();

// The front document's meter, tempo, rate and first loop as the main thread last saw them. With
// nothing playing, a plug-in asks for these from the audio thread (its render and time callbacks),
// while the main thread may close that document and free its edit list: the audio thread reads this
// copy, never the document. Each value is whole on its own.
struct FrontTiming
{
    std::atomic<bool> known{false};
    std::atomic<double> numerator{4}, denominator{4}, tempo{120}, rate{44100};
    std::atomic<int32_t> loopStart{0}, loopEnd{0};
    std::atomic<bool> loop{false}, loopPlayback{false};
};
FrontTiming sFront;

const RURWin* DocumentInFront()
{
    return numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
}

} // namespace

void RUR_PublishFrontTiming()
{
    const RURWin* w = DocumentInFront();
    sFront.known.store(false, std::memory_order_relaxed);
    if (!w)
        return;
    sFront.numerator.store(w->beatsPerBar, std::memory_order_relaxed);
    sFront.denominator.store(w->beatUnit, std::memory_order_relaxed);
    sFront.tempo.store(w->tempo, std::memory_order_relaxed);
    sFront.rate.store(w->editList ? w->editList->rate : 44100.0, std::memory_order_relaxed);
    int32_t start = 0, end = 0;
    const bool loop = w->loopCount > 0;
    if (loop)
        GetLoopStartEnd(const_cast<RURWin*>(w), 0, &start, &end);
    sFront.loop.store(loop, std::memory_order_relaxed);
    sFront.loopPlayback.store(w->loopPlayback != 0, std::memory_order_relaxed);
    sFront.loopStart.store(start, std::memory_order_relaxed);
    sFront.loopEnd.store(end, std::memory_order_relaxed);
    sFront.known.store(true, std::memory_order_release);
}

void RUR_GetBPMInfo(double* numerator, double* denominator, double* tempo, double* sampleRate)
{
    *numerator = 4;
    *denominator = 4;
    *tempo = 120;
    *sampleRate = 44100;
    // The playing document; while the playlist plays, the document of its first event; with nothing
    // playing, the front document (off the main thread, its copy).
    const RURWin* w = DocumentPlaying();
    if (!w && RUR_AQCount() > 0 && RUR_AQCurrent() >= 0 && AQIsPlaylist(RUR_AQEntry(RUR_AQCurrent())) &&
        currPL)
        w = APS_FirstEventDocument(currPL);
    else if (!w && RUR_AQCount() <= 0 && std::this_thread::get_id() != sMainThread)
    {
        if (sFront.known.load(std::memory_order_acquire))
        {
            *numerator = sFront.numerator.load(std::memory_order_relaxed);
            *denominator = sFront.denominator.load(std::memory_order_relaxed);
            *tempo = sFront.tempo.load(std::memory_order_relaxed);
            *sampleRate = sFront.rate.load(std::memory_order_relaxed);
        }
        return;
    }
    else if (!w && RUR_AQCount() <= 0)
        w = DocumentInFront();
    if (!w)
        return;
    *numerator = w->beatsPerBar;
    *denominator = w->beatUnit;
    *tempo = w->tempo;
    if (w->editList)
        *sampleRate = w->editList->rate;
}

bool RUR_GetPluginLoop(int32_t* start, int32_t* end, bool* playback)
{
    const RURWin* w = DocumentPlaying();
    const bool mainThread = std::this_thread::get_id() == sMainThread;
    if (!w && RUR_AQCount() <= 0 && mainThread)
        w = DocumentInFront();
    const bool frontCopy = !w && RUR_AQCount() <= 0 && !mainThread &&
                           sFront.known.load(std::memory_order_acquire) &&
                           sFront.loop.load(std::memory_order_relaxed);
    if (!frontCopy && !(w && w->loopCount > 0))
        return false;
    if (frontCopy)
    {
        *start = sFront.loopStart.load(std::memory_order_relaxed);
        *end = sFront.loopEnd.load(std::memory_order_relaxed);
    }
    else
        GetLoopStartEnd(const_cast<RURWin*>(w), 0, start, end);
    *playback = frontCopy ? sFront.loopPlayback.load(std::memory_order_relaxed) : w->loopPlayback != 0;
    return true;
}
