#pragma once
// The global buffers that playback, metering, the sample reader and the file table need for the
// whole run, allocated once at start-up by RUR_AQInit and freed at quit (RUR_QuitDisposeMemory).

#include "editor/common/rur_types.h"
#include "platform/graphics/QuickDraw.h"

#include <atomic>

constexpr int kRURFileCount = 1500;

extern int32_t PB_BUFFER_SIZE;       // playback buffer bytes (the preference, default 0x10000)
extern int32_t BUFFER_SIZE;          // 4 x PB_BUFFER_SIZE
extern int32_t DOCUMENT_BUFFER_SIZE; // the document buffer preference, default 0x20000

extern Ptr gdb[2];
extern Ptr gMeterBuffers[2];
extern Ptr gBluff; // silence handed out for frames no edit covers
extern Ptr gDSPWorkspaceRAM;
extern Ptr gDSPDigitalBlack;
extern RURFile* availRUR;
// Entries of the audio queue; read at interrupt time, so atomic.
extern std::atomic<int16_t> numAQ;

// Set by RUR_AQInit: the menus offer recording.
extern uint8_t RecordEnabled;
// Piano-key colours of the keyboard drawings besides those of rur_audioinfo.h, which start with
// their values already.
extern RGBColor whiteKeyColorD, KeyFrameColorL3;
// The two greys of the lane frames (and of the keys' edges), with their values from the start.
extern RGBColor KeyFrameColorL1; // 0x8888 in each component
extern RGBColor KeyFrameColorL2; // 0xAAAA in each component

// The Sound Manager's version as start-up reads it: the major version, then the minor version in the
// high nibble and the bug-fix level in the low one. Compression needs 3.2 or later.
struct SoundManagerVersion
{
    uint8_t majorRev;
    uint8_t minorAndBugRev;
};
extern SoundManagerVersion SMVersion;

// Reads the Sound Manager's version into SMVersion, sets RecordEnabled, allocates the queue's
// buffers and sets the piano-key colours it owns.
// 1 when every buffer exists; 0 after a failure, with the message shown and what was allocated
// left in place.
int16_t RUR_AQInit();
