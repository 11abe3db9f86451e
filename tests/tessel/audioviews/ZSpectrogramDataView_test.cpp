// The spectrogram in a headless window, bound to buffer elements of the document: a sine sweep's
// spectra land on the rows its instantaneous frequency gives, levels map to brightness without
// wrapping, the update throttle and playback flag gate the columns, the maximum display frequency
// keeps to the spectrum, and the histories keep their size when the view is resized.

#include "tests/tessel/audioviews/graph_spectrogram_test_support.h"

#include "tessel/drawing/ZBitmap.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZFourierTransform.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace orvel;
using namespace graph_spectrogram_test;

namespace
{

constexpr double kRate = 44100.0; // the test application has no audio manager: the view's fallback

TEST(SpectrogramBrightness, LevelsFromMinus96To0DecibelsSpanTheBytes)
{
    struct Case
    {
        float power;
        int byte;
    } cases[] = {
        {1.0f, 255},                      // 0 dB
        {float(std::pow(10.0, -4.8)), 127}, // -48 dB: 255 / 2 = 127.5
        {float(std::pow(10.0, -9.6)), 0}, // -96 dB
        {0.0f, 0},                        // no power
        {-1.0f, 0},
        {100.0f, 255},   // +20 dB: full, not wrapped to a dim byte
        {1.0e6f, 255},   // +60 dB
        {1.0e-12f, 0},   // -120 dB: dark, not bright again
        {float(std::pow(10.0, -2.4)), 191}, // -24 dB: 72 / 96 x 255 = 191.25
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(ZSpectrogramDataView::Brightness(c.power)), c.byte) << c.power;
}

boost::shared_ptr<ZElement> BufferElement(const char* name, unsigned long bins, ZLooper* looper)
{
    return boost::shared_ptr<ZElement>(new ZElement(name, ZBUFFER, looper, bins));
}

class SpectrogramWindow : public AudioViewWindow
{
protected:
    // A spectrogram of the given size reading "SpecIn" and "SpecOut" of `bins` bins each.
    void OpenSpectrogram(long width, long height, unsigned long bins, const std::string& attributes = "")
    {
        input = BufferElement("SpecIn", bins, app.get());
        output = BufferElement("SpecOut", bins, app.get());
        Add(input);
        Add(output);
        Open("<view class=\"TestSpectrogramClass\" name=\"spec\" " + attributes +
             "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" + std::to_string(width) + "\" height=\"" +
             std::to_string(height) + "\"/><element inputdata=\"SpecIn\"/><element processeddata=\"SpecOut\"/></view>");
        spec = View<TestSpectrogram>("spec");
        ASSERT_NE(spec, nullptr);
        ASSERT_TRUE(spec->InputBitmap());
        ASSERT_TRUE(spec->ProcessedBitmap());
    }
    // Both spectra set to `power` (one value per bin), `microseconds` after the last change.
    void Change(const std::vector<float>& power, unsigned long long microseconds = 70000)
    {
        ZBuffer b(power.size(), "spectrum");
        b.CopyFromFloat(power.data(), 1, 0, power.size());
        spec->Advance(microseconds);
        input->SetZBuffer(&b, false, nullptr);
        output->SetZBuffer(&b, false, nullptr);
        app->ProcessAllMessages();
    }
    std::vector<int> Column(long column) const
    {
        std::vector<int> out;
        for (long row = 0; row < spec->HistoryHeight(); row++)
            out.push_back(spec->ProcessedHistory(row, column));
        return out;
    }

