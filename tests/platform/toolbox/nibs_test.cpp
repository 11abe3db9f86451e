// Interface descriptions of a bundle made into windows, ReceiveNextEvent handing waiting input to the
// dispatcher as the event loop would, and hiding the menu bar.

#include "toolbox_fixture.h"

#include "platform/cf/CFURL.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/IBCarbonRuntime.h"
#include "platform/toolbox/Menus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test = platform::toolbox::test;

namespace
{

// A bundle folder made once, holding the given descriptions.
CFBundleRef NibBundle()
{
    // The initialiser runs on the first call only. Later calls share this one bundle, so callers
    // must not release it.
    static CFBundleRef bundle = [] {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/nibs_test_XXXXXX";
        const std::filesystem::path folder = std::filesystem::path(mkdtemp(pattern)) / "Nibs.app";
        const std::filesystem::path resources = folder / "Contents" / "Resources";
        std::filesystem::create_directories(resources);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the bundle is created below.
        std::ofstream(folder / "Contents" / "Info.plist")
            << "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.nibs</string>"
               "</dict></plist>\n";
        // Rectangles run top, left, bottom, right. Those of controls count from the window's
        // content corner, so the OK button covers 200 to 280 across and 60 to 80 down inside
        // Panel.
        std::ofstream(resources / "Panel.nib")
            << "# two windows\n"
               "window \"Panel\" movable-modal 100 200 200 500 \"A Panel\"\n"
               "static 10 10 26 200 \"Hello\" id stat 1\n"
               "progress 40 10 52 200 id prog 2\n"
               "button 60 200 80 280 \"OK\" command \"ok  \"\n"
               "button 60 100 80 180 \"Plain\"\n"
               "window \"Second\" plain 10 10 50 50 \"\"\n";
        // Three entries, not four: the last two literals join into one text, a valid window
        // followed by a slider line.
        for (const char* bad : {"window \"W\" sideways 0 0 10 10 \"\"", // unknown class
                                "button 0 0 10 10 \"before any window\"", "window \"W\" plain 0 0 10 10 \"\"\n"
                                                                         "slider 0 0 10 10"})
        {
            // Counts across the loop to give Bad0, Bad1 and Bad2, the names the failure checks ask
            // for.
            static int n = 0;
            std::ofstream(resources / ("Bad" + std::to_string(n++) + ".nib")) << bad << "\n";
        }
        CFURLRef url = platform::cf::MakeFileURL(folder.string(), true);
        CFBundleRef made = CFBundleCreate(nullptr, url);
        CFRelease(url);
        return made;
    }();
    return bundle;
}

CFStringRef S(const char* text)
{
    // The caller owns the result and must release it.
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

uint32_t sCommand = 0;
OSStatus RecordCommand(EventHandlerCallRef, EventRef event, void*)
{
    HICommand command{};
    // If the parameter can't be read, the zeroed command leaves sCommand at 0, which the tests
    // read as no command.
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    sCommand = command.commandID;
    return noErr;
}

class NibsTest : public ToolboxTest
{
};

TEST_F(NibsTest, WindowsAreMadeFromTheirDescriptions)
{
    IBNibRef nib = nullptr;
    CFStringRef panel = S("Panel");
    ASSERT_EQ(CreateNibReferenceWithCFBundle(NibBundle(), panel, &nib), noErr);
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib(nib, panel, &window), noErr);
    // Windows from a description start hidden, hence the ShowWindow before the clicks.
    EXPECT_FALSE(IsWindowVisible(window));
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    EXPECT_EQ(content.top, 100);
    EXPECT_EQ(content.left, 200);
    EXPECT_EQ(content.right, 500);
    const ControlID textID{platform::FourCC("stat"), 1}, barID{platform::FourCC("prog"), 2};
    ControlRef text = nullptr, bar = nullptr;
    ASSERT_EQ(GetControlByID(window, &textID, &text), noErr);
    ASSERT_EQ(GetControlByID(window, &barID, &bar), noErr);
    CFStringRef value = nullptr;
    // The string handed back belongs to the caller, hence the release after the comparison.
    ASSERT_EQ(GetControlData(text, 0, kControlStaticTextCFStringTag, sizeof value, &value, nullptr), noErr);
    EXPECT_EQ(platform::cf::ToUTF8(value), "Hello");
    CFRelease(value);
    // The description names no range, so 100 is the default maximum.
    EXPECT_EQ(GetControl32BitMaximum(bar), 100);

    // A click on a button with a command sends that command to the window; one without sends nothing.
    EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
    InstallWindowEventHandler(window, RecordCommand, 1, &spec, nullptr, nullptr);
    ShowWindow(window);
    sCommand = 0;
    // Content corner plus local point: (440, 170) on screen is (240, 70) in the window, the middle
    // of the OK button.
    test::Click(Pt(200 + 240, 100 + 70));
    test::RunUntilIdle();
    EXPECT_EQ(sCommand, kHICommandOK);
    // Cleared again so the first click's command can't pass for one from the Plain button.
    sCommand = 0;
    test::Click(Pt(200 + 140, 100 + 70));
    test::RunUntilIdle();
    EXPECT_EQ(sCommand, 0u);

    WindowRef second = nullptr;
    CFStringRef other = S("Second"), missing = S("Missing");
    EXPECT_EQ(CreateWindowFromNib(nib, other, &second), noErr);
    // second still holds the window just made, so the null check shows that a failed call clears
    // its output.
    EXPECT_EQ(CreateWindowFromNib(nib, missing, &second), kIBCarbonRuntimeCantFindObject);
    EXPECT_EQ(second, nullptr);
    DisposeNibReference(nib);

    // A description with a bad line gives the same error as an absent file. nib keeps its old
    // value until the first call here, so the null check proves it was cleared.
    for (const char* name : {"Missing", "Bad0", "Bad1", "Bad2"})
    {
        SCOPED_TRACE(name);
        CFStringRef n = S(name);
        EXPECT_EQ(CreateNibReferenceWithCFBundle(NibBundle(), n, &nib), kIBCarbonRuntimeCantFindNibFile);
        EXPECT_EQ(nib, nullptr);
        CFRelease(n);
    }
    EXPECT_EQ(CreateNibReferenceWithCFBundle(nullptr, panel, &nib), paramErr);
    for (CFStringRef s : {panel, other, missing})
        CFRelease(s);
}

TEST_F(NibsTest, ReceiveNextEventHandsWaitingInputToTheDispatcher)
{
    WindowRef window = Make(kDocumentWindowClass, Rect{100, 100, 200, 300});
    // Events left from making the window would make the first timeout check below fail.
    Drain();
    int clicks = 0;
    EventTypeSpec spec{kEventClassWindow, kEventWindowClickContentRgn};
    InstallWindowEventHandler(
        window, [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
            ++*static_cast<int*>(data);
            return noErr;
        },
        1, &spec, &clicks, nullptr);
    EventRef event = nullptr;
    EXPECT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event), eventLoopTimedOutErr);
    EXPECT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, false, &event), paramErr);

    test::Click(Pt(150, 150));
    int taken = 0;
    // With no wait allowed, the loop ends when the queue is empty and the call times out.
    while (ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event) == noErr)
    {
        if (taken++ == 0)
        {
            EXPECT_EQ(clicks, 0) << "nothing runs before the event is sent";
        }
        SendEventToEventTarget(event, GetEventDispatcherTarget());
        // Sending doesn't use up the reference; an event pulled from the queue is the receiver's
        // to release.
        ReleaseEvent(event);
        // Stops after eleven events, so a queue that keeps refilling fails the test instead of
        // hanging it.
        if (taken > 10)
            break;
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_GE(taken, 2); // the press and the release

    // An event taken and released unsent is dropped.
    test::Click(Pt(150, 150));
    while (ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event) == noErr)
        ReleaseEvent(event);
    EXPECT_EQ(clicks, 1);
}

TEST_F(NibsTest, AHiddenMenuBarOpensNothing)
{
    // The first byte is the Pascal string's length. The literal is split because F is a hex digit
    // and would be read as part of the escape; the O of Open is not.
    MenuRef menu = NewMenu(300, reinterpret_cast<const unsigned char*>("\x04" "File"));
    AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x04Open"));
    InsertMenu(menu, 0);
    EXPECT_TRUE(IsMenuBarVisible());
    HideMenuBar();
    EXPECT_FALSE(IsMenuBarVisible());
    // The release is queued first because MenuSelect tracks the mouse until the button is up.
    test::MouseUp(Pt(20, 40));
    EXPECT_EQ(MenuSelect(Pt(20, 10)), 0);
    ShowMenuBar();
    EXPECT_TRUE(IsMenuBarVisible());
    DisposeMenu(menu);
}

} // namespace
