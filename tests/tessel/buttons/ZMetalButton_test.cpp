// The metal button: its vocabulary, the six images it paints at attachment (read back as pixels of
// the window), which of them shows in each state, and its XML under the bitmap button's writer.

#include "tests/tessel/buttons/buttons_test_support.h"

#include "tessel/buttons/ZMetalButton.h"
#include "tessel/drawing/ZBitmap.h"

using namespace orvel;
using namespace buttons_test;

namespace
{

// 60 x 24 at (40, 40), the shape filling the whole view.
const char* const kMetal = "<view class=\"ZMetalButtonClass\" name=\"button\"><element target=\"power\"/>"
                           "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"60\" height=\"24\"/>"
                           "<label text=\"Go\" align=\"Right\"/>"
                           "<rect name=\"buttonframe\" left=\"0\" top=\"0\" width=\"10\" height=\"10\"/>"
                           "<rect name=\"buttonframe\" left=\"0\" top=\"0\" width=\"50\" height=\"20\"/>"
                           "<color name=\"labeloffcolor\" red=\"255\"/><color name=\"disabledcolor\" red=\"256\"/>"
                           "</view>";

class MetalTest : public ButtonWindow
{
protected:
    // Other XML passed here must still name its view "button" and target "power", or the lookup
    // and the element binding fail.
    void OpenWith(long value, const std::string& views = kMetal)
    {
        power = DiscreteElement("power", {"Off", "On"}, value, app.get());
        Add(power);
        Open(views);
        button = View<ZMetalButton>("button");
    }
    boost::shared_ptr<ZElement> power;
    ZMetalButton* button = nullptr;
};

TEST_F(MetalTest, ReadsItsVocabulary)
{
    OpenWith(0);
    EXPECT_EQ(Text(button->Label()), "Go");
    // An unknown alignment falls back to centre here, while the label button falls back to left.
    EXPECT_EQ(button->LabelAlign(), kZStringAlignCenter) << "\"Right\" is not a keyword";
    EXPECT_EQ(button->ButtonFrame(), ZRect(0, 0, 50, 20)) << "the last button frame";
    EXPECT_EQ(button->LabelOffColor(), (ZColor{255, 255, 255, 255}));
    // Only red is given: 256 is 0x100, whose low byte is 0. The components left out come out as
    // 255.
    EXPECT_EQ(button->DisabledColor(), (ZColor{0, 255, 255, 255})) << "256 keeps its low byte";
    EXPECT_EQ(button->LabelOnColor(), (ZColor{0, 0, 0, 255}));
}

// The face is grey (170 under a shading from 137 at the bottom to 193 at the top); the on and over
// images tint it red; the pressed ones move it; the disabled-off one is the off image.
TEST_F(MetalTest, PaintsSixImagesAtTheViewsSizeAndShowsThemByState)
{
    OpenWith(0);
    for (const char* type : {"off", "over", "on", "disabled_off", "presswhileon", "presswhileoff"})
    {
        // Stop here on a missing image, since the next lines dereference it. The sizes are those
        // of the 60 x 24 view, not of the 50 x 20 button frame.
        ASSERT_NE(button->Bitmap(type), nullptr) << type;
        EXPECT_EQ(button->Bitmap(type)->Width(), 60) << type;
        EXPECT_EQ(button->Bitmap(type)->Height(), 24) << type;
    }
    // Pressed images exist only per on or off state, so there is no plain "press" one to fall back
    // on.
    EXPECT_EQ(button->Bitmap("press"), nullptr);
    EXPECT_EQ(button->CurrentBitmap(), button->Bitmap("off"));
    const platform::graphics::Pixel face = Pixel(40 + 10, 40 + 10);
    EXPECT_EQ(face.r, face.g) << "untinted grey";
    EXPECT_GT(face.r, 137);
    EXPECT_LT(face.r, 193);
    // The frame ends at x = 50 and its shadow at 52, so x = 57 is still inside the 60-pixel view
    // but shows the white backdrop.
    EXPECT_EQ(Colour(40 + 57, 40 + 5), "255,255,255") << "right of the 50-pixel frame and its 2-pixel shadow";

    input::MouseMove(At(50, 50));
    Settle();
    EXPECT_EQ(button->CurrentBitmap(), button->Bitmap("over"));
    input::MouseDown(At(50, 50));
    Settle();
    EXPECT_EQ(button->CurrentBitmap(), button->Bitmap("presswhileon")) << "turned on at the press";
    // The pointer is still over the button, but with the element at 1 the on image is used.
    input::MouseUp(At(50, 50));
    Settle();
    EXPECT_EQ(button->CurrentBitmap(), button->Bitmap("on")) << "no over-while-on image is made";
    const platform::graphics::Pixel on = Pixel(40 + 10, 40 + 10);
    // Untinted grey has equal red and green, so a gap of more than 20 can only come from the tint.
    EXPECT_GT(on.r, on.g + 20) << "tinted red";
    // The element is still 1, yet the disabled-off image shows, as none of the six is for a button
    // disabled while on.
    power->UIDisable(false);
    Settle();
    EXPECT_EQ(button->CurrentBitmap(), button->Bitmap("disabled_off"));
    // The single press makes the only edit; hovering and disabling add none.
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
}

// The label and button frame are read from the XML but not written back; the generated images do
// appear as bitmap elements.
TEST_F(MetalTest, IsWrittenAsABitmapButtonWithGeneratedImages)
{
    OpenWith(0);
    const std::string written = Written(*button);
    EXPECT_NE(written.find("class=\"ZMetalButtonClass\""), std::string::npos);
    EXPECT_NE(written.find("<bitmap type=\"off\" id=\"\">"), std::string::npos) << written;
    EXPECT_EQ(written.find("<label"), std::string::npos);
    EXPECT_EQ(written.find("buttonframe"), std::string::npos);
}

TEST_F(MetalTest, WithoutAButtonFrameTheShapeFillsTheView)
{
    OpenWith(0, "<view class=\"ZMetalButtonClass\" name=\"button\"><element target=\"power\"/>"
                "<rect name=\"bounds\" left=\"40\" top=\"40\" width=\"60\" height=\"24\"/></view>");
    // The fallback frame is the view's own size, starting at (0, 0) rather than at its window
    // position.
    EXPECT_EQ(button->ButtonFrame(), ZRect(0, 0, 60, 24));
    EXPECT_EQ(Text(button->Label()), "");
    // With the 50-pixel frame of kMetal, x = 55 would lie beyond the shadow and read as white 255,
    // so a grey below 200 shows that the shape reaches this far.
    const platform::graphics::Pixel face = Pixel(40 + 55, 40 + 10);
    EXPECT_EQ(face.r, face.g);
    EXPECT_LT(face.r, 200) << "painted grey near the right edge";
}

} // namespace
