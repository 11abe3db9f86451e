#pragma once
// The metadata importer interface: what a metadata server asks of an importer plug-in. The server
// makes an instance through the plug-in's factory for kMDImporterTypeID, asks it for
// kMDImporterInterfaceID and calls ImporterImportData once per file with a dictionary to fill. Also the
// attribute keys importers set. Thread: an instance is called by one thread at a time.

#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPlugIn.h"
#include "platform/cf/CFString.h"

// The plug-in type of metadata importers: 8B08C4BF-415B-11D8-B3F9-0003936726FC.
#define kMDImporterTypeID                                                                                    \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x8B, 0x08, 0xC4, 0xBF, 0x41, 0x5B, 0x11, 0xD8,      \
                                   0xB3, 0xF9, 0x00, 0x03, 0x93, 0x67, 0x26, 0xFC)

// The interface the server calls through: 6EBC27C4-899C-11D8-84AE-0003936726FC.
#define kMDImporterInterfaceID                                                                               \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x6E, 0xBC, 0x27, 0xC4, 0x89, 0x9C, 0x11, 0xD8,      \
                                   0x84, 0xAE, 0x00, 0x03, 0x93, 0x67, 0x26, 0xFC)

// The interface table an importer instance points to: IUnknown's entries, then the import call.
struct MDImporterInterfaceStruct
{
    IUNKNOWN_C_GUTS;
    // Adds the file's attributes to attributes; true when it set any. contentTypeUTI is the file's
    // content type as the server determined it, pathToFile its POSIX path.
    Boolean (*ImporterImportData)(void* thisInterface, CFMutableDictionaryRef attributes,
                                  CFStringRef contentTypeUTI, CFStringRef pathToFile);
};

// Attribute keys, as the server indexes them.
#define kMDItemAlbum CFSTR("kMDItemAlbum")
#define kMDItemAudioSampleRate CFSTR("kMDItemAudioSampleRate")
