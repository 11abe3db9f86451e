// The Audio menu's transport items on a document, played through the queue and the headless null
// device: what each item queues (start, end, loop), what plays, and how stopping, pausing, rewinding
// and fast forwarding leave the selection.

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/documents/rur_markers.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_transport.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_handlers.h"
#include "editor/windows/rur_transport_window.h"
#include "editor/windows/rur_win_open.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playback/playback_fixture.h"

#include <cstdio>

namespace
{
constexpr int32_t kLength = 3 * 44100;

class TransportMenu : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        w = Document(MakeSignal(16, 2, kLength));
        ChangeCurrRURWin(int16_t(w - gafmWin));
        ThePreferences().prerollTime = 100;  // 4410 frames at 44.1 kHz
        ThePreferences().postrollTime = 200; // 8820 frames
    }
    void TearDown() override
    {
        kbdSHIFT = kbdOPT = kbdCTL = kbdCMD = 0;
        SPACE_HELD = 0;
        PlaybackTest::TearDown();
    }
    void Clear()
    {
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        SPACE_HELD = 0;
        kbdSHIFT = kbdOPT = kbdCTL = kbdCMD = 0;
    }
    RURWin* w = nullptr;
};

} // namespace

// Play Selection plays exactly the selection's frames.
TEST_F(TransportMenu, PlaySelectionPlaysTheSelection)
{
    w->selStart = 300;
    w->selEnd = 5300;
    DoAudioMenu(3);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    const auto played = RunQueue();
    ASSERT_EQ(played.size(), size_t(2 * 5000));
    for (int32_t k = 0; k < 5000; ++k)
    {
        ASSERT_EQ(played[size_t(2 * k)], int16_t(Value(300 + k, 0, 16))) << k;
        ASSERT_EQ(played[size_t(2 * k + 1)], int16_t(Value(300 + k, 1, 16))) << k;
    }
}

// After an earlier play from an insertion point was stopped, with a marker there, the play position,
// the Transport's time and the drawn time all left at that frame, a selection made elsewhere (as the
// mouse leaves it: the click's frame in gPosition) plays from its own start to its own end.
TEST_F(TransportMenu, PlaySelectionIgnoresWhereAnEarlierPlayWas)
{
    constexpr int32_t kEarlier = 2000, kStart = 9000, kEnd = 14000;
    ASSERT_GE(RUR_NewMarker(w, kEarlier, "here", true, true), 0);
    w->selStart = w->selEnd = kEarlier;
    DoAudioMenu(3);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    RUR_TaskManager();
    DoAudioMenu(1); // Stop+Rewind while playing: stops, the insertion point stays
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(w->selStart, kEarlier);
    RUR_DisposeSoundChannel();
    std::remove(mCapture.c_str());
    ThePlayback().queue.gPosition = kEarlier;
    ThePlayback().transport.lastTimeDrawn = kEarlier;
    WT_UpdateTime(kEarlier, 44100);

    w->selStart = kStart;
    w->selEnd = kEnd;
    ThePlayback().queue.gPosition = kStart;
    DoAudioMenu(3);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, kStart);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, kEnd);
    const auto played = RunQueue();
    ASSERT_EQ(played.size(), size_t(2 * (kEnd - kStart)));
    for (int32_t k = 0; k < kEnd - kStart; ++k)
    {
        ASSERT_EQ(played[size_t(2 * k)], int16_t(Value(kStart + k, 0, 16))) << k;
        ASSERT_EQ(played[size_t(2 * k + 1)], int16_t(Value(kStart + k, 1, 16))) << k;
    }
}

