// A small shared object that the bundle tests place in a bundle's executable folder and load.

#include "platform/cf/CFBundle.h"

extern "C" __attribute__((visibility("default"))) int ZephTestBundleAnswer()
{
    return 42;
}
