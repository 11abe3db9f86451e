// Theme text, window titles in Core Foundation strings, and help tags.

#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/MacHelp.h"
#include "toolbox_fixture.h"

namespace
{

namespace input = platform::toolbox::test;
using AppearanceTest = ToolboxTest;

TEST_F(AppearanceTest, TruncateThemeTextShortensInPlace)
{
    CFStringRef source = CFSTR("A region name far too long for its column");
    CFMutableStringRef text = CFStringCreateMutableCopy(nullptr, 0, source);
    Boolean truncated = false;
    ASSERT_EQ(TruncateThemeText(text, kThemeSmallSystemFont, kThemeStateActive, 80, truncMiddle, &truncated),
              noErr);
    EXPECT_TRUE(truncated);
    std::string shortened = platform::cf::ToUTF8(text);
    EXPECT_EQ(shortened.substr(0, 2), "A ");
    EXPECT_EQ(shortened.substr(shortened.size() - 3), "umn");
    EXPECT_NE(shortened.find("\xE2\x80\xA6"), std::string::npos);
    Point size{0, 0};
    GetThemeTextDimensions(text, kThemeSmallSystemFont, kThemeStateActive, false, &size, nullptr);
    EXPECT_LE(size.h, 80);
    // Text that fits is left alone.
    CFMutableStringRef shortText = CFStringCreateMutableCopy(nullptr, 0, CFSTR("Fits"));
    TruncateThemeText(shortText, kThemeSmallSystemFont, kThemeStateActive, 80, truncEnd, &truncated);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(platform::cf::ToUTF8(shortText), "Fits");
    EXPECT_EQ(TruncateThemeText(shortText, 77, kThemeStateActive, 80, truncEnd, nullptr),
              themeInvalidFontErr);
    CFRelease(text);
    CFRelease(shortText);
}

TEST_F(AppearanceTest, ThemeFontsAndDimensions)
{
    Str255 name;
    int16_t size;
    Style face;
    ASSERT_EQ(GetThemeFont(kThemeSmallEmphasizedSystemFont, smSystemScript, name, &size, &face), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Lucida Grande");
    EXPECT_EQ(size, 11);
    EXPECT_EQ(face, bold);
    Point one{0, 0}, wrapped{0, 60};
    int16_t baseline = 0;
    GetThemeTextDimensions(CFSTR("one two three four five"), kThemeSystemFont, kThemeStateActive, false, &one,
                           &baseline);
    GetThemeTextDimensions(CFSTR("one two three four five"), kThemeSystemFont, kThemeStateActive, true,
                           &wrapped, nullptr);
    EXPECT_GT(one.h, 100);
    EXPECT_LT(baseline, 0);
    EXPECT_LE(wrapped.h, 60);
    EXPECT_GE(wrapped.v, 2 * one.v); // broken onto several lines
}

TEST_F(AppearanceTest, DrawThemeTextBoxDrawsUprightInEitherDirection)
{
    const int w = 120, h = 40;
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped);
        std::vector<uint8_t> pixels(w * h * 4, 0xFF);
        CGContextRef c =
            CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, nullptr, kCGImageAlphaPremultipliedLast);
        if (flipped)
        {
            // As a view's context: y down from the top.
            CGContextTranslateCTM(c, 0, h);
            CGContextScaleCTM(c, 1, -1);
        }
        Rect box{0, 0, 20, int16_t(w)};
        ASSERT_EQ(DrawThemeTextBox(CFSTR("Hello"), kThemeSystemFont, kThemeStateActive, false, &box,
                                   teFlushLeft, c),
                  noErr);
        // The ink lies in the box: the top 20 rows of the image when y runs down, the bottom 20 when up.
        int top = 0, bottom = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels[(y * w + x) * 4] < 128)
                    (y < h / 2 ? top : bottom)++;
        EXPECT_GT(flipped ? top : bottom, 10);
        EXPECT_EQ(flipped ? bottom : top, 0);
        CGContextRelease(c);
    }
}

TEST_F(AppearanceTest, WindowTitlesRoundTripThroughCFStrings)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 300});
    SetWindowTitleWithCFString(w, CFSTR("Caf\xC3\xA9 \xE2\x80\x94 take 2"));
    CFStringRef title = nullptr;
    ASSERT_EQ(CopyWindowTitleAsCFString(w, &title), noErr);
    EXPECT_EQ(platform::cf::ToUTF8(title), "Caf\xC3\xA9 \xE2\x80\x94 take 2");
    CFRelease(title);
    Str255 pascal;
    GetWTitle(w, pascal);
    ASSERT_EQ(pascal[0], 13);
    EXPECT_EQ(pascal[4], 0x8E); // e-acute in Mac Roman
    EXPECT_EQ(pascal[6], 0xD1); // the em dash
}

// A UTF-8 title is kept as it is given; a byte that is not part of a UTF-8 character is read as its Mac
// Roman character (8E is e-acute, C3 A9 in UTF-8; A5 is the bullet, E2 80 A2), the characters around
// it as they are. A window that is gone is refused.
TEST_F(AppearanceTest, UTF8TitlesAreKeptAndStrayBytesReadAsMacRoman)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 300});
    const struct
    {
        std::string given, shown;
    } cases[] = {{"Caf\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xBB take 2",
                  "Caf\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xBB take 2"},
                 {"Caf\x8E \xC3\xA9\xA5", "Caf\xC3\xA9 \xC3\xA9\xE2\x80\xA2"},
                 {"", ""}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(SetWindowTitleUTF8(w, c.given), noErr);
        CFStringRef title = nullptr;
        ASSERT_EQ(CopyWindowTitleAsCFString(w, &title), noErr);
        EXPECT_EQ(platform::cf::ToUTF8(title), c.shown);
        CFRelease(title);
    }
    DisposeWindow(w);
    EXPECT_EQ(SetWindowTitleUTF8(w, "gone"), errInvalidWindowRef);
}

TEST_F(AppearanceTest, HelpTagsShowBelowTheHotRectAndHideWhenTheMouseLeaves)
{
    Duration delay = 0;
    ASSERT_EQ(HMGetTagDelay(&delay), noErr);
    EXPECT_GT(delay, 0);
    HMHelpContentRec rec{};
    rec.version = 3;
    rec.absHotRect = Rect{200, 200, 220, 300};
    rec.tagSide = kHMOutsideBottomCenterAligned;
    rec.content[0].contentType = kHMCFStringContent;
    rec.content[0].u.tagCFString = CFSTR("Zoom in");
    rec.content[1].contentType = kHMNoContent;
    input::MouseMove(Pt(250, 210));
    input::RunUntilIdle();
    ASSERT_EQ(HMDisplayTag(&rec), noErr);
    std::vector<Window*> shown = platform::toolbox::VisibleWindowsFrontToBack();
    ASSERT_EQ(shown.size(), 1u);
    Rect tag;
    GetWindowBounds(shown[0], kWindowContentRgn, &tag);
    EXPECT_GE(tag.top, 220);
    EXPECT_LT(std::abs((tag.left + tag.right) / 2 - 250), 2);
    EXPECT_EQ(FindWindow(Pt(250, tag.top + 3), nullptr), inDesk); // tags take no clicks
    input::MouseMove(Pt(260, 215));                               // still inside
    input::RunUntilIdle();
    EXPECT_EQ(platform::toolbox::VisibleWindowsFrontToBack().size(), 1u);
    input::MouseMove(Pt(400, 400));
    input::RunUntilIdle();
    EXPECT_TRUE(platform::toolbox::VisibleWindowsFrontToBack().empty());
}

} // namespace
