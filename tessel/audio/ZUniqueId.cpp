#include "tessel/audio/ZUniqueId.h"

#include <mutex>
#include <random>

namespace orvel
{

ZUniqueId::ZUniqueId()
{
    static std::mutex sLock;
    static std::mt19937_64 sEngine{std::random_device{}()};
    std::lock_guard<std::mutex> lock(sLock);
    for (int i = 0; i < 16; i += 8)
    {
        const uint64_t r = sEngine();
        for (int k = 0; k < 8; k++)
            mBytes[size_t(i + k)] = uint8_t(r >> (8 * k));
    }
    mBytes[6] = uint8_t((mBytes[6] & 0x0F) | 0x40); // version 4
    mBytes[8] = uint8_t((mBytes[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::string ZUniqueId::ToString() const
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < 16; i++)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += '-';
        s += kHex[mBytes[i] >> 4];
        s += kHex[mBytes[i] & 15];
    }
    return s;
}

} // namespace orvel
