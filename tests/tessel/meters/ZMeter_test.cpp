// The level meter outside a window: its XML form, the levels (rise, timed fall on a fixed clock,
// clip latch), clicks and messages, the composed segment strips and the drawing, read back as pixels
// of an offscreen canvas. Expected numbers are worked out by hand beside each case.

#include "tests/tessel/meters/level_meter_test_support.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/meters/ZBevelMeter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace orvel;
using namespace level_meter_test;

namespace
{

class MeterUnit : public ::testing::Test
{
protected:
    boost::shared_ptr<ZMeter> Make(const std::string& xml)
    {
        return boost::shared_ptr<ZMeter>(new ZMeter(ReadXML(xml), &app));
    }
    static std::string View(const std::string& attributes, const std::string& children, int width = 40,
                            int height = 200)
    {
        return "<view class=\"ZMeterClass\" name=\"m\" " + attributes + "><rect name=\"bounds\" left=\"0\" top=\"0\" "
               "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>" + children +
               "</view>";
    }
    MeterApp app;
    FixedClock clock;
};

TEST_F(MeterUnit, ReadsItsVocabularyAndDefaults)
{
    auto plain = Make("<view class=\"ZMeterClass\" name=\"m\"/>");
    EXPECT_EQ(plain->NumChannels(), 1);
    EXPECT_EQ(plain->SegmentWidth(), 5);
    EXPECT_EQ(plain->SegmentHeight(), 2);
    EXPECT_FLOAT_EQ(plain->MeterTransition(), 0.7f);
    EXPECT_EQ(plain->UnlitColor(), (ZColor{0, 255, 0, 255}));
    EXPECT_EQ(plain->StageColor(2), (ZColor{0, 255, 0, 255}));
    EXPECT_EQ(plain->NumberScaleMarks(), -1);
    EXPECT_EQ(plain->ScaleLocation(), 0);
    EXPECT_FALSE(plain->DrawsScaleText());
    EXPECT_EQ(plain->MeterRect(), ZRect(0, 0, 0, 0)) << "no rect child leaves the meter rectangle empty";
    EXPECT_EQ(plain->DecayTime(), 2000000ull);
    EXPECT_TRUE(plain->IsAnimated());
    EXPECT_FALSE(plain->Message()) << "the XML constructor leaves the message to the control";
    EXPECT_EQ(Text(plain->classNameString()), "ZMeterClass");

    auto full = Make(View("numberscalemarks=\"10\" drawscaletext=\"true\" scalelocation=\"right\" numchannels=\"8\" "
                          "segmentwidth=\"4\" segmentheight=\"3\" metertransition=\"0.5\"",
                          "<element target=\"Out\" ClipCount=\"A\"/><element ClipCount=\"B\"/>"
                          "<color name=\"unlit\" red=\"1\" green=\"2\" blue=\"3\"/><color name=\"stage2\" red=\"9\"/>"
                          "<rect name=\"meter\" left=\"2\" top=\"4\" width=\"30\" height=\"150\"/>"));
    EXPECT_EQ(full->NumChannels(), 8);
    EXPECT_EQ(full->NumberScaleMarks(), 10);
    EXPECT_TRUE(full->DrawsScaleText());
    EXPECT_EQ(full->ScaleLocation(), 2);
    EXPECT_EQ(full->SegmentWidth(), 4);
    EXPECT_EQ(full->SegmentHeight(), 3);
    EXPECT_FLOAT_EQ(full->MeterTransition(), 0.5f);
    EXPECT_EQ(full->UnlitColor(), (ZColor{1, 2, 3, 255}));
    EXPECT_EQ(full->StageColor(1), (ZColor{9, 255, 255, 255})) << "absent channels read as 255";
    EXPECT_EQ(Text(full->ClipCountName()), "B") << "the last ClipCount counts";
    EXPECT_EQ(full->MeterRect(), ZRect(2, 4, 32, 154));

    // Only the exact lower-case location names count.
    struct Location
    {
        const char* text;
        long expected;
    };
    for (const Location& l : {Location{"left", 1}, Location{"right", 2}, Location{"below", 3}, Location{"above", 4},
                              Location{"Left", 0}, Location{"middle", 0}})
        EXPECT_EQ(Make(View(std::string("scalelocation=\"") + l.text + "\"", ""))->ScaleLocation(), l.expected)
            << l.text;
}

TEST_F(MeterUnit, OrientationRectOrderAndBitmapChildren)
{
    // Narrower than tall is vertical; a square view is horizontal.
    EXPECT_TRUE(Make(View("", "", 40, 200))->IsVertical());
    EXPECT_FALSE(Make(View("", "", 200, 40))->IsVertical());
    EXPECT_FALSE(Make(View("", "", 100, 100))->IsVertical());

    // The last rect decides: a "meter" rect before "frame" gives way to the view's bounds.
    const std::string meterRect = "<rect name=\"meter\" left=\"1\" top=\"2\" width=\"10\" height=\"20\"/>";
    const std::string frame = "<rect name=\"frame\" left=\"5\" top=\"5\" width=\"40\" height=\"200\"/>";
    EXPECT_EQ(Make(View("", meterRect + frame))->MeterRect(), ZRect(0, 0, 40, 200));
    EXPECT_EQ(Make(View("", frame + meterRect))->MeterRect(), ZRect(1, 2, 11, 22));

    // With a bitmap child the segment attributes are ignored; a lone lit strip leaves the view's size.
    auto lit = Make(View("segmentwidth=\"9\"", "<bitmap type=\"lit\" id=\"Lit6x50.png\"/>"));
    EXPECT_EQ(lit->SegmentWidth(), 0);
    ASSERT_TRUE(lit->Lit());
    EXPECT_EQ(lit->Lit()->Width(), 6);
    EXPECT_FALSE(lit->Unlit());
    EXPECT_EQ(lit->Width(), 40);
    EXPECT_EQ(lit->Height(), 200);
    // The unlit strip sizes the view; the lamps load; a bitmap without "id" is skipped.
    auto strips = Make(View("", "<bitmap type=\"unlit\" id=\"Unlit6x50.png\"/><bitmap type=\"cliplit\" "
                                "id=\"ClipLit6x8.png\"/><bitmap type=\"clipunlit\"/>"));
    EXPECT_EQ(strips->Width(), 6);
    EXPECT_EQ(strips->Height(), 50);
    ASSERT_TRUE(strips->ClipLit());
    EXPECT_EQ(strips->ClipLit()->Height(), 8);
    EXPECT_FALSE(strips->ClipUnlit());
}

TEST_F(MeterUnit, ChannelCountsAndConstructorsFromCode)
{
    EXPECT_EQ(Make(View("numchannels=\"8\"", ""))->NumChannels(), 8);
    EXPECT_EQ(Thrown([&] { Make(View("numchannels=\"9\"", "")); }),
              "-1 Maximum Number of channels per meter exceeded");
    EXPECT_EQ(Make(View("numchannels=\"0\"", ""))->NumChannels(), 0);

    // A negative count would divide the channel spacing by zero (n + 1 = 0): it shows no channel.
    auto negative = Make(View("numchannels=\"-1\"", "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"40\" "
                                                    "height=\"200\"/>"));
    EXPECT_EQ(negative->NumChannels(), 0);
    EXPECT_EQ(negative->CalcMeterSpacing(), 40) << "(40 - 0 * 5) / (0 + 1)";

    ZMeter sized("code", ZRect(10, 20, 50, 220), true, &app);
    EXPECT_EQ(sized.Width(), 40);
    EXPECT_EQ(sized.Height(), 200);
    EXPECT_EQ(sized.Frame().left, 0) << "the rectangle's position is not used";
    ASSERT_TRUE(sized.Message());
    EXPECT_EQ(sized.Message()->what, ZMETER);
    EXPECT_TRUE(sized.IsVertical());

    boost::shared_ptr<ZBitmap> unlit(new ZBitmap(ZString("Unlit6x50.png"), &app));
    ZMeter fromBitmaps("strips", unlit, boost::shared_ptr<ZBitmap>(), false, &app);
    EXPECT_EQ(fromBitmaps.Width(), 6);
    EXPECT_EQ(fromBitmaps.Height(), 50);
    EXPECT_FALSE(fromBitmaps.IsVertical()) << "the flag, not the size, decides";

    ZString unlitName("Unlit6x50.png"), litName("Lit6x50.png");
    ZMeter fromNames("names", unlitName, litName, true, &app);
    EXPECT_EQ(fromNames.Height(), 50);
    ASSERT_TRUE(fromNames.Lit());
    EXPECT_EQ(fromNames.Lit()->Height(), 50);
}

TEST_F(MeterUnit, SpacingBetweenChannels)
{
    struct Case
    {
        int channels;
        long spacing;
    };
    // (40 - 2 * 5) / 3 = 10 and (40 - 3 * 5) / 4 = 6.
    for (const Case& c : {Case{2, 10}, Case{3, 6}})
    {
        auto m = Make(View("numchannels=\"" + std::to_string(c.channels) + "\"",
                           "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"40\" height=\"200\"/>"));
        EXPECT_EQ(m->CalcMeterSpacing(), c.spacing) << c.channels;
    }
}

// A one-channel meter held at 1.0 whose element drops to 0.0 at the moment of the last rise, with the
// default decay of 2 s: f = elapsed / 2 s, d = held - f * (held - 0), each update from the last one:
// 0.5 s: 1 - 0.25 = 0.75; 1.0 s: 0.75 * (1 - 0.5) = 0.375; 1.5 s: 0.375 * 0.25 = 0.09375; 2.0 s: 0.
TEST_F(MeterUnit, FallsOverTheDecayTimeFromTheLastRise)
{
    auto meter = Make(View("", ""));
    auto level = FloatElement("level", 0, 1, 1, &app);
    meter->SetTarget(level);
    const unsigned long long t0 = clock.Now();
    meter->UpdateLevel(0);
    EXPECT_EQ(meter->Level(0), 1.0f);
    EXPECT_TRUE(meter->IsClipped(0));
    EXPECT_EQ(meter->LastRiseTime(), t0);

    level->SetZFloat(0.0f, true, nullptr);
    for (float expected : {0.75f, 0.375f, 0.09375f, 0.0f})
    {
        clock.Advance(0.5);
        meter->UpdateLevel(0);
        EXPECT_FLOAT_EQ(meter->Level(0), expected);
        EXPECT_EQ(meter->LastRiseTime(), t0) << "a fall leaves the rise time";
    }
    // At 2.5 s the level holds at 0.0: a hold, which restarts the clock.
    clock.Advance(0.5);
    meter->UpdateLevel(0);
    EXPECT_EQ(meter->Level(0), 0.0f);
    EXPECT_EQ(meter->LastRiseTime(), t0 + 2500000);
    // A rise shows on the very next update, whatever the decay time.
    meter->SetDecayTime(60000000);
    level->SetZFloat(0.6f, true, nullptr);
    clock.Advance(0.01);
    meter->UpdateLevel(0);
    EXPECT_FLOAT_EQ(meter->Level(0), 0.6f);
    EXPECT_TRUE(meter->IsClipped(0)) << "the latch stays until a click";
}

TEST_F(MeterUnit, OneChannelClampsToTheStrip)
{
    struct Case
    {
        float value;
        float level;
        bool clipped;
    };
    // Range 0..100: (value - 0) / 100, clamped to 0..1; the top latches the clip.
    for (const Case& c : {Case{100, 1.0f, true}, Case{150, 1.0f, true}, Case{-10, 0.0f, false}, Case{25, 0.25f, false}})
    {
        auto meter = Make(View("", ""));
        meter->SetTarget(FloatElement("level", 0, 100, c.value, &app));
        meter->UpdateLevel(0);
        EXPECT_FLOAT_EQ(meter->Level(0), c.level) << c.value;
        EXPECT_EQ(meter->IsClipped(0), c.clipped) << c.value;
    }
    // Without a target the level is the plain value 0.
    auto alone = Make(View("", ""));
    alone->UpdateLevel(0);
    EXPECT_EQ(alone->Level(0), 0.0f);
}

// A document with the per-channel elements a meter bay named Out makes: levels in dB (-90..0) and
// clip counts, for a three-channel meter whose third level element is missing.
class MultiChannelMeter : public MeterUnit
{
protected:
    void SetUp() override
    {
        document.reset(new ZDocument(ReadXML("<doctype name=\"doc\"/>"), &app));
        for (int c = 0; c < 2; c++)
        {
            levels[c] = FloatElement(("OutPeakChannel" + std::to_string(c)).c_str(), -90, 0, -90, &app);
            clips[c] = FloatElement(("OutClipCountChannel" + std::to_string(c)).c_str(), 0, 1000, 0, &app);
            document->AddChildElement(levels[c]);
            document->AddChildElement(clips[c]);
        }
        clips[2] = FloatElement("OutClipCountChannel2", 0, 1000, 0, &app);
        document->AddChildElement(clips[2]);
        meter = Make(View("numchannels=\"3\"", "<element target=\"OutPeakChannel\" ClipCount=\"OutClipCountChannel\"/>"
                                               "<rect name=\"meter\" left=\"0\" top=\"5\" width=\"40\" height=\"190\"/>"));
        auto opened = Message(ZDOCUMENTNEW);
        opened->AddObject("Document", document.get());
        meter->HandleZMessage(opened);
    }
    void TearDown() override
    {
        meter.reset();
        document.reset();
    }
    void UpdateAll()
    {
        for (long c = 0; c < 3; c++)
            meter->UpdateLevel(c);
    }
    boost::shared_ptr<ZDocument> document;
    boost::shared_ptr<ZElement> levels[2];
    boost::shared_ptr<ZElement> clips[3];
    boost::shared_ptr<ZMeter> meter;
};

TEST_F(MultiChannelMeter, BindsTheNumberedElementsAndPollsThem)
{
    EXPECT_EQ(meter->LevelElement(0), levels[0]);
    EXPECT_EQ(meter->LevelElement(1), levels[1]);
    EXPECT_FALSE(meter->LevelElement(2)) << "OutPeakChannel2 is not in the document";
    EXPECT_EQ(meter->ClipElement(2), clips[2]);
    EXPECT_FALSE(meter->MeterBay()) << "a plain document has no output signal bay";
    EXPECT_EQ(levels[0]->CountTargets(), 0) << "the meter polls, it does not listen";

    // (-135 + 90) / 90 = -0.5, shown as it is (an empty strip); (10 + 90) / 90 > 1 is the top. The
    // held levels start at 0 and the last rise at clock 0: with the clock at 1 s and a decay of 1 s the
    // fall fraction is 1, so channel 0 lands on -0.5 exactly.
    meter->SetDecayTime(1000000);
    levels[0]->SetZFloat(-135.0f, true, nullptr);
    levels[1]->SetZFloat(10.0f, true, nullptr);
    meter->Animate();
    EXPECT_FLOAT_EQ(meter->Level(0), -0.5f);
    EXPECT_EQ(meter->Level(1), 1.0f);
    EXPECT_TRUE(meter->IsClipped(1));
    // The channel without an element shows an empty strip instead of reading a null element.
    EXPECT_EQ(meter->Level(2), 0.0f);
    EXPECT_EQ(meter->HeldLevel(2), 0.0f);
}

TEST_F(MultiChannelMeter, ARiseOnAnyChannelRestartsEveryFall)
{
    // Both at 0 dB at t0. At t0 + 1 s channel 0 holds (the clock restarts) before channel 1 is
    // updated, so channel 1's fall fraction is 0 / 2 s: it stays at 1.0.
    levels[0]->SetZFloat(0.0f, true, nullptr);
    levels[1]->SetZFloat(0.0f, true, nullptr);
    UpdateAll();
    levels[1]->SetZFloat(-90.0f, true, nullptr);
    clock.Advance(1.0);
    UpdateAll();
    EXPECT_EQ(meter->Level(0), 1.0f);
    EXPECT_EQ(meter->Level(1), 1.0f);
    // At t0 + 2 s both fall: f = 1 s / 2 s = 0.5 of the way to 0.
    levels[0]->SetZFloat(-90.0f, true, nullptr);
    clock.Advance(1.0);
    UpdateAll();
    EXPECT_FLOAT_EQ(meter->Level(0), 0.5f);
    EXPECT_FLOAT_EQ(meter->Level(1), 0.5f);
}

TEST_F(MultiChannelMeter, AnEmptyRangeAndAZeroDecayStayNumbers)
{
    // An element whose minimum is its maximum would give 0 / 0: it shows the bottom of the strip.
    levels[1]->SetRange(-20.0f, -20.0f, true);
    UpdateAll();
    EXPECT_EQ(meter->Level(1), 0.0f);
    EXPECT_EQ(meter->HeldLevel(1), 0.0f);
    EXPECT_FALSE(std::isnan(meter->HeldLevel(1)));

    // Decay 0: after a drop, time gone gives f = infinity: -1.0 shown, -infinity held; the next
    // update finds the level above it and rises.
    meter->SetDecayTime(0);
    levels[0]->SetZFloat(0.0f, true, nullptr);
    UpdateAll();
    levels[0]->SetZFloat(-45.0f, true, nullptr);
    clock.Advance(0.1);
    UpdateAll();
    EXPECT_EQ(meter->Level(0), -1.0f);
    EXPECT_EQ(meter->HeldLevel(0), -std::numeric_limits<float>::infinity());
    UpdateAll();
    EXPECT_FLOAT_EQ(meter->Level(0), 0.5f);
}

TEST_F(MultiChannelMeter, AClickClearsTheLatchesAndInTheClipAreaTheCounts)
{
    levels[0]->SetZFloat(0.0f, true, nullptr);
    UpdateAll();
    ASSERT_TRUE(meter->IsClipped(0));
    clips[0]->SetZFloat(3.0f, true, nullptr);
    clips[1]->SetZFloat(2.0f, true, nullptr);

    // The meter rectangle's top is 5: y = 16 (top + 11) is below the clip area.
    meter->MouseDown(ZPoint{20, 16}, 0);
    EXPECT_FALSE(meter->IsClipped(0));
    EXPECT_EQ(clips[0]->GetZFloat(), 3.0f);
    meter->MouseDown(ZPoint{20, 15}, 0);
    EXPECT_EQ(clips[0]->GetZFloat(), 0.0f);
    EXPECT_EQ(clips[1]->GetZFloat(), 0.0f);
}

TEST_F(MeterUnit, SetLevelSliderMessagesAndWritingBack)
{
    auto meter = Make(View("", ""));
    meter->SetLevel(1.0f, 0);
    EXPECT_EQ(meter->Level(0), 1.0f);
    EXPECT_TRUE(meter->IsClipped(0));
    meter->SetLevel(-3.0f, 0);
    EXPECT_EQ(meter->Level(0), -1.0f);

    auto target = FloatElement("level", 0, 1, 0, &app);
    meter->SetTarget(target);
    auto slider = Message(ZSLIDER);
    slider->AddObject("SliderValue", 0.25f);
    meter->HandleZMessage(slider);
    EXPECT_EQ(target->GetZFloat(), 0.25f);
    EXPECT_EQ(Thrown([&] { meter->HandleZMessage(Message(ZSLIDER)); }), "-1 Couldn't find SliderValue in message");

    EXPECT_EQ(Thrown([&] { meter->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { meter->Extract(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { meter->ExtractBody(boost::shared_ptr<ZXMLElement>(new ZXMLElement("view"))); }),
              "-2 Implement ExtractBody\n");
    ZBevelMeter bevelled(ReadXML(View("", "")), &app);
    EXPECT_EQ(Thrown([&] { bevelled.Extract(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Text(bevelled.classNameString()), "ZBevelMeterClass");
}

// ---- Strips and drawing ----

// Strips of a vertical meter with segment width 5, height 2 and transition 0.5 in a 20 x 125 meter
// rectangle: 5 x 100, pitch 3, n = 33 segments at y = 3, 6, ... 99; rows 0..2 black. The top segment
// (v = 33, t = (33 - 16.5) / 16.5 = 1) is exactly stage 3.
TEST_F(MeterUnit, ComposesVerticalStripsWithTheirRamps)
{
    auto meter = Make(View("segmentwidth=\"5\" segmentheight=\"2\" metertransition=\"0.5\"",
                           "<color name=\"unlit\" red=\"40\" green=\"40\" blue=\"40\"/>"
                           "<color name=\"stage1\" red=\"0\" green=\"0\" blue=\"0\"/>"
                           "<color name=\"stage2\" red=\"0\" green=\"0\" blue=\"200\"/>"
                           "<color name=\"stage3\" red=\"250\" green=\"0\" blue=\"0\"/>"
                           "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"20\" height=\"125\"/>",
                           20, 125));
    Drawn d(meter, 40, 140);
    meter->AttachedToWindow();
    ASSERT_TRUE(meter->Lit());
    ASSERT_TRUE(meter->Unlit());
    EXPECT_EQ(meter->Lit()->Width(), 5);
    EXPECT_EQ(meter->Lit()->Height(), 100);
    ASSERT_TRUE(meter->GlassCover());
    EXPECT_EQ(meter->GlassCover()->Width(), 20);
    EXPECT_EQ(meter->GlassCover()->Height(), 125);

    d.Show(meter->Lit().get());
    EXPECT_TRUE(d.Is(2, 1, 0, 0, 0)) << d.Describe(2, 1);
    EXPECT_TRUE(d.Is(2, 3, 250, 0, 0)) << d.Describe(2, 3);
    EXPECT_TRUE(d.Is(2, 4, 250, 0, 0)) << d.Describe(2, 4);
    EXPECT_TRUE(d.Is(2, 5, 0, 0, 0)) << "the gap between segments: " << d.Describe(2, 5);
    // v = 17 (k = 17, y = 51) is the lowest of the upper ramp: t = 0.5 / 16.5, red 250 * t = 7.57 -> 7,
    // blue 200 + (-200 / 255) * t * 255 = 200 - 6.06 -> 194 (toward zero: 200 - 6).
    EXPECT_TRUE(d.Is(2, 51, 7, 0, 194)) << d.Describe(2, 51);
    // v = 16 (y = 54): lower ramp, t = 16 / 16.5: blue 200 * 0.9697 = 193.9 -> 193.
    EXPECT_TRUE(d.Is(2, 54, 0, 0, 193)) << d.Describe(2, 54);
    // The last segment at y = 99 is cut to one row by the strip's edge.
    EXPECT_TRUE(d.Is(2, 99, 0, 0, 12)) << "v = 1: 200 / 16.5 = 12.1 -> 12: " << d.Describe(2, 99);
    EXPECT_TRUE(d.Is(2, 100, 255, 255, 255)) << d.Describe(2, 100);

    d.Show(meter->Unlit().get());
    EXPECT_TRUE(d.Is(2, 3, 40, 40, 40)) << d.Describe(2, 3);
    EXPECT_TRUE(d.Is(2, 5, 0, 0, 0)) << d.Describe(2, 5);

    // Detaching drops the composed strips.
    meter->DetachedFromWindow();
    EXPECT_FALSE(meter->Lit());
    EXPECT_FALSE(meter->Unlit());
}

// Stage 1 red 0 to stage 2 red 255 over 20 segments with transition 0.5 (n * T = 10): the segment
// with v = 5 has t = 0.5 and red 255 * 0.5 = 127.5 -> 127. A strip of 60 rows (meter 85 high) has
// n = 20; v = 5 is k = 16, at y = 48.
TEST_F(MeterUnit, RampColoursTruncate)
{
    auto meter = Make(View("metertransition=\"0.5\"",
                           "<color name=\"stage1\" red=\"0\" green=\"0\" blue=\"0\"/>"
                           "<color name=\"stage2\" red=\"255\" green=\"0\" blue=\"0\"/>"
                           "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"20\" height=\"85\"/>",
                           20, 85));
    Drawn d(meter, 30, 100);
    meter->AttachedToWindow();
    ASSERT_TRUE(meter->Lit());
    d.Show(meter->Lit().get());
    EXPECT_TRUE(d.Is(1, 48, 127, 0, 0)) << d.Describe(1, 48);
}

// A horizontal meter 200 wide with the default sizes: strips 200 x 2, n = 66 segments 2 wide at
// x = 3, 6, ... 198; no glass cover. Equal stage colours give that colour exactly.
TEST_F(MeterUnit, ComposesHorizontalStrips)
{
    auto meter = Make(View("", "<color name=\"stage1\" red=\"9\" green=\"99\" blue=\"199\"/>"
                               "<color name=\"stage2\" red=\"9\" green=\"99\" blue=\"199\"/>"
                               "<color name=\"stage3\" red=\"9\" green=\"99\" blue=\"199\"/>",
                      200, 40));
    Drawn d(meter, 210, 10);
    meter->AttachedToWindow();
    ASSERT_TRUE(meter->Lit());
    EXPECT_EQ(meter->Lit()->Width(), 200);
    EXPECT_EQ(meter->Lit()->Height(), 2);
    EXPECT_FALSE(meter->GlassCover());
    d.Show(meter->Lit().get());
    EXPECT_TRUE(d.Is(1, 0, 0, 0, 0)) << d.Describe(1, 0);
    for (int x : {3, 4, 198, 199})
        EXPECT_TRUE(d.Is(x, 1, 9, 99, 199)) << d.Describe(x, 1);
    EXPECT_TRUE(d.Is(5, 1, 0, 0, 0)) << d.Describe(5, 1);
}

// A vertical 10 x 100 view and a 10 x 40 image of four 10-row pictures (red, green, blue, yellow):
// dy = 10, S = 10 steps, band B = 100 / 30 = 3. The lit strip shows pictures 0, 1, 1, 1, 2, 2, 2, 2,
// 2, 2 by step; the unlit window covers image rows 31..40, so each unlit step shows yellow in its
// first nine rows and nothing in its last.
TEST_F(MeterUnit, BuildsStripsFromSegmentPictures)
{
    auto meter = Make(View("", "", 10, 100));
    Drawn d(meter, 20, 110);
    boost::shared_ptr<ZBitmap> image(new ZBitmap(ZString("Segments10x40.png"), &app));
    ASSERT_EQ(image->Height(), 40);
    EXPECT_EQ(Thrown([&] { meter->BuildFromSegments(image, 4); }), "(nothing)")
        << "a missing release of the image's pixels is no failure";
    EXPECT_TRUE(meter->IsBuiltFromSegments());
    ASSERT_TRUE(meter->SegmentLit());
    EXPECT_EQ(meter->SegmentLit()->Height(), 100);

    d.Show(meter->SegmentLit().get());
    const int expected[10] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2};
    const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int step = 0; step < 10; step++)
    {
        const int* c = colours[expected[step]];
        EXPECT_TRUE(d.Is(5, step * 10 + 5, c[0], c[1], c[2])) << "step " << step << ": " << d.Describe(5, step * 10 + 5);
    }
    d.Show(meter->SegmentUnlit().get());
    EXPECT_TRUE(d.Is(5, 0, 255, 255, 0)) << d.Describe(5, 0);
    EXPECT_TRUE(d.Is(5, 58, 255, 255, 0)) << d.Describe(5, 58);
    EXPECT_TRUE(d.Is(5, 59, 255, 255, 255)) << "the last row of a step stays clear: " << d.Describe(5, 59);

    // Limits that would divide by zero are refused before anything changes.
    auto other = Make(View("", "", 10, 100));
    EXPECT_EQ(Thrown([&] { other->BuildFromSegments(image, 1); }).substr(0, 2), "-1");
    EXPECT_EQ(Thrown([&] { other->BuildFromSegments(image, 41); }).substr(0, 2), "-1");
    EXPECT_FALSE(other->IsBuiltFromSegments());
    EXPECT_FALSE(other->SegmentLit());
}

// A composed one-channel vertical meter in a 40 x 225 rectangle: t = 5, s = (40 - 5) / 2 = 17, strips
// 200 high from y = 22. At level 0.5, L = 100: strip rows 0..99 (y 22..121) unlit, rows 100..199
// (y 122..221) lit. Segments sit on strip rows 3k and 3k + 1.
TEST_F(MeterUnit, DrawsTheLitPartFromTheBottom)
{
    auto meter = Make(View("", "<element target=\"level\"/><color name=\"unlit\" red=\"0\" green=\"0\" blue=\"255\"/>"
                               "<color name=\"stage1\" red=\"255\" green=\"0\" blue=\"0\"/>"
                               "<color name=\"stage2\" red=\"255\" green=\"0\" blue=\"0\"/>"
                               "<color name=\"stage3\" red=\"255\" green=\"0\" blue=\"0\"/>"
                               "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"40\" height=\"225\"/>",
                      40, 225));
    auto level = FloatElement("level", 0, 1, 0.5f, &app);
    meter->SetTarget(level);
    Drawn d(meter, 60, 240);
    meter->AttachedToWindow();
    d.Pass();
    EXPECT_TRUE(d.Is(18, 121, 0, 0, 255)) << "row 99 = 3 * 33, unlit: " << d.Describe(18, 121);
    EXPECT_TRUE(d.Is(18, 122, 255, 0, 0)) << "row 100 = 3 * 33 + 1, lit: " << d.Describe(18, 122);
    EXPECT_TRUE(d.Is(18, 151, 255, 0, 0)) << d.Describe(18, 151);
    EXPECT_TRUE(d.Is(18, 61, 0, 0, 255)) << d.Describe(18, 61);
    EXPECT_TRUE(d.Is(18, 60, 0, 0, 0)) << "a gap row over the black background: " << d.Describe(18, 60);

    // Level 1.0: the whole strip lit; level 0: all unlit.
    level->SetZFloat(1.0f, true, nullptr);
    d.Pass();
    EXPECT_TRUE(d.Is(18, 61, 255, 0, 0)) << d.Describe(18, 61);
    level->SetZFloat(0.0f, true, nullptr);
    meter->SetDecayTime(1);
    clock.Advance(1.0);
    d.Pass();
    EXPECT_TRUE(d.Is(18, 151, 0, 0, 255)) << d.Describe(18, 151);
}

// Strips from PNG images (6 x 50) in a meter rectangle 25 rows taller (6 x 75): the strip's thickness
// comes from the lit image, so a level shows. At 0.5, L = 25: unlit rows y 22..46, lit y 47..71.
TEST_F(MeterUnit, StripsFromImagesShowTheLevel)
{
    auto meter = Make(View("", "<element target=\"level\"/><bitmap type=\"unlit\" id=\"Unlit6x50.png\"/>"
                               "<bitmap type=\"lit\" id=\"Lit6x50.png\"/>"
                               "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"6\" height=\"75\"/>",
                      6, 75));
    ASSERT_TRUE(meter->IsVertical());
    meter->SetTarget(FloatElement("level", 0, 1, 0.5f, &app));
    Drawn d(meter, 20, 90);
    meter->AttachedToWindow();
    d.Pass();
    EXPECT_TRUE(d.Is(3, 30, 100, 100, 100)) << d.Describe(3, 30);
    EXPECT_TRUE(d.Is(3, 60, 0, 255, 0)) << d.Describe(3, 60);
    EXPECT_TRUE(d.Is(3, 71, 0, 255, 0)) << d.Describe(3, 71);

    // The lamps: latched shows the lit lamp at the channel's top-left corner.
    auto lamps = Make(View("", "<element target=\"level\"/><bitmap type=\"unlit\" id=\"Unlit6x50.png\"/>"
                               "<bitmap type=\"lit\" id=\"Lit6x50.png\"/><bitmap type=\"cliplit\" id=\"ClipLit6x8.png\"/>"
                               "<bitmap type=\"clipunlit\" id=\"ClipUnlit6x8.png\"/>"
                               "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"6\" height=\"75\"/>",
                      6, 75));
    auto level = FloatElement("level", 0, 1, 0.2f, &app);
    lamps->SetTarget(level);
    Drawn l(lamps, 20, 90);
    l.Pass();
    EXPECT_TRUE(l.Is(3, 3, 60, 60, 60)) << l.Describe(3, 3);
    level->SetZFloat(1.0f, true, nullptr);
    l.Pass();
    EXPECT_TRUE(l.Is(3, 3, 255, 0, 0)) << l.Describe(3, 3);
}

// Clip background: a red band from y = 3 to 14, inset 3, while either of the first two clip counts
// is not 0. The meter background itself is black inside the rectangle.
TEST_F(MultiChannelMeter, TheClipBandShowsCountedClips)
{
    Drawn d(meter, 60, 220);
    meter->AttachedToWindow();
    d.Pass();
    EXPECT_TRUE(d.Is(20, 15, 0, 0, 0)) << "meter top 5 + 10: " << d.Describe(20, 15);
    clips[1]->SetZFloat(1.0f, true, nullptr);
    d.Pass();
    EXPECT_TRUE(d.Is(20, 15, 255, 0, 0)) << d.Describe(20, 15);
    EXPECT_TRUE(d.Is(20, 20, 0, 0, 0)) << "below the band: " << d.Describe(20, 20);
}

// A scale of 10 marks right of a 40 x 227 meter rectangle in a view 60 wide, no numbers: marks run
// from x 40 to the view's edge, (227 - 27) / 9 = 22 apart from y = 26 to 224. A dark line of alpha
// 117 over white leaves 255 - 117 = 138. A one-pixel line along y covers pixel row y - 1.
TEST_F(MeterUnit, DrawsItsScaleOnce)
{
    auto meter = Make(View("numberscalemarks=\"10\" scalelocation=\"right\"",
                           "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"40\" height=\"227\"/>", 60, 227));
    Drawn d(meter, 70, 240);
    meter->AttachedToWindow();
    d.Pass();
    for (int y : {26, 48, 224})
        EXPECT_NEAR(d.At(50, y - 1).r, 138, 2) << d.Describe(50, y - 1);
    EXPECT_TRUE(d.Is(50, 37, 255, 255, 255)) << d.Describe(50, 37);
    EXPECT_TRUE(d.Is(50, 26, 255, 255, 255)) << "the light half, white on white: " << d.Describe(50, 26);
    auto scale = meter->ScaleBitmap();
    d.Pass();
    EXPECT_EQ(meter->ScaleBitmap(), scale) << "drawn once, then reused";

    // One mark has no spacing: it stands at the top.
    auto one = Make(View("numberscalemarks=\"1\" scalelocation=\"right\" drawscaletext=\"true\"",
                         "<rect name=\"meter\" left=\"0\" top=\"0\" width=\"40\" height=\"227\"/>", 60, 227));
    Drawn o(one, 70, 240);
    one->AttachedToWindow();
    o.Pass();
    EXPECT_NEAR(o.At(42, 25).r, 138, 2) << o.Describe(42, 25);
    EXPECT_TRUE(o.Is(42, 47, 255, 255, 255)) << o.Describe(42, 47);

    // A horizontal meter has no scale drawing: the first call says so, later ones composite.
    auto horizontal = Make(View("", "", 200, 20));
    Drawn h(horizontal, 210, 30);
    h.canvas.Begin();
    EXPECT_EQ(Thrown([&] { horizontal->DrawScale(horizontal->Bounds()); }),
              "-2 Implement Horizontal Meter scale drawing");
    EXPECT_EQ(Thrown([&] { horizontal->DrawScale(horizontal->Bounds()); }), "(nothing)");
    h.canvas.End();
}

// Bevel size 3 over background (100, 100, 100): down = (100 - 40) / 3 = 20, up = (220 - 100) / 3 =
// 40. From the outside in, the top lines are grey 40, 60, 80 and the bottom lines 220, 180, 140. The
// view is drawn at (10, 10) of the canvas; a one-pixel line along y = k covers pixel row k - 1 (and
// along x = k column k - 1), so the 60 x 40 view's top lines land on rows 9..11 and its bottom lines
// (y = 40, 39, 38) on rows 49..47.
TEST_F(MeterUnit, BevelledMeterGradesItsEdges)
{
    boost::shared_ptr<ZBevelMeter> meter(new ZBevelMeter(
        ReadXML(View("bevelsize=\"3\"", "<bgcolor red=\"100\" green=\"100\" blue=\"100\"/>"
                                        "<color name=\"bevellowlight\" red=\"40\" green=\"40\" blue=\"40\"/>"
                                        "<color name=\"bevelhighlight\" red=\"220\" green=\"220\" blue=\"220\"/>",
                     60, 40)),
        &app));
    EXPECT_EQ(meter->BevelSize(), 3);
    Drawn d(meter, 80, 60);
    d.offset = ZPoint{10, 10};
    meter->AttachedToWindow();
    d.Pass();
    const int grades[3] = {40, 60, 80}, highs[3] = {220, 180, 140};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_TRUE(d.Is(40, 9 + i, grades[i], grades[i], grades[i])) << d.Describe(40, 9 + i);
        EXPECT_TRUE(d.Is(9 + i, 30, grades[i], grades[i], grades[i])) << d.Describe(9 + i, 30);
        EXPECT_TRUE(d.Is(40, 49 - i, highs[i], highs[i], highs[i])) << d.Describe(40, 49 - i);
        EXPECT_TRUE(d.Is(69 - i, 30, highs[i], highs[i], highs[i])) << d.Describe(69 - i, 30);
    }
    EXPECT_TRUE(d.Is(40, 12, 0, 0, 0)) << "inside, the meter's black background: " << d.Describe(40, 12);

    // The colours: a highlight with only red 0 is (0, 255, 255, 255); without colours, green.
    ZBevelMeter partial(ReadXML(View("bevelsize=\"2\"", "<color name=\"bevelhighlight\" red=\"0\"/>")), &app);
    EXPECT_EQ(partial.HighlightColor(), (ZColor{0, 255, 255, 255}));
    EXPECT_EQ(partial.LowlightColor(), (ZColor{0, 255, 0, 255}));
}

} // namespace
