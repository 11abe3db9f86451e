/*
 * Reports collect in one file-local vector without a lock, until a take swaps them out whole and
 * leaves it empty for the next scan.
 */
#include "editor/plugins/rur_plugreports.h"

namespace
{

std::vector<PlugInReport> sWaitingReports;

} // namespace

void RUR_QueuePlugInReport(const char* heading, const std::vector<std::string>& lines, bool byFileName)
{
    if (!lines.empty())
        sWaitingReports.push_back({heading, lines, byFileName});
}

bool RUR_PlugInReportWaiting()
{
    return !sWaitingReports.empty();
}

std::vector<PlugInReport> RUR_TakePlugInReports()
{
    std::vector<PlugInReport> reports;
    reports.swap(sWaitingReports);
    return reports;
}
