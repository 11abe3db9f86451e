#pragma once
// The Scratch Disks dialog: which of the scratch disks (rur_scratch.h) are used, which one is
// preferred, and a folder on each. It also answers an error that refuses access to the scratch
// location (rur_errors.h), so that the person can pick another at once.
// Thread: main thread only.

// The Scratch Disks dialog (Option held rebuilds the table first). Changes take effect as they are
// made; after OK a failing permission test says so and opens the dialog again.
void SetScratchDisks();
