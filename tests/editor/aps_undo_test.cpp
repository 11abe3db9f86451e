// Whole-playlist undo and redo over real documents: each recorded change can be undone back to every
// earlier state and redone forward again; a new change drops the redo steps; the history is bounded.

#include "editor/playback/playback.h"
#include "editor/playlist/aps_edit.h"
#include "playlist_fixture.h"
#include "tests/editor/play_queue_access.h"

#include <string>
#include <vector>

namespace
{

// What a state of the playlist looks like, as far as undo restores it.
struct State
{
    std::vector<std::string> names;
    std::vector<double> starts, ends, sourceEnds;
    std::vector<std::vector<float>> fadeInLevels;
    std::vector<int32_t> gaps;
    std::vector<uint8_t> emphasis;
    std::vector<std::string> isrc;
    bool operator==(const State&) const = default;
};

State Capture(const PlaylistRecord* p)
{
    State s;
    for (int16_t i = 0; i < p->eventCount; ++i)
    {
        const PlaylistEvent* e = APS_GetEvent(p, i);
        const SDDoor* d = SD_GetDoor(p->timeline, i);
        s.names.push_back(e->name);
        s.starts.push_back(d->start);
        s.ends.push_back(d->end);
        s.sourceEnds.push_back(d->sourceEnd);
        std::vector<float> levels;
        if (e->fadeIn)
            for (const EnvelopeSegment& point : e->fadeIn->points)
                levels.push_back(point.level);
        s.fadeInLevels.push_back(levels);
        s.gaps.push_back(e->gap);
        s.emphasis.push_back(e->emphasis);
        s.isrc.push_back(e->trackCDText ? std::string(reinterpret_cast<const char*>(e->trackCDText->code + 1),
                                                      e->trackCDText->code[0])
                                        : "");
    }
    return s;
}

std::string UndoText(const PlaylistRecord* p, bool* enabled = nullptr)
{
    char undo[64], redo[64];
    Boolean u = false, r = false;
    APS_UndoMenuTexts(p, undo, redo, sizeof undo, &u, &r);
    if (enabled)
        *enabled = u;
    return undo;
}

std::string RedoText(const PlaylistRecord* p, bool* enabled = nullptr)
{
    char undo[64], redo[64];
    Boolean u = false, r = false;
    APS_UndoMenuTexts(p, undo, redo, sizeof undo, &u, &r);
    if (enabled)
        *enabled = r;
    return redo;
}

} // namespace

TEST_F(PlaylistTest, UndoAndRedoStepThroughEveryRecordedState)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    bool enabled = true;
    EXPECT_EQ(UndoText(p, &enabled), "Undo"); // nothing to undo right after creation
    EXPECT_FALSE(enabled);
    APS_Undo(p, true);
    EXPECT_EQ(p->eventCount, 0);

    // Four changes of different kinds, each recorded as its operation records it.
    std::vector<State> states{Capture(p)};
    ASSERT_EQ(Add(p, w, Region(w, 0, 1000, "a")), 1);
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    states.push_back(Capture(p));
    ASSERT_EQ(Add(p, w, Region(w, 1000, 3000, "b")), 1);
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    states.push_back(Capture(p));
    // In-place edits of the event: gap, emphasis, ISRC and the fade-in's shape.
    PlaylistEvent* b = APS_GetEvent(p, 1);
    b->gap = 4410;
    b->emphasis = 1;
    std::memcpy(b->trackCDText->code, "\x0c" "USRC17607839", 13);
    b->fadeIn->points[0].level = 0.5f;
    APS_PlaylistMakeUndoable(p, "Edit Gap", 0, 0);
    states.push_back(Capture(p));
    APS_DeletePlaylistEvent(p, 0);
    APS_PlaylistMakeUndoable(p, "Delete Playlist Events", 0, 0);
    states.push_back(Capture(p));
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(UndoText(p), "Undo Delete Playlist Events");

    for (int i = 3; i >= 0; --i)
    {
        SCOPED_TRACE(i);
        APS_Undo(p, true);
        EXPECT_EQ(Capture(p), states[size_t(i)]);
    }
    EXPECT_EQ(UndoText(p, &enabled), "Undo");
    EXPECT_FALSE(enabled);
    APS_Undo(p, true); // past the first state: nothing
    EXPECT_EQ(Capture(p), states[0]);
    for (int i = 1; i <= 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(RedoText(p, &enabled) != "Redo");
        APS_Redo(p, true);
        EXPECT_EQ(Capture(p), states[size_t(i)]);
    }
    EXPECT_EQ(RedoText(p, &enabled), "Redo");
    EXPECT_FALSE(enabled);
    // The disc's CD-Text and the show flags are not part of a state.
    p->discCDText->title[0] = 3;
    p->showList = 0;
    APS_Undo(p, true);
    EXPECT_EQ(p->discCDText->title[0], 3);
    EXPECT_EQ(p->showList, 0);
}

