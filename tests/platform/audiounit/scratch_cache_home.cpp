// Linked into every test executable here: the scan's cache goes to a scratch folder of the process's
// own, never to the user's cache folder, and every process starts with none.

#include "tests/support/scratch_folder.h"

#include <cstdlib>

namespace
{

struct CacheHome
{
    ScratchFolder folder{"unit-cache"};
    CacheHome() { setenv("XDG_CACHE_HOME", folder.Path().c_str(), 1); }
} sCacheHome;

} // namespace
