// The credits roll: its lines from XML, its registry entry and refusal to write itself back, the
// image height, the pause and the scrolling by timer ticks across detach and re-attach, and a picture
// line drawn centred, read back from the screen.

#include "dialogs_test_support.h"

#include "tessel/dialogs/ZCreditsRoll.h"
#include "tessel/drawing/ZBitmap.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace dialogs_test;
namespace test = platform::toolbox::test;

namespace
{

// Wraps the credit lines in a view named roll, the name Shown searches for, placed at the window's
// top left corner.
std::string Roll(const std::string& lines, int width = 100, int height = 60)
{
    return "<view name=\"roll\" class=\"ZCreditsRollClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/><creditslist>" + lines +
           "</creditslist></view>";
}

// The lines carry no fontheight, so they take the view's own line height, which the scrolling test
// counts on.
std::string TextLines(int n)
{
    std::string lines;
    for (int i = 0; i < n; i++)
        lines += "<credittext text=\"line " + std::to_string(i) + "\"/>";
    return lines;
}

// Every test starts from a reset toolbox with the framework bundle loaded before the application
// is made. On the way out the application goes first, while the toolbox state it was built on
// still exists.
class CreditsRollTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::Reset();
        LoadFrameworkBundle();
        mApp.reset(new DialogsApp);
    }
    void TearDown() override
    {
        mApp.reset();
        test::Reset();
    }
    // Builds the roll through the class registry alone, without a window, which is enough to check
    // parsing. The result is null if the registry gives another class.
    boost::shared_ptr<ZCreditsRoll> Make(const std::string& xml)
    {
        return boost::dynamic_pointer_cast<ZCreditsRoll>(
            mApp->ClassRegistry()->ClassInstance("ZCreditsRollClass", ReadXML(xml)));
    }
    // Puts the roll in a shown window, as timers and drawing need one. The window is kept in
    // mWindow so that it outlives this call.
    boost::shared_ptr<ZCreditsRoll> Shown(const std::string& xml, int width = 100, int height = 60)
    {
        mWindow = ShowWindow(*mApp, xml, width, height);
        boost::shared_ptr<ZView> view;
        mWindow->FindView(view, "roll");
        return boost::dynamic_pointer_cast<ZCreditsRoll>(view);
    }
    std::unique_ptr<DialogsApp> mApp;
    boost::shared_ptr<ZWindow> mWindow;
};

