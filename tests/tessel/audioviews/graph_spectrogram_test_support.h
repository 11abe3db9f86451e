#pragma once
// Helpers for the tests of the graph with axes, the spectrogram and the Zidarar zoom views: the
// control tests' window on the headless display, with the audio display views and two test classes
// registered: a graph that draws its background and axes and records every label it places, and a
// spectrogram whose update clock the test sets.

#include "tessel/audioviews/ZAudioViewClasses.h"
#include "tessel/audioviews/ZGraphAxisView.h"
#include "tessel/audioviews/ZSpectrogramDataView.h"
#include "tests/tessel/controls/controls_test_support.h"

#include <string>
#include <vector>

namespace graph_spectrogram_test
{

using namespace controls_test;

// One label as the graph placed it: the position handed to the label call, the text it measured and
// the rectangle it returned.
struct Label
{
    long position;
    std::string text;
    orvel::ZRect rect;
};

// A graph whose text is measured as 6 pixels a character and 10 pixels high, so that label rectangles
// can be worked out by hand.
class TestGraph : public orvel::ZGraphAxisView
{
public:
    TestGraph(boost::shared_ptr<orvel::ZXMLElement> element, orvel::ZLooper* looper) : ZGraphAxisView(element, looper)
    {
    }
    void Draw(const orvel::ZRect& area) override
    {
        draws++;
        DrawGraphBackground(area);
        DrawAxis(area);
    }
    long StringWidth(orvel::ZString text) override
    {
        lastText = tessel_test::objects::Text(text);
        return long(lastText.size()) * 6;
    }
    long StringHeight(orvel::ZString text) override
    {
        lastText = tessel_test::objects::Text(text);
        return 10;
    }
    orvel::ZRect DrawXAxisText(long position, int index, float value, int mantissa) override
    {
        const orvel::ZRect r = ZGraphAxisView::DrawXAxisText(position, index, value, mantissa);
        xLabels.push_back(Label{position, lastText, r});
        return r;
    }
    orvel::ZRect DrawYAxisText(long position, int index, float value, int mantissa) override
    {
        const orvel::ZRect r = ZGraphAxisView::DrawYAxisText(position, index, value, mantissa);
        yLabels.push_back(Label{position, lastText, r});
        return r;
    }
    // Forgets the labels and draws the axes afresh at the next draw.
    void Reset()
    {
        xLabels.clear();
        yLabels.clear();
        mAxisBitmap.reset();
        Invalidate();
    }

    std::string lastText;
    std::vector<Label> xLabels;
    std::vector<Label> yLabels;
    int draws = 0;
};

// A spectrogram on a clock of the test's: Advance moves it on by so many microseconds. It starts at
// the system clock, just after the view read that clock for its last update.
class TestSpectrogram : public orvel::ZSpectrogramDataView
{
public:
    TestSpectrogram(boost::shared_ptr<orvel::ZXMLElement> element, orvel::ZLooper* looper)
        : ZSpectrogramDataView(element, looper), mClock(ZSpectrogramDataView::Now())
    {
    }
    void Advance(unsigned long long microseconds) { mClock += microseconds; }

protected:
    unsigned long long Now() const override { return mClock; }

private:
    unsigned long long mClock;
};

class AudioViewWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        orvel::ZClassRegistry* registry = app->ClassRegistry();
        orvel::RegisterAudioViewClasses(registry);
        registry->AddClassWithCreator("TestGraphClass", new orvel::ZStandardCreator<TestGraph>(app.get()));
        registry->AddClassWithCreator("TestSpectrogramClass", new orvel::ZStandardCreator<TestSpectrogram>(app.get()));
    }
};

} // namespace graph_spectrogram_test
