#pragma once
// Helpers for the tests of Marlo's editor views: a bundle of small PNG images made for the test run,
// and the control tests' window on the headless display with the editor's classes registered and a
// document holding the band elements the response graph looks for.

#include "marlo/editor/MarloEditorClasses.h"
#include "tests/marlo/editor/prototype_response.h"
#include "tests/tessel/controls/controls_test_support.h"

#include <array>
#include <cairo.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace marlo_editor_test
{

using namespace controls_test;

inline const char* kEditorBundleIdentifier = "com.example.marloeditortest";

// Equal tiles side by side, one colour each: a horizontal strip of pictures.
inline void WriteTiles(const std::filesystem::path& path, int tileWidth, int height,
                       const std::vector<std::array<int, 3>>& colours)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tileWidth * int(colours.size()), height);
    cairo_t* cr = cairo_create(s);
    for (size_t i = 0; i < colours.size(); i++)
    {
        cairo_set_source_rgba(cr, colours[i][0] / 255.0, colours[i][1] / 255.0, colours[i][2] / 255.0, 1.0);
        cairo_rectangle(cr, double(i) * tileWidth, 0, tileWidth, height);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    platform::graphics::WritePNG(s, path.c_str());
    cairo_surface_destroy(s);
}

// The tile colours of Shapes162x10.png, value 0 to 5.
inline const std::vector<std::array<int, 3>> kShapeColours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                                             {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

// The bundle, made once per run: Markers150x15.png (ten 15 x 15 tiles, band i's in grey 20 i + 30),
// Shapes162x10.png (six 27 x 10 tiles in kShapeColours), FaceRed20x10.png, FaceBlue20x10.png,
// Logo40x20.png (green).
inline void LoadEditorBundle()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("marlo_editor_test_" + std::to_string(getpid()));
    static struct Cleanup
    {
        std::filesystem::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{folder};
    const std::filesystem::path root = folder / "MarloEditorTest.app";
    const std::filesystem::path resources =
        tessel_test::MakeBundle(root, "MarloEditorTest", kEditorBundleIdentifier, "");
    std::vector<std::array<int, 3>> greys;
    for (int i = 0; i < 10; i++)
        greys.push_back({20 * i + 30, 20 * i + 30, 20 * i + 30});
    WriteTiles(resources / "Markers150x15.png", 15, 15, greys);
    WriteTiles(resources / "Shapes162x10.png", 27, 10, kShapeColours);
    tessel_test::WritePNG(resources / "FaceRed20x10.png", 20, 10, 255, 0, 0);
    tessel_test::WritePNG(resources / "FaceBlue20x10.png", 20, 10, 0, 0, 255);
    tessel_test::WritePNG(resources / "Logo40x20.png", 40, 20, 0, 200, 0);
    tessel_test::RegisterBundle(root);
}

// The control tests' window with the editor's classes and images.
class EditorWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        LoadEditorBundle();
        orvel::ZApp::sIdentifier.AssignFrom(kEditorBundleIdentifier);
        orvel::RegisterMarloEditorClasses(app->ClassRegistry());
    }

    // As the control tests' Open, under the editor bundle's identifier, so the views load its images.
    void Open(const std::string& subviews)
    {
        const std::string setup = tessel_test::OneWindowSetup(
            std::string("<app title=\"Editor Test\" identifier=\"") + kEditorBundleIdentifier + "\">", "", subviews);
        ASSERT_NO_FATAL_FAILURE(
            tessel_test::BuildAndOpenWindow(*app, "editor_window.xml", setup, document, host, window));
        Settle();
        host->Clear();
    }

    // Band i's elements, as the equaliser's setup resource declares them: "Freq%d", "Gain%d", "Q%d"
    // exposed floats and "filter type %d", "filter bypass %d" exposed discretes.
    struct Band
    {
        boost::shared_ptr<orvel::ZElement> freq, gain, q, type, bypass;
    };
    Band AddBand(int i, float freq, float gain, float q, long type, long bypass = 0)
    {
        const std::string n = std::to_string(i);
        Band b;
        b.freq = FloatElement(("Freq" + n).c_str(), 20, 20000, freq, app.get(), freq);
        b.gain = FloatElement(("Gain" + n).c_str(), -24, 24, gain, app.get());
        b.q = FloatElement(("Q" + n).c_str(), 0.05f, 10, q, app.get(), 2);
        b.type = DiscreteElement(("filter type " + n).c_str(),
                                 {"thru", "peak", "lowshelf", "highshelf", "lowpass", "highpass"}, type, app.get());
        b.bypass = DiscreteElement(("filter bypass " + n).c_str(), {"Processing", "Bypassed"}, bypass, app.get());
        for (auto& e : {b.freq, b.gain, b.q, b.type, b.bypass})
            Add(e);
        return b;
    }
};

using marlo_test::PrototypeDb;

} // namespace marlo_editor_test