    boost::shared_ptr<ZElement> input;
    boost::shared_ptr<ZElement> output;
    TestSpectrogram* spec = nullptr;
};

TEST_F(SpectrogramWindow, ASineSweepShowsAtTheRowsOfItsFrequency)
{
    // A 1024-point FFT gives N/2 + 1 = 513 bins; on 128 rows: T = 512, B = trunc(512 / 128 + 0.5) = 4
    // and R = 127 - 512 / 4 = -1. The group of bins 512..509 has no row and is dropped; bin b lies in
    // group (512 - b) / 4, on row (512 - b) / 4 - 1.
    constexpr int kSize = 1024, kBins = kSize / 2 + 1, kColumns = 60;
    OpenSpectrogram(64, 128, kBins);
    // The sweep: f(t) = 1000 + 3600 t Hz, frames of 1024 samples back to back, column c from frame c.
    const double f0 = 1000.0, rate = 3600.0;
    std::unique_ptr<ZFourierTransform> fft(ZFourierTransform::Create(10, zfftForward, zfftReal));
    ZBuffer frame(kSize, "frame"), re(kBins, "re"), im(kBins, "im");
    std::vector<float> samples(kSize), power(kBins);
    int exact = 0;
    for (int c = 0; c < kColumns; c++)
    {
        for (int n = 0; n < kSize; n++)
        {
            const double t = double(c * kSize + n) / kRate;
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / kSize);
            samples[size_t(n)] = float(0.5 * std::sin(2.0 * M_PI * (f0 * t + 0.5 * rate * t * t)) * hann);
        }
        frame.CopyFromFloat(samples.data(), 1, 0, kSize);
        fft->Transform(&frame, ZComplexBuffer{&re, &im});
        const float* r = re.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        const float* i = im.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (int k = 0; k < kBins; k++)
            power[size_t(k)] = r[k] * r[k] + i[k] * i[k];
        Change(power);
        ASSERT_EQ(spec->ProcessedColumn(), (c + 1) % 64);

        // The instantaneous frequency at the frame's centre, as a bin position k = f N / rate.
        const double centre = (c * kSize + kSize / 2) / kRate;
        const double k = (f0 + rate * centre) * kSize / kRate;
        const long expectedRow = (512 - std::lround(k)) / 4 - 1;
        const std::vector<int> column = Column(c);
        const long brightest = long(std::max_element(column.begin(), column.end()) - column.begin());
        SCOPED_TRACE("column " + std::to_string(c) + ", bin " + std::to_string(k));
        // Groups are bins 4m + 1 .. 4m + 4; the sweep moves about 2 bins within a frame, so a frequency
        // near a group's edge may light its neighbour as brightly.
        const double intoGroup = std::fmod(k - 0.5, 4.0);
        if (std::min(intoGroup, 4.0 - intoGroup) >= 1.0)
        {
            EXPECT_EQ(brightest, expectedRow);
            exact++;
        }
        else
            EXPECT_LE(std::abs(brightest - expectedRow), 1);
        EXPECT_GT(column[size_t(brightest)], 150) << "about -20 dB in its group";
        // Far from the sweep the spectrogram is dark.
        EXPECT_LT(column[0], 40);
        EXPECT_LT(column[127], 40);
        EXPECT_EQ(spec->InputHistory(brightest, c), column[size_t(brightest)]) << "both streams in step";
    }
    EXPECT_GT(exact, kColumns / 3);

    // Drawn: the newest column (59) at the right edge, the processed spectrum in red over the input's
    // white, on the window's white backdrop; its expected row is red, the top row white.
    Settle();
    const double k = (f0 + rate * ((59 * kSize + kSize / 2) / kRate)) * kSize / kRate;
    const std::vector<int> last = Column(59);
    const int row = int(std::max_element(last.begin(), last.end()) - last.begin());
    EXPECT_LE(std::abs(row - ((512 - int(std::lround(k))) / 4 - 1)), 1);
    const platform::graphics::Pixel p = Pixel(63, row);
    EXPECT_GT(p.r, 240);
    EXPECT_LT(p.g, 110);
    EXPECT_TRUE(Is(Pixel(63, 0), 255, 255, 255));
    // The column at `column` itself (the oldest, overwritten next) is never shown: the left edge holds
    // column 61, never written, so transparent.
    EXPECT_TRUE(Is(Pixel(0, row), 255, 255, 255));
}

// 16 bins on 16 rows: T = 15, B = 1, R = 0: bin i on row 15 - i. Bin 3 at 0 dB, the rest at -48 dB.
std::vector<float> Marker()
{
    std::vector<float> p(16, float(std::pow(10.0, -4.8)));
    p[3] = 1.0f;
    return p;
}

