#pragma once
// The sound output devices: the table the output device menu is built from, and the choice of the
// device at start-up from the saved name.

#include "editor/common/rur_types.h"

// Special device codes besides the Sound Manager's devices.
constexpr int32_t kDeviceDAE = -1221;
constexpr int32_t kDeviceDriver = -1331; // the audio driver
constexpr int32_t kDeviceThirdEngine = -1441;
constexpr int32_t kDefaultSoundOutput = 1; // the sound layer's one output device
constexpr int kMaxSoundOutputDevices = 32;

struct SMDevice
{
    int32_t code;
    Str255 name;
};

extern SMDevice smDevices[kMaxSoundOutputDevices];
extern int16_t gNumSoundOutputDevices;
extern uint8_t gASIOAvailable;
// Set when the start could not open the saved device (the driver without its server) and another
// plays for this run only: the preferences keep the saved choice, so the next start tries it again.
// A device the person chooses from the menu clears it.
extern bool gOutputDeviceStandsIn;

// Picks the device from the table (count entries) for the saved name: the last entry of that name;
// the driver when the saved name is "ASIO..." and a driver is registered (driverAvailable); failing
// that, with a driver that can start now (driverAnswers: its device answers), the driver (the name
// becomes "ASIO..."); failing that, with no saved name, an entry named "USB Audio", else another
// entry than the first when there are at least two. The name is updated to the choice. 0 (no
// device) when the table is empty and the driver is not chosen. A driver whose device does not
// answer (no server to play through) is taken only when the person chose it. A saved name of the
// sound layer's default output (kDefaultSoundOutput) gives way to a driver whose device answers: it is
// what preferences written by a start without the driver's server held before such a start kept the
// saved choice (gOutputDeviceStandsIn).
int32_t RUR_PickOutputDevice(const SMDevice* table, int count, Str255 namePref, bool driverAvailable,
                             bool driverAnswers);
// The name of the device with that code (the last entry with it), "ASIO..." for the driver; false when
// no entry has it.
bool RUR_OutputDeviceName(int32_t code, Str255 name);
