#pragma once
// The objects behind the Disc Recording references, shared by the files of this folder.

#include "platform/discrecording/DiscRecording.h"

#include <string>
#include <vector>

namespace platform::discrecording
{

// The drives libburn finds: a new device for each (the caller owns them).
std::vector<DRDeviceRef> ScanDrives();
// A drive's info and status (the caller releases them).
CFDictionaryRef CopyDriveInfo(const DRDevice& device);
CFDictionaryRef CopyDriveStatus(const DRDevice& device);
// Burns the plan onto a drive, on the burn's thread.
void BurnOnDrive(DRBurn& burn);

// Helpers for the dictionaries.
void SetBool(CFMutableDictionaryRef d, CFStringRef key, bool value);
void SetInt(CFMutableDictionaryRef d, CFStringRef key, int32_t value);
void SetFloat(CFMutableDictionaryRef d, CFStringRef key, float value);
bool GetBool(CFDictionaryRef d, CFStringRef key, bool otherwise = false);
bool GetInt(CFDictionaryRef d, CFStringRef key, int64_t* value);
// A CFString's text in the encoding, characters the encoding lacks as '?'.
std::string StringBytes(CFStringRef s, uint32_t encoding);

// A burn ends: the state failed with the error and its text, or done.
void FailBurn(DRBurn& burn, OSStatus error, const char* text);

} // namespace platform::discrecording
