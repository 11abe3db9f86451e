#pragma once
// The reports of plug-ins a scan could not offer, waiting to be shown: the VST scan and the Audio
// Units' scan queue them as they end, and the main loop's poll shows them once the person is not busy
// (RUR_ServePlugInScans, RUR_ShowPlugInReports in rur_vstscan.h).
// Thread: main thread only.

#include <string>
#include <vector>

// One report as RUR_ReportPlugInsNotOffered takes it.
struct PlugInReport
{
    std::string heading;
    std::vector<std::string> lines;
    bool byFileName;
};

// Keeps a report of plug-ins not offered (as RUR_ReportPlugInsNotOffered takes it) for the next
// RUR_ServePlugInScans that shows reports; nothing is kept for an empty list.
void RUR_QueuePlugInReport(const char* heading, const std::vector<std::string>& lines, bool byFileName);
// Whether a report waits to be shown.
bool RUR_PlugInReportWaiting();
// The waiting reports, oldest first; they are no longer kept.
std::vector<PlugInReport> RUR_TakePlugInReports();
