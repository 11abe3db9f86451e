// The Drag Manager: handlers per window, the order of the tracking messages around a drop, reading
// items and flavours (promised ones made on request), and the drop location going back to the sender.

#include "platform/files/Aliases.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Drag.h"
#include "tests/support/scratch_folder.h"
#include "toolbox_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using DragTest = ToolboxTest;

// What the handlers saw, in order.
std::vector<std::string> gSeen;
// Receive returns this as its verdict on the drop. Like gSeen it outlives a single drop, so a test
// sets it before dropping.
OSErr gReceiveAnswer = noErr;

// The refCon must point to a C string, since it is appended to each entry to show which
// registration was called.
OSErr Track(DragTrackingMessage message, WindowRef, void* refCon, DragRef)
{
    gSeen.push_back("track " + std::to_string(message) + " " + static_cast<const char*>(refCon));
    return noErr;
}

// Records the item count first, then one name per item that yields an HFS flavour. An item that
// fails is left out of the names but still counted, so the entry shows the gap.
OSErr Receive(WindowRef, void* refCon, DragRef drag)
{
    uint16_t items = 0;
    CountDragItems(drag, &items);
    std::string seen = "receive " + std::to_string(items);
    // Drag items are numbered from 1, so the loop includes the count itself.
    for (uint16_t i = 1; i <= items; ++i)
    {
        DragItemRef item = 0;
        HFSFlavor hfs{};
        // GetFlavorData takes the buffer's size in and writes the actual size back, so it is set
        // afresh for each item.
        Size size = sizeof hfs;
        if (GetDragItemReferenceNumber(drag, i, &item) == noErr &&
            GetFlavorData(drag, item, kDragFlavorTypeHFS, &hfs, &size, 0) == noErr)
            seen +=
                " " + std::string(reinterpret_cast<const char*>(hfs.fileSpec.name + 1), hfs.fileSpec.name[0]);
    }
    gSeen.push_back(seen);
    return gReceiveAnswer;
}

TEST_F(DragTest, ADropReachesTheHandlersOfTheWindowUnderItInOrder)
{
    ScratchFolder folder("zeph-drag");
    folder.WriteFile("one.aif", "1");
    folder.WriteFile("two.aif", "2");
    WindowRef w =
        Make(kDocumentWindowClass, Rect{100, 100, 200, 300}, kWindowStandardDocumentAttributes, true);
    char name[] = "w";
    gSeen.clear();
    gReceiveAnswer = noErr;

    EXPECT_EQ(InstallTrackingHandler(&Track, w, name), noErr);
    // The refused second registration must also leave no trace: each tracking message appears once
    // in the list expected below.
    EXPECT_EQ(InstallTrackingHandler(&Track, w, name), duplicateHandlerErr);
    EXPECT_EQ(InstallReceiveHandler(&Receive, w, name), noErr);
    EXPECT_EQ(InstallReceiveHandler(&Receive, nullptr, name), paramErr);

    const std::vector<std::string> files = {folder.PathOf("one.aif"), folder.PathOf("two.aif")};
    EXPECT_EQ(platform::toolbox::test::DropFiles(Point{150, 150}, files), noErr);
    // The receive handler runs between the in-window message (3) and the two leaving messages (4
    // and 5).
    EXPECT_EQ(gSeen, (std::vector<std::string>{"track 1 w", "track 2 w", "track 3 w",
                                               "receive 2 one.aif two.aif", "track 4 w", "track 5 w"}));

    // The receiver's refusal is the drop's answer; outside the window no handler hears of it.
    gSeen.clear();
    gReceiveAnswer = -128;
    EXPECT_EQ(platform::toolbox::test::DropFiles(Point{150, 150}, files), -128);
    // Point is v then h, so this is h 400, past the window's right edge at 300.
    EXPECT_EQ(platform::toolbox::test::DropFiles(Point{150, 400}, files), dragNotAcceptedErr);
    // All six entries come from the refused drop: five tracking messages and one receive.
    EXPECT_EQ(gSeen.size(), 6u);

    EXPECT_EQ(RemoveTrackingHandler(&Track, w), noErr);
    EXPECT_EQ(RemoveTrackingHandler(&Track, w), handlerNotFoundErr);
    EXPECT_EQ(RemoveReceiveHandler(&Receive, w), noErr);
    EXPECT_EQ(platform::toolbox::test::DropFiles(Point{150, 150}, files), dragNotAcceptedErr);

    // A disposed window's handlers go with it.
    EXPECT_EQ(InstallReceiveHandler(&Receive, w, name), noErr);
    DisposeWindow(w);
    // Had the entry outlived the window, this removal would return noErr.
    EXPECT_EQ(RemoveReceiveHandler(&Receive, w), handlerNotFoundErr);
}

