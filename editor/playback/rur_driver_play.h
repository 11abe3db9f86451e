#pragma once
// The driver's buffer switch and playback: the callback the driver calls for every buffer half, the
// deferred path, the dispatch by the driver's mode, the step that plays one buffer half of the
// playing queue entry, and the start and stop of playback on the driver.
// Thread: ASIOBufferSwitch, ASIO_Interrupt and XmitPlayBuffers on the driver's audio thread (or the
// deferred task's); RUR_ASIOStartPlayback and RUR_ASIOStopPlayback(0) on the main thread.

#include "editor/common/rur_types.h"
#include "editor/playback/rur_driver_play_state.h"
#include "platform/asio/AudioDriver.h"

#include <atomic>
#include <optional>
#include <semaphore.h>
#include <thread>

void ASIOBufferSwitch(int32_t half, ASIOBool directProcess);
void ASIO_QueueDefered(int32_t half);
void asio_def_interrupt(int32_t half);
void ASIO_Interrupt(int32_t half, uint8_t work);
// The preview engine's share of the buffer callback: refills the playback buffer just played out
// (gdb[1 - whichBuffer]) through the fill callback, then flips whichBuffer. Thread: audio.
void RUR_ASIOPreviewRefill();
void XmitPlayBuffers(int32_t half, uint8_t prime, uint8_t fadeIn, int32_t fadeOut);
// Starts queue entry `entry` on the driver. 1 when it plays; 0 without a current driver.
int16_t RUR_ASIOStartPlayback(int16_t entry);
void RUR_ASIOStopPlayback(uint8_t fromCallback);
int32_t ASIOMessageToHost(int32_t selector, int32_t value, void* message, double* opt);
void ASIOSampleRateDidChange(double rate);

// The deferred task: a thread that works the switches the driver asked to defer. Started by
// activation, stopped by deactivation. Thread: main.
void RUR_ASIOStartDeferredTask();
void RUR_ASIOStopDeferredTask();