TEST_F(SpectrogramWindow, ColumnsComeAtMostFifteenTimesASecondAndOnlyWhilePlaying)
{
    OpenSpectrogram(8, 16, 16);
    struct Step
    {
        const char* what;
        std::function<void()> act;
        long column;
    } steps[] = {
        {"due", [&] { Change(Marker(), 70000); }, 1},
        {"50 ms later", [&] { Change(Marker(), 50000); }, 1},
        {"70 ms after the first", [&] { Change(Marker(), 20000); }, 2},
        {"exactly 66,666 us later: not more than the interval", [&] { Change(Marker(), 66666); }, 2},
        {"paused",
         [&] {
             spec->SetPlayback(false);
             Change(Marker(), 70000);
         },
         2},
        {"playing again",
         [&] {
             spec->SetPlayback(true);
             Change(Marker(), 70000);
         },
         3},
        {"another element's change, due",
         [&] {
             boost::shared_ptr<ZElement> other(new ZElement("other", ZFLOAT, app.get()));
             auto m = Message(ZELEMENTCHANGED);
             m->AddObject("elementid", other->ElementID());
             spec->Advance(70000);
             spec->HandleZMessage(m);
         },
         3},
        {"a change without its element",
         [&] {
             spec->Advance(70000);
             EXPECT_EQ(Thrown([&] { spec->HandleZMessage(Message(ZELEMENTCHANGED)); }), "(nothing)");
         },
         3},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(spec->InputColumn(), s.column);
        EXPECT_EQ(spec->ProcessedColumn(), s.column);
    }
    std::vector<int> expected(16, 127);
    expected[12] = 255;
    EXPECT_EQ(Column(0), expected);
    EXPECT_EQ(Column(2), expected);
    EXPECT_EQ(Column(3), std::vector<int>(16, 0)) << "never written";
}

TEST_F(SpectrogramWindow, HistoriesKeepTheirSizeWhenTheViewIsResized)
{
    OpenSpectrogram(8, 16, 16);
    spec->Resize(20, 64);
    Change(Marker());
    Settle();
    EXPECT_EQ(spec->HistoryWidth(), 8);
    EXPECT_EQ(spec->HistoryHeight(), 16);
    EXPECT_EQ(spec->InputBitmap()->Height(), 16);
    std::vector<int> expected(16, 127);
    expected[12] = 255;
    EXPECT_EQ(Column(0), expected) << "rows still mapped over the history's 16";
    for (int c = 1; c < 8; c++)
        Change(Marker());
    EXPECT_EQ(spec->ProcessedColumn(), 0) << "wrapped at the history's width, not the view's";
}

TEST_F(SpectrogramWindow, MaximumDisplayFrequencyKeepsToTheSpectrum)
{
    // 5,000 Hz at 44,100 Hz: bin width 22050 / 512 = 43.06640625 Hz, T = trunc(116.1) = 116, one bin a
    // row from R = 199 - 116 = 83. A spectrum of only 64 bins is read up to its last bin: T = 63,
    // rows 136..199.
    struct Case
    {
        unsigned long bins;
        long topRow;
    } cases[] = {{200, 83}, {64, 136}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bins);
        TearDown();
        SetUp();
        OpenSpectrogram(4, 200, c.bins, "maxdisplayfrequency=\"5000\"");
        Change(std::vector<float>(c.bins, 1.0f));
        EXPECT_EQ(spec->ProcessedHistory(c.topRow, 0), 255);
        EXPECT_EQ(spec->ProcessedHistory(199, 0), 255);
        EXPECT_EQ(spec->ProcessedHistory(c.topRow - 1, 0), 0);
        Settle();
    }
}

TEST_F(SpectrogramWindow, AnElementWithoutASpectrumIsSkipped)
{
    // "SpecIn" is a float element: the input stream gets no column, the processed one does, and
    // nothing is thrown out of the message handling.
    boost::shared_ptr<ZElement> notBuffer(new ZElement("SpecIn", ZFLOAT, app.get()));
    output = BufferElement("SpecOut", 16, app.get());
    Add(notBuffer);
    Add(output);
    Open("<view class=\"TestSpectrogramClass\" name=\"spec\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"8\" "
         "height=\"16\"/><element inputdata=\"SpecIn\" processeddata=\"SpecOut\"/></view>");
    spec = View<TestSpectrogram>("spec");
    ASSERT_NE(spec, nullptr);
    ZBuffer b(16, "spectrum");
    std::vector<float> p = Marker();
    b.CopyFromFloat(p.data(), 1, 0, 16);
    output->SetZBuffer(&b, true, nullptr);
    spec->Advance(70000);
    auto m = Message(ZELEMENTCHANGED);
    m->AddObject("elementid", notBuffer->ElementID());
    EXPECT_EQ(Thrown([&] { spec->HandleZMessage(m); }), "(nothing)");
    EXPECT_EQ(spec->InputColumn(), 0);
    EXPECT_EQ(spec->ProcessedColumn(), 1);
    EXPECT_EQ(spec->ProcessedHistory(12, 0), 255);
    Settle();
}

