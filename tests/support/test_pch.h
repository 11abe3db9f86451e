#pragma once
// The headers nearly every test source includes, precompiled once per build tree and reused by every
// test executable (zeph_add_test): GoogleTest and the standard library's common headers. Parsing them
// took over half of a test source's compile time. Only headers that define no macros beyond their
// own belong here (no X11, no platform headers), so that no test sees a name it did not ask for.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
