// The message window: lines into its "out_text" view, the current message window, and a new one
// that must not destroy a window that others still hold.

#include "tests/tessel/views/views_test_support.h"

#include "tessel/views/ZMsgWindow.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;

namespace
{

// It is a child view that FindView can reach by name and also a ZLineOutput that takes text.
// AddLine joins the texts with no separator, so mText shows which lines arrived and in what order.
class Lines : public ZView, public ZLineOutput
{
public:
    Lines(boost::shared_ptr<ZXMLElement> e, ZLooper* l) : ZView(e, l) {}
    void AddLine(const ZString& text) override { mText += Text(text); }
    std::string mText;
};

// A test must register LinesClass with the app's class registry before it hands this text to Make,
// because an unregistered class in the XML throws while the subviews are built.
const char* const kText = "<window name=\"messages\"><rect width=\"100\" height=\"100\"/><subviews>"
                          "<view class=\"LinesClass\" name=\"out_text\"/></subviews></window>";

// The window is made through the registry by class name. The cast yields null if the object is not
// a ZMsgWindow, which is why the first test asserts on the result before using it.
boost::shared_ptr<ZMsgWindow> Make(ViewsApp& app, const char* xml)
{
    return boost::dynamic_pointer_cast<ZMsgWindow>(app.ClassRegistry()->ClassInstance("ZMsgWindowClass", ReadXML(xml)));
}

TEST(ZMsgWindow, AppendsLinesAsTheyCome)
{
    ViewsApp app;
    app.ClassRegistry()->AddClassWithCreator("LinesClass", new ZStandardCreator<Lines>(&app));
    auto window = Make(app, kText);
    ASSERT_TRUE(window);
    // The flag differs between the two calls, yet the texts reach the view in the same way: "abc"
    // and then "def" give "abcdef".
    window->AddLine(true, ZString("abc"));
    window->AddLine(false, ZString("def"));
    boost::shared_ptr<ZView> out;
    ASSERT_TRUE(window->FindView(out, "out_text"));
    EXPECT_EQ(dynamic_cast<Lines*>(out.get())->mText, "abcdef");
    auto plain = Make(app, "<window name=\"bare\"><rect width=\"10\" height=\"10\"/></window>");
    plain->AddLine(true, ZString("lost")); // no "out_text": nothing
    EXPECT_EQ(Thrown([&] { plain->printf(true, ZString("%d")); }), "-2 Implement ZMsgWindow::printf");
}

TEST(ZMsgWindow, ANewMessageWindowLeavesTheOldOneToItsHolders)
{
    ViewsApp app;
    app.ClassRegistry()->AddClassWithCreator("LinesClass", new ZStandardCreator<Lines>(&app));
    auto first = Make(app, kText);
    EXPECT_EQ(ZMsgWindow::Current(), nullptr) << "not current before ZDOCUMENTNEW";
    first->HandleZMessage(Message(ZDOCUMENTNEW));
    EXPECT_EQ(ZMsgWindow::Current(), first.get());
    // Building a second window is enough to clear the current one, although the first is still
    // alive. A window becomes current on ZDOCUMENTNEW, not on construction.
    auto second = Make(app, kText);
    EXPECT_EQ(ZMsgWindow::Current(), nullptr);
    // The first window, held here as a window manager would hold it, is still whole.
    first->AddLine(true, ZString("still here"));
    boost::shared_ptr<ZView> out;
    ASSERT_TRUE(first->FindView(out, "out_text"));
    EXPECT_EQ(dynamic_cast<Lines*>(out.get())->mText, "still here");
    second->HandleZMessage(Message(ZDOCUMENTNEW));
    // The second window is the current one here, so dropping the first shows that destruction
    // clears the pointer without comparing whose it is.
    first.reset();
    EXPECT_EQ(ZMsgWindow::Current(), nullptr) << "destroying any message window leaves none current";
}

} // namespace