// What each play item queues, by the menu's rules.
TEST_F(TransportMenu, EachPlayItemQueuesItsRange)
{
    // The loop's markers: 1500 and 1800.
    RUR_MakeLoop(w, 1500, 1800);
    RUR_SortMarkers(w);
    const int32_t loopStart = FindMarker(w, w->loops[0].startMarkerID);
    const int32_t loopEnd = FindMarker(w, w->loops[0].endMarkerID);
    struct Case
    {
        const char* name;
        int16_t item;
        int32_t selStart, selEnd;
        bool loop; // the document plays with its loop
        uint8_t shift, option, control, command;
        int32_t wantStart, wantEnd;
        bool wantLoop;
    };
    const Case kCases[] = {
        {"Play Selection", 3, 1000, 2000, false, 0, 0, 0, 0, 1000, 2000, false},
        {"Play Selection, insertion point", 3, 1000, 1000, false, 0, 0, 0, 0, 1000, kLength, false},
        {"Play Selection with Shift", 3, 1000, 2000, false, 1, 0, 0, 0, 1000, kLength, false},
        {"Play Selection, loop", 3, 1000, 2000, true, 0, 0, 0, 0, 1000, kPlayUntilStopped, true},
        {"Play Selection, loop, Option", 3, 1000, 2000, true, 0, 1, 0, 0, 1000, 2000, true},
        // Pre-roll 4410 and post-roll 8820 frames around the selection; never before frame 0.
        {"Play with Auditioning", 4, 10000, 12000, false, 0, 0, 0, 0, 5590, 20820, false},
        {"Play with Auditioning at the start", 4, 1000, 2000, false, 0, 0, 0, 0, 0, 10820, false},
        {"Play Selection with Control", 3, 10000, 12000, false, 0, 0, 1, 0, 5590, 20820, false},
        {"Play+Pause", 2, 1000, 2000, false, 0, 0, 0, 0, 1000, 2000, false},
        {"Play+Pause, insertion point", 2, 1000, 1000, false, 0, 0, 0, 0, 1000, kLength, false},
        {"Play+Pause with Command", 2, 1000, 2000, false, 0, 0, 0, 1, 1000, kLength, false},
        {"Play+Pause, loop, start before its end", 2, 1000, 2000, true, 0, 0, 0, 0, 1000, kPlayUntilStopped,
         true},
        {"Play+Pause, loop, start after its end", 2, 1900, 2000, true, 0, 0, 0, 0, 1900, 2000, false},
        {"Stop & Extend Selection while idle", 5, 1000, 2000, false, 0, 0, 0, 0, 1000, kLength, false},
    };
    for (const Case& c : kCases)
    {
        Clear();
        w->selStart = c.selStart;
        w->selEnd = c.selEnd;
        w->loopPlayback = c.loop;
        kbdSHIFT = c.shift, kbdOPT = c.option, kbdCTL = c.control, kbdCMD = c.command;
        DoAudioMenu(c.item);
        ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1) << c.name;
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, c.wantStart) << c.name;
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, c.wantEnd) << c.name;
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopStartMarker, c.wantLoop ? loopStart : -1) << c.name;
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopEndMarker, c.wantLoop ? loopEnd : -1) << c.name;
        EXPECT_EQ(w->selStart, c.selStart) << c.name; // playing leaves the selection
    }
    Clear();
}

// While Play+Pause holds the Space flag, the play items do nothing; the stop items still act.
TEST_F(TransportMenu, OnlyTheStopItemsActWhileSpaceHoldsPlayback)
{
    w->selStart = 1000;
    w->selEnd = 100000;
    DoAudioMenu(2);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    ASSERT_EQ(SPACE_HELD, 1);
    for (int16_t item : {2, 3, 4, 6})
        DoAudioMenu(item);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 1000);
    DoAudioMenu(1);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

// Stop+Rewind while playing stops and leaves the selection; chosen again it rewinds to frame 0. Fast
// Forward puts the insertion point on the last frame. Play+Pause while playing asks the entry to end.
TEST_F(TransportMenu, StopRewindFastForwardAndPause)
{
    w->selStart = 1000;
    w->selEnd = 100000;
    DoAudioMenu(3);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    DoAudioMenu(1);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(w->selStart, 1000);
    EXPECT_EQ(w->selEnd, 100000);

    DoAudioMenu(1);
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 0);

    DoAudioMenu(6);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(w->selStart, kLength - 1);
    EXPECT_EQ(w->selEnd, kLength - 1);

    w->selStart = w->selEnd = 1000;
    DoAudioMenu(3);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    SPACE_HELD = 0;
    DoAudioMenu(2);
    EXPECT_EQ(ThePlayback().queue.audio_Q[ThePlayback().queue.currAQ].state, 4);
    EXPECT_EQ(w->selStart, w->selEnd); // the insertion point went to where it stopped
    RunQueue();
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

// Return stops (and, with nothing playing, rewinds); Shift-Return with nothing playing plays from the
// selection start to the document's end.
TEST_F(TransportMenu, ReturnStopsAndShiftReturnPlaysOn)
{
    auto key = [](EventModifiers modifiers)
    {
        EventRecord e{keyDown, uint32_t(36) << 8 | 13u, 0, Point{0, 0}, modifiers};
        RUR_HandleKey(&e);
    };
    w->selStart = 2000;
    w->selEnd = 3000;
    key(shiftKey);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 2000);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, kLength);
    key(0);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(w->selStart, 2000); // stopping leaves a selection as it was
    key(0);
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 0);
}

namespace
{
void PressKey(uint8_t code, EventModifiers modifiers)
{
    EventRecord e{keyDown, uint32_t(code) << 8, 0, Point{0, 0}, modifiers};
    RUR_HandleKey(&e);
}

} // namespace

