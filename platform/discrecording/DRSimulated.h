#pragma once
// Writers that tests describe: listed by DRCopyDeviceArray before the drives and the image recorder,
// with the info and status dictionaries given (kDRDeviceMediaInfoKey's reservation follows
// DRDeviceAcquireMediaReservation as on any writer). Their burn asks the producer for every block and
// keeps nothing; a verification hands the producer back what it produced.

#include "platform/discrecording/DiscRecording.h"

namespace platform::discrecording
{

// Adds a writer; the dictionaries are retained. Main thread.
void AddSimulatedDevice(CFDictionaryRef info, CFDictionaryRef status);
// Changes the status a simulated writer reports (its index among the simulated ones, from 0).
void SetSimulatedDeviceStatus(int index, CFDictionaryRef status);
void RemoveSimulatedDevices();
// Lists only the simulated writers and the image recorder, not the drives libburn finds (so that a
// test does not depend on the machine's drives).
void SetDriveScanEnabled(bool enabled);

} // namespace platform::discrecording
