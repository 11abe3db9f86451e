/*
 * Loads the importer plug-in through an ImporterHost and checks the contract a CFPlugIn client
 * relies on: the factory's ID and the type it makes, the interfaces an instance answers, and its
 * reference counts. Each test builds its own host, takes the instance pointer from it and calls
 * through the instance's function table. The counts are absolute, so they hold only while the host
 * keeps its two references, and a test must give back each one it adds.
 */
#include "importer_host.h"

#include <gtest/gtest.h>

using importer::testing::ImporterHost;

namespace
{

// The string follows the Core Foundation create rule: the caller owns it and must release it.
CFStringRef FactoryIDText(CFUUIDRef id)
{
    return CFUUIDCreateString(kCFAllocatorDefault, id);
}

} // namespace

TEST(PlaylistImporterPlugIn, LoadsAsTheServerLoadsIt)
{
    ImporterHost host;
    ASSERT_NE(host.PlugIn(), nullptr) << "bundle " << ZEPH_IMPORTER_BUNDLE;
    ASSERT_NE(host.FactoryID(), nullptr);
    CFStringRef id = FactoryIDText(host.FactoryID());
    EXPECT_EQ(platform::cf::ToUTF8(id), "372443BD-93E9-02DB-FC2B-8800A911C475");
    CFRelease(id);
    ASSERT_NE(host.Unknown(), nullptr);
    ASSERT_NE(host.Interface(), nullptr);
    // The instance is the interface: the table pointer is its first field.
    EXPECT_EQ(static_cast<void*>(host.Interface()), static_cast<void*>(host.Unknown()));
    EXPECT_NE((*host.Interface())->ImporterImportData, nullptr);
}

TEST(PlaylistImporterPlugIn, FactoryMakesOnlyTheImporterType)
{
    ImporterHost host;
    ASSERT_NE(host.PlugIn(), nullptr);
    // Calling the factory by its exported name reaches it directly, so the test can pass it UUIDs
    // that are not the importer type.
    auto factory = reinterpret_cast<CFPlugInFactoryFunction>(CFBundleGetFunctionPointerForName(
        CFPlugInGetBundle(host.PlugIn()), CFSTR("MetadataImporterPluginFactory")));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory(kCFAllocatorDefault, kMDImporterInterfaceID), nullptr);
    EXPECT_EQ(factory(kCFAllocatorDefault, IUnknownUUID), nullptr);
}

TEST(PlaylistImporterPlugIn, AnswersTheImporterInterfaceAndIUnknownOnly)
{
    ImporterHost host;
    ASSERT_NE(host.Unknown(), nullptr);
    IUnknownVTbl** unknown = host.Unknown();
    struct Case
    {
        const char* name;
        CFUUIDRef id;
        HRESULT result;
    };
    // The type ID selects what a factory makes, while QueryInterface takes interface IDs, so the
    // UUID that creates an instance is refused here.
    const Case kCases[] = {
        {"importer interface", kMDImporterInterfaceID, S_OK},
        {"IUnknown", IUnknownUUID, S_OK},
        {"importer type", kMDImporterTypeID, E_NOINTERFACE},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Starts non-null so that the null check below proves a refusal writes the output pointer.
        LPVOID answered = reinterpret_cast<LPVOID>(0x1);
        EXPECT_EQ((*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(c.id), &answered), c.result);
        if (c.result == S_OK)
        {
            EXPECT_EQ(answered, unknown);
            // A successful query added a reference: the host holds two, this one makes three.
            EXPECT_EQ((*unknown)->Release(unknown), 2u);
        }
        else
            EXPECT_EQ(answered, nullptr);
    }
}

TEST(PlaylistImporterPlugIn, CountsReferences)
{
    ImporterHost host;
    ASSERT_NE(host.Unknown(), nullptr);
    IUnknownVTbl** unknown = host.Unknown();
    EXPECT_EQ((*unknown)->AddRef(unknown), 3u);
    EXPECT_EQ((*unknown)->Release(unknown), 2u);
}

TEST(PlaylistImporterPlugIn, InstancesKeepTheFactoryRegisteredUntilTheLastRelease)
{
    // Core Foundation may return no array at all, which counts as zero factories.
    auto factoryCount = []
    {
        CFArrayRef factories = CFPlugInFindFactoriesForPlugInType(kMDImporterTypeID);
        const CFIndex count = factories ? CFArrayGetCount(factories) : 0;
        if (factories)
            CFRelease(factories);
        return count;
    };
    IUnknownVTbl** other = nullptr;
    {
        // The inner scope destroys the host before the factories are counted.
        ImporterHost host;
        ASSERT_NE(host.Unknown(), nullptr);
        other = static_cast<IUnknownVTbl**>(
            CFPlugInInstanceCreate(kCFAllocatorDefault, host.FactoryID(), kMDImporterTypeID));
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, host.Unknown());
    }
    // The host released the plug-in and its own instance; the other instance still holds the factory.
    EXPECT_EQ(factoryCount(), 1);
    // This drops the last reference, so the count goes from 1 to 0 and the pointer must not be
    // used again.
    EXPECT_EQ((*other)->Release(other), 0u);
    EXPECT_EQ(factoryCount(), 0);
}
