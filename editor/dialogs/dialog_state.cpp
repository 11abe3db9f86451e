#include "editor/dialogs/dialog_state.h"

Dialogs& TheDialogs()
{
    // Made on first use, which is on the main thread before any burn starts, and kept until the
    // program ends; a static of this function rather than of the namespace because its strings are
    // not constant-initialised, so no static initialiser elsewhere can find it unmade.
    static Dialogs dialogs;
    return dialogs;
}
