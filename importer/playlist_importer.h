#pragma once
// The playlist importer's entry points: the factory the metadata server finds through the bundle's
// Info.plist, the interface table's functions, and the import itself. Exported with C names so the
// server can find the factory by name. Thread: an instance is called by one thread at a time; the
// importer keeps no state between files.

#include "importer/playlist_reader.h"
#include "platform/mdimporter/MDImporter.h"

#define ZEPH_IMPORTER_EXPORT __attribute__((visibility("default")))

extern "C"
{
    ZEPH_IMPORTER_EXPORT void* MetadataImporterPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
    ZEPH_IMPORTER_EXPORT void* AllocMetadataImporterPluginType(CFUUIDRef inFactoryID);
    ZEPH_IMPORTER_EXPORT void DeallocMetadataImporterPluginType(void* thisInstance);
    ZEPH_IMPORTER_EXPORT HRESULT MetadataImporterQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv);
    ZEPH_IMPORTER_EXPORT ULONG MetadataImporterPluginAddRef(void* thisInstance);
    ZEPH_IMPORTER_EXPORT ULONG MetadataImporterPluginRelease(void* thisInstance);
    ZEPH_IMPORTER_EXPORT Boolean GetMetadataForFile(void* thisInterface, CFMutableDictionaryRef attributes,
                                                    CFStringRef contentTypeUTI, CFStringRef pathToFile);
}

// Adds the event count, sample rate and event names of the playlist in fork to attributes. True when
// the file is a playlist the importer reads whole; a refused file adds nothing. The file is read
// through a source bounded by its size rather than a File Manager fork, so tests can feed memory.
ZEPH_IMPORTER_EXPORT Boolean ExtractPlaylistMetaData(importer::PlaylistSource& fork,
                                                     CFMutableDictionaryRef attributes);

// The keys of the importer's own attributes.
#define kPlaylistNumEventsKey CFSTR("com_orvel_zeph_playlist_num_events")
#define kPlaylistEventNameKey CFSTR("com_orvel_zeph_playlist_event_name")
