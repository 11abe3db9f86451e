#pragma once
// Loads the built importer bundle the way the metadata server does: the plug-in from its folder, its
// factory for kMDImporterTypeID, then the importer interface by query. The test executable provides
// Core Foundation to the bundle, as the server does.

#include "platform/cf/CFString.h"
#include "platform/mdimporter/MDImporter.h"

#include <gtest/gtest.h>
#include <string>

namespace importer::testing
{

class ImporterHost
{
public:
    ImporterHost()
    {
        CFStringRef path = platform::cf::MakeStringFromUTF8(ZEPH_IMPORTER_BUNDLE);
        CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
        CFRelease(path);
        mPlugIn = CFPlugInCreate(kCFAllocatorDefault, url);
        CFRelease(url);
        if (!mPlugIn)
            return;
        CFArrayRef factories = CFPlugInFindFactoriesForPlugInTypeInPlugIn(kMDImporterTypeID, mPlugIn);
        if (!factories)
            return;
        mFactoryID =
            static_cast<CFUUIDRef>(CFRetain(static_cast<CFTypeRef>(CFArrayGetValueAtIndex(factories, 0))));
        CFRelease(factories);
        mUnknown = static_cast<IUnknownVTbl**>(
            CFPlugInInstanceCreate(kCFAllocatorDefault, mFactoryID, kMDImporterTypeID));
        if (!mUnknown)
            return;
        LPVOID interface = nullptr;
        (*mUnknown)->QueryInterface(mUnknown, CFUUIDGetUUIDBytes(kMDImporterInterfaceID), &interface);
        mInterface = static_cast<MDImporterInterfaceStruct**>(interface);
    }

    ~ImporterHost()
    {
        if (mInterface)
            (*mInterface)->Release(mInterface);
        if (mUnknown)
            (*mUnknown)->Release(mUnknown);
        if (mFactoryID)
            CFRelease(mFactoryID);
        if (mPlugIn)
            CFRelease(mPlugIn);
    }

    ImporterHost(const ImporterHost&) = delete;
    ImporterHost& operator=(const ImporterHost&) = delete;

    CFPlugInRef PlugIn() const { return mPlugIn; }
    CFUUIDRef FactoryID() const { return mFactoryID; }
    // The instance as the factory made it (one reference, held by the host).
    IUnknownVTbl** Unknown() const { return mUnknown; }
    // The importer interface (one more reference, held by the host).
    MDImporterInterfaceStruct** Interface() const { return mInterface; }

private:
    CFPlugInRef mPlugIn = nullptr;
    CFUUIDRef mFactoryID = nullptr;
    IUnknownVTbl** mUnknown = nullptr;
    MDImporterInterfaceStruct** mInterface = nullptr;
};

} // namespace importer::testing
