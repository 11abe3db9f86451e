#include "editor/prefs/rur_prefs.h"

namespace
{
// Constant-initialised: every member holds its starting value before any static initialiser or
// thread runs.
constinit Preferences sPreferences;
} // namespace

Preferences& ThePreferences()
{
    return sPreferences;
}
