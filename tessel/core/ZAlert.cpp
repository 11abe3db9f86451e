#include "tessel/core/ZAlert.h"

#include "platform/alert/alert.h"

#include <cstdlib>

namespace orvel
{

#ifndef ZEPH_EDITOR_BUILD
bool ZAlert::ShowAlert(ZAlertLevel, bool fatal, const ZString& title, const ZString& text)
#else
bool ZAlert::ShowAlert(ZAlertLevel, bool fatal, const ZString& title, ZString text)
#endif
{
    // No parameters: the platform's defaults give the single OK button. A failure to create the
    // alert shows nothing, and the caller carries on as after a dismissed alert.
    DialogRef alert = nullptr;
    if (CreateStandardAlert(kAlertStopAlert, title, text, nullptr, &alert) == 0)
    {
        DialogItemIndex hit = 0;
        RunStandardAlert(alert, nullptr, &hit);
    }
    if (fatal)
        std::exit(EXIT_FAILURE);
    return true;
}

} // namespace orvel
