#include "tessel/core/ZException.h"

#include "tessel/core/ZAlert.h"

#include <cstdio>
#include <string>

namespace orvel
{

namespace
{

// The formatted text never passes this size; a longer message is cut at its end.
constexpr size_t kDisplayBufferSize = 4096;

} // namespace

ZException::ZException(long code, ZString message, ZString file, unsigned long line)
    : mCode(code), mLine(line)
{
    mMessage.AssignFrom(message);
    mFile.AssignFrom(file);
}

void ZException::Display() const
{
    // A message with no Mac Roman form (or no storage) shows as an empty first line.
    Zboost_char_array message(mMessage);
    char buffer[kDisplayBufferSize];
    std::snprintf(
        buffer, sizeof buffer,
        "%s\nCode %ld. You should close the plugin and remove it from any inserts before trying to use "
        "it again",
        message.get() ? message.get() : "", mCode);
    ZString title("An exception has occurrred");
    ZString text(buffer);
    ZAlert::ShowAlert(kZAlertException, false, title, text);
}

} // namespace orvel
