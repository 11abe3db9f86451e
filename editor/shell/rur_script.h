#pragma once
// The script runner. The shell hands it scripts as source text (the one that opens the user's guide);
// this system has no script interpreter, so each script the program itself holds is recognised by
// its text and run as its Linux equivalent, and any other script is refused as a script error. No
// text of a script ever reaches a shell: a program is started with an argument list built here.
// Thread: main thread only.

#include <cstdint>
#include <string>
#include <vector>

// The script that has the Finder open the user's guide, a PDF file in the documentation folder of the
// startup disk's Library folder.
extern const char* const kRURUserGuideScript;
// Where the user's guide lies below a folder of installed data: each absolute folder of
// XDG_DATA_DIRS (by default /usr/local/share, then /usr/share) is tried in turn.
inline constexpr const char kRURUserGuidePath[] = "doc/Orvel/Zeph 5 Documentation/Zeph 5.0 User's Guide.pdf";

// Runs the script: 0 on success, -1 on failure after its message. The user's guide script whose
// file is missing says that the guide is not installed and where it was looked for; xdg-open that
// cannot be started says that no PDF viewer could be started and why; any other script is a script
// error.
int32_t RUR_PerformScript(const char* source);
// Shows "Zeph™ was unable to perform requested action because of an unknown script error." as a
// note alert.
void DisplayErrorInScript();

// The argument list a known script runs (program first), or an empty list for a script this program
// does not know or whose file is missing.
std::vector<std::string> RUR_ScriptCommand(const char* source);
