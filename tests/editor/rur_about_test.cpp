// The About box on the headless screen: the credits in the text window, black on white through the
// mask, the pause ended by a click without scrolling, a press held while it opens not taken as the
// click, and the rows the text window shows as the credits come round again.

#include "dialog_fixture.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_about.h"
#include "platform/toolbox/CarbonEvents.h"

#include <functional>

namespace test = platform::toolbox::test;

namespace
{

class AboutTest : public DialogFixture
{
protected:
    void TearDown() override
    {
        for (EventLoopTimerRef t : mTimers)
            RemoveEventLoopTimer(t);
        TheDialogs().about.gAboutPassObserver = nullptr;
        DialogFixture::TearDown();
    }
    // Runs action once from the event loop after seconds.
    void After(double seconds, std::function<void()> action)
    {
        mActions.push_back(std::make_unique<std::function<void()>>(std::move(action)));
        EventLoopTimerRef timer = nullptr;
        InstallEventLoopTimer(
            GetMainEventLoop(), seconds, 0,
            [](EventLoopTimerRef, void* data) { (*static_cast<std::function<void()>*>(data))(); },
            mActions.back().get(), &timer);
        mTimers.push_back(timer);
    }
    static Point InAbout() { return Point{300, 700}; }
    // A press that the box can see down: the release follows a fifth of a second later (a release
    // queued right behind the press would tell Button() that the button is already up again).
    void Press()
    {
        test::MouseDown(InAbout());
        After(0.2, [] { test::MouseUp(InAbout()); });
    }
    std::vector<std::unique_ptr<std::function<void()>>> mActions;
    std::vector<EventLoopTimerRef> mTimers;
};

// The text window in dialog 531: rows 220..320, columns 10..378.
constexpr int16_t kTop = 220, kLeft = 10;

// A pixel of the front window's port, in its own coordinates.
RGBColor PixelAt(int16_t v, int16_t h)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(FrontWindow()));
    RGBColor c{};
    GetCPixel(h, v, &c);
    SetPort(saved);
    return c;
}

bool Light(const RGBColor& c)
{
    return c.red > 0xC800 && c.green > 0xC800 && c.blue > 0xC800;
}

bool Black(const RGBColor& c)
{
    return c.red < 0x2800 && c.green < 0x2800 && c.blue < 0x2800;
}

TEST_F(AboutTest, TheCreditsShowThroughTheMaskAndAClickInThePauseEndsTheBoxWithoutScrolling)
{
    int light = 0, black = 0, edgeLight = 0;
    RGBColor edge{}, picture{};
    bool looked = false;
    After(0.5,
          [&]
          {
              looked = true;
              // The clear middle of the window (rows 24..76 clear of the 24-row fades): the credits'
              // second and following lines, black on white.
              ASSERT_NE(FrontWindow(), nullptr);
              for (int16_t v = kTop + 24; v < kTop + 76; ++v)
                  for (int16_t h = kLeft; h < kLeft + 368; ++h)
                  {
                      const RGBColor p = PixelAt(v, h);
                      light += Light(p);
                      black += Black(p);
                  }
              // The window's top row is all mask white: the picture shows there, as just left of it.
              for (int16_t h = kLeft; h < kLeft + 368; ++h)
                  edgeLight += Light(PixelAt(kTop, h));
              edge = PixelAt(kTop, int16_t(kLeft + 200));
              picture = PixelAt(kTop, int16_t(kLeft - 5));
              Press();
          });
    rur_doabout3(0);
    EXPECT_TRUE(looked);
    EXPECT_EQ(TheDialogs().about.gAboutPasses, 0) << "the click in the pause was followed by scrolling";
    EXPECT_GT(black, 50) << "no credits text in the text window";
    EXPECT_GT(light, 368 * 52 / 2) << "the text window's ground is not white";
    EXPECT_EQ(edgeLight, 0) << "the mask's white top row let the credits' ground through";
    EXPECT_NEAR(edge.blue, picture.blue, 0x800);
    EXPECT_NEAR(edge.red, picture.red, 0x800);
    EXPECT_EQ(FrontWindow(), nullptr) << "the About box stayed up";
}

TEST_F(AboutTest, APressHeldAsTheBoxOpensIsNotTheClickThatClosesIt)
{
    bool released = false, clicked = false;
    test::MouseDown(InAbout());
    test::RunUntilIdle(0.1);
    After(0.3,
          [&]
          {
              released = true;
              test::MouseUp(InAbout());
          });
    After(0.8,
          [&]
          {
              clicked = true;
              Press();
          });
    rur_doabout3(0);
    EXPECT_TRUE(released);
    EXPECT_TRUE(clicked) << "the box closed before the click that followed the release";
    EXPECT_EQ(TheDialogs().about.gAboutPasses, 0);
}

