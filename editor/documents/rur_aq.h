#pragma once
// The global buffers that playback, metering, the sample reader and the file table need for the
// whole run, allocated once at start-up by RUR_AQInit and freed at quit (RUR_QuitDisposeMemory).

#include "editor/common/rur_types.h"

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

// Set by RUR_AQInit: the menus offer recording.
extern uint8_t RecordEnabled;

// Reads the Sound Manager's version into SMVersion (rur_sm_version.h), sets RecordEnabled, empties
// the play queue (through its count hook, rur_queued.h), allocates the playback buffers and sets the
// piano-key greys (rur_key_colors.h).
// 1 when every buffer exists; 0 after a failure, with the message shown and what was allocated
// left in place.
int16_t RUR_AQInit();
