// Apple events: descriptors, lists and records, coercion between file types, and high-level events from
// the queue dispatched through the handler table.

#include "../files/temp_folder.h"
#include "platform/toolbox/AppleEvents.h"
#include "toolbox_fixture.h"

#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

// Apple events are checked here from single descriptors up to dispatch off the event queue. A test
// posts events through the test input helpers or PostLaunchEvents, Process takes one off the queue
// and passes it to AEProcessAppleEvent, and Handle notes what arrived in the Seen whose address
// came with it as the refcon. The test then compares the noted IDs and paths, which stand in order
// of arrival. The toolbox state is reset around each test, and a temporary folder supplies files
// that exist.
constexpr OSErr kCanceled = -128;

// What Handle has seen so far. Its address goes to the toolbox as a plain long, so the object has
// to stay alive while a handler that refers to it can still be called.
struct Seen
{
    std::vector<AEEventID> ids;
    std::vector<std::string> files;
    // Handle reads this at the moment it is called, so a test can change the answer between two
    // events.
    OSErr answer = noErr;
};

// Notes the event's ID, then the paths of the files in its direct object, and returns the answer
// the test chose. An event whose direct object is missing or cannot be read as a list adds its ID
// but no files.
OSErr Handle(const AppleEvent* event, AppleEvent*, long refcon)
{
    Seen& seen = *reinterpret_cast<Seen*>(refcon);
    AEEventID id = 0;
    EXPECT_EQ(AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &id, sizeof id, nullptr), noErr);
    seen.ids.push_back(id);
    AEDescList list;
    if (AEGetParamDesc(event, keyDirectObject, typeAEList, &list) == noErr)
    {
        long count = 0;
        AECountItems(&list, &count);
        // Items of an Apple event list count from 1, so the loop runs up to and including count.
        for (long i = 1; i <= count; ++i)
        {
            FSRef ref;
            // Asking for typeFSRef makes the toolbox coerce the item, whatever type it was stored
            // in.
            if (AEGetNthPtr(&list, i, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) != noErr)
                continue; // an item that names no file is skipped
            uint8_t path[1024];
            FSRefMakePath(&ref, path, sizeof path);
            seen.files.push_back(reinterpret_cast<char*>(path));
        }
        // The list came out of the event as a descriptor of the caller's own, so it is given back
        // here, and only when the call above filled it.
        AEDisposeDesc(&list);
    }
    return seen.answer;
}

class AppleEventTest : public TempFolder
{
protected:
    void SetUp() override
    {
        // The folder comes first and goes last, so the toolbox is reset while the folder still
        // exists.
        TempFolder::SetUp();
        test::Reset();
    }
    void TearDown() override
    {
        test::Reset();
        TempFolder::TearDown();
    }
    // Opening for writing and closing at once leaves an empty file. Its existence is what matters,
    // as nothing here reads the contents.
    std::string MakeFile(const char* name)
    {
        std::string path = PathOf(name);
        FILE* f = std::fopen(path.c_str(), "w");
        std::fclose(f);
        return path;
    }
    // Takes the next high-level event off the queue and dispatches it, as a program's loop does.
    static OSErr Process()
    {
        EventRecord e;
        EXPECT_TRUE(GetNextEvent(highLevelEventMask, &e));
        return AEProcessAppleEvent(&e);
    }
};

TEST_F(AppleEventTest, ListsAndRecordsHoldTheirItems)
{
    AEDescList list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    int32_t a = 7, b = 9;
    // Index 0 appends. The two calls give 7, 9, and the put at index 1 below turns that into 9, 9,
    // so the count stays 2.
    EXPECT_EQ(AEPutPtr(&list, 0, typeSInt32, &a, sizeof a), noErr);
    EXPECT_EQ(AEPutPtr(&list, 0, typeSInt32, &b, sizeof b), noErr);
    EXPECT_EQ(AEPutPtr(&list, 1, typeSInt32, &b, sizeof b), noErr); // replaces item 1
    long count = 0;
    EXPECT_EQ(AECountItems(&list, &count), noErr);
    EXPECT_EQ(count, 2);
    int32_t got = 0;
    Size size = 0;
    DescType type = 0;
    EXPECT_EQ(AEGetNthPtr(&list, 1, typeWildCard, nullptr, &type, &got, sizeof got, &size), noErr);
    EXPECT_EQ(got, 9);
    EXPECT_EQ(type, typeSInt32);
    EXPECT_EQ(size, Size(sizeof got));
    // One past the end of a two-item list is an illegal index, whereas an existing item that
    // cannot become the wanted type is a failed coercion.
    EXPECT_EQ(AEGetNthPtr(&list, 3, typeWildCard, nullptr, nullptr, &got, sizeof got, nullptr),
              errAEIllegalIndex);
    EXPECT_EQ(AEGetNthPtr(&list, 1, typeFSRef, nullptr, nullptr, &got, sizeof got, nullptr),
              errAECoercionFail);
    AEDesc copy;
    EXPECT_EQ(AEDuplicateDesc(&list, &copy), noErr);
    AEDisposeDesc(&list);
    EXPECT_EQ(list.descriptorType, typeNull);
    EXPECT_EQ(AECountItems(&copy, &count), noErr); // the copy owns its own items
    EXPECT_EQ(count, 2);
    AEDisposeDesc(&copy);

    AppleEvent event;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, nullptr, 0, 0, &event), noErr);
    EXPECT_EQ(AEPutParamPtr(&event, keyDirectObject, typeSInt32, &a, sizeof a), noErr);
    EXPECT_EQ(AEGetParamPtr(&event, keyDirectObject, typeSInt32, nullptr, &got, sizeof got, nullptr), noErr);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(AEGetParamPtr(&event, platform::FourCC("none"), typeSInt32, nullptr, &got, sizeof got, nullptr),
              errAEDescNotFound);
    AEDisposeDesc(&event);
}

