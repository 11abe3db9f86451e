#pragma once

// Which sanitizer the program is built with, the same under GCC (which defines __SANITIZE_*__) and clang
// (which answers __has_feature): code that tells the leak checker about a library's lifelong memory, or
// stays out of a sanitizer's way, tests these.
#if defined(__SANITIZE_ADDRESS__)
#define ZEPH_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEPH_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ZEPH_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEPH_THREAD_SANITIZER 1
#endif
#endif
