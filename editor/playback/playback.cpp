#include "editor/playback/playback.h"

namespace
{
// Constant-initialised: every part of it is ready before any static initialiser or thread runs.
constinit Playback sPlayback;
} // namespace

Playback& ThePlayback()
{
    return sPlayback;
}
