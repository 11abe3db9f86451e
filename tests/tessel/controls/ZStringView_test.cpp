// The text label and the time display: reading and writing the "label" child with its localized
// text, measuring when attached, the cached image, and the time display's binding to the position
// and audio-format elements. Times worked out by hand beside each case.

#include "tests/tessel/controls/controls_test_support.h"

#include "tessel/controls/ZStringView.h"
#include "tessel/controls/ZTimeString.h"
#include "tessel/documents/ZAudioFormatElement.h"
#include "tessel/drawing/ZBitmap.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace controls_test;

namespace
{

class ZStringViewUnit : public ::testing::Test
{
protected:
    boost::shared_ptr<ZStringView> Make(const std::string& label)
    {
        return boost::shared_ptr<ZStringView>(new ZStringView(
            ReadXML("<view class=\"ZStringViewClass\" name=\"l\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                    "width=\"80\" height=\"20\"/>" +
                    label + "</view>"),
            &app));
    }
    ControlsApp app;
};

TEST_F(ZStringViewUnit, ReadsTheLabelChild)
{
    auto bare = Make("");
    EXPECT_EQ(Text(bare->String()), "");
    EXPECT_EQ(bare->MinWidth(), 0);
    EXPECT_EQ(bare->MaxWidth(), 15);
    EXPECT_EQ(bare->MinHeight(), 0);
    EXPECT_EQ(bare->MaxHeight(), 15);

    const struct
    {
        const char* label;
        const char* text;
        ZStringAlign align;
    } cases[] = {
        {"<label text=\"Gain\" align=\"right\"/>", "Gain", kZStringAlignRight},
        {"<label text=\"Gain\" align=\"Right\"/>", "Gain", kZStringAlignLeft}, // not a word it knows
        {"<label text=\"Gain\" align=\"center\"/>", "Gain", kZStringAlignCenter},
        {"<label text=\"Gain\" key=\"7\"/>", "Seven", kZStringAlignLeft},      // translated
        {"<label text=\"Gain\" key=\"8\"/>", "Gain", kZStringAlignLeft},       // no translation
        {"<label key=\"7\"/>", "Seven", kZStringAlignLeft},                    // no text, a key
    };
    for (const auto& k : cases)
    {
        auto view = Make(k.label);
        EXPECT_EQ(Text(view->String()), k.text) << k.label;
        EXPECT_EQ(view->Alignment(), k.align) << k.label;
    }
}

TEST_F(ZStringViewUnit, WritesTheTranslatedTextAndItsAlignment)
{
    auto view = Make("<label text=\"Gain\" key=\"7\" align=\"right\"/>");
    const std::string written = Written(*view);
    EXPECT_EQ(written.rfind("<view class=\"ZStringViewClass\" name=\"l\">\n<label text=\"Seven\" align=\"right\">", 0), 0u)
        << written;
    EXPECT_EQ(written.find("key"), std::string::npos);
    auto again = boost::shared_ptr<ZStringView>(new ZStringView(ReadXML(written), &app));
    EXPECT_EQ(again->Alignment(), kZStringAlignRight);
    EXPECT_EQ(Text(again->String()), "Seven");
}

// Labels and a time display in a window; the document holds an "audioformat" element (44100 frames
// a second) and a position element "playhead".
class ZLabelWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        format.reset(new ZAudioFormatElement("audioformat", app.get()));
        playhead.reset(new ZElement("playhead", ZPOS, app.get()));
        playhead->SetPosRange(0, 1LL << 40);
        Add(format);
        Add(playhead);
    }
    void TearDown() override
    {
        format.reset();
        playhead.reset();
        ControlWindow::TearDown();
    }
    void OpenTime(const std::string& elements = "<element target=\"playpos\" name=\"other\"/>"
                                                "<element target=\"playpos\" name=\"playhead\"/>")
    {
        Open("<view class=\"ZStringViewClass\" name=\"label\"><rect name=\"bounds\" left=\"20\" "
             "top=\"20\" width=\"100\" height=\"20\"/><pencolor red=\"255\" green=\"0\" blue=\"0\"/>"
             "<label text=\"Level\"/></view>"
             "<view class=\"ZTimeStringClass\" name=\"time\"><rect name=\"bounds\" left=\"20\" top=\"60\" "
             "width=\"120\" height=\"20\"/><label text=\"ignored\" align=\"right\"/>" +
             elements + "</view>");
    }
    std::string Shown() { return Text(View<ZTimeString>("time")->String()); }
    void MoveTo(long long frames)
    {
        playhead->SetZPos(frames);
        Settle();
    }
    void SetRate(long rate)
    {
        auto m = Message(0);
        m->AddObject<long>("Framerate", rate);
        m->AddObject<long>("Numchannels", 2);
        m->AddObject<long>("Framecount", 0);
        format->SetValue(m);
        Settle();
    }
    boost::shared_ptr<ZAudioFormatElement> format;
    boost::shared_ptr<ZElement> playhead;
};

