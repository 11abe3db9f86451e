// The application object: construction, the class registry, building from a setup resource, the
// application messages, and its bundle resources, preferences, localized strings, fonts and URLs.

#include "platform/ats/ats_fonts.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFPreferences.h"
#include "platform/launch/launch_services.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZSemaphore.h"
#include "tessel/midi/ZMidiManager.h"
#include "tests/tessel/support/tessel_test_app.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace orvel;
using tessel_test::TestPlugin;

namespace
{

// A message without bytes becomes an empty string, since building a std::string from a null
// pointer is undefined.
std::string Text(const ZException& e)
{
    Zboost_char_array bytes(e.Message());
    return bytes.get() ? bytes.get() : "";
}

// Unlike an empty text, a string without bytes reads "(none)". The failed builds below rely on
// this to show that no title was ever set.
std::string Str(const ZString& s)
{
    Zboost_char_array bytes(s);
    return bytes.get() ? bytes.get() : "(none)";
}

// The text of the ZException that `action` throws, or "(nothing)".
template <typename F> std::string Thrown(F action)
{
    // Only a ZException becomes text; any other exception passes through and fails the test. The
    // code comes first, then a space and the message, so code -2 with "Implement ZApp::MainWindow"
    // reads "-2 Implement ZApp::MainWindow".
    try
    {
        action();
    }
    catch (const ZException& e)
    {
        return std::to_string(e.Code()) + " " + Text(e);
    }
    return "(nothing)";
}

// The message carries nothing but its code. Tests that need objects in it add them afterwards, one
// by one, to see which absence is refused.
boost::shared_ptr<ZMessage> Code(long what)
{
    return boost::shared_ptr<ZMessage>(new ZMessage(what));
}

boost::shared_ptr<ZXMLElement> Named(const char* name)
{
    return boost::shared_ptr<ZXMLElement>(new ZXMLElement(name));
}

// Posts the start message and drains the queue on the calling thread, so an exception thrown while
// the application builds itself comes out of this call and Thrown can catch it.
void Start(ZApp& app)
{
    app.PostZMessage(Code(ZLOOPERSTART));
    app.ProcessAllMessages();
}

class ZAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tessel_test::LoadTestBundle();
        // The identifier is static and shared by all applications in the process. Some tests
        // change or clear it, so it has to be assigned again before each one.
        ZApp::sIdentifier.AssignFrom("com.example.tesseltest");
        const std::string config = testing::TempDir() + "/tessel_config";
        std::filesystem::create_directories(config);
        // The last argument replaces a value inherited from the environment. The directory is not
        // emptied first, so what an earlier run stored there may still be present.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
};

// Counts its creators' destructions.
struct CountingCreator : ZCreator
{
    // The creator borrows the counter and writes to it from its destructor, so the int must live
    // longer than whichever registry holds the creator.
    explicit CountingCreator(int* deleted) : mDeleted(deleted) {}
    ~CountingCreator() override { (*mDeleted)++; }
    boost::shared_ptr<ZObject> CreateObject(boost::shared_ptr<ZXMLElement>) override
    {
        // Never builds anything: a test can tell that this creator was asked, and that its
        // exception leaves ClassInstance with code and message unchanged.
        throw ZException(-1, ZString("from the constructor"), ZString(__FILE__), __LINE__);
    }
    int* mDeleted;
};

} // namespace

