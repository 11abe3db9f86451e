#include "editor/documents/rur_queued.h"

namespace
{

RURQueuedCountHook sQueuedCount = nullptr;
RURQueueForgetHook sForgetQueued = nullptr;

} // namespace

void RUR_SetQueuedCountHooks(RURQueuedCountHook count, RURQueueForgetHook forgetAll)
{
    sQueuedCount = count;
    sForgetQueued = forgetAll;
}

int16_t RUR_QueuedCount()
{
    return sQueuedCount ? sQueuedCount() : 0;
}

void RUR_ForgetQueued()
{
    if (sForgetQueued)
        sForgetQueued();
}
