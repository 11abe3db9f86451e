/*
 * Plays scripted clicks and typing into the modal nudge dialog and checks the markers, crossfades,
 * modified flags and play queue it leaves behind. The fixture builds two sample documents and a
 * playlist in the program's global tables, and PlayNudge opens the dialog for one event of that
 * playlist. A step that returns false is tried again, so a step can wait until the global dialog
 * state shows the effect of the step before it. The script must end the dialog itself, with item 1
 * to accept or item 2 to cancel. Dialog settings outlive a dialog, so SetUp puts them back to
 * known values. One test checks the play range arithmetic alone, without a dialog.
 */
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_nudge.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "list_fixture.h"
#include "modal_script.h"
#include "tests/editor/play_queue_access.h"

namespace test = platform::toolbox::test;

namespace
{

constexpr const char* kTitle = "Nudge Regions";

// Where a step presses: a part of a slider, or a dialog item's middle.
enum class Press
{
    // The arrows are pressed 5 pixels inside the slider's ends, the page parts 60 pixels inside,
    // between the arrow and the thumb. The thumb must therefore stand clear of those points when a
    // page part is pressed.
    LeftArrow,
    RightArrow,
    PageLeft,
    PageRight,
};

// Gives a screen point at half the slider's height. For a box from 100 to 300 across, the arrows
// are pressed at 105 and 295 and the page parts at 160 and 240. Item 5 is the slider of the in
// marker, item 6 that of the out marker.
Point SliderPoint(DialogRef d, DialogItemIndex slider, Press where)
{
    const Rect box = GlobalItemBox(d, slider);
    const int16_t v = int16_t((box.top + box.bottom) / 2);
    switch (where)
    {
    case Press::LeftArrow:
        return Point{v, int16_t(box.left + 5)};
    case Press::RightArrow:
        return Point{v, int16_t(box.right - 5)};
    case Press::PageLeft:
        return Point{v, int16_t(box.left + 60)};
    case Press::PageRight:
        // Leaves the switch for the return below it, so the function ends in a return whatever
        // value it is given.
        break;
    }
    return Point{v, int16_t(box.right - 60)};
}

// The box is taken afresh at each click, in global coordinates, because test::Click works on the
// screen and not in the dialog's window.
void ClickItem(DialogRef d, DialogItemIndex item)
{
    test::Click(BoxCentre(GlobalItemBox(d, item)));
}

// The colour of a pixel of the dialog's window (local coordinates).
RGBColor PixelAt(DialogRef d, int16_t h, int16_t v)
{
    // GetCPixel reads from the current port, so the dialog's port is made current for the read and
    // the earlier one is put back afterwards. Without that, later drawing would go to the dialog's
    // window.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(d);
    RGBColor c{};
    GetCPixel(h, v, &c);
    SetPort(saved);
    return c;
}

bool IsBlack(const RGBColor& c)
{
    return c.red == 0 && c.green == 0 && c.blue == 0;
}

// The screen keeps 8 bits a component.
bool Same(const RGBColor& a, const RGBColor& b)
{
    // An RGBColor component has 16 bits; the shift leaves the high byte. 0xFFFF and 0xFF00 both
    // give 255 and count as the same, where a plain comparison would tell them apart.
    return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
}

// Runs the dialog for the cut before `event` with the steps played on it. When the script is over
// while the dialog is still closing, the runner types Escape: that key must not reach the next dialog.
size_t PlayNudge(std::vector<TitledModalStep> steps, int16_t event = 1)
{
    // DoNudgeRegions runs the whole dialog before it returns, so the steps have to be handed over
    // first. The result is the number of steps that ran, which tests compare with 0 to show that
    // no dialog opened.
    const size_t ran = PlayModal(std::move(steps), [event] { DoNudgeRegions(event); });
    FlushEvents(everyEvent, 0);
    return ran;
}

} // namespace

