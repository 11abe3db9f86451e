#include "editor/plugins/plugins_upcalls.h"

#include "editor/common/rur_upcalls.h"

namespace
{

// Constant-initialised, so that it is empty before any install runs.
PluginsUpcalls sUpcalls{};

} // namespace

bool InstallPluginsUpcalls(const PluginsUpcalls::Dialogs& dialogs)
{
    if (!UpcallCheck("the plug-in hosts' upcalls from dialogs").Need(dialogs.showReport, "showReport").Passed())
        return false;
    sUpcalls.dialogs = dialogs;
    return true;
}

const PluginsUpcalls& ThePluginsUpcalls()
{
    return sUpcalls;
}
