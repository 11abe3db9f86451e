#pragma once
// The shared classes' tests compile twice, for Tessel and for the editor's build. The editor's
// run names its suites with a "Zeph" prefix so that CTest lists both runs apart.

#ifdef ZEPH_EDITOR_BUILD
#define BUILD_SUITE(name) Zeph##name
#else
#define BUILD_SUITE(name) name
#endif
