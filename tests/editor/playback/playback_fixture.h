#pragma once
// Plays a document's frames through the queue, the idle pump and the Sound Manager channel on the
// headless null device, and reads back what the device played from its capture file.

#include "editor/common/rur_task.h"
#include "editor/driver/rur_devices.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/prefs/rur_prefs.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/play_queue_access.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

class PlaybackTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        gSoundOutputDevice = kDefaultSoundOutput;
        mCapture = PathOf("played.raw");
        setenv("ZEPH_SOUND_CAPTURE", mCapture.c_str(), 1);
        ThePreferences().OurVolume = 7;
    }

    void TearDown() override
    {
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        RUR_DisposeSoundChannel();
        unsetenv("ZEPH_SOUND_CAPTURE");
        EditorTest::TearDown();
    }

    // A document of the file with both channels selected, as a newly opened window has them.
    RURWin* Document(RURFile* file)
    {
        RURWin* w = MakeDocument(file);
        w->selChannel = 2;
        return w;
    }

    struct Request
    {
        int32_t start, end;
        int16_t direction = 0;
        float rate = 1.0f;
        int32_t loopStart = -1, loopEnd = -1;
        // Stop it from the main thread once the device has played this many frames (0: play to its
        // end): a count of frames, not a time, so that a slow machine hears as much as a fast one.
        int32_t stopAfterFrames = 0;
    };

    // Queues the request and plays the queue (RunQueue).
    std::vector<int16_t> Play(RURWin* w, const Request& r)
    {
        EXPECT_EQ(RUR_AQAdd(w, r.start, r.end, r.direction, r.rate, r.loopStart, r.loopEnd), 0);
        return RunQueue(r.stopAfterFrames);
    }

    // Runs the idle pump until the queue is empty (stopping its first entry once the capture holds
    // stopAfterFrames frames when that is not 0; at most 60 seconds), closes the device and returns
    // the interleaved stereo frames it played.
    std::vector<int16_t> RunQueue(int32_t stopAfterFrames = 0)
    {
        const auto began = std::chrono::steady_clock::now();
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_TaskManager();
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            const bool heard = stopAfterFrames > 0 && CapturedFrames() >= size_t(stopAfterFrames);
            if (heard || elapsed > 60)
            {
                EXPECT_TRUE(heard) << (stopAfterFrames > 0 ? "too few frames played"
                                                           : "playback did not end");
                RUR_AQStop(0);
                RUR_AQDelete(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        RUR_DisposeSoundChannel();
        std::vector<int16_t> frames;
        if (std::FILE* f = std::fopen(mCapture.c_str(), "rb"))
        {
            int16_t pair[2];
            while (std::fread(pair, 4, 1, f) == 1)
                frames.insert(frames.end(), pair, pair + 2);
            std::fclose(f);
        }
        return frames;
    }

    // The frames the device has written to its capture so far (it flushes each write).
    size_t CapturedFrames() const
    {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(mCapture, error);
        return error ? 0 : size_t(bytes / 4);
    }

    // Waits until the capture holds at least frames frames (at most 60 seconds); false when it never
    // did. The device plays in real time: waiting for what it played, not for a time, keeps a loaded
    // machine from hearing less.
    bool WaitForCapture(size_t frames) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CapturedFrames() < frames)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::string mCapture;
};
