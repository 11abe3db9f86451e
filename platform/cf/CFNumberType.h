#pragma once
// The number types Core Foundation converts between. Numbers (CFNumber) and the number formatter
// both take them, so they live apart from either.

#include "CFBase.h"

typedef CFIndex CFNumberType;

enum : CFNumberType
{
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
};
