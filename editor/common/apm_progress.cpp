#include "editor/common/apm_progress.h"

namespace
{

// The operation in progress: its range and where it has got to.
struct Progress
{
    bool open = false;
    int32_t low = 0;
    int32_t high = 0;
    int32_t value = 0;
};

Progress sProgress;

} // namespace

void APM_ProgressInitiate(int32_t low, int32_t high, int32_t, ConstStr255Param, Boolean)
{
    sProgress = Progress{true, low, high, low};
}

int16_t APM_ProgressUpdate(int32_t value)
{
    sProgress.value = value;
    return 0;
}

void APM_ProgressFinish()
{
    sProgress.open = false;
}

Boolean APM_InMT()
{
    return false;
}