TEST_F(ZAppTest, StartsWithItsRegistryAndNoManagers)
{
    TestPlugin app;
    EXPECT_STREQ(app.mName, "ZApp");
    EXPECT_EQ(app.App(), &app);
    EXPECT_EQ(app.Title().Size(), 0);
    // The window and audio managers may be absent, and their getters answer null. The getters
    // below throw instead, so their callers need no null check but must expect the exception.
    EXPECT_EQ(app.WindowManager(), nullptr);
    EXPECT_EQ(app.AudioManager(), nullptr);
    EXPECT_EQ(Thrown([&] { app.DocumentManager(); }),
              "-1 Unable to return ZDocumentManager because it doesn't exist.");
    EXPECT_EQ(Thrown([&] { app.CommandList(); }),
              "-1 Unable to return ZCommandManager because it doesn't exist.");
    EXPECT_EQ(Thrown([&] { app.PasteDataManager(); }),
              "-1 Unable to return ZPasteDataManager because it doesn't exist.");
    EXPECT_EQ(Thrown([&] { app.PreferenceManager(); }),
              "-1 Unable to return ZPreferenceManager because it doesn't exist.");
    // The main window answers with code -2 rather than -1: here the operation itself has to be
    // supplied by a derived class, not merely a manager that was not made.
    EXPECT_EQ(Thrown([&] { app.MainWindow(); }), "-2 Implement ZApp::MainWindow");
    EXPECT_FALSE(app.GetMenuBar());
    EXPECT_EQ(app.InstallAEHandler(), 0);
}

// An application with no audio manager of its own: the plain application's answers.
class PlainApp : public ZApp
{
public:
    void AddAudioManager(boost::shared_ptr<ZXMLElement>) override {}
};

// The plain application has no MIDI manager; the plug-in application makes one on the first call and
// answers the same one afterwards.
TEST_F(ZAppTest, OnlyThePluginApplicationHasAMidiManager)
{
    PlainApp plain;
    EXPECT_EQ(Thrown([&] { plain.GetMidiManager(); }),
              "-1 Unable to return ZMidiManager because it doesn't exist.");
    TestPlugin plugin;
    boost::shared_ptr<ZMidiManager> manager = plugin.GetMidiManager();
    ASSERT_TRUE(manager);
    // Comparing shared pointers compares addresses, so this holds only if the second call returns
    // the very same manager and not an equal new one.
    EXPECT_EQ(plugin.GetMidiManager(), manager);
    EXPECT_EQ(manager->CountTargets(), 0);
}

TEST_F(ZAppTest, RegistryBuildsTheClassesOfThisBuildByName)
{
    // The application's registry deletes the creators it keeps when the application goes: the count
    // they write into must outlive it.
    int deleted = 0;
    TestPlugin app;
    ZClassRegistry* registry = app.ClassRegistry();
    EXPECT_EQ(registry->App(), &app);
    // An ASSERT, because the reads below go up to index 91, the last of 92 entries. Standing in
    // this table does not make a name buildable: "ZAudioBlend" is its last entry and is refused
    // further down.
    ASSERT_EQ(ZClassRegistry::kFrameworkClassCount, 92);
    EXPECT_STREQ(ZClassRegistry::kFrameworkClassNames[0], "ZHandlerClass");
    EXPECT_STREQ(ZClassRegistry::kFrameworkClassNames[63], "ZMidiBWKeysView");
    EXPECT_STREQ(ZClassRegistry::kFrameworkClassNames[91], "ZAudioBlend");

    boost::shared_ptr<ZXMLElement> xml = Named("ZHandler");
    xml->AddAttr("name", "built");
    boost::shared_ptr<ZObject> first = registry->ClassInstance("ZHandlerClass", xml);
    boost::shared_ptr<ZObject> second = registry->ClassInstance("ZHandlerClass", xml);
    // The registry keeps no instances: each call makes a new object, even from the same element.
    EXPECT_NE(first, second);
    auto handler = boost::dynamic_pointer_cast<ZHandler>(first);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->Looper(), &app);
    EXPECT_STREQ(handler->mName, "built");

    // Bare names, other cases and classes that are not part of this build are unregistered.
    for (const char* name :
         {"ZHandler", "zhandlerclass", "ZViewClass", "ZAudioBlend", "ZMidiBWKeysViewClass"})
        EXPECT_EQ(Thrown([&] { registry->ClassInstance(name, xml); }), "-1 Unregistered Class found in xml\n")
            << name;

    // Messages described in XML are built by the registry too, with the application as looper.
    boost::shared_ptr<ZXMLElement> quit = Named("ZObject");
    // The id is the constant's name as text; the registry's message creator has to turn it into
    // the number that is compared below.
    quit->AddAttr("id", "ZQUIT");
    auto message = boost::dynamic_pointer_cast<ZMessage>(registry->ClassInstance("ZMessageClass", quit));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->what, ZQUIT);

    // The registry owns a creator from this call on, even one it refuses. The name is taken, so
    // the new creator is deleted at once and the count goes from 0 to 1.
    registry->AddClassWithCreator("ZHandlerClass", new CountingCreator(&deleted));
    EXPECT_EQ(deleted, 1); // a taken name keeps its first creator
    // Had the new creator replaced the first one, this call would throw instead of returning a
    // handler.
    EXPECT_TRUE(boost::dynamic_pointer_cast<ZHandler>(registry->ClassInstance("ZHandlerClass", xml)));
    registry->AddClassWithCreator("ThrowingClass", new CountingCreator(&deleted));
    EXPECT_EQ(Thrown([&] { registry->ClassInstance("ThrowingClass", xml); }), "-1 from the constructor");

    {
        // A second registry in its own scope, so that its destruction can be observed while the
        // application and its registry are still alive.
        ZClassRegistry own(&app);
        own.AddClassWithCreator("A", new CountingCreator(&deleted));
        own.AddClassWithCreator("B", new CountingCreator(&deleted));
    }
    // One refused creator plus A and B makes 3. The creator of "ThrowingClass" is not counted yet,
    // because the application's registry still holds it.
    EXPECT_EQ(deleted, 3);
}

