/*
 * Checks that plug-ins register their factories, make instances and stay registered for as long as
 * something uses them. Creating a plug-in from its bundle adds the declared factories to a
 * registry for the whole process, and instances are then requested by factory and type. Both the
 * host's reference and live instances keep the registration going. Since the tests share that
 * registry, each must release everything it creates, and the fixture checks this by counting
 * factories at the end.
 */
#include "platform/cf/CFPlugIn.h"
#include "platform/cf/CFString.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The test plug-in's type, and its factories: one that works and one whose function does not exist.
CFUUIDRef TypeID()
{
    // A constant UUID is not owned by its callers, so the tests never release the result.
    return CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x5E, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
                                          0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
}

// The caller owns the returned UUID. The text is needed just for parsing and is released here.
CFUUIDRef MakeUUID(const char* text)
{
    CFStringRef s = platform::cf::MakeStringFromUTF8(text);
    CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, s);
    CFRelease(s);
    return uuid;
}

CFURLRef MakeFolderURL(const std::string& path)
{
    CFStringRef s = platform::cf::MakeStringFromUTF8(path);
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, s, kCFURLPOSIXPathStyle, true);
    CFRelease(s);
    return url;
}

// Finding no factories gives a null array, which counts as 0. Otherwise the array belongs to this
// function and is released after counting.
CFIndex FactoryCount()
{
    CFArrayRef factories = CFPlugInFindFactoriesForPlugInType(TypeID());
    const CFIndex count = factories ? CFArrayGetCount(factories) : 0;
    if (factories)
        CFRelease(factories);
    return count;
}

// The test plug-in's bundle, built beside this test; the plug-in takes Core Foundation from this
// executable, as plug-ins take it from their host.
class CFPlugInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mURL = MakeFolderURL(TEST_PLUGIN_BUNDLE);
        mGood = MakeUUID("A1B2C3D4-0000-4000-8000-00000000F00D");
        // This factory is declared and therefore counted, although its function does not exist.
        mMissing = MakeUUID("A1B2C3D4-0000-4000-8000-0000000BAD00");
    }
    void TearDown() override
    {
        CFRelease(mURL);
        CFRelease(mGood);
        CFRelease(mMissing);
        // A registration left behind would change the counts seen by later tests in the same
        // process.
        EXPECT_EQ(FactoryCount(), 0) << "a test left the plug-in registered";
    }

    CFURLRef mURL = nullptr;
    CFUUIDRef mGood = nullptr;
    CFUUIDRef mMissing = nullptr;
};

} // namespace

TEST_F(CFPlugInTest, RegistersTheFactoriesItsInfoPlistDeclaresWhileItLives)
{
    CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, mURL);
    ASSERT_NE(plugIn, nullptr);
    EXPECT_EQ(CFGetTypeID(plugIn), CFPlugInGetTypeID());
    // The entry whose key is not a UUID is left out.
    EXPECT_EQ(FactoryCount(), 2);
    CFArrayRef inPlugIn = CFPlugInFindFactoriesForPlugInTypeInPlugIn(TypeID(), plugIn);
    ASSERT_NE(inPlugIn, nullptr);
    EXPECT_EQ(CFArrayGetCount(inPlugIn), 2);
    CFRelease(inPlugIn);
    // Asks with a factory's UUID where a type's UUID is expected, so nothing may match.
    EXPECT_EQ(CFPlugInFindFactoriesForPlugInType(mGood), nullptr) << "a factory is not a type";

    // Creating the plug-in again from the same URL returns the same object with one more
    // reference. Releasing that reference leaves both factories registered, and releasing the
    // first one removes them.
    CFPlugInRef again = CFPlugInCreate(kCFAllocatorDefault, mURL);
    EXPECT_EQ(again, plugIn);
    CFRelease(again);
    EXPECT_EQ(FactoryCount(), 2);
    CFRelease(plugIn);
    EXPECT_EQ(FactoryCount(), 0);
}

