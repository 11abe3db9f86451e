#pragma once
// The debug hooks framework code calls throughout. In this build each does nothing: the caller
// evaluates the arguments, and no assertion stops, nothing prints and no status throws.
// Thread: any.

namespace orvel
{

inline void ZASSERT(bool) {}

#ifndef ZEPH_EDITOR_BUILD
inline void ZPRINT(const char*, ...) {}
inline void ZThrowIfOSErr(int) {}
#endif

} // namespace orvel
