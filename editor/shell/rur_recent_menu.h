#pragma once
// The File menu's recent documents (items 21 on): each named after its file, a file that has gone
// forgotten. Thread: main thread only.

// Names the items after the recent-documents list, forgets the entries whose file cannot be found and
// enables the items that name a file.
void UpdateFrequentFileMenuItems();