TEST_F(AboutTest, AQuickClickWhosePressAndReleaseArriveTogetherEndsTheBox)
{
    // Both halves of the click are queued before the box looks again: the press still counts. A
    // proper press 20 seconds on ends the box should the quick click be missed.
    bool missed = false;
    After(0.3, [] { test::Click(InAbout()); });
    After(20.0,
          [&]
          {
              missed = true;
              Press();
          });
    rur_doabout3(0);
    EXPECT_FALSE(missed) << "the quick click did not end the About box";
}

TEST_F(AboutTest, AfterThePauseTheCreditsScrollARowAPassUntilAClick)
{
    std::vector<int16_t> tops;
    static std::vector<int16_t>* sTops = nullptr;
    // A pixel in the fade at the window's top, right of the short first lines of text: the credits'
    // white ground blended over the picture, the same on every pass as long as each pass blends over
    // the picture and not over the last pass's copy.
    static RGBColor sFirst{}, sFifth{};
    sTops = &tops;
    TheDialogs().about.gAboutPassObserver = [](DialogRef, int16_t top)
    {
        sTops->push_back(top);
        if (sTops->size() == 1)
            sFirst = PixelAt(int16_t(kTop + 6), int16_t(kLeft + 330));
        if (sTops->size() == 5)
        {
            sFifth = PixelAt(int16_t(kTop + 6), int16_t(kLeft + 330));
            test::MouseDown(Point{300, 700});
        }
    };
    rur_doabout3(0);
    test::MouseUp(InAbout());
    sTops = nullptr;
    // The button is found down at the start of the sixth pass, which is the last.
    EXPECT_EQ(tops, (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(TheDialogs().about.gAboutPasses, 6);
    EXPECT_NEAR(sFifth.red, sFirst.red, 0x800) << "the fade grows lighter pass by pass";
    EXPECT_NEAR(sFifth.blue, sFirst.blue, 0x800);
    EXPECT_LT(sFirst.red, 0xC000) << "the fade at the top is not a blend with the picture";
}

TEST_F(AboutTest, TheCreditsStartAtRowTenAndFillTheImageToNearItsEnd)
{
    // Drawn into an image of the About box's size (368 x 800): the first line's text from row 10
    // (its top-left corner at (10, 10)), the last line's within the image and in its last 40 rows, so
    // that after the last line leaves the text window the blank that follows is about the 100 rows
    // past the image.
    Rect bounds{0, 0, 800, 368};
    GWorldPtr image = nullptr;
    ASSERT_EQ(NewGWorld(&image, 0, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    SetGWorld(image, nullptr);
    ForeColor(blackColor);
    BackColor(whiteColor);
    EraseRect(&bounds);
    EXPECT_EQ(BuildCreditsImage(), noErr);
    int first = -1, last = -1, leftmost = 368;
    for (int16_t v = 0; v < 800; ++v)
        for (int16_t h = 0; h < 368; ++h)
        {
            RGBColor c{};
            GetCPixel(h, v, &c);
            if (c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000)
            {
                first = first < 0 ? v : first;
                last = v;
                leftmost = std::min<int>(leftmost, h);
            }
        }
    SetGWorld(port, device);
    DisposeGWorld(image);
    EXPECT_GE(first, 10);
    EXPECT_LT(first, 20);
    EXPECT_GE(leftmost, 10);
    EXPECT_GE(last, 760);
    EXPECT_LT(last, 799) << "the last line is cut at the image's end";
}

TEST(AboutCredits, TheTextWindowShowsTheImageThenABlankGapThenTheImageAgain)
{
    // Rows 800 high, a window of 100: worked from the rule that the rows past the image (800 up to 900)
    // are blank and the image's first rows follow them.
    const struct
    {
        int16_t top;
        CreditsWindowRows rows;
    } cases[] = {
        {0, {0, 0, 100}},     {1, {0, 1, 100}},
        {700, {0, 700, 100}}, // the image alone
        {750, {0, 750, 50}},  // its last 50 rows, then blank
        {800, {100, 0, 0}},   // the last line has left: all blank
        {801, {99, 0, 1}},    // the image's first row at the bottom
        {850, {50, 0, 50}},   {899, {1, 0, 99}},
        {900, {0, 0, 100}}, // as at 0, whereupon the top starts again from 0
    };
    for (const auto& c : cases)
    {
        const CreditsWindowRows got = CreditsRowsAt(c.top);
        EXPECT_EQ(got.blankRows, c.rows.blankRows) << "top " << c.top;
        EXPECT_EQ(got.imageTop, c.rows.imageTop) << "top " << c.top;
        EXPECT_EQ(got.imageRows, c.rows.imageRows) << "top " << c.top;
    }
}

} // namespace