TEST_F(AppleEventTest, FileReferencesCoerceToSpecificationsAndURLs)
{
    std::string path = MakeFile("a b.aif");
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr), noErr);
    AEDesc desc, url, spec, back;
    ASSERT_EQ(AECreateDesc(typeFSRef, &ref, sizeof ref, &desc), noErr);
    ASSERT_EQ(AECoerceDesc(&desc, typeFileURL, &url), noErr);
    std::string text(size_t(AEGetDescDataSize(&url)), '\0');
    AEGetDescData(&url, text.data(), Size(text.size()));
    // The name "a b.aif" has 7 characters. Cutting them off leaves the folder with its trailing
    // slash, and the space in the name must come back as %20.
    EXPECT_EQ(text, "file://" + path.substr(0, path.size() - 7) + "a%20b.aif");
    // The chain runs from reference to URL to specification and back to a reference, each step
    // starting from the result before it. An equal path at the end shows that no step lost the
    // file.
    ASSERT_EQ(AECoerceDesc(&url, typeFSS, &spec), noErr);
    FSSpec fss;
    AEGetDescData(&spec, &fss, sizeof fss);
    // An FSSpec name is a Pascal string: byte 0 holds the length and the characters start at byte
    // 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fss.name + 1), fss.name[0]), "a b.aif");
    ASSERT_EQ(AECoerceDesc(&spec, typeFSRef, &back), noErr);
    FSRef again;
    AEGetDescData(&back, &again, sizeof again);
    uint8_t p[1024];
    FSRefMakePath(&again, p, sizeof p);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p)), path);
    for (AEDesc* d : {&desc, &url, &spec, &back})
        AEDisposeDesc(d);
}

TEST_F(AppleEventTest, HighLevelEventsReachTheirHandlers)
{
    Seen seen;
    // The three handlers share one Seen, so seen.ids shows the order across event kinds.
    for (AEEventID id : {kAEOpenApplication, kAEOpenDocuments, kAEQuitApplication})
        ASSERT_EQ(
            AEInstallEventHandler(kCoreEventClass, id, NewAEEventHandlerUPP(Handle), long(&seen), false),
            noErr);
    std::string a = MakeFile("one.aif"), b = MakeFile("two.wav");
    test::OpenDocuments({a, PathOf("gone.aif"), b}); // the missing file is skipped by the handler
    EXPECT_EQ(Process(), noErr);
    EXPECT_EQ(seen.files, (std::vector<std::string>{a, b}));
    test::RequestQuit();
    seen.answer = kCanceled;
    EXPECT_EQ(Process(), kCanceled); // the handler's answer comes back
    EXPECT_EQ(seen.ids, (std::vector<AEEventID>{kAEOpenDocuments, kAEQuitApplication}));
    // A removed handler leaves the event unhandled.
    EXPECT_EQ(AERemoveEventHandler(kCoreEventClass, kAEQuitApplication, Handle, false), noErr);
    test::RequestQuit();
    EXPECT_EQ(Process(), errAEEventNotHandled);
}

TEST_F(AppleEventTest, LaunchPostsOpenApplicationOrOpenDocuments)
{
    Seen seen;
    // The wildcard ID catches the events of the core class with one handler, so both launch forms
    // land in the same Seen.
    AEInstallEventHandler(kCoreEventClass, typeWildCard, Handle, long(&seen), false);
    platform::toolbox::PostLaunchEvents({});
    EXPECT_EQ(Process(), noErr);
    // The files named on the command line come as one event, in their order.
    std::string a = MakeFile("named.aif"), b = MakeFile("also.wav");
    platform::toolbox::PostLaunchEvents({a, b});
    EXPECT_EQ(Process(), noErr);
    EventRecord e;
    // An empty queue proves that the two files did not arrive as two events.
    EXPECT_FALSE(GetNextEvent(highLevelEventMask, &e));
    EXPECT_EQ(seen.ids, (std::vector<AEEventID>{kAEOpenApplication, kAEOpenDocuments}));
    EXPECT_EQ(seen.files, (std::vector<std::string>{a, b}));
}

TEST_F(AppleEventTest, AQuitNobodyHandlesEndsTheApplicationLoop)
{
    // No handler was installed after the reset. The result must be the quit code, which tells this
    // ending from a run that merely timed out.
    test::RequestQuit();
    // The loop would run for a second were the quit not to end it.
    EXPECT_EQ(RunCurrentEventLoop(1.0), eventLoopQuitErr);
}

} // namespace