TEST_F(ZLabelWindow, ALabelMeasuresWhenAttachedAndDrawsItsTextOnce)
{
    OpenTime();
    auto* label = View<ZStringView>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->MinWidth(), 0) << "measured when attached";
    EXPECT_EQ(label->MaxWidth(), label->MinWidth() + 15);
    ASSERT_TRUE(label->CachedImage());
    bool red = false;
    for (int y = 20; y < 40 && !red; y++)
        for (int x = 20; x < 60 && !red; x++)
            red = Pixel(x, y).r > 200 && Pixel(x, y).g < 100;
    EXPECT_TRUE(red) << "the text in the pen colour";

    // Trim mode alone keeps the image; a new text remeasures at once and discards it.
    boost::shared_ptr<ZBitmap> image = label->CachedImage();
    label->SetTrimMode(true);
    Settle();
    EXPECT_EQ(label->CachedImage(), image);
    const long before = label->MinWidth();
    label->SetString(ZString("A much longer level label"));
    EXPECT_GT(label->MinWidth(), before);
    EXPECT_FALSE(label->CachedImage());
    Settle();
    EXPECT_TRUE(label->CachedImage());

    // Outside a window the measure waits for the attachment.
    ZStringView loose("loose", ZRect(0, 0, 50, 20), ZString("x"), app.get());
    loose.SetString(ZString("wider text"));
    EXPECT_EQ(loose.MinWidth(), 0);
}

TEST_F(ZLabelWindow, TheTimeDisplayDividesThePositionByTheFrameRate)
{
    OpenTime();
    auto* time = View<ZTimeString>("time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(Shown(), "00:00:0.0");
    EXPECT_EQ(time->Alignment(), kZStringAlignCenter) << "whatever the label child asked";
    EXPECT_EQ(time->PositionElement().get(), playhead.get()) << "the last playpos child names it";
    EXPECT_EQ(time->AudioFormatElement().get(), format.get());
    const struct
    {
        long long frames;
        const char* text;
    } cases[] = {
        {44100, "00:00:1.0"},           // 1 s
        {441000, "00:00:10.0"},         // 10 s
        {2643354, "00:00:59.9"},        // 59.94 s
        {158760000, "01:00:0.0"},       // 3600 s
        {164287935, "01:02:5.4"},       // 3725.35 s
        {15876000000LL, "100:00:0.0"},  // 100 hours
        {0, "00:00:0.0"},
        // 59.96 s rounds to a whole minute at one decimal; the time value carries it into the
        // minutes rather than show 60.0 seconds.
        {2644236, "00:01:0.0"},
    };
    for (const auto& k : cases)
    {
        MoveTo(k.frames);
        EXPECT_EQ(Shown(), k.text) << k.frames;
    }
    // A format without a usable rate leaves the text as it was; 48000 frames a second applies at once.
    MoveTo(96000);
    EXPECT_EQ(Shown(), "00:00:2.2");
    SetRate(0);
    EXPECT_EQ(Shown(), "00:00:2.2");
    SetRate(48000);
    EXPECT_EQ(Shown(), "00:00:2.0");
}

TEST_F(ZLabelWindow, WithoutAPositionElementTheDisplayShowsZero)
{
    OpenTime("<element target=\"playpos\" name=\"missing\"/>");
    EXPECT_FALSE(View<ZTimeString>("time")->PositionElement());
    SetRate(48000);
    EXPECT_EQ(Shown(), "00:00:0.0");
}

TEST_F(ZLabelWindow, TheDisplayLeavesItsElementsWhenReboundAndWhenItGoes)
{
    OpenTime();
    auto* time = View<ZTimeString>("time");
    auto again = Message(ZDOCUMENTNEW);
    again->AddObject("Document", document.get());
    window->HandleZMessage(again);
    Settle();
    long entries = 0;
    for (long i = 0; i < playhead->CountTargets(); i++)
        entries += playhead->Target(i) == time;
    EXPECT_EQ(entries, 1);
    const std::string written = Written(*time);
    EXPECT_NE(written.find("<element target=\"playpos\" name=\"playhead\">"), std::string::npos) << written;
    EXPECT_LT(written.find("<label text=\"00:00:0.0\" align=\"center\">"), written.find("name=\"playhead\""));

    playhead->SetZPos(44100); // still queued for the display when it goes
    Destroy("time");
    Settle();
    EXPECT_FALSE(IsTargetOf(playhead, time));
    EXPECT_FALSE(IsTargetOf(format, time));
}

} // namespace