TEST_F(ZAppTest, BuildsFromTheSetupResourceInItsBundle)
{
    {
        // The inner scope ends the application's life before the last check, which looks at the
        // global pointer after destruction.
        TestPlugin app;
        app.SetResource(ZString("tessel_test.xml"));
        // Waits on another thread, possibly before the build has begun. The thread must be joined
        // before it goes out of scope, or std::terminate is called; Thrown keeps a ZException from
        // Start from skipping the join.
        std::thread waiter([&] { EXPECT_TRUE(app.WaitForBuilt()); });
        EXPECT_EQ(Thrown([&] { Start(app); }), "(nothing)");
        waiter.join();
        // Asking again after the build has finished must answer at once and with the same result.
        EXPECT_TRUE(app.WaitForBuilt());
        EXPECT_EQ(Str(app.Title()), "Tessel Test");
        EXPECT_EQ(Str(ZApp::Identifier()), "com.example.tesseltest");
        // The whole list is compared, so a missing manager, an extra one or a different order all
        // fail.
        EXPECT_EQ(app.mManagers, (std::vector<std::string>{"documentmanager", "audiomanager", "windowmanager",
                                                           "commandlist", "preferencemanager"}));
        EXPECT_EQ(zapp.load(), &app);
        // An application is its own looper.
        EXPECT_EQ(app.Looper(), &app);
    }
    // The destructor must clear the global pointer, or later code would reach a destroyed
    // application.
    EXPECT_EQ(zapp.load(), nullptr);
}