TEST_F(PlaylistTest, ANewChangeAfterUndoDropsTheRedoSteps)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    const int16_t r = Region(w, 0, 1000, "a");
    ASSERT_EQ(Add(p, w, r), 1);
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    APS_Undo(p, true);
    EXPECT_EQ(RedoText(p), "Redo Add Event To Playlist");
    ASSERT_EQ(Add(p, w, r), 1);
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    bool enabled = true;
    EXPECT_EQ(RedoText(p, &enabled), "Redo");
    EXPECT_FALSE(enabled);
    EXPECT_EQ(UndoText(p, &enabled), "Undo Add Event To Playlist");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(APS_UndoDepth(p), 2);
    // While anything plays, the renderer reads the events: undo waits.
    ThePlayback().queue.numAQ.store(1);
    APS_Undo(p, true);
    ThePlayback().queue.numAQ.store(0);
    EXPECT_EQ(p->eventCount, 1);
    APS_Undo(p, true);
    EXPECT_EQ(p->eventCount, 0);
}

TEST_F(PlaylistTest, TheHistoryKeepsTheNewestStatesUpToItsBound)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    const int16_t r = Region(w, 0, 10, "a");
    for (int i = 0; i < kAPSUndoLimit + 10; ++i)
    {
        ASSERT_EQ(Add(p, w, r), 1);
        APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    }
    EXPECT_EQ(APS_UndoDepth(p), kAPSUndoLimit);
    // Every kept step can be undone: back to the oldest kept state, kAPSUndoLimit - 1 steps earlier.
    for (int i = 0; i < kAPSUndoLimit + 5; ++i)
        APS_Undo(p, false);
    EXPECT_EQ(p->eventCount, 10 + 1);
    EXPECT_EQ(APS_UndoDepth(p), 1);
}

TEST_F(PlaylistTest, UndoKeepsTheViewUnlessItSpannedAFrameOrLess)
{
    RURWin* w = Doc(100000);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, w, Region(w, 0, 1000, "a")), 1);
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    ASSERT_EQ(Add(p, w, Region(w, 0, 3000, "b")), 1);
    APS_PlaylistMakeUndoable(p, "Add Event To Playlist", 0, 0);
    p->timeline->viewStart = 200;
    p->timeline->viewEnd = 700;
    APS_Undo(p, true);
    EXPECT_DOUBLE_EQ(p->timeline->viewStart, 200);
    EXPECT_DOUBLE_EQ(p->timeline->viewEnd, 700);
    // A view of one frame gives way to the restored state's view (0..4000 when it was recorded).
    p->timeline->viewStart = 10;
    p->timeline->viewEnd = 11;
    APS_Redo(p, true);
    EXPECT_DOUBLE_EQ(p->timeline->viewStart, 0);
    EXPECT_DOUBLE_EQ(p->timeline->viewEnd, 4000);
}