// Two documents whose first channel is +1000 except -1000 on frames 5000 to 5299, each in a window,
// and a playlist of two events: event 0 plays region "Out" (1000 to 5100) of the first document,
// event 1 region "In" (5100 to 9000) of the second, which also holds a plain marker at 5150. The cut's
// two markers are both at 5100: the next zero crossing lies at 5300 (+200), the previous at 4999 (-101).
class NudgeRegions : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        // The pixel figures in the tests rest on this zoom: a view of 2000 x 64 = 128000 frames,
        // or 320 frames for each of its 400 pixels.
        TheDialogs().nudge.nrzoomFactor = 64;
        TheDialogs().nudge.gNRPreRoll = TheDialogs().nudge.gNRPostRoll = 1;
        // 588 frames are one CD frame at 44100 Hz (44100 / 75), and the amount the plus and minus
        // buttons move a marker unless a test types another.
        TheDialogs().nudge.gNudgeCustomAmount = 588;
        TheDialogs().nudge.gNudgeRegionsPreserveTiming = 1;
        ThePreferences().lastMarkerColor = 3;
    }

    // Must leave everything ready for another SetUp, because the shared region test calls both
    // itself between its cases.
    void TearDown() override
    {
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        for (int16_t i = 0; i < numRURWin; ++i)
            if (gafmWin[i].window)
            {
                // The pointer is cleared at once, so that nothing that goes through the window
                // table later finds a window already disposed of.
                DisposeWindow(gafmWin[i].window);
                gafmWin[i].window = nullptr;
            }
        ListTest::TearDown();
    }

    RURWin* SignalDocument(const char* title)
    {
        constexpr int32_t kFrames = 30000;
        // The size is in bytes: 30000 mono frames of 2 bytes each make 60000.
        const int16_t slot = RUR_CreateTempFile(int64_t(kFrames) * 2);
        EXPECT_GE(slot, 0);
        RURFile* f = &availRUR[slot];
        // The format has to be in the record before the samples are written, since the write is
        // given only frame numbers and a buffer. One channel of 16 bits makes a frame one int16_t,
        // which is what the buffer holds.
        f->frames = kFrames;
        f->channels = 1;
        f->bits = 16;
        f->rate = 44100.0;
        std::vector<int16_t> samples(kFrames, 1000);
        // The sign changes between 4999 and 5000 and again between 5299 and 5300. These are the
        // only zero crossings in the signal, so the page parts of the sliders have exactly one
        // target on each side of 5100.
        for (int32_t i = 5000; i < 5300; ++i)
            samples[size_t(i)] = -1000;
        EXPECT_TRUE(RUR_WriteRURSamps(f, 0, kFrames, reinterpret_cast<Ptr>(samples.data())));
        RURWin* w = MakeDocument(f);
        w->noDisplay = 0;
        Rect content{int16_t(60 + 30 * numRURWin), 40, int16_t(460 + 30 * numRURWin), 680};
        EXPECT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
            noErr);
        // The title is a Pascal string: the length goes in byte 0 and the characters follow
        // without a closing zero. "Take A" is stored as 6 and then its six letters.
        w->title[0] = uint8_t(std::strlen(title));
        std::memcpy(w->title + 1, title, w->title[0]);
        w->waveColorIndex = 1;   // blue
        w->backColorIndex = 10;  // white
        w->markerColorIndex = 4; // red
        w->viewStart = 0;
        w->viewEnd = kFrames;
        return w;
    }

    // The playlist calls take a document by its place in gafmWin, so the pointer must point into
    // that table.
    int16_t Index(const RURWin* w) const { return int16_t(w - gafmWin); }

    // The playlist of the two events over two documents (or, with shared, both over region "In").
    void MakePlaylist(bool shared = false)
    {
        // RUR_NewRegion and RUR_NewMarker give back IDs, which stay with an item, while a place in
        // the table can change. The test keeps the IDs and turns them into table indices just
        // before each use.
        mOut = SignalDocument("Take A");
        mIn = SignalDocument("Take B");
        mOutRegion = RUR_NewRegion(mOut, 1000, 5100, 0, 0, "Out", false, true);
        mInRegion = RUR_NewRegion(mIn, 5100, 9000, 0, 0, "In", false, true);
        mPlain = RUR_NewMarker(mIn, 5150, "Plain", false, true);
        ASSERT_GT(mOutRegion, 0);
        ASSERT_GT(mInRegion, 0);
        ASSERT_NE(APS_NewPlaylistRecord(), nullptr);
        // When shared, both events play the same region of the second document, so moving its
        // start for event 1 also changes event 0. The first document is still made, but no event
        // uses it.
        RURWin* first = shared ? mIn : mOut;
        const int16_t firstRegion = shared ? mInRegion : mOutRegion;
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, Index(first), RUR_FindRegion(first, firstRegion)), 1);
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, Index(mIn), RUR_FindRegion(mIn, mInRegion)), 1);
        ASSERT_EQ(currPL->eventCount, 2);
    }

    // Looks the marker up by ID at each call, because its index changes when the table is sorted.
    // A marker that no longer exists gives -1, which no valid position equals.
    static int32_t Position(RURWin* w, int16_t markerID)
    {
        const int16_t i = FindMarker(w, markerID);
        return i >= 0 ? w->markers[i].position : -1;
    }
    // Goes from region to marker ID to position, so it follows the edge wherever the marker now
    // stands in the table. A missing region gives -1, just as a missing marker does.
    static int32_t RegionEdge(RURWin* w, int16_t regionID, bool start)
    {
        const int16_t r = RUR_FindRegion(w, regionID);
        return r < 0 ? -1 : Position(w, start ? w->regions[r].startMarkerID : w->regions[r].endMarkerID);
    }
    // Writes the position straight into the table and neither sorts it nor touches the modified
    // flag, so a caller that tests the flag resets it afterwards. It returns nothing because
    // ASSERT_GE needs a void function; SignalDocument, which returns a pointer, uses EXPECT macros
    // instead.
    static void SetRegionEdge(RURWin* w, int16_t regionID, bool start, int32_t position)
    {
        const int16_t r = RUR_FindRegion(w, regionID);
        ASSERT_GE(r, 0);
        w->markers[FindMarker(w, start ? w->regions[r].startMarkerID : w->regions[r].endMarkerID)].position =
            position;
    }

    int32_t InStart() const { return RegionEdge(mIn, mInRegion, true); }
    int32_t OutEnd() const { return RegionEdge(mOut, mOutRegion, false); }

    // A step that waits until the condition holds (or the last try), then clicks an item.
    static TitledModalStep WaitThenClick(const std::function<bool()>& ready, DialogItemIndex item)
    {
        // Both values are captured by copy, since the step runs long after this call has returned.
        // Variables that the condition itself captures by reference must live until PlayNudge
        // ends.
        return {kTitle, [ready, item](DialogRef d)
                {
                    // On the last try the click is made even if the condition never held. The
                    // dialog then closes and the checks after it report the failure, instead of
                    // the test staying in the modal loop.
                    if (!ready() && !ModalLastTry())
                        return false;
                    ClickItem(d, item);
                    return true;
                }};
    }

    RURWin* mOut = nullptr;
    RURWin* mIn = nullptr;
    int16_t mOutRegion = 0, mInRegion = 0, mPlain = 0;
};

