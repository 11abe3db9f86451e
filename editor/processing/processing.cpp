#include "editor/processing/processing.h"

Processing& TheProcessing()
{
    // Made on first use, on the main thread, and kept until the program ends; a static of this
    // function rather than of the namespace because the registry's deque is not constant-initialised,
    // so no static initialiser elsewhere can find it unmade.
    static Processing processing;
    return processing;
}
