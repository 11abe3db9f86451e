/*
 * Makes UUIDs from random data, raw bytes or text, and turns them back into text or bytes. Each
 * route ends in the same 16-byte array, whose order is that of the digits in the text, so equality
 * and hashing do not depend on how a UUID was made. The Create calls build a new object every
 * time, while the constant call looks its bytes up in a process-wide table guarded by a mutex and
 * hands out the shared object.
 */
#include "CFUUID.h"

#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string_view>

namespace platform::cf
{

CFHashCode CFUUID::Hash() const
{
    // The length is given explicitly because a zero byte may occur anywhere in a UUID and must not
    // end the view.
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(mBytes.data()), 16));
}

namespace
{

std::array<uint8_t, 16> ToArray(const CFUUIDBytes& bytes)
{
    return {bytes.byte0,  bytes.byte1,  bytes.byte2,  bytes.byte3, bytes.byte4,  bytes.byte5,
            bytes.byte6,  bytes.byte7,  bytes.byte8,  bytes.byte9, bytes.byte10, bytes.byte11,
            bytes.byte12, bytes.byte13, bytes.byte14, bytes.byte15};
}

// Returns -1 for anything but a hexadecimal digit. It takes the whole UTF-16 unit, so a character
// outside ASCII cannot be cut down to look like a digit.
int HexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Positions of the hyphens in the text form.
bool IsHyphenPosition(size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

} // namespace platform::cf

using platform::cf::CFUUID;

CFTypeID CFUUIDGetTypeID()
{
    return platform::cf::kUUIDTypeID;
}

CFUUIDRef CFUUIDCreate(CFAllocatorRef)
{
    // random_device reads the kernel's random source; a fresh one per call needs no lock.
    std::random_device source;
    std::array<uint8_t, 16> bytes;
    // Four 32-bit words fill the 16 bytes; their byte order does not matter, since the content is
    // random.
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        uint32_t word = source();
        std::memcpy(&bytes[i], &word, 4);
    }
    // Only the upper half of the byte is replaced, so 0xA7 becomes 0x47.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40); // version 4: random
    // Only the top two bits are fixed, to binary 10, so 0xFF becomes 0xBF.
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80); // the standard variant
    return new CFUUID(bytes);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes)
{
    return new CFUUID(platform::cf::ToArray(bytes));
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr)
{
    using namespace platform::cf;
    if (!uuidStr)
        return nullptr;
    const std::u16string& text = uuidStr->Units();
    // 32 digits and 4 hyphens. With the hyphen checks below, this length keeps nibble / 2 within
    // the 16 bytes.
    if (text.size() != 36)
        return nullptr;
    // Must start as zeros, because the digits are combined in with OR.
    std::array<uint8_t, 16> bytes{};
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (IsHyphenPosition(i))
        {
            if (text[i] != u'-')
                return nullptr;
            continue;
        }
        int value = HexValue(text[i]);
        if (value < 0)
            return nullptr;
        // An even nibble is the upper half of its byte and an odd one the lower: "6" then "8"
        // gives 0x60, then 0x68.
        bytes[nibble / 2] = uint8_t(bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return new CFUUID(bytes);
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid)
{
    if (!uuid)
        return nullptr;
    static const char kDigits[] = "0123456789ABCDEF";
    std::u16string text;
    for (size_t i = 0; i < 16; ++i)
    {
        // Counted in bytes, these are the places that IsHyphenPosition counts in characters: 4
        // bytes make 8 digits, so the first hyphen stands at index 8.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += u'-';
        text += char16_t(kDigits[uuid->Bytes()[i] >> 4]);
        text += char16_t(kDigits[uuid->Bytes()[i] & 0x0F]);
    }
    return platform::cf::MakeString(std::move(text));
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, uint8_t byte0, uint8_t byte1, uint8_t byte2,
                                         uint8_t byte3, uint8_t byte4, uint8_t byte5, uint8_t byte6,
                                         uint8_t byte7, uint8_t byte8, uint8_t byte9, uint8_t byte10,
                                         uint8_t byte11, uint8_t byte12, uint8_t byte13, uint8_t byte14,
                                         uint8_t byte15)
{
    // Constants live for the whole process, as static objects would on the platform.
    static std::mutex sMutex;
    static std::map<std::array<uint8_t, 16>, CFUUID*>* sConstants =
        new std::map<std::array<uint8_t, 16>, CFUUID*>;
    std::array<uint8_t, 16> bytes = {byte0, byte1, byte2,  byte3,  byte4,  byte5,  byte6,  byte7,
                                     byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15};
    // Held across both the lookup and the filling of the slot, so two threads asking for the same
    // new value get one object.
    std::lock_guard lock(sMutex);
    // A value not seen before gets a null entry here. The name is a reference into the map, so
    // assigning to it below stores the object for later calls.
    CFUUID*& constant = (*sConstants)[bytes];
    if (!constant)
        constant = new CFUUID(bytes);
    return constant;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    // A null UUID gives sixteen zero bytes.
    CFUUIDBytes result{};
    if (uuid)
        std::memcpy(&result, uuid->Bytes().data(), 16);
    return result;
}
