#pragma once
// Regions written to files of their own: the names they take and the queue of regions dragged out of a
// Contents list to a folder. Main thread only.

#include "editor/common/rur_types.h"

#include <string>

// Region export. A queued record names its document by the document's serial, so a close in between
// leaves it pointing at the right document (or at none, and then it is skipped).
void StartExportRegionThread(int16_t document, int16_t regionID, const FSSpec* spec);
// Runs every queued export under one "Writing clips..." progress and brings the document that was in
// front back. The main loop calls it while exports wait and nothing plays.
void EmptyExportParms();
// The file name a region name gives: the name made safe by MakeNameFSFriendly, "Region" for an empty
// one; at most 31 bytes.
void RUR_ExportFileName(const char* regionName, char* out);
// Claims a new file in the folder the FSSpec names, under its name, or the name with ".1", ".2" ...: created
// empty and exclusively (never one that is there already, never through a link). The claimed file's
// FSSpec and path; false when none could be made.
bool RUR_ClaimExportFile(const FSSpec& wanted, FSSpec* claimed, std::string* claimedPath);
