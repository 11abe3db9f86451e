#pragma once
// Helpers for the level meter and decoration view tests: a bundle of small PNG images made for the
// test run, an application whose registry builds the meters and decoration views, a clock the meters
// read that the test sets, and an offscreen canvas to draw a view into and read its pixels back.

#include "baylib/common/ZBayClasses.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/controls/ZControlClasses.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"
#include "tessel/meters/ZMeter.h"
#include "tessel/meters/ZMeterViewClasses.h"
#include "tessel/views/ZView.h"
#include "tessel/views/ZWindowMgr.h"
#include "tests/tessel/drawing/drawing_test_support.h"
#include "tests/tessel/support/object_test_support.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "tests/tessel/support/test_bundle.h"

#include <gtest/gtest.h>

#include <array>
#include <cairo.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace level_meter_test
{

inline const char* kBundleIdentifier = "com.example.levelmetertest";

// One colour band of `rows` rows per colour, stacked from the top: a vertical strip of pictures.
inline void WriteBands(const std::filesystem::path& path, int width, int rows,
                       std::initializer_list<std::array<int, 3>> colours)
{
    const int height = rows * int(colours.size());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    int band = 0;
    for (const auto& c : colours)
    {
        cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1.0);
        cairo_rectangle(cr, 0, band * rows, width, rows);
        cairo_fill(cr);
        band++;
    }
    cairo_destroy(cr);
    platform::graphics::WritePNG(s, path.c_str());
    cairo_surface_destroy(s);
}

// The bundle, made once per run in a temporary folder:
//   Lit6x50.png (green), Unlit6x50.png (grey 100), ClipLit6x8.png (red), ClipUnlit6x8.png (grey 60),
//   Tile32.png (32 x 32 blue), Segments10x40.png (10 wide, 10-row bands red, green, blue, yellow),
//   and the strings table with "12" = "Spectrum".
inline void LoadMeterBundle()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("level_meter_test_" + std::to_string(getpid()));
    static struct Cleanup
    {
        std::filesystem::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{folder};
    const std::filesystem::path root = folder / "LevelMeterTest.app";
    const std::filesystem::path resources =
        tessel_test::MakeBundle(root, "LevelMeterTest", kBundleIdentifier, "\"12\" = \"Spectrum\";\n");
    tessel_test::WritePNG(resources / "Lit6x50.png", 6, 50, 0, 255, 0);
    tessel_test::WritePNG(resources / "Unlit6x50.png", 6, 50, 100, 100, 100);
    tessel_test::WritePNG(resources / "ClipLit6x8.png", 6, 8, 255, 0, 0);
    tessel_test::WritePNG(resources / "ClipUnlit6x8.png", 6, 8, 60, 60, 60);
    tessel_test::WritePNG(resources / "Tile32.png", 32, 32, 0, 0, 255);
    WriteBands(resources / "Segments10x40.png", 10, 10, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}});
    tessel_test::RegisterBundle(root);
}

// The application of the test bundle, with the bays, documents, views, controls and meters.
class MeterApp : public tessel_test::TestPlugin
{
public:
    MeterApp()
    {
        LoadMeterBundle();
        orvel::ZApp::sIdentifier.AssignFrom(kBundleIdentifier);
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::RegisterViewClasses(ClassRegistry());
        orvel::RegisterControlClasses(ClassRegistry());
        orvel::RegisterMeterViewClasses(ClassRegistry());
    }
};

// The meters' clock for the length of a test: starts at `start` microseconds and moves only when
// the test sets it.
class FixedClock
{
public:
    explicit FixedClock(unsigned long long start = 1000000) : mSaved(orvel::ZMeter::sClock)
    {
        sNow = start;
        orvel::ZMeter::sClock = [] { return sNow; };
    }
    ~FixedClock() { orvel::ZMeter::sClock = mSaved; }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void Set(unsigned long long now) { sNow = now; }
    // Moves the clock on by `seconds`.
    void Advance(double seconds) { sNow += (unsigned long long)(seconds * 1e6 + 0.5); }
    unsigned long long Now() const { return sNow; }

private:
    static inline unsigned long long sNow = 0;
    unsigned long long (*mSaved)();
};

using tessel_test::objects::Message;
using tessel_test::objects::ReadXML;
using tessel_test::objects::Text;
using tessel_test::objects::Thrown;

inline boost::shared_ptr<orvel::ZElement> FloatElement(const char* name, float minimum, float maximum, float value,
                                                       orvel::ZLooper* looper)
{
    boost::shared_ptr<orvel::ZElement> e(new orvel::ZElement(name, orvel::ZFLOAT, looper));
    e->SetRange(minimum, maximum, true);
    e->SetZFloat(value, true, nullptr);
    return e;
}

// A view drawn outside any window: it draws through the canvas, which is painted white first.
struct Drawn
{
    Drawn(boost::shared_ptr<orvel::ZView> v, int16_t width, int16_t height) : canvas(width, height), view(v)
    {
        view->SetDrawingContext(canvas.dc);
    }
    // Draws the view at `offset` of the canvas, over the paper colour.
    void Pass(bool background = false)
    {
        canvas.Begin();
        canvas.dc->SetBrushColor(paper);
        canvas.dc->FillRect(orvel::ZRect(0, 0, 1000, 1000));
        canvas.dc->SetTranslation(offset);
        canvas.dc->SetAntiAliased(antialiased);
        if (background)
            view->DrawBackground(view->Bounds());
        view->Draw(view->Bounds());
        canvas.End();
    }
    // A bitmap drawn alone at (0, 0) over white.
    void Show(orvel::ZBitmap* bitmap)
    {
        canvas.Begin();
        canvas.dc->SetBrushColor(orvel::ZColor{255, 255, 255, 255});
        canvas.dc->FillRect(orvel::ZRect(0, 0, 1000, 1000));
        canvas.dc->DrawBitmap(bitmap, 0, 0, 1.0f);
        canvas.End();
    }
    platform::graphics::Pixel At(int x, int y) const { return canvas.At(x, y); }
    bool Is(int x, int y, int r, int g, int b) const
    {
        const auto p = canvas.At(x, y);
        return p.r == r && p.g == g && p.b == b;
    }
    std::string Describe(int x, int y) const
    {
        const auto p = canvas.At(x, y);
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p.r) + " " +
               std::to_string(p.g) + " " + std::to_string(p.b);
    }

    orvel::testing::Canvas canvas;
    boost::shared_ptr<orvel::ZView> view;
    orvel::ZPoint offset{0, 0};
    orvel::ZColor paper{255, 255, 255, 255};
    bool antialiased = true;
};

} // namespace level_meter_test
