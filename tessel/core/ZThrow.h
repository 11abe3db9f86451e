#pragma once
// The framework's one way to raise an error: a ZException with the code, the text, this source file
// and line.

#include "tessel/core/ZException.h"
#include "tessel/core/ZString.h"

#define ZTHROW(code, text)                                                                                   \
    throw ::orvel::ZException((code), ::orvel::ZString(text), ::orvel::ZString(__FILE__), __LINE__)