TEST_F(SpectrogramWindow, BindsOnceAndLeavesNoRegistrationBehind)
{
    OpenSpectrogram(8, 16, 16);
    auto count = [&](const boost::shared_ptr<ZElement>& e) {
        int n = 0;
        for (long i = 0; i < e->CountTargets(); i++)
            n += e->Target(i) == spec ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(input), 1);
    auto again = Message(ZDOCUMENTNEW);
    again->AddObject("Document", document.get());
    spec->HandleZMessage(again);
    Settle();
    EXPECT_EQ(count(input), 1);
    EXPECT_EQ(count(output), 1);
    // Blanking the pictures keeps the histories.
    Change(Marker());
    Settle();
    spec->ClearHistory();
    EXPECT_EQ(spec->ProcessedHistory(12, 0), 255);
    const void* was = spec;
    Destroy("spec");
    spec = nullptr;
    EXPECT_FALSE(IsTargetOf(input, was));
    EXPECT_FALSE(IsTargetOf(output, was));
}

TEST_F(SpectrogramWindow, BuiltByClassNameAndWrittenBackAsAPlainView)
{
    Open("");
    const std::string xml = "<view class=\"ZSpectrogramDataViewClass\" name=\"s\" maxdisplayfrequency=\"8000\">"
                            "<rect name=\"bounds\" left=\"5\" top=\"6\" width=\"70\" height=\"80\"/>"
                            "<element inputdata=\"A\"/><element inputdata=\"B\" processeddata=\"C\"/></view>";
    boost::shared_ptr<ZObject> made = app->ClassRegistry()->ClassInstance("ZSpectrogramDataViewClass", ReadXML(xml));
    auto* view = dynamic_cast<ZSpectrogramDataView*>(made.get());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->InputName(), "B") << "a later element child replaces the name";
    EXPECT_STREQ(view->ProcessedName(), "C");
    EXPECT_FLOAT_EQ(view->MaxDisplayFrequency(), 8000.0f);
    EXPECT_TRUE(view->Playback());
    // Read, write, read back: the class and frame survive; the spectrogram's own keys are not written.
    const std::string written = Written(*view);
    EXPECT_NE(written.find("class=\"ZSpectrogramDataViewClass\""), std::string::npos) << written;
    EXPECT_EQ(written.find("maxdisplayfrequency"), std::string::npos);
    boost::shared_ptr<ZXMLElement> holder = ReadXML("<holder>" + written + "</holder>");
    boost::shared_ptr<ZObject> again =
        app->ClassRegistry()->ClassInstance("ZSpectrogramDataViewClass", holder->GetChildElement("view", 0));
    auto* copy = dynamic_cast<ZSpectrogramDataView*>(again.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Frame(), view->Frame());
    EXPECT_EQ(copy->InputName(), nullptr);
    // A view with no element child binds nothing and draws nothing.
    boost::shared_ptr<ZObject> bare =
        app->ClassRegistry()->ClassInstance("ZSpectrogramDataViewClass", ReadXML("<view name=\"bare\"/>"));
    boost::shared_ptr<ZView> bareView = boost::dynamic_pointer_cast<ZView>(bare);
    auto* plain = dynamic_cast<ZSpectrogramDataView*>(bare.get());
    ASSERT_NE(plain, nullptr);
    window->RootView()->AddChild(bareView, false);
    Settle();
    EXPECT_FALSE(plain->InputBitmap());
    EXPECT_FALSE(plain->InputElement());
    made.reset();
    EXPECT_EQ(again.use_count(), 1) << "owned by the returned pointer alone";
}

} // namespace
