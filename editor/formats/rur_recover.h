#pragma once
// Recover Audio: reads the raw samples of any file, damaged or of a format the editor does not read,
// into a new untitled document, with the layout the user states (channels, sample format, byte
// order, rate, and where the samples start). The layout last used stays in RecoverState below, which
// the layout dialog starts from and sets.

#include "editor/common/rur_types.h"
#include "editor/formats/rur_recover_state.h"

void RUR_SetRecoverDialog(RURRecoverDialogProc dialog);

// Whether the layout dialog may close with this rate; false after telling the user.
Boolean RUR_RecoverRateAcceptable(int32_t rate);

// The whole command: the file, then the layout, then the recovery. The open dialog's error (-128 when
// cancelled), 2 when the layout dialog was cancelled, else 0 (the new document is then open, unless a
// message said why not).
int16_t DoRecoverAudio();
// Reads the file with the layout of RecoverState into a new document; its index, or -1 after a
// message.
int16_t RUR_RecoverAudio(const FSSpec* file);
