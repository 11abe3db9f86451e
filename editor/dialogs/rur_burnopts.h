#pragma once
// The burn options and the writer: the dialog that picks a writer, its speed and the options
// (gBurnPrefs) and waits for blank media, the list of writers and its filter, the speed list, and the
// small device queries the burn uses. Thread: main thread only.

#include "editor/dialogs/rur_burnopts_state.h"
#include "platform/discrecording/DiscRecording.h"

#include <cstddef>
#include <cstdint>

constexpr uint8_t kBurnBoxCDText = 1, kBurnBoxISRC = 2;

using DRDeviceFilter = Boolean (*)(DRDeviceRef device);

// The writer the person chose in the options dialog (retained: the caller releases it and its
// reservation), or null after a message or a cancel. parent has no effect.
DRDeviceRef druPromptForDevice(void* parent, DRDeviceFilter filter);
// A writer of CD-R, CD-RW, DVD-R or DVD-RW media.
Boolean druFilter_AnyBurner(DRDeviceRef device);
// The dialog over the writers: 1 for OK, 2 for Cancel, -1 when the dialog cannot be made.
int16_t RUR_DoBurnOptions(CFArrayRef devices);
// Media present that is blank and appendable.
Boolean druDeviceContainsBlankMedia(DRDeviceRef device);
// Media present that is reserved for this program.
Boolean druMediaIsReserved(DRDeviceRef device);
// "VENDOR PRODUCT via INTERCONNECT" in ASCII ('.' for what ASCII lacks), at most size - 1 characters.
char* druGetDeviceDescription(DRDeviceRef device, char* buffer, size_t size);

// The speed list of a writer's status: one entry per speed it lists (at most capacity of them), or,
// when it lists none, 1, 8, 16 ... below its maximum and the maximum itself when it is a multiple of 8
// (24 when it names no maximum). The number of entries.
int16_t RUR_MakeBurnSpeedList(CFDictionaryRef status, int16_t* list, int16_t capacity);
