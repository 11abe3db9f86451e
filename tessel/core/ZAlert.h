#pragma once
// Modal alerts for the framework: a stop alert with a title and a text, optionally ending the
// process once the person has dismissed it. Thread: any; the calling thread waits for the answer.

#include "tessel/core/ZString.h"

namespace orvel
{

// How grave an alert is. Callers pass it; every alert shows as a stop alert all the same.
enum ZAlertLevel
{
    kZAlertNote = 0,
    kZAlertCaution = 1,
    kZAlertError = 2,
    kZAlertException = 3,
};

class ZAlert
{
public:
    // Shows title and text in a stop alert with one OK button and waits for it to be dismissed.
    // With fatal, the process then ends. Returns true.
#ifndef ZEPH_EDITOR_BUILD
    static bool ShowAlert(ZAlertLevel level, bool fatal, const ZString& title, const ZString& text);
#else
    static bool ShowAlert(ZAlertLevel level, bool fatal, const ZString& title, ZString text);
#endif
};

} // namespace orvel
