// The simple HTML page and the view that shows it: the page's own copy of its text, what the view
// draws of a page in a window on the headless display, where each block goes, and pages that are
// missing or malformed. Block positions by hand: the first block starts 16 pixels below the top of the
// view's frame (a heading 4 more), a heading leaves a 14-pixel gap below it and a paragraph one of
// the view font's height (12).

#include "tests/tessel/meters/tree_test_support.h"

#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/meters/ZSimpleHTMLDocument.h"
#include "tessel/meters/ZSimpleHTMLView.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>
#include <unistd.h>

using namespace orvel;
using namespace controls_test;
using namespace tree_test;

namespace
{

std::string BlockText(const boost::shared_ptr<ZXMLElement>& e)
{
    return std::string(e->mText ? e->mText : "", size_t(e->mLength));
}

TEST(ZSimpleHTMLDocument, KeepsItsOwnCopyWithoutTabsOrComments)
{
    boost::shared_ptr<ZSimpleHTMLDocument> page;
    {
        // No NUL at the end, and the buffer goes before the page is read.
        const std::string text = "<h1>Ti\ttle</h1><!-- a note --><p>a <b>bold</b> word</p><p>two\twords</p>";
        std::vector<char> bytes(text.begin(), text.end());
        page.reset(new ZSimpleHTMLDocument(bytes.data(), int(bytes.size())));
    }
    ASSERT_EQ(page->NumChildElements(), 3);
    EXPECT_TRUE(page->GetChildElement(0)->IsName("h1"));
    EXPECT_EQ(BlockText(page->GetChildElement(0)), "Title");
    // Inner tags stay as characters; a tab between two words is dropped.
    EXPECT_EQ(BlockText(page->GetChildElement(1)), "a <b>bold</b> word");
    EXPECT_EQ(BlockText(page->GetChildElement(2)), "twowords");

    for (int length : {0, -5})
    {
        ZSimpleHTMLDocument empty("<p>x</p>", length);
        EXPECT_EQ(empty.NumChildElements(), 0) << length;
    }
}

TEST(ZSimpleHTMLDocument, AMalformedPageGivesWhatCanBeRead)
{
    const struct
    {
        const char* text;
        std::vector<std::string> blocks; // "tag:text"
    } cases[] = {
        {"<p>never closed", {"p:never closed"}},
        {"<h1>whole</h1><p", {"h1:whole"}},
        {"<h1>whole</h1><p class=\"open", {"h1:whole"}},
        // A stray closing tag throws the nesting off: the block runs to the end of the text.
        {"</p>stray<p>kept</p>", {"p:kept</p>"}},
        {"<", {}},
    };
    for (const auto& k : cases)
    {
        // Exactly as long as the text: a read past its end is caught.
        const std::string text = k.text;
        std::vector<char> bytes(text.begin(), text.end());
        ZSimpleHTMLDocument page(bytes.data(), int(bytes.size()));
        std::vector<std::string> blocks;
        for (long i = 0; i < page.NumChildElements(); i++)
        {
            auto e = page.GetChildElement(int(i));
            blocks.push_back(std::string(e->Name()) + ":" + BlockText(e));
        }
        EXPECT_EQ(blocks, k.blocks) << k.text;
    }
}

class HTMLWindow : public TreeWindow
{
protected:
    // Opens a window holding one page view with the frame given, showing `page`.
    void OpenPage(const std::string& page, int left, int top, int width, int height)
    {
        app->mTexts["page.html"] = page;
        Open("<view class=\"ZSimpleHTMLViewClass\" name=\"page\"><rect name=\"bounds\" left=\"" +
             std::to_string(left) + "\" top=\"" + std::to_string(top) + "\" width=\"" + std::to_string(width) +
             "\" height=\"" + std::to_string(height) + "\"/><html resource=\"page.html\"/></view>");
    }
    // The first and last window rows, and the first column, of the dark pixels inside the rectangle;
    // -1 when there are none.
    struct Ink
    {
        int top = -1, bottom = -1, left = -1;
    };
    Ink InkIn(int x0, int y0, int x1, int y1)
    {
        // One picture of the screen, read in memory: a pixel at a time would take minutes.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("html_view_test_" + std::to_string(getpid()) + ".png"))
                                     .string();
        Ink ink;
        if (!input::SaveScreenPNG(path))
        {
            ADD_FAILURE() << "no screen picture";
            return ink;
        }
        cairo_surface_t* screen = cairo_image_surface_create_from_png(path.c_str());
        std::filesystem::remove(path);
        cairo_surface_flush(screen);
        const unsigned char* data = cairo_image_surface_get_data(screen);
        const int stride = cairo_image_surface_get_stride(screen);
        const int w = cairo_image_surface_get_width(screen), h = cairo_image_surface_get_height(screen);
        const orvel::ZPoint origin = window->ScreenLocation();
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
            {
                const int sx = origin.x + x, sy = origin.y + y;
                if (!data || sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                // ARGB32 in native order: blue, green, red, alpha bytes on this machine.
                const unsigned char* p = data + size_t(sy) * size_t(stride) + size_t(sx) * 4;
                if (p[0] < 128 && p[1] < 128 && p[2] < 128)
                {
                    if (ink.top < 0)
                        ink.top = y;
                    ink.bottom = y;
                    if (ink.left < 0 || x < ink.left)
                        ink.left = x;
                }
            }
        cairo_surface_destroy(screen);
        return ink;
    }
    ZSimpleHTMLView* Page() { return View<ZSimpleHTMLView>("page"); }
};

TEST_F(HTMLWindow, BlocksStackFromSixteenPixelsBelowTheFrame)
{
    OpenPage("<h1>Heading</h1>\n<p>First paragraph</p>\n<p>Second paragraph</p>", 0, 0, 300, 180);
    // Nothing above the heading block, which starts at 16 + 4 = 20; its ink within 14 pixels of that.
    EXPECT_EQ(InkIn(0, 0, 300, 20).top, -1);
    const Ink heading = InkIn(0, 20, 300, 36);
    EXPECT_GE(heading.top, 20);
    EXPECT_LE(heading.left, 3) << "every block starts at the frame's left edge";
    // Two paragraphs below: ink goes on further down, and nothing is drawn past the third block.
    const Ink all = InkIn(0, 0, 300, 180);
    EXPECT_GT(all.bottom, 36 + 12 + 12);
    EXPECT_LT(all.bottom, 20 + 3 * 18 + 14 + 12 + 12);
}

TEST_F(HTMLWindow, AViewAwayFromItsParentsCornerDrawsAtItsFrameInsideItsBitmap)
{
    // The view at (10, 50): its paragraph starts at bitmap (10, 50 + 16), window (20, 116).
    OpenPage("<p>Words</p>", 10, 50, 200, 130);
    EXPECT_EQ(InkIn(10, 50, 210, 116).top, -1);
    const Ink words = InkIn(10, 116, 210, 180);
    EXPECT_GE(words.top, 116);
    EXPECT_LT(words.top, 116 + 12);
    EXPECT_GE(words.left, 20);
    EXPECT_LT(words.left, 24);
}

TEST_F(HTMLWindow, OnlyTopLevelLowerCaseBlocksAreDrawn)
{
    for (const char* page : {"<H1>Upper</H1><P>case</P>", "<html><body><p>wrapped</p></body></html>",
                             "<div>other</div>just text", ""})
    {
        SCOPED_TRACE(page);
        TearDown();
        SetUp();
        OpenPage(page, 0, 0, 300, 180);
        ASSERT_NE(Page()->Rendered(), nullptr);
        EXPECT_EQ(InkIn(0, 0, 300, 180).top, -1);
    }
}

TEST_F(HTMLWindow, EachBlockMovesTheCursorByItsHeightAndItsGap)
{
    OpenPage("<p>x</p>", 0, 0, 300, 200);
    ZSimpleHTMLView* view = Page();
    ASSERT_EQ(view->Font()->Height(), 12);
    // The blocks' heights, measured apart in the same typeface at 12 points plain and 14 bold.
    const std::string words = "Some words for one line";
    ZBitmap measure(300, 200, nullptr, true, true);
    boost::shared_ptr<ZFont> plain(new ZFont(*view->Font()));
    boost::shared_ptr<ZFont> bold(new ZFont(*view->Font()));
    bold->SetHeight(14);
    bold->SetBold(true);
    measure.SetFont(plain);
    const ZRect p = measure.StringBoundingBox(ZString(words.c_str()), ZRect(0, 100, 300, 300), kZStringAlignLeft);
    measure.SetFont(bold);
    const ZRect h = measure.StringBoundingBox(ZString(words.c_str()), ZRect(0, 104, 300, 304), kZStringAlignLeft);
    ASSERT_GT(p.bottom - p.top, 0);

    auto block = [&](const char* tag)
    {
        return ReadXML(std::string("<") + tag + ">" + words + "</" + tag + ">");
    };
    ZRect cursor(0, 100, 300, 300);
    view->DrawParagraph(view->Frame(), cursor, block("p"));
    EXPECT_EQ(cursor.top, 100 + (p.bottom - p.top) + 12);
    EXPECT_EQ(cursor.left, 0);
    EXPECT_EQ(cursor.right - cursor.left, 300);

    cursor = ZRect(0, 100, 300, 300);
    view->DrawH1Text(view->Frame(), cursor, block("h1"));
    EXPECT_EQ(cursor.top, 104 + (h.bottom - h.top) + 14);
    // The view's font has its height and weight back.
    EXPECT_EQ(view->Font()->Height(), 12);
    EXPECT_FALSE(view->Font()->Bold());
}

TEST_F(HTMLWindow, TheRenderingOfTheFirstAttachIsKept)
{
    OpenPage("<p>Kept</p>", 0, 0, 300, 180);
    const boost::shared_ptr<ZBitmap> first = Page()->Rendered();
    ASSERT_NE(first, nullptr);
    const Ink before = InkIn(0, 0, 300, 180);
    ASSERT_GE(before.top, 16);
    // Resized, taken out of the window and put back: the same bitmap, the same ink.
    Page()->Resize(100, 60);
    boost::shared_ptr<ZView> page;
    window->FindView(page, "page");
    ZView* parent = page->Parent();
    parent->RemoveChild(page);
    parent->AddChild(page, false);
    Settle();
    EXPECT_EQ(Page()->Rendered(), first);
    EXPECT_EQ(InkIn(0, 0, 300, 180).top, before.top);
}

TEST_F(TreeUnit, APageViewIsBuiltByNameOrRefusedWithAClearError)
{
    auto make = [&](const std::string& xml) { return app.ClassRegistry()->ClassInstance("ZSimpleHTMLViewClass", ReadXML(xml)); };
    app.mTexts["about.html"] = "<h1>About</h1>";
    auto built = boost::dynamic_pointer_cast<ZSimpleHTMLView>(
        make("<view class=\"ZSimpleHTMLViewClass\" name=\"v\"><html resource=\"about.html\"/></view>"));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->Page()->NumChildElements(), 1);
    EXPECT_EQ(Text(built->classNameString()), "ZSimpleHTMLViewClass");
    // Written back as a plain view of its class, without the <html> child.
    auto written = built->Extract();
    EXPECT_STREQ(written->GetValue("class"), "ZSimpleHTMLViewClass");
    EXPECT_EQ(written->NumChildElements("html"), 0);

    // No <html>, or one without "resource": an empty view.
    for (const char* xml : {"<view class=\"ZSimpleHTMLViewClass\" name=\"v\"/>",
                            "<view class=\"ZSimpleHTMLViewClass\" name=\"v\"><html/></view>"})
    {
        auto empty = boost::dynamic_pointer_cast<ZSimpleHTMLView>(make(xml));
        ASSERT_TRUE(empty) << xml;
        EXPECT_EQ(empty->Page(), nullptr) << xml;
    }
    // A file that is not there.
    EXPECT_EQ(Thrown([&] { make("<view class=\"ZSimpleHTMLViewClass\" name=\"v\"><html resource=\"gone.html\"/></view>"); }),
              "-1 Application failed to load HTML resource.");
    // A tag name longer than the reader takes is refused with the view, never read past.
    app.mTexts["long.html"] = "<p>fine</p><" + std::string(80, 'x') + ">text</" + std::string(80, 'x') + ">";
    const std::string refused =
        Thrown([&] { make("<view class=\"ZSimpleHTMLViewClass\" name=\"v\"><html resource=\"long.html\"/></view>"); });
    EXPECT_EQ(refused.substr(0, 3), "-1 ") << refused;
}

} // namespace
