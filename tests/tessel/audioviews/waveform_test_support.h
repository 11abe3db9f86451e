#pragma once
// Helpers for the waveform view and overview strip tests: a computed stereo tone whose samples the
// tests scan directly, an application whose registry builds the audio views, an audio document
// holding the position and selection elements the views bind to, and a window on the headless display
// holding a waveform view and an overview strip, read back as pixels from a saved snapshot.

#include "baylib/common/ZBayClasses.h"
#include "platform/toolbox/headless/test_input.h"
#include "signalbays/common/ZSignalBayClasses.h"
#include "tessel/audio/ZAudioBlend.h"
#include "tessel/audio/ZAudioEDL.h"
#include "tessel/audioviews/ZAudioOverview.h"
#include "tessel/audioviews/ZAudioViewClasses.h"
#include "tessel/audioviews/ZAudioWaveformView.h"
#include "tessel/app/ZClassRegistry.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZTransactionManager.h"
#include "tessel/documents/ZAppAudioDocument.h"
#include "tessel/documents/ZDocumentClasses.h"
#include "tessel/elements/ZElement.h"
#include "tessel/views/ZWindow.h"
#include "tessel/views/ZWindowMgr.h"
#include "tests/tessel/support/object_test_support.h"
#include "tests/tessel/support/one_window_app.h"
#include "tests/tessel/support/recording_host.h"
#include "tests/tessel/support/tessel_test_app.h"
#include "zdsp/common/ZBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cairo.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace waveform_test
{

namespace input = platform::toolbox::test;
using namespace tessel_test::objects;

constexpr int64_t kRate = 44100;
constexpr int64_t kTenMinutes = 10 * 60 * kRate; // 26,460,000 frames
constexpr int64_t kSegment = 1000000;            // frames of one loudness step of the tone

// A 441 Hz tone (a period of exactly 100 frames) whose loudness steps every million frames, different
// per channel, with silent steps. Frame f of channel c is Amplitude(f, c) * sin(2 pi (f mod 100) / 100),
// so over any whole period its extremes are exactly +-Amplitude (at f mod 100 = 25 and 75).
// The overview reads it through Peek; Hold() keeps every read waiting (an overview that stays in
// progress) until Release(); Fail() makes reads throw (an unreadable file).
class ToneData : public orvel::ZAudioData
{
public:
    ToneData(int64_t frames, long channels) : ZAudioData(float(kRate), channels, 2), mFrames(frames) {}
    ~ToneData() override { Release(); }

    static float Amplitude(int64_t frame, long channel)
    {
        const int64_t step = frame / kSegment;
        if (channel == 0 && step % 7 == 5)
            return 0.0f;
        const int64_t k = (step * (channel == 0 ? 7 : 4) + channel * 3) % 9;
        return 0.1f + 0.8f * float(k) / 8.0f;
    }
    static float Value(int64_t frame, long channel)
    {
        const double phase = double(frame % 100) / 100.0 * 2.0 * M_PI;
        return Amplitude(frame, channel) * float(std::sin(phase));
    }

    int64_t GetTotalFrames() const override { return mFrames; }
    int64_t GetPosition() const override { return mPosition; }
    void SetPosition(int64_t frame) override { mPosition = std::clamp<int64_t>(frame, 0, mFrames); }
    unsigned long ReadBufferArray(orvel::ZBuffer** buffers, long count, unsigned long frames,
                                  int64_t position) override
    {
        if (position >= 0)
            SetPosition(position);
        const unsigned long got = PeekBufferArray(buffers, count, frames, mPosition);
        mPosition += got;
        return got;
    }
    unsigned long PeekBufferArray(orvel::ZBuffer** buffers, long count, unsigned long frames,
                                  int64_t position) override
    {
        mPeeks++;
        while (mHold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (mFail.load())
            throw orvel::ZException(-1, orvel::ZString("unreadable"), orvel::ZString(__FILE__), __LINE__);
        const unsigned long got = (unsigned long)std::clamp<int64_t>(mFrames - position, 0, int64_t(frames));
        for (long c = 0; c < count; c++)
        {
            float* d = buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < frames; i++)
                d[i] = i < got ? Value(position + int64_t(i), c) : 0.0f;
        }
        return got;
    }

    void Hold() { mHold.store(true); }
    void Release() { mHold.store(false); }
    void Fail() { mFail.store(true); }
    long Peeks() const { return mPeeks.load(); }

private:
    int64_t mFrames;
    int64_t mPosition = 0;
    std::atomic<bool> mHold{false};
    std::atomic<bool> mFail{false};
    std::atomic<long> mPeeks{0};
};

class AudioViewsApp : public tessel_test::TestPlugin
{
public:
    AudioViewsApp()
    {
        orvel::RegisterSignalBayClasses(ClassRegistry());
        orvel::RegisterAudioClasses(ClassRegistry());
        orvel::RegisterDocumentClasses(ClassRegistry());
        orvel::RegisterViewClasses(ClassRegistry());
        orvel::RegisterAudioViewClasses(ClassRegistry());
    }
};

inline boost::shared_ptr<orvel::ZElement> Position(const char* name, int64_t value, orvel::ZLooper* looper)
{
    boost::shared_ptr<orvel::ZElement> e(new orvel::ZElement(name, orvel::ZPOS, looper));
    e->SetPosRange(0, std::numeric_limits<int64_t>::max());
    e->SetZPos(value, true);
    return e;
}

// An audio document with the elements the views bind to, over an edit list of `source` (none when
// null): play position, view range 0 .. length, an empty selection at 0 with one unselected channel
// choice per channel, the pending flag and the edit-list state.
inline boost::shared_ptr<orvel::ZAppAudioDocument> MakeAudioDocument(orvel::ZLooper* looper,
                                                                     boost::shared_ptr<orvel::ZAudioData> source,
                                                                     long channels = 2)
{
    boost::shared_ptr<orvel::ZAppAudioDocument> document(
        new orvel::ZAppAudioDocument(ReadXML("<document name=\"audio\"/>"), looper));
    const int64_t length = source ? source->GetTotalFrames() : 0;
    document->AddChildElement(Position("PlayInfoPosition", 0, looper));
    document->AddChildElement(Position("ViewInfoBegin", 0, looper));
    document->AddChildElement(Position("ViewInfoEnd", length, looper));
    document->AddChildElement(Position("SelectionInfoBegin", 0, looper));
    document->AddChildElement(Position("SelectionInfoEnd", 0, looper));
    boost::shared_ptr<orvel::ZElement> flags(new orvel::ZElement("SelectionInfoChannels", orvel::ZDISCRETE, looper));
    for (long c = 0; c < channels; c++)
        flags->AddDiscreteValue<bool>(Str("Channel"), false);
    document->AddChildElement(flags);
    boost::shared_ptr<orvel::ZElement> pending(new orvel::ZElement("SelectionInfoPending", orvel::ZDISCRETE, looper));
    pending->AddDiscreteValue(Str("idle"));
    pending->AddDiscreteValue(Str("pending"));
    document->AddChildElement(pending);
    document->AddChildElement(Position("EdlAlteredState", 0, looper));
    if (source)
        document->SetAudioEDL(boost::shared_ptr<orvel::ZAudioEDL>(new orvel::ZAudioEDL(source)));
    return document;
}

inline boost::shared_ptr<orvel::ZElement> Find(const boost::shared_ptr<orvel::ZAppAudioDocument>& document,
                                               const char* name)
{
    boost::shared_ptr<orvel::ZElement> e;
    document->GetElement(orvel::ZString(name), e);
    return e;
}

inline std::vector<bool> Flags(const boost::shared_ptr<orvel::ZElement>& channels)
{
    std::vector<bool> flags;
    for (long i = 0; i < channels->CountDiscreteValues(); i++)
    {
        bool flag = false;
        channels->GetDiscreteData<bool>(i, flag);
        flags.push_back(flag);
    }
    return flags;
}

inline bool IsTargetOf(const boost::shared_ptr<orvel::ZElement>& element, const void* handler)
{
    for (long i = 0; i < element->CountTargets(); i++)
        if (element->Target(i) == handler)
            return true;
    return false;
}

// A snapshot of the screen, read back as pixels.
class Snapshot
{
public:
    Snapshot()
    {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("waveform_snapshot_" + std::to_string(getpid()) + ".png"))
                                     .string();
        EXPECT_TRUE(input::SaveScreenPNG(path));
        mSurface = cairo_image_surface_create_from_png(path.c_str());
        std::filesystem::remove(path);
        mData = cairo_image_surface_get_data(mSurface);
        mStride = cairo_image_surface_get_stride(mSurface);
        mWidth = cairo_image_surface_get_width(mSurface);
        mHeight = cairo_image_surface_get_height(mSurface);
    }
    ~Snapshot() { cairo_surface_destroy(mSurface); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Red, green and blue of the screen pixel; black outside the screen.
    void RGB(int x, int y, int& r, int& g, int& b) const
    {
        r = g = b = 0;
        if (!mData || x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            return;
        const uint32_t p = *reinterpret_cast<const uint32_t*>(mData + size_t(y) * size_t(mStride) + size_t(x) * 4);
        r = int((p >> 16) & 0xff);
        g = int((p >> 8) & 0xff);
        b = int(p & 0xff);
    }
    bool Is(int x, int y, int r, int g, int b) const
    {
        int pr, pg, pb;
        RGB(x, y, pr, pg, pb);
        return pr == r && pg == g && pb == b;
    }

private:
    cairo_surface_t* mSurface = nullptr;
    unsigned char* mData = nullptr;
    int mStride = 0;
    int mWidth = 0;
    int mHeight = 0;
};

// The window of the tests: `width` x `height` at (100, 80) on the screen over a white backdrop,
// holding `subviews`, opened for an audio document that the test makes before Open().
class AudioViewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        tessel_test::LoadTestBundle();
        app.reset(new AudioViewsApp);
    }
    void TearDown() override
    {
        if (tone)
            tone->Release();
        window.reset();
        app.reset();
        host.reset();
        document.reset();
        input::Reset();
    }

    void Open(const std::string& subviews, int width, int height)
    {
        const std::string w = std::to_string(width), h = std::to_string(height);
        const std::string setup =
            "<app title=\"Audio Views Test\" identifier=\"com.example.tesseltest\">"
            "<windowmanager name=\"apps windows\"><documenttypes>"
            "<documenttype winname=\"main\" show=\"true\"/></documenttypes><windowtypes>"
            "<windowtype name=\"main\" class=\"ZWindowClass\" title=\"Main\" closestyle=\"doc\">"
            "<rect left=\"100\" top=\"80\" width=\"" + w + "\" height=\"" + h + "\"/><subviews>"
            "<view class=\"ZViewClass\" name=\"backdrop\" fill=\"true\">"
            "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" + w + "\" height=\"" + h + "\"/>"
            "<bgcolor red=\"255\" green=\"255\" blue=\"255\"/></view>" +
            subviews + "</subviews></windowtype></windowtypes></windowmanager></app>";
        ASSERT_NO_FATAL_FAILURE(
            tessel_test::BuildAndOpenWindow(*app, "audioviews_window.xml", setup, document, host, window));
        Settle();
    }

    void Settle()
    {
        app->ProcessAllMessages();
        input::RunUntilIdle(0.2);
        app->ProcessAllMessages();
        input::RunUntilIdle(0.2);
    }

    // Runs the event loop and the application's queue for that long, timers included (RunUntilIdle
    // returns as soon as no timer is due at that moment).
    void RunFor(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            app->ProcessAllMessages();
            input::RunUntilIdle(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        app->ProcessAllMessages();
    }

    // Settles until the document's overviews are complete and drawn (at most a minute).
    void SettleUntilOverviewsComplete()
    {
        auto edl = document->GetAudioEDL();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (edl->GetReduxPercentDone() < 1.0f && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Settle();
        }
        ASSERT_GE(edl->GetReduxPercentDone(), 1.0f);
        // The progress timer's next tick draws the waveform of every view of the window.
        std::vector<orvel::ZAudioWaveformView*> views;
        for (const char* name : {"wave", "strip", "a", "b"})
        {
            boost::shared_ptr<orvel::ZView> found;
            if (window->FindView(found, name))
                if (auto* v = dynamic_cast<orvel::ZAudioWaveformView*>(found.get()))
                    views.push_back(v);
        }
        auto drawn = [&]() {
            for (auto* v : views)
                if (v->ProgressTimerRunning() || !v->HasWaveformImage())
                    return false;
            return true;
        };
        for (int i = 0; i < 100 && !drawn(); i++)
            RunFor(0.05);
        ASSERT_TRUE(drawn());
        Settle();
    }

    template <typename T> T* View(const char* name)
    {
        boost::shared_ptr<orvel::ZView> found;
        EXPECT_TRUE(window->FindView(found, name)) << name;
        T* view = dynamic_cast<T*>(found.get());
        EXPECT_NE(view, nullptr) << name;
        return view;
    }

    // A window content point on the screen.
    Point At(int x, int y) const
    {
        const orvel::ZPoint origin = window->ScreenLocation();
        return Point{int16_t(origin.y + y), int16_t(origin.x + x)};
    }
    orvel::ZPoint Origin() const { return window->ScreenLocation(); }

    std::unique_ptr<AudioViewsApp> app;
    boost::shared_ptr<orvel::ZAppAudioDocument> document;
    boost::shared_ptr<orvel::ZWindow> window;
    boost::shared_ptr<tessel_test::RecordingHost> host;
    boost::shared_ptr<ToneData> tone;
};

} // namespace waveform_test
