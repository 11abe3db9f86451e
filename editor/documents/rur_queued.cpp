/*
 * Forwards the queue's count and its reset to hooks looked up afresh on each call.
 */
#include "editor/documents/rur_queued.h"

#include "editor/documents/documents_upcalls.h"

int16_t RUR_QueuedCount()
{
    const RURQueuedCountHook count = TheDocumentsUpcalls().playback.queuedCount;
    return count ? count() : 0;
}

void RUR_ForgetQueued()
{
    if (RURQueueForgetHook forget = TheDocumentsUpcalls().playback.forgetQueued)
        forget();
}
