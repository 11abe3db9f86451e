#pragma once
// The progress of a long operation: its range, title and position. The modal progress window with
// its Stop button comes with the display; until then an operation runs to its end.

#include "editor/common/rur_types.h"

void APM_ProgressInitiate(int32_t low, int32_t high, int32_t delay, ConstStr255Param title, Boolean showNow);
// 2 when the user asked to stop, else 0.
int16_t APM_ProgressUpdate(int32_t value);
void APM_ProgressFinish();
// True when the caller runs on a preemptive processing task (none run in this build yet).
Boolean APM_InMT();
