/*
 * Names the incomplete layer on standard error, then exits with a failure status.
 */
#include "editor/common/rur_upcalls.h"

#include <cstdlib>

void RUR_RefuseToStart(const char* layer)
{
    std::fprintf(stderr, "Zeph cannot start: the %s layer's wiring left a call to it unset\n", layer);
    std::exit(EXIT_FAILURE);
}