TEST_F(ZAppTest, BuildReadsTitleAndIdentifierAndRefusesBadResources)
{
    struct Case
    {
        const char* text; // null: no such resource
        const char* error;
        const char* title;
        const char* identifier;
    };
    // Only top-level elements count. In the second row <other> is passed over and the nested <app>
    // ignored; in the third the first of two <app> elements wins; <app> inside <setup> is not
    // found, and neither is <App>, as case matters. Without a title attribute the title is
    // "Untitled App", and without an identifier the creator's stays.
    const Case kCases[] = {
        {"<app></app>", "(nothing)", "Untitled App", "com.example.creator"},
        {"<?xml version=\"1.0\"?><other /><app title=\"T\" identifier=\"com.example.x\"><app></app></app>",
         "(nothing)", "T", "com.example.x"},
        {"<app title=\"first\"></app><app title=\"second\"></app>", "(nothing)", "first",
         "com.example.creator"},
        {nullptr, "-1 Application failed to load XML setup resource.", "(none)", "com.example.creator"},
        {"<setup><app></app></setup>", "-1 XML setup file does not contain a <app> tag.", "(none)",
         "com.example.creator"},
        {"<App></App>", "-1 XML setup file does not contain a <app> tag.", "(none)", "com.example.creator"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        // Set anew for each row, because the second one leaves "com.example.x" in the static
        // identifier and the third expects the creator's.
        ZApp::sIdentifier.AssignFrom("com.example.creator");
        TestPlugin app;
        // A null text adds no entry, so the resource is looked up under a name that does not
        // exist.
        if (c.text)
            app.mTexts["setup.xml"] = c.text;
        app.SetResource(ZString("setup.xml"));
        EXPECT_EQ(Thrown([&] { Start(app); }), c.error);
        // A failed build must release the waiters too: the call returns false rather than blocking
        // for ever. It is true exactly for the rows that expect no error.
        EXPECT_EQ(app.WaitForBuilt(), std::string(c.error) == "(nothing)");
        EXPECT_EQ(Str(app.Title()), c.title);
        EXPECT_EQ(Str(ZApp::Identifier()), c.identifier);
    }

    // No resource name was ever set, which gives the same error as a name that cannot be found.
    TestPlugin unnamed;
    EXPECT_EQ(Thrown([&] { Start(unnamed); }), "-1 Application failed to load XML setup resource.");
}

TEST_F(ZAppTest, ManagerOperationsRefuseElementsOfAnotherName)
{
    TestPlugin app;
    boost::shared_ptr<ZXMLElement> wrong = Named("wrong");
    // The qualified names run the ZApp and ZPlugin bodies directly, past any override in
    // TestPlugin. The messages are compared exactly, down to the one or two spaces after the
    // comma.
    EXPECT_EQ(Thrown([&] { app.ZApp::AddDocumentManager(wrong); }),
              "-1 ZApp::AddDocumentManager,  XML tag is not a <documentmanager>.");
    EXPECT_EQ(Thrown([&] { app.ZApp::AddWindowManager(wrong); }),
              "-1 ZApp::AddWindowManager,  XML tag is not a <windowmanager>.");
    EXPECT_EQ(Thrown([&] { app.ZApp::AddPasteDataManager(wrong); }),
              "-1 ZApp::AddPasteDataManager, XML tag is not a <pastedatamanager>.");
    EXPECT_EQ(Thrown([&] { app.ZApp::AddPreferenceManager(wrong); }),
              "-1 ZApp::AddPreferenceManager, XML tag is not a <preferencemanager>.");
    EXPECT_EQ(Thrown([&] { app.ZApp::AddCommandList(wrong); }),
              "-1 ZApp::AddCommandList,  XML tag is not a <commandlist>.");
    EXPECT_EQ(Thrown([&] { app.ZPlugin::AddAudioManager(wrong); }),
              "-1 ZApp::AddAudioManager, XML tag is not a <audiomanager>.");
}

TEST_F(ZAppTest, HandlesTheApplicationMessages)
{
    TestPlugin app;
    // With quitting not allowed, a closed window changes nothing. Once it is allowed, the same
    // message starts a quit, and the missing document manager's exception is the proof that it got
    // that far.
    app.SetQuitAllowed(false);
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(Code(ZWINDOWCLOSED)); }), "(nothing)");
    app.SetQuitAllowed(true);
    // Quitting closes the documents through the document manager, which this application lacks.
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(Code(ZWINDOWCLOSED)); }),
              "-1 Unable to return ZDocumentManager because it doesn't exist.");
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(Code(ZDOCUMENTNEW)); }),
              "-1 Unable to return ZDocumentManager because it doesn't exist.");
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(Code(ZSHOWDIALOG)); }), "(nothing)");
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(Code(ZGOTOURL)); }), "-1 Couldn't find URL in message");

    app.HandleZMessage(Code(ZABOUT));
    EXPECT_EQ(app.mAbouts, 1);

    // The result is dropped on purpose: addresses opened earlier in the process must not count in
    // the comparison below.
    platform::launch::TakeOpenedURLs();
    boost::shared_ptr<ZMessage> go = Code(ZGOTOURL);
    go->AddObject("URL", boost::shared_ptr<ZString>(new ZString("https://example.com/a?b=c")));
    app.HandleZMessage(go);
    ZApp::LaunchBrowserWithURL(ZString("not a url"));
    // A scheme has to begin with a letter, so this text is no URL although it contains a colon.
    // Neither it nor the one before may reach the launcher.
    ZApp::LaunchBrowserWithURL(ZString("-oops:x"));
    EXPECT_EQ(platform::launch::TakeOpenedURLs(), std::vector<std::string>{"https://example.com/a?b=c"});

    // The three objects are added one at a time. "Position" and "Top" share one error text, so the
    // second refusal shows that "Top" is required as well.
    boost::shared_ptr<ZMessage> select = Code(ZMENUSELECT);
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(select); }), "-1 Couldn't find Menu Handle in Message");
    // A null menu handle still counts as present: the complaint moves on to the position.
    select->AddObject("Handle", MenuRef(nullptr));
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(select); }), "-1 Couldn't find position in Message");
    select->AddObject("Position", 2L);
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(select); }), "-1 Couldn't find position in Message");
    select->AddObject("Top", 0L);
    EXPECT_EQ(Thrown([&] { app.HandleZMessage(select); }), "(nothing)");
}

