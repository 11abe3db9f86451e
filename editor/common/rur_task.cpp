/*
 * Both functions read the installed work afresh at each call; nothing is cached here.
 */
#include "editor/common/rur_task.h"

#include "editor/common/common_upcalls.h"

RURIdleWork RUR_IdleWork()
{
    return TheCommonUpcalls().playback.idleWork;
}

void RUR_TaskManager()
{
    if (const RURIdleWork work = TheCommonUpcalls().playback.idleWork)
        work();
}