TEST_F(NudgeRegions, TheFirstEventIsRefusedWithAMessage)
{
    MakePlaylist();
    const size_t ran = PlayNudge({{kTitle,
                                   [](DialogRef d)
                                   {
                                       // Runs only if the dialog opens by mistake, and then closes
                                       // it so that the count of 1 fails the test instead of
                                       // blocking it.
                                       ClickItem(d, 2);
                                       return true;
                                   }}},
                                 0);
    EXPECT_EQ(ran, 0u);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0].title,
              "You cannot nudge regions on the first playlist event because a prior event does not exist.");
}

TEST_F(NudgeRegions, AMissingMarkerKeepsTheDialogClosed)
{
    MakePlaylist();
    const int16_t r = RUR_FindRegion(mIn, mInRegion);
    // The region keeps the ID of its start marker after the marker is gone, so the lookup for
    // event 1 finds nothing. RUR_DeleteMarker wants an index, hence FindMarker.
    RUR_DeleteMarker(mIn, FindMarker(mIn, mIn->regions[r].startMarkerID));
    const size_t ran = PlayNudge({{kTitle, [](DialogRef d)
                                   {
                                       ClickItem(d, 2);
                                       return true;
                                   }}});
    EXPECT_EQ(ran, 0u);
    // Unlike the first event, this refusal is silent.
    EXPECT_TRUE(mAlerts.empty());
}

