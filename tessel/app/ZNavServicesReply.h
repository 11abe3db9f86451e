#pragma once
// What the framework's open and save dialogs share: running a Navigation Services dialog to its reply.

#include "platform/toolbox/Navigation.h"

namespace orvel
{

// Runs the dialog and, when the user confirmed, fills `reply` (the caller disposes of it). False when
// there is no dialog, it could not run, the user cancelled, or no reply could be had.
inline bool RunNavDialogForReply(NavDialogRef dialog, NavReplyRecord* reply)
{
    if (!dialog || NavDialogRun(dialog) != noErr)
        return false;
    NavUserAction action = NavDialogGetUserAction(dialog);
    if (action == kNavUserActionNone || action == kNavUserActionCancel)
        return false;
    return NavDialogGetReply(dialog, reply) == noErr;
}

} // namespace orvel
