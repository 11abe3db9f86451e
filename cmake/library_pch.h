#pragma once
// The standard headers most library sources include, precompiled once per check tree and reused by
// every library (ZEPH_UNITY_LIBS, CMakeLists.txt): parsing them took over half of a small library
// batch's compile. Only standard C++ headers belong here, which define no macros a source could trip
// on; a source still includes what it uses (the trees that build without batches have no such header).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
