#pragma once
// The DDP export's state, a part of the one Processing object (processing.h), apart from rur_ddp.h so that
// the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

// The folder of the set, asked for by the folder dialog unless a test installs a chooser: true with
// the folder's own specification (its parent and name), false when cancelled. Null restores the dialog.
using DDPFolderChooser = Boolean (*)(FSSpec* folder);

// The export's installed chooser, held by Processing (processing.h): TheProcessing().ddp.
struct DDPExportState
{
    DDPFolderChooser sChooseFolder = nullptr;
};
