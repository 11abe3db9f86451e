#pragma once
// Core Foundation preferences: property-list values stored per application ID for the current user.
// Each application ID has one XML property-list file, "<application ID>.plist", in the user's
// configuration folder ($XDG_CONFIG_HOME, or ~/.config when that is unset or not absolute). Every set
// is written through to the file (a temporary file renamed over the old one) before the call
// returns. An application ID that is empty, starts with a full stop or holds a slash or a control
// character is refused: it could name a file outside the folder.
// Thread: any; calls are serialised by one lock.

#include "CFBase.h"
#include "CFPropertyList.h"
#include "CFString.h"

#include <string>

// The only user and host this layer stores preferences for.
extern const CFStringRef kCFPreferencesCurrentUser;
extern const CFStringRef kCFPreferencesAnyHost;

// The value of key (the caller owns it), or null when none is stored.
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
// Stores value under key (null removes the key) and writes the file. A value that is not a property
// list is refused.
void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID);
// Writes anything a failed earlier write left unsaved, then rereads the file so that changes made by
// other processes show. False when the file can be neither written nor read.
Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);
// The value of key as an integer: a number (fractions dropped) or a string holding a whole number.
// 0, with *keyExistsAndHasValidFormat false, for anything else.
CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat);
// As the App calls, for kCFPreferencesCurrentUser and kCFPreferencesAnyHost only; other users and
// hosts store nothing and find nothing.
CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName);
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName);

namespace platform::cf
{
// The file that holds the preferences of applicationID; empty when the ID is refused.
std::string PreferencesFilePath(const std::string& applicationID);
} // namespace platform::cf