// Reads the promised file's specification after setting the drop location to the folder in refCon.
OSErr ReceivePromise(WindowRef, void* refCon, DragRef drag)
{
    DragItemRef item = 0;
    PromiseHFSFlavor promise{};
    Size size = sizeof promise;
    // A promised item must not offer a finished HFS file yet, so the flags query has to fail with
    // badDragFlavorErr; any other answer ends the drop with paramErr.
    FlavorFlags flags = 0;
    if (GetDragItemReferenceNumber(drag, 1, &item) != noErr ||
        GetFlavorFlags(drag, item, kDragFlavorTypeHFS, &flags) != badDragFlavorErr ||
        GetFlavorData(drag, item, kDragFlavorTypePromiseHFS, &promise, &size, 0) != noErr)
        return paramErr;
    FSRef folderRef;
    FSSpec folderSpec;
    AliasHandle alias = nullptr;
    // The path becomes an FSRef, then an FSSpec, then an alias, because the drop location is
    // passed as a typeAlias descriptor.
    FSPathMakeRef(static_cast<const uint8_t*>(refCon), &folderRef, nullptr);
    FSGetCatalogInfo(&folderRef, 0, nullptr, nullptr, &folderSpec, nullptr);
    if (NewAlias(nullptr, &folderSpec, &alias) != noErr)
        return paramErr;
    AEDesc location;
    AECreateDesc(typeAlias, *reinterpret_cast<Handle>(alias), GetHandleSize(reinterpret_cast<Handle>(alias)),
                 &location);
    // This must precede the request for the promised flavour, because the sender is told this
    // folder when it makes the file.
    SetDropLocation(drag, &location);
    AEDisposeDesc(&location);
    DisposeHandle(reinterpret_cast<Handle>(alias));
    FSSpec made{};
    // The variable still holds the size from the promise read, so it is reset for the FSSpec.
    size = sizeof made;
    // Asking for the promised flavour makes the sender produce the file; its error is returned
    // unchanged, which is how dskFulErr reaches the test.
    OSErr err = GetFlavorData(drag, item, promise.promisedFlavor, &made, &size, 0);
    if (err != noErr)
        return err;
    gSeen.push_back(std::string(reinterpret_cast<const char*>(made.name + 1), made.name[0]));
    return noErr;
}

TEST_F(DragTest, APromisedFileIsMadeInTheDropLocationWhenAskedFor)
{
    ScratchFolder folder("zeph-drag");
    // The folder comes back by way of an alias and is compared as text, so symbolic links are
    // resolved first. The string must also outlive the handler, which holds a pointer into it.
    const std::string place = std::filesystem::canonical(folder.Path()).string();
    WindowRef w =
        Make(kDocumentWindowClass, Rect{100, 100, 200, 300}, kWindowStandardDocumentAttributes, true);
    gSeen.clear();
    ASSERT_EQ(InstallReceiveHandler(&ReceivePromise, w, const_cast<char*>(place.c_str())), noErr);
    std::string folderSeen;
    // Only names a path in the folder it is given, without writing a file; the last component is
    // what ReceivePromise records.
    auto make = [&](const std::string& dropFolder, std::string* made) -> OSErr
    {
        folderSeen = dropFolder;
        *made = dropFolder + "/made.aif";
        return noErr;
    };
    EXPECT_EQ(platform::toolbox::test::DropPromisedFile(Point{150, 150}, platform::FourCC("TEXT"), make),
              noErr);
    EXPECT_EQ(folderSeen, place);
    EXPECT_EQ(gSeen, std::vector<std::string>{"made.aif"});

    auto fails = [](const std::string&, std::string*) -> OSErr { return dskFulErr; };
    EXPECT_EQ(platform::toolbox::test::DropPromisedFile(Point{150, 150}, platform::FourCC("TEXT"), fails),
              dskFulErr);
    DisposeWindow(w);
}

} // namespace
