#include "editor/windows/rur_window_events.h"

namespace
{
RURWindowEvents sEvents{};
} // namespace

void RUR_SetWindowEvents(const RURWindowEvents& events)
{
    sEvents = events;
}

const RURWindowEvents& RUR_WindowEvents()
{
    return sEvents;
}
