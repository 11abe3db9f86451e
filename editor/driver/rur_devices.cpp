#include "editor/driver/rur_devices.h"

#include "editor/common/rur_utils.h"

#include <cstring>

SMDevice smDevices[kMaxSoundOutputDevices];
int16_t gNumSoundOutputDevices = 0;
uint8_t gASIOAvailable = 0;
bool gOutputDeviceStandsIn = false;

namespace
{

bool SameName(ConstStr255Param a, ConstStr255Param b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

} // namespace

int32_t RUR_PickOutputDevice(const SMDevice* table, int count, Str255 namePref, bool driverAvailable,
                             bool driverAnswers)
{
    if (count < 0)
        count = 0;
    int32_t device = count > 0 ? table[0].code : 0;
    bool matched = false;
    for (int i = 0; i < count; ++i)
    {
        if (SameName(table[i].name, namePref))
        {
            device = table[i].code;
            matched = true;
        }
    }
    Str255 driverName;
    PStrFromUTF8("ASIO...", driverName);
    // The sound layer's default output is what a start without the driver's server falls back to,
    // and older preferences hold it from such a start; it does not hold the output off a driver whose
    // device answers now.
    if (matched && device == kDefaultSoundOutput && driverAvailable && driverAnswers)
        matched = false;
    if (matched || (namePref[0] && SameName(namePref, driverName)))
        return matched ? device : (driverAvailable ? kDeviceDriver : device);
    if (driverAvailable && driverAnswers)
    {
        std::memcpy(namePref, driverName, size_t(driverName[0]) + 1);
        return kDeviceDriver;
    }
    if (namePref[0] == 0)
    {
        Str255 usb;
        PStrFromUTF8("USB Audio", usb);
        for (int i = 0; i < count; ++i)
        {
            if (SameName(table[i].name, usb))
            {
                std::memcpy(namePref, usb, size_t(usb[0]) + 1);
                return table[i].code;
            }
        }
        // Another built-in device than the first, taken only from entries that exist.
        if (count >= 2)
        {
            int pick = count >= 3 ? 2 : 1;
            std::memcpy(namePref, table[pick].name, size_t(table[pick].name[0]) + 1);
            return table[pick].code;
        }
    }
    return device;
}

bool RUR_OutputDeviceName(int32_t code, Str255 name)
{
    if (code == kDeviceDriver)
    {
        std::memset(name, 0, 256);
        PStrFromUTF8("ASIO...", name);
        return true;
    }
    int found = -1;
    for (int i = 0; i < gNumSoundOutputDevices && i < kMaxSoundOutputDevices; ++i)
        if (smDevices[i].code == code)
            found = i;
    if (found < 0)
        return false;
    std::memcpy(name, smDevices[found].name, 256);
    return true;
}
