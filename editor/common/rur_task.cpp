#include "editor/common/rur_task.h"

#include "editor/documents/aam.h"
#include "platform/mp/timing.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_scheduler.h"
#include "editor/documents/rur_win_undo.h"

void RUR_TaskManager()
{
    RUR_ServePostedUndoWork();
    if (loop_undo_error.load())
    {
        // The interrupt side reads the loop while gBusyInInterrupt is set; the recovery waits it out.
        while (gBusyInInterrupt.load())
            Delay(1, nullptr);
        RUR_AQStop(currAQ);
        RUR_AQDelete(currAQ);
        loop_undo_error.store(0);
    }
    RUR_QueuePass();
}
