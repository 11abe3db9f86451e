#include "CFNumberFormatter.h"
