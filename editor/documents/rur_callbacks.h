#pragma once
// The completion routines of asynchronous disk requests, the flags they share with the main thread,
// and the hand-off that keeps a playing document's edit list still while an interrupt-time buffer
// callback walks it.

#include "editor/documents/rur_sm.h"

#include <atomic>

// Conversion flags of a read request, applied by AsyncDiskReadCallBack in this order: the swaps put
// the file's bytes into the order the next step reads (big-endian for the width conversions, this
// processor's order when the samples are used as they are); the width conversions write values in
// this processor's order.
constexpr int16_t kConvBigEndianSource = 0x0001; // marks the big-endian readers; no step of its own
constexpr int16_t kConvReverse = 0x0002;
constexpr int16_t kConvSwap16 = 0x0004;
constexpr int16_t kConvSwap24 = 0x0008;
constexpr int16_t kConv24To16 = 0x0010;
constexpr int16_t kConv32To16 = 0x0020;
constexpr int16_t kConvUnpackParis24 = 0x0040;
constexpr int16_t kConv24To32 = 0x0080;
constexpr int16_t kConvFloatToInt = 0x0100;
constexpr int16_t kConvSwap32 = 0x0200;

// The insert chain: run over a converted block of frames interleaved samples of these channels and
// bits, in place. Set by the VST host once its insert buffers are made, cleared as it is taken down;
// the read completion runs it only while gInsertsActive is set and only when it can take the plug-in
// lock without waiting (it skips the inserts for that block otherwise). Thread: I/O completion.
using RURInsertChain = void (*)(Ptr data, int16_t channels, int32_t frames, int16_t bits);
extern std::atomic<RURInsertChain> gInsertChain;
extern std::atomic<uint8_t> gInsertsActive;
// Prepares the inserts for a playback run at the rate (rate, block size, a switch off and on); the
// plug-in host installs it, and a play request calls it once its buffers are sized. Main thread.
using RURInsertPreparation = void (*)(double sampleRate);
extern std::atomic<RURInsertPreparation> gInsertPreparation;

// The playlist's read processing (per-event gain, fades and mixing), run by the read completion
// once all playlist reads of a refill have completed. The playlist renderer installs it
// (APS_PerformReadProcessing) when it first prepares for playback.
using RURPlaylistReadProcessing = void (*)(Ptr buffer);
extern std::atomic<RURPlaylistReadProcessing> gPlaylistReadProcessing;

// The document whose entry plays, as the read completion sees it: null for none and for a playlist
// entry. The play queue installs it as the program starts. Thread: I/O completion; must not block,
// lock or allocate.
using RURPlayingDocument = const RURWin* (*)();

// Set while an interrupt-time buffer callback runs. Thread: any.
extern std::atomic<uint8_t> gBusyInInterrupt;
extern std::atomic<uint8_t> gInDiskReadCallback;
extern std::atomic<uint8_t> gDiskTooSlowWarning2;
extern std::atomic<int16_t> diskTooSlowWarning;
extern std::atomic<int16_t> gPlaylistReadCount;
extern std::atomic<uint8_t> gPlaylistReadProcessRequest;
// Counts converted reads (release); a buffer callback reads it (acquire) before it hands a buffer
// over, so what the completions wrote is visible to the thread that plays it.
extern std::atomic<uint32_t> gReadCompletions;

// Held by main-thread code around every change of an edit list. It announces the change, then waits
// until no buffer callback is inside; a callback that starts meanwhile sees the announcement and
// stays out (RUR_InterruptEnter fails), so the list never changes under a reader. Nests.
class EditListChange
{
public:
    EditListChange();
    ~EditListChange();
    EditListChange(const EditListChange&) = delete;
    EditListChange& operator=(const EditListChange&) = delete;
};

// Thread: interrupt time. Marks a buffer callback inside; false (and nothing marked) when another
// callback is inside or the main thread is changing an edit list. Never blocks.
Boolean RUR_InterruptEnter();
// Thread: the refill thread. The same mark, without counting a refused entry as a callback overrun.
Boolean RUR_InterruptEnterDeferred();
// Thread: interrupt time.
void RUR_InterruptLeave();

// Thread: I/O completion. Converts the block in place (reversing whole frames of the playing
// document), applies the gain (0x8000 is unity at every width), sets the done flag, copies the block
// for the meters and runs the insert chain (Sound Manager output), runs the playlist's read
// processing after its last read, and frees the request. Must not block, lock or allocate.
void AsyncDiskReadCallBack(ParmBlkPtr request);
// Thread: I/O completion. Frees the request, also after a failed write.
void AsyncDiskWriteCallBack(ParmBlkPtr request);
// Thread: any.
void RUR_MarkPBDone(ParmBlkPtr request);
