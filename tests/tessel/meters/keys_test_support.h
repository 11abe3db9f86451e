#pragma once
// Helpers for the keyboard view tests: a bundle made for the run with one-colour key images (so a
// pixel read back names the image on show), a plug-in application whose registry builds views and
// the meter views, and a fixture that opens one window holding the test's views on the headless
// display and clicks in it.

#include "baylib/common/ZBayClasses.h"
#include "platform/toolbox/headless/test_input.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/meters/ZMeterViewClasses.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "tests/tessel/support/object_test_support.h"
#include "tests/tessel/support/one_window_app.h"
#include "tests/tessel/support/recording_host.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "tests/tessel/support/test_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace keys_test
{

namespace input = platform::toolbox::test;
using namespace tessel_test::objects;

inline const char* kKeysBundle = "com.example.keystest";

struct KeyImage
{
    const char* name;
    int width, height;
    int r, g, b;
};

// Small keys for the window (white 8 x 40, black 6 x 24: the keyboard is 288 x 40) and the keys of
// the worked layout example (white 20 x 100, black 12 or 13 x 60).
inline const KeyImage kKeyImages[] = {
    {"W1.png", 8, 40, 240, 240, 240}, {"W2.png", 8, 40, 230, 230, 230}, {"W3.png", 8, 40, 220, 220, 220},
    {"W4.png", 6, 24, 20, 20, 20},    {"L1.png", 8, 40, 255, 0, 0},     {"L2.png", 8, 40, 200, 0, 0},
    {"L3.png", 8, 40, 150, 0, 0},     {"L4.png", 6, 24, 100, 0, 0},     {"D1.png", 8, 40, 0, 0, 255},
    {"D2.png", 8, 40, 0, 0, 200},     {"D3.png", 8, 40, 0, 0, 150},     {"D4.png", 6, 24, 0, 0, 100},
    {"White20.png", 20, 100, 250, 250, 250}, {"Black12.png", 12, 60, 0, 0, 0}, {"Black13.png", 13, 60, 0, 0, 0},
};

inline void LoadKeysBundle()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("keys_test_" + std::to_string(getpid())) / "KeysTest.app";
    const std::filesystem::path resources = tessel_test::MakeBundle(root, "KeysTest", kKeysBundle, "");
    for (const KeyImage& image : kKeyImages)
        tessel_test::WritePNG(resources / image.name, image.width, image.height, image.r, image.g, image.b);
    tessel_test::RegisterBundle(root);
}

// The twelve "bitmap" children of the small keys.
inline const char* const kSmallKeyBitmaps =
    "<bitmap type=\"w1\" id=\"W1.png\"/><bitmap type=\"w2\" id=\"W2.png\"/><bitmap type=\"w3\" id=\"W3.png\"/>"
    "<bitmap type=\"w4\" id=\"W4.png\"/><bitmap type=\"l1\" id=\"L1.png\"/><bitmap type=\"l2\" id=\"L2.png\"/>"
    "<bitmap type=\"l3\" id=\"L3.png\"/><bitmap type=\"l4\" id=\"L4.png\"/><bitmap type=\"d1\" id=\"D1.png\"/>"
    "<bitmap type=\"d2\" id=\"D2.png\"/><bitmap type=\"d3\" id=\"D3.png\"/><bitmap type=\"d4\" id=\"D4.png\"/>";

// A keyboard view of class `cls` named "keys" at (4, 20) in the window, 290 x 40.
inline std::string KeyboardView(const char* cls)
{
    return std::string("<view class=\"") + cls +
           "\" name=\"keys\"><rect name=\"bounds\" left=\"4\" top=\"20\" width=\"290\" height=\"40\"/>" +
           kSmallKeyBitmaps + "</view>";
}

class KeysApp : public tessel_test::TestPlugin
{
public:
    KeysApp()
    {
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::RegisterViewClasses(ClassRegistry());
        orvel::RegisterMeterViewClasses(ClassRegistry());
    }
};

// One window (300 x 200 at (100, 80) over a white backdrop) for a plain document, holding the views
// the test names; extra classes can be registered before Open().
template <typename App = KeysApp> class KeysWindowT : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        LoadKeysBundle();
        orvel::ZApp::sIdentifier.AssignFrom(kKeysBundle);
        app.reset(new App);
        document.reset(new orvel::ZDocument(ReadXML("<doctype name=\"doc\"/>"), app.get()));
    }
    void TearDown() override
    {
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

    void Open(const std::string& subviews)
    {
        const std::string setup =
            tessel_test::OneWindowSetup("<app title=\"Keys Test\" identifier=\"com.example.keystest\">", "", subviews);
        ASSERT_NO_FATAL_FAILURE(
            tessel_test::BuildAndOpenWindow(*app, "keys_window.xml", setup, document, host, window));
        Settle();
    }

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

    // A point of the keyboard view (placed at (4, 20) in the window) on the screen.
    Point AtKey(int x, int y) const
    {
        const orvel::ZPoint origin = window->ScreenLocation();
        return Point{int16_t(origin.y + 20 + y), int16_t(origin.x + 4 + x)};
    }
    std::string KeyColour(int x, int y) const
    {
        const platform::graphics::Pixel p = input::ScreenPixel(AtKey(x, y));
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    }
    void PressKey(int x, int y)
    {
        input::MouseDown(AtKey(x, y));
        Settle();
    }
    void ReleaseKey(int x, int y)
    {
        input::MouseUp(AtKey(x, y));
        Settle();
    }
    void ClickKey(int x, int y)
    {
        PressKey(x, y);
        ReleaseKey(x, y);
    }

    std::unique_ptr<App> app;
    boost::shared_ptr<orvel::ZDocument> document;
    boost::shared_ptr<orvel::ZWindow> window;
    boost::shared_ptr<tessel_test::RecordingHost> host;
};

} // namespace keys_test
