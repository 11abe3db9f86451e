/*
 * Hands callbacks from the layers above to the one Playback object, but only after checking that
 * none is unset.
 */
#include "editor/playback/playback_upcalls.h"

#include "editor/common/rur_upcalls.h"
#include "editor/playback/playback.h"

bool InstallPlaybackUpcalls(const PlaybackUpcalls::Windows& windows)
{
    if (!UpcallCheck("playback's upcalls from windows")
             .Need(windows.drawing.drawClock, "drawing.drawClock")
             .Need(windows.drawing.drawDoors, "drawing.drawDoors")
             .Passed())
        return false;
    // Both pointers are copied, so the caller's struct may go away after the call.
    ThePlayback().render.sDrawing = windows.drawing;
    return true;
}

bool InstallPlaybackUpcalls(const PlaybackUpcalls::Events& events)
{
    if (!UpcallCheck("playback's upcalls from the event handlers")
             .Need(events.chooseScrubTime, "chooseScrubTime")
             .Passed())
        return false;
    // Keeps its earlier value when the check above fails.
    ThePlayback().scrub.sScrubTimeChooser = events.chooseScrubTime;
    return true;
}
