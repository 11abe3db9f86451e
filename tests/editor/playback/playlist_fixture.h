#pragma once
// A playlist laid out by hand over test documents: each event names its document's window and its
// door places it on the timeline, as the model's synchronisation leaves them. Played through the queue
// and the null device like a document (playback_fixture.h).

#include "editor/playback/playback.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playback/aps_plrender.h"
#include "platform/toolbox/MacWindows.h"
#include "tests/editor/playback/playback_fixture.h"

#include <memory>
#include <vector>

class PlaylistPlaybackTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        mEvents.reserve(16);
        mDoors.reserve(16);
        ThePlayback().render.gPLAuditioning = 0;
        ThePlayback().render.gPLAuditionKind = 0;
        ThePlayback().render.gAuditionWithRoll = 0;
    }

    void TearDown() override
    {
        if (currPL)
            currPL->auditionLoop = 0;
        PlaybackTest::TearDown(); // empties the queue
        currPL = nullptr;
        ThePlayback().render.gPLAuditioning = 0;
        ThePlayback().render.gPLAuditionKind = 0;
        for (int16_t i = 0; i < numRURWin; ++i)
            if (gafmWin[i].window)
            {
                DisposeWindow(gafmWin[i].window);
                gafmWin[i].window = nullptr;
            }
    }

    // An empty playlist of this depth and rate, made the open one.
    PlaylistRecord* NewPlaylist(int16_t bits, float rate = 44100.0f)
    {
        mEvents.clear();
        mDoors.clear();
        mRecord = std::make_unique<PlaylistRecord>();
        mTimeline = std::make_unique<SDControl>();
        mRecord->bits = bits;
        mRecord->rate = rate;
        mRecord->timeline = mTimeline.get();
        mTimeline->sampleRate = rate;
        Relink();
        currPL = mRecord.get();
        return currPL;
    }

    // A document of the file with a window, as the events name their documents.
    RURWin* WindowedDocument(RURFile* file)
    {
        RURWin* w = Document(file);
        Rect content{60, 40, 460, 680};
        EXPECT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
            noErr);
        return w;
    }

    // Appends an event playing document frames from sourceIn onwards on timeline frames doorStart to
    // doorEnd, at this gain, with these fades (null: none) and track start at the door's start.
    PlaylistEvent& AddEvent(RURWin* doc, double doorStart, double doorEnd, double sourceIn, double gain,
                            const Envelope* fadeIn = nullptr, const Envelope* fadeOut = nullptr)
    {
        PlaylistEvent e{};
        e.sourceWindow = doc->window;
        e.gain = gain;
        e.start = doorStart / mRecord->rate;
        e.end = doorEnd / mRecord->rate;
        e.sourceStart = sourceIn;
        e.sourceEnd = sourceIn + (doorEnd - doorStart);
        e.fadeIn = const_cast<Envelope*>(fadeIn);
        e.fadeOut = const_cast<Envelope*>(fadeOut);
        mEvents.push_back(e);
        SDDoor d{};
        d.start = doorStart;
        d.end = doorEnd;
        d.sourceStart = sourceIn;
        d.sourceEnd = e.sourceEnd;
        mDoors.push_back(d);
        Relink();
        return mEvents.back();
    }

    SDDoor& Door(int i) { return mDoors[size_t(i)]; }

    // A straight line from (0, from) to (1, to).
    const Envelope* Ramp(float from, float to)
    {
        auto e = std::make_unique<Envelope>();
        NewEnvelope(e.get());
        NewSegment(e.get(), 0.0f, from);
        NewSegment(e.get(), 1.0f, to);
        mEnvelopes.push_back(std::move(e));
        return mEnvelopes.back().get();
    }

    // A file whose every sample is value.
    RURFile* Constant(int16_t bits, int16_t channels, int32_t frames, int32_t value)
    {
        RURFile* f = MakeSignal(bits, channels, frames);
        const int width = bits <= 16 ? 2 : 4;
        std::vector<char> buf(size_t(frames) * channels * width);
        for (size_t i = 0; i < size_t(frames) * channels; ++i)
            Put(buf.data() + i * width, width, value);
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, frames, buf.data()));
        return f;
    }

    // Queues the playlist from start to end and plays the queue; the device's stereo frames.
    std::vector<int16_t> PlayPlaylist(int32_t start, int32_t end)
    {
        EXPECT_EQ(RUR_AQAdd(currPL, start, end, 0, 1.0f, -1, -1), 0);
        return RunQueue();
    }

private:
    // The record's handles point at the fixture's arrays.
    void Relink()
    {
        mEventsPtr = reinterpret_cast<Ptr>(mEvents.data());
        mDoorsPtr = reinterpret_cast<Ptr>(mDoors.data());
        mRecord->events = &mEventsPtr;
        mRecord->eventCount = int16_t(mEvents.size());
        mTimeline->doors = &mDoorsPtr;
        mTimeline->doorCount = int16_t(mDoors.size());
    }

    std::unique_ptr<PlaylistRecord> mRecord;
    std::unique_ptr<SDControl> mTimeline;
    std::vector<PlaylistEvent> mEvents;
    std::vector<SDDoor> mDoors;
    std::vector<std::unique_ptr<Envelope>> mEnvelopes;
    Ptr mEventsPtr = nullptr;
    Ptr mDoorsPtr = nullptr;
};
