#include "editor/common/rur_task.h"

namespace
{

// Constant-initialised, so that it is null before any installer runs.
RURIdleWork sIdleWork = nullptr;

} // namespace

void RUR_SetIdleWork(RURIdleWork work)
{
    sIdleWork = work;
}

RURIdleWork RUR_IdleWork()
{
    return sIdleWork;
}

void RUR_TaskManager()
{
    if (sIdleWork)
        sIdleWork();
}