TEST_F(NudgeRegions, SliderPartsAndCustomButtonsMoveTheMarkers)
{
    MakePlaylist();
    struct Case
    {
        const char* name;
        bool preserve;
        std::function<void(DialogRef)> press;
        int32_t inDelta, outDelta; // by hand: 1 frame an arrow, the crossings at 5300 and 4999, 588
    };
    auto slider = [](DialogItemIndex item, Press where, int times)
    {
        // Captures by value, because item, where and times are gone by the time the step calls the
        // closure.
        return [=](DialogRef d)
        {
            for (int i = 0; i < times; ++i)
                test::Click(SliderPoint(d, item, where));
        };
    };
    auto items = [](std::vector<DialogItemIndex> list)
    {
        return [=](DialogRef d)
        {
            for (DialogItemIndex item : list)
                ClickItem(d, item);
        };
    };
    // With timing kept both markers move by the same amount, whichever one was pressed; with
    // timing free only the pressed one moves. For example "out page on, timing kept" takes the out
    // marker from 5100 to 5300 and the in marker with it, so both deltas are 200.
    const Case kCases[] = {
        {"10 frames, timing kept", true, slider(5, Press::RightArrow, 10), 10, 10},
        {"10 frames, timing free", false, slider(5, Press::RightArrow, 10), 10, 0},
        {"in arrow back", false, slider(5, Press::LeftArrow, 1), -1, 0},
        {"out arrow on", false, slider(6, Press::RightArrow, 1), 0, 1},
        {"in page on", false, slider(5, Press::PageRight, 1), 200, 0},
        {"in page back", false, slider(5, Press::PageLeft, 1), -101, 0},
        {"out page on, timing kept", true, slider(6, Press::PageRight, 1), 200, 200},
        {"start plus", false, items({23}), 588, 0},
        {"start minus", false, items({22}), -588, 0},
        {"end plus", false, items({21}), 0, 588},
        {"end minus, timing kept", true, items({20}), -588, -588},
        // Past the plain marker at 5150: the drawing sorts the table, the region's marker moves on.
        {"start plus, then an arrow", false,
         [&](DialogRef d)
         {
             // 5100 + 588 = 5688 passes the plain marker at 5150, so the two markers change places
             // in the table. The arrow must then take the in marker to 5689; an index kept from
             // before the sort would move the plain marker instead.
             ClickItem(d, 23);
             test::Click(SliderPoint(d, 5, Press::RightArrow));
         },
         589, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // All cases use the same documents, so the edges return to 5100 first. The flags are
        // cleared after that, so that they show only what the dialog did.
        SetRegionEdge(mIn, mInRegion, true, 5100);
        SetRegionEdge(mOut, mOutRegion, false, 5100);
        mIn->modified = mOut->modified = 0;
        TheDialogs().nudge.gNudgeRegionsPreserveTiming = 1;
        const int32_t in = 5100 + c.inDelta, out = 5100 + c.outDelta;
        const size_t ran = PlayNudge(
            {{kTitle,
              [&](DialogRef d)
              {
                  // Item 19 toggles the setting. It was set to 1 before the dialog opened, so one
                  // click turns it off.
                  if (!c.preserve)
                      ClickItem(d, 19);
                  // The press is not waited for here; the next step waits until both positions are
                  // reached and only then accepts.
                  c.press(d);
                  return true;
              }},
             WaitThenClick([&] { return TheDialogs().nudge.gNRIn == in && TheDialogs().nudge.gNROut == out; },
                           1)});
        EXPECT_EQ(ran, 2u);
        EXPECT_EQ(InStart(), in);
        EXPECT_EQ(OutEnd(), out);
        // Shows that no nudge reached the neighbouring marker, also where the in marker has moved
        // past it.
        EXPECT_EQ(Position(mIn, mPlain), 5150);
        EXPECT_EQ(TheDialogs().nudge.gNudgeRegionsPreserveTiming, c.preserve ? 1 : 0);
        // Only a document whose marker moved is marked modified.
        EXPECT_EQ(mIn->modified, c.inDelta != 0 ? 1 : 0);
        EXPECT_EQ(mOut->modified, c.outDelta != 0 ? 1 : 0);
        EXPECT_TRUE(mAlerts.empty());
    }
}

TEST_F(NudgeRegions, TheCustomAmountIsReadAndTheSliderStaysWithinItsRange)
{
    MakePlaylist();
    TheDialogs().nudge.gNudgeRegionsPreserveTiming = 0;
    int16_t sliderValue = 0;
    int32_t afterTyped = 0;
    PlayNudge({{kTitle,
                [](DialogRef d)
                {
                    RetypeField(d, 26, "1001");
                    ClickItem(d, 23);
                    return true;
                }},
               {kTitle,
                [&](DialogRef d)
                {
                    // 5100 + 1001 = 6101. The next amount is typed only after this move has been
                    // made, otherwise the old amount could be lost.
                    if (TheDialogs().nudge.gNRIn != 6101 && !ModalLastTry())
                        return false;
                    // 1001 typed samples move the marker 1001 frames, not 1000.
                    afterTyped = TheDialogs().nudge.gNRIn;
                    // 40000 frames: beyond the slider's 16384 either way, and beyond 16 bits.
                    RetypeField(d, 26, "40000");
                    ClickItem(d, 23);
                    return true;
                }},
               {kTitle,
                [](DialogRef d)
                {
                    // The slider counts from the marker's position when the dialog opened, so its
                    // upper end is 5100 + 16384 = 21484, wherever the 1001 frames had taken it
                    // before.
                    if (TheDialogs().nudge.gNRIn != 5100 + 16384 && !ModalLastTry())
                        return false;
                    // Two steps of 40000 frames back go well past the lower end, where the slider
                    // must stop at -16384.
                    ClickItem(d, 22);
                    ClickItem(d, 22);
                    return true;
                }},
               {kTitle, [&](DialogRef d)
                {
                    // 5100 - 16384 lies before the document: the marker stops at its first frame.
                    if (TheDialogs().nudge.gNRIn != 0 && !ModalLastTry())
                        return false;
                    // Read while the dialog is still up, because the control goes away with its
                    // window.
                    sliderValue = GetControlValue(TheDialogs().nudge.regionInControl);
                    ClickItem(d, 1);
                    return true;
                }}});
    EXPECT_EQ(afterTyped, 6101);
    EXPECT_EQ(TheDialogs().nudge.gNudgeCustomAmount, 40000);
    EXPECT_EQ(sliderValue, -16384);
    // The slider and the marker have separate limits: the slider stands at -16384, which would be
    // frame -11284, while the marker is held at frame 0. With timing free the out marker has not
    // moved.
    EXPECT_EQ(InStart(), 0);
    EXPECT_EQ(OutEnd(), 5100);
}

TEST_F(NudgeRegions, ZoomStopsAt4096AndAnEighth)
{
    MakePlaylist();
    // A zoom that went to 0 would stay there (doubling 0 gives 0): the dialog starts again from 64.
    TheDialogs().nudge.nrzoomFactor = 0;
    float highest = 0, lowest = 0;
    int32_t shown = 0;
    PlayNudge({{kTitle,
                [](DialogRef d)
                {
                    // 64 doubled eight times stops at 4096; one halving then gives 2048.
                    for (int i = 0; i < 8; ++i)
                        ClickItem(d, 10);
                    ClickItem(d, 11);
                    return true;
                }},
               {kTitle,
                [&](DialogRef d)
                {
                    // Six doublings take 64 to 4096, so clicks seven and eight have to do nothing.
                    // Without the stop, eight doublings and one halving would end at 8192 instead
                    // of 2048.
                    if (TheDialogs().nudge.nrzoomFactor != 2048 && !ModalLastTry())
                        return false;
                    highest = TheDialogs().nudge.nrzoomFactor;
                    // Taken at the same moment as the zoom, since the clicks that follow change
                    // both.
                    shown = TheDialogs().nudge.gNREndViewE - TheDialogs().nudge.gNREndViewS;
                    // 2048 halved 20 times stops at 0.125; one doubling then gives 0.25.
                    for (int i = 0; i < 20; ++i)
                        ClickItem(d, 11);
                    // Fourteen halvings take 2048 to 0.125, and the other six clicks must leave it
                    // there. Without the stop the single doubling would come far short of 0.25.
                    ClickItem(d, 10);
                    return true;
                }},
               WaitThenClick([&] { return TheDialogs().nudge.nrzoomFactor == 0.25f; }, 2)});
    lowest = TheDialogs().nudge.nrzoomFactor;
    // Exact comparison is sound here, because powers of two are held exactly in a float.
    EXPECT_EQ(highest, 2048.0f);
    EXPECT_EQ(shown, 2 * 1000 * 2048);
    EXPECT_EQ(lowest, 0.25f);
}

TEST_F(NudgeRegions, RollsKeepTheirValueForTextThatIsNotANumber)
{
    MakePlaylist();
    PlayNudge({{kTitle,
                [](DialogRef d)
                {
                    // Item 13 holds the pre-roll and item 14 the post-roll. Refused text changes
                    // nothing that could be waited for, so a good number is typed into the other
                    // field after it, and its arrival shows that both were read.
                    RetypeField(d, 13, "abc");
                    RetypeField(d, 14, "2.5");
                    return true;
                }},
               {kTitle,
                [](DialogRef d)
                {
                    if (TheDialogs().nudge.gNRPostRoll != 2.5f && !ModalLastTry())
                        return false;
                    EXPECT_EQ(TheDialogs().nudge.gNRPreRoll, 1.0f);
                    // "nan" is text that the C library's number parsing accepts, so it needs a
                    // case of its own beside "abc".
                    RetypeField(d, 13, "nan");
                    RetypeField(d, 14, "3");
                    return true;
                }},
               WaitThenClick([] { return TheDialogs().nudge.gNRPostRoll == 3.0f; }, 1)});
    EXPECT_EQ(TheDialogs().nudge.gNRPreRoll, 1.0f);
    EXPECT_EQ(TheDialogs().nudge.gNRPostRoll, 3.0f);
}

TEST_F(NudgeRegions, DraggingSetsBothCrossfadesAndCancelPutsEverythingBack)
{
    MakePlaylist();
    // Two different lengths, so that the check after Cancel would notice if the events were given
    // each other's value.
    APS_GetEvent(currPL, 0)->xfadeOut = 100;
    APS_GetEvent(currPL, 1)->xfadeIn = 200;
    int32_t draggedIn = 0, draggedOut = 0;
    PlayNudge({{kTitle,
                [](DialogRef d)
                {
                    // Timing kept: in +3 moves out +3, out +2 moves in +2.
                    for (int i = 0; i < 3; ++i)
                        test::Click(SliderPoint(d, 5, Press::RightArrow));
                    for (int i = 0; i < 2; ++i)
                        test::Click(SliderPoint(d, 6, Press::RightArrow));
                    const Point centre = BoxCentre(GlobalItemBox(d, 3));
                    // Item 3 is the start view. The drag begins at its centre, where the cut lies,
                    // so the 40 pixels are the distance from the cut and give the new crossfade
                    // length.
                    test::Drag(centre, Point{centre.v, int16_t(centre.h + 40)});
                    return true;
                }},
               {kTitle, [&](DialogRef d)
                {
                    const PlaylistEvent* later = APS_GetEvent(currPL, 1);
                    // Waits for the drag and the arrow clicks together: 5100 + 3 + 2 = 5105, as
                    // each slider moves both markers.
                    if ((later->xfadeIn != 12800 || TheDialogs().nudge.gNRIn != 5105) && !ModalLastTry())
                        return false;
                    draggedIn = later->xfadeIn;
                    draggedOut = APS_GetEvent(currPL, 0)->xfadeOut;
                    EXPECT_EQ(TheDialogs().nudge.gNROut, 5105);
                    // The document's own marker has already moved while the dialog is open, so
                    // Cancel has to put it back and not merely drop a pending value.
                    EXPECT_EQ(InStart(), 5105);
                    ClickItem(d, 2);
                    return true;
                }}});
    // 40 pixels x (2000 x 64 frames / 400 pixels) = 12800 frames.
    EXPECT_EQ(draggedIn, 12800);
    EXPECT_EQ(draggedOut, 12800);
    EXPECT_EQ(InStart(), 5100);
    EXPECT_EQ(OutEnd(), 5100);
    EXPECT_EQ(APS_GetEvent(currPL, 0)->xfadeOut, 100);
    EXPECT_EQ(APS_GetEvent(currPL, 1)->xfadeIn, 200);
    // A cancelled dialog must not leave the documents marked as changed, although their markers
    // moved for a while.
    EXPECT_EQ(mIn->modified, 0);
    EXPECT_EQ(mOut->modified, 0);
}

TEST_F(NudgeRegions, TheViewsShowTheCrossfadeBoxAndBlackenWhatLiesOutsideTheEvent)
{
    MakePlaylist();
    APS_GetEvent(currPL, 0)->xfadeOut = 6400;
    APS_GetEvent(currPL, 1)->xfadeIn = 6400;
    struct Sample
    {
        const char* what;
        DialogItemIndex view;
        int16_t dx;
        // Where frame is true, black is not looked at: the pixel is compared with the frame's
        // colour instead.
        bool black, frame;
    };
    // The images are 432 pixels wide (400 and the 32 of the scale, left out when shown) for 128000
    // frames: the box reaches trunc(6400 x 432 / 128000) = 21 pixels either side of image column 232,
    // so it covers view columns 179 to 220; its frame is two pixels wide.
    const Sample kSamples[] = {
        {"start view, left of the box", 3, 100, true, false},
        {"start view, the box's frame", 3, 179, false, true},
        {"start view, its inner frame", 3, 180, false, true},
        {"start view, the box's right frame", 3, 220, false, true},
        {"start view, right of the box", 3, 300, false, false},
        {"end view, left of the box", 4, 100, false, false},
        {"end view, the box's frame", 4, 179, false, true},
        {"end view, right of the box", 4, 300, true, false},
        {"end view, just right of the box", 4, 221, true, false},
    };
    std::vector<RGBColor> seen;
    PlayNudge({{kTitle, [&](DialogRef d)
                {
                    for (const Sample& s : kSamples)
                    {
                        const Rect view = LocalItemBox(d, s.view);
                        // The sample's column counts from the left edge of the view, and PixelAt
                        // wants coordinates of the dialog's window, so the view's corner is added.
                        seen.push_back(PixelAt(d, int16_t(view.left + s.dx), int16_t(view.top + 100)));
                    }
                    ClickItem(d, 2);
                    return true;
                }}});
    // If the step never ran, the list would be empty and the loop below would pass without
    // checking anything.
    ASSERT_EQ(seen.size(), std::size(kSamples));
    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(kSamples[i].what);
        // Colour 4 is the marker colour SignalDocument gives both documents, and the box's frame
        // is drawn in it.
        if (kSamples[i].frame)
            EXPECT_TRUE(Same(seen[i], waveColor[4]));
        else
            EXPECT_EQ(IsBlack(seen[i]), kSamples[i].black);
    }
}

