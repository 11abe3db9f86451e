#pragma once
// The framework's one way to raise an error: a ZException with the code, the text, this source file
// and line.

#include "tessel/common/ZException.h"
#include "tessel/common/ZString.h"

#define ZTHROW(code, text)                                                                                   \
    throw ::orvel::ZException((code), ::orvel::ZString(text), ::orvel::ZString(__FILE__), __LINE__)
