#include "CFString.h"
