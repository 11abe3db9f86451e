// Activating a font file for the process and deactivating it again.

#include "platform/ats/ats_fonts.h"
#include "platform/graphics/text_layout.h"

#include <cstdlib>

#include <filesystem>
#include <gtest/gtest.h>

TEST(ATSFonts, ActivatesAndDeactivatesAFontFile)
{
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no DejaVu font installed";
    CFURLRef url = platform::cf::MakeFileURL(path, false);
    // This one variable serves both activations below. The failing one finds it holding the handle
    // of the first, not a fresh value.
    ATSFontContainerRef container = 99;
    ASSERT_EQ(ATSFontActivateFromFileURL(url, kATSFontContextLocal, kATSFontFormatUnspecified, nullptr,
                                         kATSOptionFlagsDefault, &container),
              0);
    EXPECT_NE(container, 0u);
    EXPECT_TRUE(platform::ats::IsFontFileActive(path));
    EXPECT_EQ(ATSFontDeactivate(container, nullptr, kATSOptionFlagsDefault), 0);
    EXPECT_FALSE(platform::ats::IsFontFileActive(path));
    // A handle is good for one deactivation: the first call used it up, so the second must answer
    // -1.
    EXPECT_EQ(ATSFontDeactivate(container, nullptr, kATSOptionFlagsDefault), -1);
    CFRelease(url);

    CFURLRef missing = platform::cf::MakeFileURL("/no/such/font.ttf", false);
    EXPECT_EQ(ATSFontActivateFromFileURL(missing, kATSFontContextLocal, kATSFontFormatUnspecified, nullptr,
                                         kATSOptionFlagsDefault, &container),
              -1);
    // The variable still held the first activation's handle, so 0 here shows that a failed
    // activation clears the container instead of leaving it as it was.
    EXPECT_EQ(container, 0u);
    CFRelease(missing);
}

// Text laid out in the activated font keeps fontconfig's caches in use until the process ends; the
// process must still end normally (fontconfig is not shut down under the text layer's feet).
TEST(ATSFontsDeathTest, AProcessThatDrewTextInAnActivatedFontExitsNormally)
{
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no DejaVu font installed";
    // The threadsafe style runs the test binary again for the child, so the statement starts
    // without threads or font state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the exit handlers and static destructors while the font is still active, as
    // nothing deactivates it first. A crash there ends the child by a signal, which is not exit
    // code 0; status 3 means that activation or measuring failed.
    EXPECT_EXIT(
        {
            CFURLRef url = platform::cf::MakeFileURL(path, false);
            ATSFontContainerRef container = 0;
            ATSFontActivateFromFileURL(url, kATSFontContextLocal, kATSFontFormatUnspecified, nullptr,
                                       kATSOptionFlagsDefault, &container);
            platform::graphics::TextStyle style;
            style.family = "DejaVu Sans";
            style.size = 12;
            const bool measured = platform::graphics::MeasureText("Marlo", style).width > 0;
            std::exit(measured && container != 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
