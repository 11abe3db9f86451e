#pragma once
// The editor's entry: the system set-up (InitToolbox), the start-up sequence announced on the splash,
// the main loop and the orderly quit.

#include <cstdint>
#include <string>
#include <vector>

extern uint8_t gOSX;
extern int32_t ThePlayBackBufferSize;
extern int16_t gMeterMomentFrames;
extern int16_t gAppResID;
extern uint8_t gLAMEAvailable;
extern uint8_t gProcessorG5;
extern int32_t gQTVersion;

// The playback buffer for the largest free block and the preferred size: a sixth of the block rounded
// down to a multiple of 32 KB, or the preference when that is smaller.
int32_t RUR_PlaybackBufferSize(int64_t largestFreeBlock, int32_t preferredSize);
// Sets PB_BUFFER_SIZE, ThePlayBackBufferSize, BUFFER_SIZE, DOCUMENT_BUFFER_SIZE and gMeterMomentFrames.
void RUR_SizeBuffers(int64_t largestFreeBlock);
// The largest block this process could allocate now: the memory the system has available.
int64_t RUR_MaxMem();

// The system checks and global set-up; false when the editor cannot run (the reason was shown).
bool InitToolbox();
// Everything from InitToolbox to the installed GUI timer, with `files` handed to the open-documents
// handler; false when start-up failed (the reason was shown).
bool ZephStartUp(const std::vector<std::string>& files);
// The main loop until a command or event asks to quit, then the orderly quit; the process's exit code.
int ZephRun();
int ZephMain(int argc, char** argv);
