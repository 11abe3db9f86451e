#include "editor/navigation/navigation.h"

namespace
{
// Constant-initialised: every member is ready before any static initialiser runs.
constinit Navigation sNavigation;
} // namespace

Navigation& TheNavigation()
{
    return sNavigation;
}
