#pragma once
// Raising the buttons' errors with the source file each class names as its own ("tessel/common/..."),
// the path their messages have always carried, and a fixed line where that line is part of the
// message's identity.

#include "tessel/core/ZException.h"
#include "tessel/core/ZString.h"

#define ZTHROW_FROM(code, text, source, line)                                                                \
    throw ::orvel::ZException((code), ::orvel::ZString(text), ::orvel::ZString(source), (line))
