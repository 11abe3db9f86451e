#pragma once
// The question before a document with unsaved changes closes, and the save it leads to: through the
// document save (rur_save.h), or for a dual-mono document through its export as the pair of mono
// files it came from (rur_dualmono.h). Thread: main thread only.

#include "editor/common/rur_types.h"

// Asks in a sheet on the document's window whether to save its changes ("Save", "Cancel",
// "Don't Save"): 1 after saving, 2 for Cancel (also, without asking, while audio plays), 3 for Don't
// Save. A failed or cancelled save asks again. Reads the Option key into kbdOPT.
int16_t RUR_PromptSaveChanges(int16_t index);