TEST_F(NudgeRegions, ASharedRegionAsksWhetherTheChangeReachesEveryEvent)
{
    struct Case
    {
        const char* name;
        std::vector<DialogItemIndex> answers; // to the question; 0 cancels the region dialog between
        int32_t inStart;                      // of region "In"
        int16_t regions;
        bool copyInEvent;
        uint8_t modified;
    };
    // The question comes when the dialog is accepted with a changed region that both events play.
    // In the last case 3 asks for a copy, 0 cancels the region dialog, which brings the question
    // back, and 1 then changes the region for both events.
    const Case kCases[] = {
        {"change all", {1}, 5101, 1, false, 1},
        {"put back", {2}, 5100, 1, false, 0},
        {"copy for the event", {3}, 5100, 2, true, 1},
        {"copy cancelled, then change all", {3, 0, 1}, 5101, 1, false, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since a copy adds a region and two markers that would upset
        // the counts of the next one.
        MakePlaylist(true);
        TheDialogs().nudge.gNudgeRegionsPreserveTiming = 0;
        std::vector<TitledModalStep> steps = {
            {kTitle,
             [](DialogRef d)
             {
                 test::Click(SliderPoint(d, 5, Press::RightArrow));
                 return true;
             }},
            WaitThenClick([] { return TheDialogs().nudge.gNRIn == 5101; }, 1)};
        for (size_t i = 0; i < c.answers.size(); ++i)
        {
            const DialogItemIndex answer = c.answers[i];
            if (answer == 0)
            {
                // Cancelling takes its own step, since the region dialog is a separate modal
                // dialog with its own title.
                steps.push_back({"Edit Region", [](DialogRef d)
                                 {
                                     ClickItem(d, 2);
                                     return true;
                                 }});
                continue;
            }
            steps.push_back({"", [answer](DialogRef d)
                             {
                                 ClickItem(d, answer);
                                 return true;
                             }});
            // A 3 as the last answer is followed by accepting the region dialog. A 3 with a 0
            // after it gets its region dialog step from the next round instead, so the two never
            // both add one.
            if (answer == 3 && i + 1 == c.answers.size())
                steps.push_back({"Edit Region", [](DialogRef d)
                                 {
                                     ClickItem(d, 1);
                                     return true;
                                 }});
        }
        // The steps are passed as a copy, because their number is needed again for the check on
        // the next line.
        const size_t ran = PlayNudge(steps);
        EXPECT_EQ(ran, steps.size());
        EXPECT_EQ(InStart(), c.inStart);
        EXPECT_EQ(RegionEdge(mIn, mInRegion, false), 9000);
        // One region and the plain marker make 3 markers; with the copy it is two regions and 5
        // markers.
        ASSERT_EQ(mIn->regionCount, c.regions);
        // Two markers a region and the plain one: a cancelled copy leaves none of its markers behind.
        EXPECT_EQ(mIn->markerCount, 2 * c.regions + 1);
        EXPECT_EQ(APS_GetEvent(currPL, 0)->regionID, mInRegion);
        const int16_t eventRegion = APS_GetEvent(currPL, 1)->regionID;
        if (c.copyInEvent)
        {
            ASSERT_NE(eventRegion, mInRegion);
            const int16_t r = RUR_FindRegion(mIn, eventRegion);
            ASSERT_GE(r, 0);
            EXPECT_STREQ(mIn->regions[r].name, "In Copy");
            // The copy takes the nudged start at 5101, while the original region is back at 5100
            // for event 0.
            EXPECT_EQ(RegionEdge(mIn, eventRegion, true), 5101);
            EXPECT_EQ(RegionEdge(mIn, eventRegion, false), 9000);
        }
        else
        {
            EXPECT_EQ(eventRegion, mInRegion);
        }
        EXPECT_EQ(mIn->modified, c.modified);
        // The fixture is taken down and set up by hand, so each case starts clean and the
        // framework's own TearDown still finds a complete fixture after the last one.
        TearDown();
        SetUp();
    }
}

TEST(NudgeRegionsPlay, TheRangeRunsFromThePreRollToThePostRollInsideThePlaylist)
{
    struct Case
    {
        // All four are in seconds: the start of the later event, the two rolls, and the end of the
        // playlist.
        double start, pre, post, last;
        int32_t from, to; // by hand at 44100 Hz
    };
    // In the last case 1e12 s would be about 4.4e16 frames. The range must be held to 0 and the
    // playlist's end before it becomes an int32_t, as converting a double that does not fit is
    // undefined.
    const Case kCases[] = {
        {10.0, 1.0, 1.0, 60.0, 396900, 485100},   // 9 s and 11 s
        {0.5, 1.0, 1.0, 60.0, 0, 66150},          // -0.5 s raised to 0; 1.5 s
        {59.5, 1.0, 1.0, 60.0, 2579850, 2646000}, // 58.5 s; 60.5 s held to the end at 60 s
        {10.0, 2.5, 0.25, 60.0, 330750, 452025},  // 7.5 s and 10.25 s
        {10.0, 1e12, 1e12, 60.0, 0, 2646000},     // far beyond 32 bits either way
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.start);
        // Neither value is expected in any case, so a result that was never written fails the
        // check.
        int32_t from = -1, to = -1;
        NRPlayRange(c.start, c.pre, c.post, 44100.0, c.last, &from, &to);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
    }
}

