#pragma once
// The plug-in hosts' calls into the layer above them: the dialogs show a scan's report of the plug-ins it
// could not offer when it is too long for an alert (a scrolling text dialog). The dialogs' wiring
// installs the struct once, whole, as the program starts (InstallDialogServices); an install with a
// member unset fails and names it (rur_upcalls.h). Until it is installed such a report shows in an alert,
// as much of it as fits (rur_vstscan.h), as in a test that links only the layers below.
// Thread: main thread.

// Shows a report's whole text (UTF-8, lines separated by returns); false when it could not be shown.
using PlugInReportShow = bool (*)(const char* utf8);

struct PluginsUpcalls
{
    struct Dialogs
    {
        PlugInReportShow showReport; // RUR_ReportPlugInsNotOffered, for a report too long for an alert
    };

    Dialogs dialogs;
};

// Installs the dialogs' struct; false (and nothing installed) when a member is unset.
bool InstallPluginsUpcalls(const PluginsUpcalls::Dialogs& dialogs);

// What is installed: each member null until its layer installs it.
const PluginsUpcalls& ThePluginsUpcalls();
