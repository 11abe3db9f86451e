// The leak check that ends every program of the AddressSanitizer tree scans each thread's
// thread-local storage, with the blocks that modules loaded at run time get on first use. Its runtime
// (up to LLVM 16) records such a block as it is handed out and, when the block starts 16 bytes into a
// page, takes the 16 bytes before it for the header an old C library put there, giving the block's
// true start and size. Under the sanitizer's heap those bytes are the allocation's own header: the
// check then scans from an address made of them, its tracer crashes, and the program ends in a fatal
// error after all its tests passed (a plug-in's block lands there one time in a few hundred). The test
// environment has the runtime leave those blocks alone (intercept_tls_get_addr=0); the check still
// finds them through the C library's own table of each thread's blocks. This program puts the main
// thread's block of a loaded module 16 bytes into a page: its entry fails at exit if the option is lost.

#include "platform/base/sanitizers.h"

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

#if defined(ZEPH_ADDRESS_SANITIZER)
// A block freed goes straight back to the heap, where the next request of its size on this thread
// takes it: the module's block is then put where the test chooses.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

namespace
{

constexpr size_t kBlockSize = 20; // the module's thread-local storage
constexpr uintptr_t kPage = 4096;

TEST(LeakCheckAtExit, AThreadStorageBlockSixteenBytesIntoAPageLeavesTheCheckWhole)
{
#if !defined(ZEPH_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the leak check runs in the AddressSanitizer tree";
#endif
    void* module = dlopen(ZEPH_TLS_BLOCK_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto block = reinterpret_cast<char* (*)()>(dlsym(module, "TlsBlock"));
    ASSERT_NE(block, nullptr);

    // Blocks of the module's size, taken until one starts 16 bytes into a page (the heap hands out
    // blocks of one size in a row, so one in a few hundred does); that one is freed for the module.
    std::vector<void*> taken;
    taken.reserve(100000);
    void* spot = nullptr;
    while (spot == nullptr && taken.size() < taken.capacity())
    {
        void* p = std::malloc(kBlockSize);
        if (reinterpret_cast<uintptr_t>(p) % kPage == 16)
            spot = p;
        else
            taken.push_back(p);
    }
    ASSERT_NE(spot, nullptr);
    std::free(spot);
    EXPECT_EQ(static_cast<void*>(block()), spot);
    for (void* p : taken)
        std::free(p);
    // The module stays loaded, its block in the main thread's storage, for the check at exit.
}

} // namespace
