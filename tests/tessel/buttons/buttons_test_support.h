#pragma once
// Helpers for the button tests: an application bundle made for the test run with small PNG images and
// a strings table; a plug-in application whose registry builds views, controls and buttons and which
// has a command list; and a fixture that opens one window of buttons, built from XML, on the headless
// display for a document of elements, drives it with injected mouse events and lets a recording host
// listen.

#include "baylib/common/ZBayClasses.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/headless/test_input.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/buttons/ZButtonClasses.h"
#include "tessel/controls/ZControlClasses.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/app/ZCommandServices.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "tests/tessel/support/object_test_support.h"
#include "tests/tessel/support/one_window_app.h"
#include "tests/tessel/support/recording_host.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "tests/tessel/support/test_bundle.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace buttons_test
{

namespace input = platform::toolbox::test;

inline const char* kBundleIdentifier = "com.example.buttonstest";

using tessel_test::WriteFile;

// The images of the tests, by name: each is one colour, so a pixel read back names the image on show.
struct Image
{
    const char* name;
    int width, height;
    int r, g, b;
};
inline const Image kImages[] = {
    {"Off.png", 20, 12, 255, 0, 0},        {"On.png", 20, 12, 0, 160, 0},      {"Press.png", 20, 12, 0, 0, 255},
    {"DisOff.png", 20, 12, 128, 128, 128}, {"DisOn.png", 20, 12, 64, 64, 64},   {"Over.png", 20, 12, 255, 255, 0},
    {"PressOn.png", 20, 12, 0, 255, 255},  {"PressOff.png", 20, 12, 255, 0, 255}, {"OverOn.png", 20, 12, 255, 128, 0},
    {"OverOff.png", 20, 12, 128, 0, 255},  {"Box16.png", 16, 16, 255, 0, 0},     {"Tick16.png", 16, 16, 0, 160, 0},
    {"Face.png", 60, 18, 0, 0, 160},       {"Thumb.png", 6, 10, 0, 0, 0},
};

// The application bundle of the button tests, made once per run in a temporary folder, with the images
// above and en.lproj/Localizable.strings holding "21" = "Twenty-one".
inline void LoadButtonsBundle()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("buttons_test_" + std::to_string(getpid())) / "ButtonsTest.app";
    // The folder goes when the test program ends, so runs leave nothing behind.
    struct RemoveAtExit
    {
        std::filesystem::path folder;
        ~RemoveAtExit()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };
    static const RemoveAtExit sRemove{root.parent_path()};
    const std::filesystem::path resources =
        tessel_test::MakeBundle(root, "ButtonsTest", kBundleIdentifier, "\"21\" = \"Twenty-one\";\n");
    for (const Image& image : kImages)
        tessel_test::WritePNG(resources / image.name, image.width, image.height, image.r, image.g, image.b);
    tessel_test::RegisterBundle(root);
}

using namespace tessel_test::objects;

class ButtonsApp : public tessel_test::TestPlugin
{
public:
    ButtonsApp()
    {
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::RegisterViewClasses(ClassRegistry());
        orvel::RegisterControlClasses(ClassRegistry());
        orvel::RegisterButtonClasses(ClassRegistry());
        orvel::InstallCommandServices();
    }
};

inline boost::shared_ptr<orvel::ZElement> DiscreteElement(const char* name, std::vector<const char*> choices,
                                                          long index, orvel::ZLooper* looper)
{
    boost::shared_ptr<orvel::ZElement> e(new orvel::ZElement(name, orvel::ZDISCRETE, looper));
    for (const char* c : choices)
        e->AddDiscreteValue(boost::shared_ptr<orvel::ZString>(new orvel::ZString(c)));
    e->SetDiscrete(index, true, nullptr);
    e->SetExposed(true);
    return e;
}

inline boost::shared_ptr<orvel::ZElement> FloatElement(const char* name, float minimum, float maximum, float value,
                                                       orvel::ZLooper* looper)
{
    boost::shared_ptr<orvel::ZElement> e(new orvel::ZElement(name, orvel::ZFLOAT, looper));
    e->SetRange(minimum, maximum, true);
    e->SetZFloat(value, true, nullptr);
    e->SetExposed(true);
    return e;
}

// The commands every button window has: "about" (counted by the application's About) and "other".
inline const char* const kCommands = "<commandlist name=\"commands\">"
                                     "<command name=\"about\" target=\"app\"><message id=\"ZABOUT\"/></command>"
                                     "<command name=\"other\" target=\"app\"><message id=\"ZABOUT\"/></command>"
                                     "</commandlist>";

// One window of buttons, 300 x 200 at (100, 80) on the screen over a white backdrop, opened for a
// document whose elements the test adds before Open(). The recording host hears the plug-in.
class ButtonWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        LoadButtonsBundle();
        orvel::ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
        app.reset(new ButtonsApp);
        document.reset(new orvel::ZDocument(ReadXML("<doctype name=\"doc\"/>"), app.get()));
    }
    void TearDown() override
    {
        // The document's windows close before the document goes: their views point at it.
        window.reset();
        if (app && app->WindowManager() && document)
        {
            auto closed = Message(orvel::ZDOCUMENTCLOSED);
            closed->AddObject("CloseDocument", document);
            app->WindowManager()->HandleZMessage(closed);
        }
        document.reset();
        app.reset();
        host.reset();
        input::Reset();
    }

    void Add(boost::shared_ptr<orvel::ZElement> element) { document->AddChildElement(element); }

    // Builds the application with one window type holding `subviews` and opens it for the document;
    // the exposed elements become the host's parameters in the order they were added.
    void Open(const std::string& subviews)
    {
        const std::string setup = tessel_test::OneWindowSetup(
            "<app title=\"Buttons Test\" identifier=\"com.example.buttonstest\">", kCommands, subviews);
        ASSERT_NO_FATAL_FAILURE(
            tessel_test::BuildAndOpenWindow(*app, "buttons_window.xml", setup, document, host, window));
        Settle();
        host->Clear();
    }

    // Lets the event loop deliver what is queued, the looper hand out the element's notices and the
    // window draw what is invalid.
    void Settle()
    {
        for (int i = 0; i < 2; i++)
        {
            app->ProcessAllMessages();
            input::RunUntilIdle(0.2);
        }
    }

    template <typename T> T* View(const char* name)
    {
        boost::shared_ptr<orvel::ZView> found;
        EXPECT_TRUE(window->FindView(found, name)) << name;
        T* view = dynamic_cast<T*>(found.get());
        EXPECT_NE(view, nullptr) << name;
        return view;
    }

    // A window content point on the screen.
    Point At(int x, int y) const
    {
        const orvel::ZPoint origin = window->ScreenLocation();
        return Point{int16_t(origin.y + y), int16_t(origin.x + x)};
    }
    platform::graphics::Pixel Pixel(int x, int y) const { return input::ScreenPixel(At(x, y)); }
    // The colour at a window point as "r,g,b".
    std::string Colour(int x, int y) const
    {
        const platform::graphics::Pixel p = Pixel(x, y);
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    }

    // A press and a release, each delivered before the next.
    void ClickAt(int x, int y)
    {
        input::MouseDown(At(x, y));
        Settle();
        input::MouseUp(At(x, y));
        Settle();
    }

    std::unique_ptr<ButtonsApp> app;
    boost::shared_ptr<orvel::ZDocument> document;
    boost::shared_ptr<orvel::ZWindow> window;
    boost::shared_ptr<tessel_test::RecordingHost> host;
};

} // namespace buttons_test