TEST_F(ZAppTest, ReadsWholeResourcesFromTheIdentifiedBundle)
{
    TestPlugin app;
    std::unique_ptr<ZResource> resource(app.GetAppResource(ZString("no_app.xml")));
    ASSERT_TRUE(resource);
    // The string is built from pointer and size, so the data needs no terminating zero and the
    // final newline is compared too.
    EXPECT_EQ(std::string(static_cast<char*>(resource->GetData()), resource->GetSize()),
              "<setup><app title=\"nested\"></app></setup>\n");
    EXPECT_STREQ(resource->Type(), "");
    EXPECT_FALSE(app.GetAppResource(ZString("missing.xml")));
    // The name may not climb out of the resource folder. Like a missing or null name, it gets a
    // null answer and no exception.
    EXPECT_FALSE(app.GetAppResource(ZString("../Info.plist")));
    EXPECT_FALSE(app.GetAppResource(ZString()));
    ZApp::sIdentifier = ZString();
    EXPECT_FALSE(app.GetAppResource(ZString("no_app.xml"))); // only the main bundle is asked then
}

TEST_F(ZAppTest, StoresPreferencesUnderTheIdentifier)
{
    TestPlugin app;
    // The 7 is a marker: a failed read must leave the caller's variable as it was, so callers can
    // put their default there first.
    long value = 7;
    EXPECT_FALSE(app.ReadPreference(ZString("never written"), &value));
    EXPECT_EQ(value, 7);
    app.WritePreference(ZString("answer"), 42);
    EXPECT_TRUE(app.ReadPreference(ZString("answer"), &value));
    EXPECT_EQ(value, 42);

    boost::shared_ptr<ZMessage> record(new ZMessage);
    record->AddObject("left", boost::shared_ptr<ZString>(new ZString("10")));
    record->AddObject("top", boost::shared_ptr<ZString>(new ZString("20")));
    // The record names its own key through "PrefName"; without it there is nothing to store under.
    EXPECT_EQ(Thrown([&] { app.WritePreference(record); }), "-1 No PrefName to WritePrefence");
    record->AddObject("PrefName", boost::shared_ptr<ZString>(new ZString("window")));
    app.WritePreference(record);
    app.ReadPreference(record);                                  // does nothing
    EXPECT_FALSE(app.ReadPreference(ZString("window"), &value)); // a record is not a number

    // The Copy function hands over a reference, which is released at the end of the test.
    CFPropertyListRef stored = CFPreferencesCopyAppValue(ZString("window"), ZApp::sIdentifier);
    ASSERT_TRUE(stored);
    ASSERT_EQ(CFGetTypeID(stored), CFDictionaryGetTypeID());
    auto dictionary = static_cast<CFDictionaryRef>(stored);
    // Three objects went in and two come out: "PrefName" becomes the key and is not stored as a
    // value.
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 2);
    // The dictionary keeps ownership of this value, so it must be read before the dictionary is
    // released.
    auto left =
        static_cast<CFStringRef>(CFDictionaryGetValue(dictionary, static_cast<CFStringRef>(ZString("left"))));
    ASSERT_TRUE(left);
    EXPECT_TRUE(ZString(left, -1).IsEqual("10"));
    CFRelease(stored);
}

