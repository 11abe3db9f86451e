// Activating a font file for the process and deactivating it again.

#include "platform/ats/ats_fonts.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(ATSFonts, ActivatesAndDeactivatesAFontFile)
{
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no DejaVu font installed";
    CFURLRef url = platform::cf::MakeFileURL(path, false);
    ATSFontContainerRef container = 99;
    ASSERT_EQ(ATSFontActivateFromFileURL(url, kATSFontContextLocal, kATSFontFormatUnspecified, nullptr,
                                         kATSOptionFlagsDefault, &container),
              0);
    EXPECT_NE(container, 0u);
    EXPECT_TRUE(platform::ats::IsFontFileActive(path));
    EXPECT_EQ(ATSFontDeactivate(container, nullptr, kATSOptionFlagsDefault), 0);
    EXPECT_FALSE(platform::ats::IsFontFileActive(path));
    EXPECT_EQ(ATSFontDeactivate(container, nullptr, kATSOptionFlagsDefault), -1);
    CFRelease(url);

    CFURLRef missing = platform::cf::MakeFileURL("/no/such/font.ttf", false);
    EXPECT_EQ(ATSFontActivateFromFileURL(missing, kATSFontContextLocal, kATSFontFormatUnspecified, nullptr,
                                         kATSOptionFlagsDefault, &container),
              -1);
    EXPECT_EQ(container, 0u);
    CFRelease(missing);
}