TEST_F(CreditsRollTest, ReadsItsLinesAndCannotBeWrittenBack)
{
    auto roll = Make(Roll("<credittext text=\"Zeph\" style=\"bold\" align=\"center\" fontheight=\"20\"/>"
                          "<credittext text=\"by\" style=\"Bold\" align=\"Center\"/>"
                          "<creditimage bitmap=\"Swatch.png\"/>"
                          "<other text=\"skipped\"/><creditimage/>"));
    ASSERT_TRUE(roll);
    EXPECT_EQ(Text(roll->classNameString()), "ZCreditsRollClass");
    // Of the five elements, the unknown other is skipped, while the creditimage without a bitmap
    // still counts as a line.
    ASSERT_EQ(roll->NumLines(), 4);
    auto first = boost::dynamic_pointer_cast<ZCreditsTextLine>(roll->Line(0));
    auto second = boost::dynamic_pointer_cast<ZCreditsTextLine>(roll->Line(1));
    auto picture = boost::dynamic_pointer_cast<ZCreditsImageLine>(roll->Line(2));
    auto bare = boost::dynamic_pointer_cast<ZCreditsImageLine>(roll->Line(3));
    ASSERT_TRUE(first && second && picture && bare);
    EXPECT_EQ(first->GetLineType(), 1);
    EXPECT_EQ(Text(first->mText), "Zeph");
    EXPECT_EQ(first->mBold, 1);
    EXPECT_EQ(first->mAlign, kZStringAlignCenter);
    EXPECT_EQ(first->mFontHeight, 20);
    // The words are exact: capitals make a regular, left-aligned line; no height keeps the view's.
    EXPECT_EQ(second->mBold, 0);
    EXPECT_EQ(second->mAlign, kZStringAlignLeft);
    EXPECT_EQ(second->mFontHeight, -1);
    EXPECT_EQ(picture->GetLineType(), 2);
    ASSERT_TRUE(picture->mPicture);
    EXPECT_EQ(picture->mPicture->Bounds(), ZRect(0, 0, 3, 2));
    EXPECT_FALSE(bare->mPicture) << "an image line without a bitmap has no picture";
    // The line type is stored as given, with no check against the types 1 and 2 that the reader
    // sets.
    picture->SetLineType(-7);
    EXPECT_EQ(picture->GetLineType(), -7);

    // Writing a roll back to XML is refused with an exception from both halves, header and body.
    EXPECT_EQ(Thrown([&] { roll->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { roll->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

TEST_F(CreditsRollTest, PausesThenScrollsAPixelATickAndWraps)
{
    auto roll = Shown(Roll(TextLines(10)));
    ASSERT_TRUE(roll);
    // Ten lines of 14 pixels plus 28 make 168, and the image is as wide as the view.
    EXPECT_EQ(roll->ImageHeight(), 10 * 14 + 28);
    ASSERT_TRUE(roll->Image());
    EXPECT_EQ(roll->Image()->Bounds(), ZRect(0, 0, 100, 168));
    EXPECT_EQ(mWindow->NumTimers(), 1);
    const unsigned long id = roll->TimerID();
    EXPECT_FALSE(roll->Timer(id + 1)) << "another timer is the view's business";

    // Ticks spent in the pause still return true: the roll has handled its timer even though
    // nothing moves.
    for (int tick = 1; tick <= 75; tick++)
        ASSERT_TRUE(roll->Timer(id));
    EXPECT_EQ(roll->Position(), 0) << "75 ticks of pause";
    roll->Timer(id);
    EXPECT_EQ(roll->Position(), 1);
    // From position 1, 167 more ticks reach 168, the image height itself. Only the next tick wraps
    // to 0, so a cycle has 169 positions, 0 to 168.
    for (int tick = 0; tick < 167; tick++)
        roll->Timer(id);
    EXPECT_EQ(roll->Position(), 168);
    roll->Timer(id);
    EXPECT_EQ(roll->Position(), 0) << "image height + 1 steps a cycle";
    // Two ticks after the wrap move the roll to 2, which shows that the pause is not repeated each
    // cycle and gives the detach below a position other than 0 to keep.
    roll->Timer(id);
    roll->Timer(id);

    // Detached: the timer goes, the position stays; attached again: no second pause.
    boost::shared_ptr<ZView> held = roll;
    mWindow->RootView()->RemoveChild(held);
    EXPECT_EQ(mWindow->NumTimers(), 0);
    EXPECT_EQ(roll->Position(), 2);
    mWindow->RootView()->AddChild(held, false);
    EXPECT_EQ(mWindow->NumTimers(), 1);
    // Attaching has already started the timer, so this second start must not add another.
    roll->StartTimer(ZCreditsRoll::kTickMicroseconds);
    EXPECT_EQ(mWindow->NumTimers(), 1) << "one timer however often it is started";
    // The id is asked for afresh, since detaching removed the timer that the earlier one named. A
    // renewed pause would leave the position at 2 instead of 3.
    roll->Timer(roll->TimerID());
    EXPECT_EQ(roll->Position(), 3);
}

TEST_F(CreditsRollTest, DrawsAPictureCentredAtTheTopOfTheRoll)
{
    // Swatch.png is 3 x 2: in a roll 100 wide it is drawn from x = (100 - 3) / 2 = 48.
    auto roll = Shown("<view name=\"bg\" class=\"ZViewClass\"></view>" +
                      Roll("<creditimage bitmap=\"Swatch.png\"/>" + TextLines(5)));
    ASSERT_TRUE(roll);
    // The pixels are read from the screen, so the window has to be invalidated and its pending
    // drawing run before the first read.
    mWindow->Invalidate();
    test::RunUntilIdle();
    const ZPoint origin = mWindow->ScreenLocation();
    // Turns window coordinates into screen ones. They serve as the roll's coordinates too, because
    // its bounds start at 0, 0.
    auto at = [&](int x, int y) { return test::ScreenPixel(Global(origin.x + x, origin.y + y)); };
    // The picture's top row is red, green, blue at x = 48, 49 and 50, so a shift by one pixel
    // would show as a wrong colour.
    EXPECT_EQ(at(48, 0).r, 255);
    EXPECT_EQ(at(48, 0).g, 0);
    EXPECT_EQ(at(49, 0).g, 255);
    EXPECT_EQ(at(50, 0).b, 255);
    EXPECT_EQ(at(49, 1).r, 0) << "black below green";
    // Either side, the roll's white background.
    EXPECT_EQ(at(47, 0).g, 255);
    EXPECT_EQ(at(51, 0).r, 255);
}

} // namespace
