#pragma once
// Helpers for the control tests: an application bundle made for the test run, holding small PNG
// images and a localized strings table; a plug-in application whose registry builds views and
// controls; and a fixture that builds one window of controls from XML, opens it on the headless
// display for a document of elements, and drives it with injected mouse and key events while a
// recording host listens.

#include "baylib/common/ZBayClasses.h"
#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/headless/test_input.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/controls/ZControlClasses.h"
#include "tessel/app/ZClassRegistry.h"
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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace controls_test
{

namespace input = platform::toolbox::test;

inline const char* kBundleIdentifier = "com.example.controlstest";

using tessel_test::WriteFile;
using tessel_test::WritePNG;

// The application bundle of the control tests, made once per run in a temporary folder:
//   Red10.png (10 x 10 red), Blue10.png (10 x 10 blue), Grey10.png (10 x 10 grey),
//   Green20x6.png (20 x 6 green), Knob20.png (20 x 20: black, with a white 4 x 6 pointer at the top
//   middle), Yellow40.png (40 x 40 yellow), and en.lproj/Localizable.strings with "7" = "Seven".
inline void LoadControlsBundle()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("controls_test_" + std::to_string(getpid()));
    // The folder goes when the test program ends.
    static struct Cleanup
    {
        std::filesystem::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{folder};
    const std::filesystem::path root = folder / "ControlsTest.app";
    const std::filesystem::path resources =
        tessel_test::MakeBundle(root, "ControlsTest", kBundleIdentifier, "\"7\" = \"Seven\";\n");
    WritePNG(resources / "Red10.png", 10, 10, 255, 0, 0);
    WritePNG(resources / "Blue10.png", 10, 10, 0, 0, 255);
    WritePNG(resources / "Grey10.png", 10, 10, 128, 128, 128);
    WritePNG(resources / "Green20x6.png", 20, 6, 0, 255, 0);
    WritePNG(resources / "Yellow40.png", 40, 40, 255, 255, 0);
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_paint(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_rectangle(cr, 8, 0, 4, 6);
        cairo_fill(cr);
        cairo_destroy(cr);
        platform::graphics::WritePNG(s, (resources / "Knob20.png").c_str());
        cairo_surface_destroy(s);
    }
    tessel_test::RegisterBundle(root);
}

using namespace tessel_test::objects;

class ControlsApp : public tessel_test::TestPlugin
{
public:
    // The application of the test bundle, whose images and strings the controls load.
    ControlsApp()
    {
        LoadControlsBundle();
        orvel::ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::RegisterViewClasses(ClassRegistry());
        orvel::RegisterControlClasses(ClassRegistry());
    }
};

inline boost::shared_ptr<orvel::ZElement> FloatElement(const char* name, float minimum, float maximum, float value,
                                                       orvel::ZLooper* looper, float defaultValue = 0.0f)
{
    boost::shared_ptr<orvel::ZElement> e(new orvel::ZElement(name, orvel::ZFLOAT, looper));
    e->SetRange(minimum, maximum, true);
    e->SetZFloat(value, true, nullptr);
    e->SetZFloatDefault(defaultValue);
    e->SetExposed(true);
    return e;
}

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

// One window of controls, 300 x 200 at (100, 80) on the screen, over a white backdrop, opened for a
// document whose elements the test adds before Open(). The recording host hears the plug-in.
class ControlWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        LoadControlsBundle();
        orvel::ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
        app.reset(new ControlsApp);
        document.reset(new orvel::ZDocument(ReadXML("<doctype name=\"doc\"/>"), app.get()));
    }
    void TearDown() override
    {
        // The views leave the document's target list as they go, so the document outlives them.
        window.reset();
        app.reset();
        host.reset();
        document.reset();
        input::Reset();
    }

    void Add(boost::shared_ptr<orvel::ZElement> element) { document->AddChildElement(element); }

    // Builds the application with one window type holding `subviews` (view elements) and opens it for
    // the document; the exposed elements become the host's parameters in the order they were added.
    void Open(const std::string& subviews)
    {
        const std::string setup = tessel_test::OneWindowSetup(
            "<app title=\"Controls Test\" identifier=\"com.example.controlstest\">", "", subviews);
        ASSERT_NO_FATAL_FAILURE(
            tessel_test::BuildAndOpenWindow(*app, "controls_window.xml", setup, document, host, window));
        Settle();
        host->Clear();
    }

    // Lets the event loop deliver what is queued and draw what is invalid.
    void Settle()
    {
        app->ProcessAllMessages();
        input::RunUntilIdle(0.2);
        app->ProcessAllMessages();
        input::RunUntilIdle(0.2);
    }

    // Gestures at window content points, each followed by Settle().
    void Press(int x, int y, EventModifiers modifiers = 0)
    {
        input::MouseDown(At(x, y), modifiers);
        Settle();
    }
    void MoveTo(int x, int y)
    {
        input::MouseMove(At(x, y));
        Settle();
    }
    void Release(int x, int y, EventModifiers modifiers = 0)
    {
        input::MouseUp(At(x, y), modifiers);
        Settle();
    }
    void ClickAt(int x, int y, EventModifiers modifiers = 0)
    {
        input::Click(At(x, y), modifiers);
        Settle();
    }
    void DragFrom(int x1, int y1, int x2, int y2)
    {
        input::Drag(At(x1, y1), At(x2, y2), 4);
        Settle();
    }
    // A wheel turn through the window's dispatcher, with the framework's modifier bits (0x10 Control),
    // which the injected system wheel event does not carry.
    void WheelAt(int x, int y, long delta, unsigned long mods = 1)
    {
        auto wheel = Message(orvel::ZMOUSEWHEEL);
        wheel->AddObject("WheelPoint", orvel::ZPoint{x, y});
        wheel->AddObject("MouseMods", mods);
        wheel->AddObject("WheelAxis", (unsigned short)(1));
        wheel->AddObject("WheelDelta", delta);
        window->HandleZMessage(wheel);
        Settle();
    }
    // Removes a view from its parent and lets go of it: nothing else holds it, so it is destroyed.
    void Destroy(const char* name)
    {
        boost::shared_ptr<orvel::ZView> found;
        ASSERT_TRUE(window->FindView(found, name)) << name;
        ASSERT_NE(found->Parent(), nullptr);
        found->Parent()->RemoveChild(found);
        EXPECT_EQ(found.use_count(), 1) << name << " is held elsewhere";
        found.reset();
    }
    // Whether the element still names a handler at that address among its targets.
    static bool IsTargetOf(const boost::shared_ptr<orvel::ZElement>& element, const void* handler)
    {
        for (long i = 0; i < element->CountTargets(); i++)
            if (element->Target(i) == handler)
                return true;
        return false;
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
    static bool Is(platform::graphics::Pixel p, int r, int g, int b)
    {
        return p.r == r && p.g == g && p.b == b;
    }

    std::unique_ptr<ControlsApp> app;
    boost::shared_ptr<orvel::ZDocument> document;
    boost::shared_ptr<orvel::ZWindow> window;
    boost::shared_ptr<tessel_test::RecordingHost> host;
};

} // namespace controls_test