// Tab steps the selection to the next span between the document's boundaries (its start, its markers,
// its end), Option-Tab to the previous one; Shift keeps the start (stepping on) or the end (stepping
// back). Markers at 30000 (twice) and 60000 in a document of 132300 frames.
TEST_F(TransportMenu, TabStepsTheSelectionFromMarkerToMarker)
{
    RUR_NewMarker(w, 60000, "b", true, true);
    RUR_NewMarker(w, 30000, "a", true, true);
    RUR_NewMarker(w, 30000, "a2", true, true);
    struct Case
    {
        const char* name;
        EventModifiers modifiers;
        int32_t sel[2], want[2];
    };
    const Case kCases[] = {
        {"from the start", 0, {0, 0}, {0, 30000}},
        // the end at the doubled marker: the span goes on to the next boundary after it
        {"from the first marker", 0, {0, 30000}, {30000, 60000}},
        {"inside a span", 0, {40000, 40000}, {30000, 60000}},
        {"to the end", 0, {60000, 60000}, {60000, kLength}},
        {"round from the end", 0, {60000, kLength}, {0, 30000}},
        {"Shift keeps the start", shiftKey, {0, 30000}, {0, 60000}},
        {"Option back to the start", optionKey, {30000, 60000}, {0, 30000}},
        {"Option round from the start", optionKey, {0, 30000}, {60000, kLength}},
        {"Option from the end", optionKey, {60000, kLength}, {30000, 60000}},
        {"Option-Shift keeps the end", optionKey | shiftKey, {60000, kLength}, {30000, kLength}},
    };
    for (const Case& c : kCases)
    {
        w->selStart = c.sel[0];
        w->selEnd = c.sel[1];
        PressKey(48, c.modifiers);
        EXPECT_EQ(w->selStart, c.want[0]) << c.name;
        EXPECT_EQ(w->selEnd, c.want[1]) << c.name;
        EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0) << c.name; // Tab only selects
    }
}

// Page Up steps to the next span and Page Down to the previous one, each then playing that span.
TEST_F(TransportMenu, PageKeysStepAndPlayTheSpan)
{
    RUR_NewMarker(w, 30000, "a", true, true);
    RUR_NewMarker(w, 60000, "b", true, true);
    struct Case
    {
        const char* name;
        uint8_t code;
        int32_t sel[2], want[2];
    };
    const Case kCases[] = {
        {"Page Up", 116, {0, 30000}, {30000, 60000}},
        {"Page Down", 121, {30000, 60000}, {0, 30000}},
    };
    for (const Case& c : kCases)
    {
        Clear();
        w->selStart = c.sel[0];
        w->selEnd = c.sel[1];
        PressKey(c.code, 0);
        EXPECT_EQ(w->selStart, c.want[0]) << c.name;
        EXPECT_EQ(w->selEnd, c.want[1]) << c.name;
        ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1) << c.name;
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, c.want[0]) << c.name;
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, c.want[1]) << c.name;
    }
}

// A number key makes the document of that place in the Window menu the current one and plays it
// from its first frame to its end; Shift-1 is the MIDI panic and changes no document.
TEST_F(TransportMenu, NumberKeysBringADocumentForwardAndPlayIt)
{
    constexpr int32_t kSecondLength = 5000;
    RURWin* second = Document(MakeSignal(16, 1, kSecondLength));
    w->noDisplay = second->noDisplay = 0; // both listed in the Window menu
    const int16_t first = int16_t(w - gafmWin);
    ChangeCurrRURWin(first);
    PressKey(19, 0); // "2"
    EXPECT_EQ(currRURWin, int16_t(second - gafmWin));
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 0);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, kSecondLength);
    Clear();
    PressKey(18, shiftKey); // Shift-1
    EXPECT_EQ(currRURWin, int16_t(second - gafmWin));
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    PressKey(18, 0); // "1"
    EXPECT_EQ(currRURWin, first);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, kLength);
}

// The Transport's "Use Loop in Playback" button turned on for a document with a selection and no loop
// makes the loop over the selection, as the Options menu's item does: Play Selection and Play+Pause
// then loop it until stopped (they played the selection once, the button lit over nothing to loop).
// Turned off, the loop stays and plays no more.
TEST_F(TransportMenu, TheLoopButtonLoopsTheSelection)
{
    ASSERT_EQ(w->loopCount, 0);
    w->selStart = 1000;
    w->selEnd = 2000;
    myTransportTBCB(kTransportLoopInPlayback, 0, ThePlayback().transport.gTransportTB, kKTBOn);
    EXPECT_EQ(w->loopPlayback, 1);
    ASSERT_EQ(w->loopCount, 1);
    const int32_t loopStart = FindMarker(w, w->loops[0].startMarkerID);
    const int32_t loopEnd = FindMarker(w, w->loops[0].endMarkerID);
    ASSERT_GE(loopStart, 0);
    ASSERT_GE(loopEnd, 0);
    EXPECT_EQ(w->markers[loopStart].position, 1000);
    EXPECT_EQ(w->markers[loopEnd].position, 2000);
    for (int16_t item : {3, 2}) // Play Selection, Play+Pause
    {
        SCOPED_TRACE(item);
        Clear();
        DoAudioMenu(item);
        ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 1000);
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, kPlayUntilStopped);
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopStartMarker, loopStart);
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopEndMarker, loopEnd);
    }
    Clear();
    myTransportTBCB(kTransportLoopInPlayback, 0, ThePlayback().transport.gTransportTB, kKTBOff);
    EXPECT_EQ(w->loopPlayback, 0);
    EXPECT_EQ(w->loopCount, 1);
    DoAudioMenu(3);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, 2000);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopStartMarker, -1);
    Clear();
}
