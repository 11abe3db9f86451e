#pragma once
// An application bundle made by a test in a temporary folder: its Info.plist, a strings table and
// one-colour PNG images, registered so that the framework loads its images and strings from it.

#include "platform/cf/CFBundle.h"
#include "platform/cf/CFURL.h"
#include "platform/graphics/port.h"

#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessel_test
{

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A width x height PNG filled with one colour (straight alpha).
inline void WritePNG(const std::filesystem::path& path, int width, int height, int r, int g, int b, int a = 255)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    platform::graphics::WritePNG(s, path.c_str());
    cairo_surface_destroy(s);
}

// Makes root (a folder "<name>.app") with Contents/Info.plist naming the bundle `name` with
// `identifier`, development region en, and en.lproj/Localizable.strings holding `strings`.
// Returns the Contents/Resources folder, where the images go.
inline std::filesystem::path MakeBundle(const std::filesystem::path& root, const std::string& name,
                                        const std::string& identifier, const std::string& strings)
{
    const std::filesystem::path contents = root / "Contents";
    const std::filesystem::path resources = contents / "Resources";
    std::filesystem::create_directories(resources / "en.lproj");
    WriteFile(contents / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\"><dict>\n"
              "<key>CFBundleIdentifier</key><string>" +
                  identifier +
                  "</string>\n"
                  "<key>CFBundleName</key><string>" +
                  name +
                  "</string>\n"
                  "<key>CFBundleDevelopmentRegion</key><string>en</string>\n"
                  "</dict></plist>\n");
    WriteFile(resources / "en.lproj" / "Localizable.strings", strings);
    return resources;
}

// Registers the bundle at root, so that it is found by its identifier.
inline void RegisterBundle(const std::filesystem::path& root)
{
    CFURLRef url = platform::cf::MakeFileURL(root.string(), true);
    CFBundleCreate(nullptr, url);
    CFRelease(url);
}

} // namespace tessel_test