TEST_F(ZAppTest, LooksUpLocalizedStringsByNumber)
{
    TestPlugin app;
    ZString text("untouched");
    EXPECT_TRUE(app.GetLocalizedString(12, text));
    EXPECT_EQ(Str(text), "Twelve");
    text.AssignFrom("untouched");
    EXPECT_FALSE(app.GetLocalizedString(13, text)); // the entry is the key's own text
    EXPECT_FALSE(app.GetLocalizedString(99, text));
    ZApp::sIdentifier.AssignFrom("com.example.notloaded");
    EXPECT_FALSE(app.GetLocalizedString(12, text));
    // The text was reset before the three failing lookups, so this shows that none of them wrote
    // to it.
    EXPECT_EQ(Str(text), "untouched");
}

TEST_F(ZAppTest, ActivatesBundleFontsForTheProcess)
{
    const std::filesystem::path systemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(systemFont))
        GTEST_SKIP() << "no DejaVu font installed";
    const std::filesystem::path bundle = std::filesystem::path(testing::TempDir()) / "FontTest.vst";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.fonttest</string></dict></plist>";
    // A bundle left by an earlier run is reused, so the copy must be allowed to replace the font
    // already there.
    std::filesystem::copy_file(systemFont, bundle / "Contents/Resources/Zeph 5pt.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    CFURLRef url = platform::cf::MakeFileURL(bundle.string(), true);
    // The bundle has to exist in the process for LoadFont to find it by identifier. The returned
    // reference is not released here, which keeps it alive for the calls below.
    CFBundleCreate(nullptr, url);
    CFRelease(url);

    TestPlugin app;
    ZApp::sIdentifier.AssignFrom("com.example.fonttest");
    const std::string fontPath = (bundle / "Contents/Resources/Zeph 5pt.ttf").string();
    // The answer is a handle for UnloadFont, with 0 meaning that nothing was loaded.
    unsigned long container = app.LoadFont(ZString("Zeph 5pt.ttf"));
    EXPECT_NE(container, 0u);
    EXPECT_TRUE(platform::ats::IsFontFileActive(fontPath));
    app.UnloadFont(container);
    EXPECT_FALSE(platform::ats::IsFontFileActive(fontPath));
    EXPECT_EQ(app.LoadFont(ZString("missing.ttf")), 0u);
    // The file exists, but in Contents rather than in Contents/Resources, so it is not found as a
    // font resource.
    EXPECT_EQ(app.LoadFont(ZString("Info.plist")), 0u);
}

TEST(InitTesselFramework, SetsItsFlag)
{
    InitTesselFramework();
    EXPECT_EQ(tesselFrameworkInited, 1);
}
