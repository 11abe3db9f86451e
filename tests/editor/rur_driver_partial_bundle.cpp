// A driver bundle that lacks most entry points: binding it must fail before anything is called.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t gPartialDriverCalls = 0;
__attribute__((visibility("default"))) int32_t ASIOInit(void*)
{
    ++gPartialDriverCalls;
    return 0;
}
__attribute__((visibility("default"))) int32_t ASIOExit()
{
    ++gPartialDriverCalls;
    return 0;
}
__attribute__((visibility("default"))) int32_t ASIOStart()
{
    ++gPartialDriverCalls;
    return 0;
}
}
