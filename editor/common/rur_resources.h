#pragma once
// Zeph's own resources (menus, dialogs, alerts, pictures) as the application carries them: a resource
// file "Zeph.rsrc" in the bundle's Resources folder, built from the text and picture files of the
// source tree's resources/ folder (one file TYPE/ID.txt or TYPE/ID.png per resource).

#include <string>

// Adds every TYPE/ID.* file of the folder to the current resource file; false, with the reason in
// *error, when a file cannot be read or is not named TYPE/ID.*.
bool RUR_AddResourcesFromFolder(const std::string& folder, std::string* error);
// Creates the resource file at path (replacing one there) and fills it from the folder.
bool RUR_WriteResourceFile(const std::string& folder, const std::string& path, std::string* error);
// Opens the application's resource file read-only and makes it current: "Zeph.rsrc" in the main
// bundle's Resources folder, or ZEPH_RESOURCES (a resource file) when that is set. Its reference
// number, or 0 when there is none.
int16_t RUR_OpenAppResources();