TEST_F(CFPlugInTest, CreatesInstancesThroughTheFactoryFunction)
{
    CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, mURL);
    ASSERT_NE(plugIn, nullptr);

    // An instance is a pointer to a pointer to its function table, so each call goes through
    // *instance and passes instance itself as the first argument.
    auto** instance =
        static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(kCFAllocatorDefault, mGood, TypeID()));
    ASSERT_NE(instance, nullptr);
    LPVOID answered = nullptr;
    // A successful query adds a reference, taking the count from 1 to 2. The refused query below
    // adds none and clears the output, so the two releases return 1 and 0.
    EXPECT_EQ((*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(IUnknownUUID), &answered), S_OK);
    EXPECT_EQ(answered, instance);
    EXPECT_EQ((*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(TypeID()), &answered), E_NOINTERFACE);
    EXPECT_EQ(answered, nullptr);
    EXPECT_EQ((*instance)->Release(instance), 1u);
    EXPECT_EQ((*instance)->Release(instance), 0u);

    struct Case
    {
        const char* name;
        CFUUIDRef factory;
        CFUUIDRef type;
    };
    CFUUIDRef unknown = MakeUUID("00000000-1111-2222-3333-444444444444");
    // Each row has one thing wrong and the rest valid, so a refusal can be put down to that one
    // cause.
    const Case kRefused[] = {
        {"type the factory does not make", mGood, unknown},
        {"factory whose function is missing", mMissing, TypeID()},
        {"unregistered factory", unknown, TypeID()},
    };
    for (const Case& c : kRefused)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, c.factory, c.type), nullptr);
    }
    CFRelease(unknown);
    CFRelease(plugIn);
}

TEST_F(CFPlugInTest, LiveInstancesKeepThePlugInRegistered)
{
    // The plug-in reports its instances with CFPlugInAddInstanceForFactory from its own code: that this
    // keeps the factories registered shows the plug-in's calls reach this process's registry.
    CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, mURL);
    ASSERT_NE(plugIn, nullptr);
    auto** first = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(kCFAllocatorDefault, mGood, TypeID()));
    auto** second = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(kCFAllocatorDefault, mGood, TypeID()));
    ASSERT_TRUE(first && second);
    // Drops the host's only reference. From here on, just the two instances keep the factories
    // registered, and the count must hold until the second one goes.
    CFRelease(plugIn);
    EXPECT_EQ(FactoryCount(), 2);
    (*first)->Release(first);
    EXPECT_EQ(FactoryCount(), 2);
    (*second)->Release(second);
    EXPECT_EQ(FactoryCount(), 0);
}

TEST_F(CFPlugInTest, FoldersWithoutFactoriesAreNoPlugIns)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "NoFactories.bundle";
    std::filesystem::create_directories(folder / "Contents");
    std::ofstream(folder / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.orvel.zeph.tests.NoFactories</string>"
           "<key>CFPlugInFactories</key><string>not a dictionary</string></dict></plist>\n";
    // The first folder has an Info.plist whose factories entry is a string instead of a
    // dictionary, and the second path does not exist. Both must give null.
    for (const std::string& path : {folder.string(), (folder / "missing").string()})
    {
        SCOPED_TRACE(path);
        CFURLRef url = MakeFolderURL(path);
        EXPECT_EQ(CFPlugInCreate(kCFAllocatorDefault, url), nullptr);
        CFRelease(url);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(CFPlugInTest, ThreadsCreateAndReleaseInstancesTogether)
{
    // One instance holds the plug-in registered after the host lets go of it; meanwhile threads make
    // and drop instances, and the count must never fall to zero under them.
    CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, mURL);
    ASSERT_NE(plugIn, nullptr);
    auto** holder = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(kCFAllocatorDefault, mGood, TypeID()));
    ASSERT_NE(holder, nullptr);
    std::vector<std::thread> threads;
    // Four threads make 200 instances each, 800 in all, with creation and release overlapping
    // between threads.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [this]
            {
                for (int i = 0; i < 200; ++i)
                {
                    auto** instance = static_cast<IUnknownVTbl**>(
                        CFPlugInInstanceCreate(kCFAllocatorDefault, mGood, TypeID()));
                    // A failed assertion here returns from the lambda only, so it ends this
                    // thread's loop and not the whole test.
                    ASSERT_NE(instance, nullptr);
                    (*instance)->Release(instance);
                }
            });
    // Released while the threads are still running, so the holder has to carry the registration
    // from this point.
    CFRelease(plugIn);
    // Joining comes before the count and before the holder is released, because the threads still
    // need the factory until they finish.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(FactoryCount(), 2);
    (*holder)->Release(holder);
}
