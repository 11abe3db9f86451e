#pragma once
// Passes of Zeph's main loop for the tests that queue input and let the loop take it. Each pass takes
// one event; a pass that finds none sleeps its three ticks in WaitNextEvent, as the program's loop does
// between a person's events. A fixed number of passes therefore spends most of its time asleep once
// the queue is empty. These passes stop once there is nothing left to take: a pass that began with
// nothing queued and no window waiting for its redraw, and that left nothing queued either, ends them.
// That last pass still does the loop's deferred work (the windows waiting to be shown, the GUI tasks)
// and fires the timers that fall due in its sleep, as the first idle pass of a fixed count did.

#include "editor/documents/rur_win_undo.h"
#include "editor/shell/rur_dispatch.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/display.h"

namespace main_loop
{

// Whether the loop has something to take: an event (an update, an activation, the test input's
// clicks and keys), input not yet taken (a pointer move, which the pass after it reads), or a
// document waiting for the redraw the loop makes once the button is up.
inline bool Pending()
{
    EventRecord next{};
    return EventAvail(everyEvent, &next) || !platform::toolbox::Queue().empty() || RURWinToUpdate != -1;
}

// Runs the main loop until it has taken what is queued and made one pass with nothing to take, or
// `most` passes.
inline void Serve(int most)
{
    for (int i = 0; i < most; ++i)
    {
        const bool before = Pending();
        MainEvent();
        if (!before && !Pending())
            break;
    }
}

} // namespace main_loop