TEST_F(NudgeRegions, PlayQueuesThePlaylistAroundTheCutAndStopsIt)
{
    MakePlaylist();
    // After the 2 s lead-in (88200 frames) event 0 plays its region's 4100 frames; event 1 starts at
    // the next whole CD frame of 588, 157 x 588 = 92316 (2.0933 s), and plays its 3900 frames to the
    // playlist's end at 96216 (2.1818 s).
    ASSERT_NEAR(APS_GetEvent(currPL, 1)->start, 92316 / 44100.0, 1e-9);
    ASSERT_NEAR(APS_GetLastPlaylistTime(currPL), 96216 / 44100.0, 1e-9);
    const void* source = nullptr;
    int32_t from = -1, to = -1;
    // Starts at -1, which the queue's count never is, so a step that did not run cannot pass for
    // an empty queue.
    int16_t afterStop = -1, afterReplay = -1, afterSlider = -1;
    PlayNudge({{kTitle,
                [](DialogRef d)
                {
                    // 3 s is more than the 2.0933 s before the cut, so the range has to be cut off
                    // at the playlist's start. Play is clicked only after the new value has been
                    // read.
                    RetypeField(d, 13, "3");
                    return true;
                }},
               WaitThenClick([] { return TheDialogs().nudge.gNRPreRoll == 3.0f; }, 7),
               {kTitle,
                [&](DialogRef d)
                {
                    if (ThePlayback().queue.numAQ.load() == 0 && !ModalLastTry())
                        return false;
                    source = ThePlayback().queue.audio_Q[0].source;
                    from = ThePlayback().queue.audio_Q[0].start;
                    to = ThePlayback().queue.audio_Q[0].end;
                    // The same item starts and stops playback, depending on whether something
                    // plays. Each step therefore waits for the queue to change before it clicks
                    // again.
                    ClickItem(d, 7); // Stop
                    return true;
                }},
               {kTitle,
                [&](DialogRef d)
                {
                    if (ThePlayback().queue.numAQ.load() != 0 && !ModalLastTry())
                        return false;
                    afterStop = ThePlayback().queue.numAQ.load();
                    ClickItem(d, 7); // Play again
                    return true;
                }},
               {kTitle,
                [&](DialogRef d)
                {
                    if (ThePlayback().queue.numAQ.load() == 0 && !ModalLastTry())
                        return false;
                    afterReplay = ThePlayback().queue.numAQ.load();
                    // A slider step ends the playback before the crossfades are worked out again.
                    test::Click(SliderPoint(d, 5, Press::RightArrow));
                    return true;
                }},
               {kTitle,
                [&](DialogRef d)
                {
                    // Waits for both effects of the slider step: the queue emptied and the in
                    // marker at 5100 + 1 = 5101.
                    if ((ThePlayback().queue.numAQ.load() != 0 || TheDialogs().nudge.gNRIn != 5101) &&
                        !ModalLastTry())
                        return false;
                    afterSlider = ThePlayback().queue.numAQ.load();
                    ClickItem(d, 7); // Play once more, then Cancel
                    return true;
                }},
               WaitThenClick([] { return ThePlayback().queue.numAQ.load() > 0; }, 2)});
    // The queue entry names the playlist itself as its source, not one of the two documents.
    EXPECT_EQ(source, static_cast<const void*>(currPL));
    // From 2.0933 - 3 s, raised to 0, to 2.0933 + 1 s, held to the playlist's end: 96216 / 44100 s,
    // which times the rate and truncated is 96215.
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 96215);
    EXPECT_EQ(afterStop, 0);
    EXPECT_EQ(afterReplay, 1);
    EXPECT_EQ(afterSlider, 0);
    // Closing the dialog stops what it played.
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}
