// Tab controls chosen by injected clicks, their per-tab data, and the panes their owner switches.

#include "platform/toolbox/Controls.h"
#include "toolbox_fixture.h"

#include <vector>

namespace test = platform::toolbox::test;

namespace
{

// The tests drive a row of three tabs, the third disabled, in a window whose content starts at
// (100, 100) on the screen. They find a tab by probing the control, inject a press and a release
// there, and let the control track them; then they check its value, the action calls, the pixels
// and the data kept for each tab. Coordinates are local to the window until they are injected or
// read from the screen, when 100 is added to each. Probing also records where the tab starts, so a
// check that uses that edge must probe the same tab last.
class TabsTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        window = Make(kDocumentWindowClass, Rect{100, 100, 300, 400});
        Drain();
        ControlTabEntry entries[] = {{nullptr, CFSTR("Format"), true},
                                     {nullptr, CFSTR("Markers"), true},
                                     {nullptr, CFSTR("Loops"), false}};
        // Tab numbers count from 1, so the disabled entry is tab 3.
        ASSERT_EQ(CreateTabsControl(window, &kBounds, kControlTabSizeLarge, kControlTabDirectionNorth, 3,
                                    entries, &tabs),
                  noErr);
        // The list is static because the action callback has no fixture object to write to, so it
        // must be emptied for each test.
        sActions.clear();
    }
    // The middle of tab n (from 1), local, found along the row the way a user would: by pointing.
    // mTabLeft is where the tab starts.
    Point TabCentre(ControlPartCode n)
    {
        // The row probed is 10 + 8 = 18, inside the tabs; -1 marks a tab not yet found.
        int16_t v = int16_t(kBounds.top + 8), first = -1, last = -1;
        SetControlData(tabs, 3, kControlTabEnabledFlagTag, sizeof(Boolean),
                       &kOn); // disabled tabs are found too
        for (int16_t h = kBounds.left; h < kBounds.right; ++h)
            if (TestControl(tabs, Pt(h, v)) == n)
            {
                first = first < 0 ? h : first;
                last = h;
            }
        // Tab 3 is put back to disabled whichever tab was sought, so a test that enables it would
        // lose that here.
        SetControlData(tabs, 3, kControlTabEnabledFlagTag, sizeof(Boolean), &kOff);
        EXPECT_GE(first, 0) << "tab " << n;
        mTabLeft = first;
        return Pt((first + last) / 2, v);
    }
    ControlPartCode Click(Point local, Point release)
    {
        // Both events are queued before tracking starts, so TrackControl finds the release waiting
        // and does not wait for a real mouse.
        test::MouseDown(Pt(local.h + 100, local.v + 100));
        test::MouseUp(Pt(release.h + 100, release.v + 100));
        EventRecord e;
        // The mask takes just the press and leaves the release in the queue for TrackControl.
        EXPECT_TRUE(GetNextEvent(mDownMask, &e));
        ControlRef hit = nullptr;
        // A point on a disabled tab finds no part, so tracking is not started.
        if (!FindControl(local, window, &hit) || hit != tabs)
            return kControlNoPart;
        // The stored action is the one given to SetControlAction, which lets a test record the
        // parts tracked.
        return TrackControl(tabs, local, kControlUseStoredAction);
    }
    static void Action(ControlRef, ControlPartCode part) { sActions.push_back(part); }

    static constexpr Rect kBounds{10, 10, 190, 290};
    static constexpr Boolean kOn = true, kOff = false;
    static inline std::vector<ControlPartCode> sActions;
    WindowRef window = nullptr;
    ControlRef tabs = nullptr;
    int16_t mTabLeft = 0;
};

TEST_F(TabsTest, AClickOnAnEnabledTabChoosesIt)
{
    ControlKindRec kind{};
    GetControlKind(tabs, &kind);
    EXPECT_EQ(kind.kind, kControlKindTabs);
    EXPECT_EQ(GetControlValue(tabs), 1);
    EXPECT_EQ(GetControlMaximum(tabs), 3);
    SetControlAction(tabs, Action);
    Point second = TabCentre(2), third = TabCentre(3);
    EXPECT_EQ(Click(second, second), 2);
    EXPECT_EQ(GetControlValue(tabs), 2);
    EXPECT_FALSE(sActions.empty());
    // The action runs with the number of the tab under the pointer.
    EXPECT_EQ(sActions.front(), 2);
    EXPECT_EQ(GetControlHilite(tabs), 0);
    // Released over another tab: nothing chosen. A disabled tab has no part to click.
    EXPECT_EQ(Click(TabCentre(1), second), kControlNoPart);
    EXPECT_EQ(GetControlValue(tabs), 2);
    EXPECT_EQ(Click(third, third), kControlNoPart);
    EXPECT_EQ(GetControlValue(tabs), 2);
    // The chosen tab is filled in the highlight colour (left of its name).
    TabCentre(2);
    // The second probe of tab 2 is needed because the probe of tab 1 above moved mTabLeft. The
    // sample lies 4 pixels inside the tab's left edge.
    auto lit = test::ScreenPixel(Pt(mTabLeft + 100 + 4, second.v + 100));
    EXPECT_GT(lit.b, 150);
    EXPECT_LT(lit.r, 100);
}

TEST_F(TabsTest, TheOwnerShowsThePaneOfTheChosenTab)
{
    Rect content{};
    // Part 0 stands for the whole control here, while parts from 1 name single tabs.
    ASSERT_EQ(GetControlData(tabs, 0, kControlTabContentRectTag, sizeof content, &content, nullptr), noErr);
    EXPECT_GT(content.top, kBounds.top + 16); // below the tabs
    EXPECT_GE(content.left, kBounds.left);
    EXPECT_LE(content.bottom, kBounds.bottom);
    std::vector<ControlRef> panes, fields;
    for (int i = 0; i < 3; ++i)
    {
        ControlRef pane = nullptr, field = nullptr;
        CreateUserPaneControl(window, &content, kControlSupportsEmbedding, &pane);
        ASSERT_EQ(EmbedControl(pane, tabs), noErr);
        // Each pane's field has the same rectangle, so a hit there tells which pane is showing.
        Rect f{int16_t(content.top + 10), int16_t(content.left + 10), int16_t(content.top + 26),
               int16_t(content.left + 100)};
        CreateEditUnicodeTextControl(window, &f, CFSTR("0"), false, nullptr, &field);
        ASSERT_EQ(EmbedControl(field, pane), noErr);
        panes.push_back(pane);
        fields.push_back(field);
    }
    auto showChosen = [&]
    {
        // Pane i belongs to tab i + 1. The tabs only hold the value; the owner must call this
        // after each change.
        for (int i = 0; i < 3; ++i)
            SetControlVisibility(panes[size_t(i)], GetControlValue(tabs) == i + 1, true);
    };
    showChosen();
    Point second = TabCentre(2);
    ASSERT_EQ(Click(second, second), 2);
    showChosen();
    EXPECT_FALSE(IsControlVisible(fields[0]));
    EXPECT_TRUE(IsControlVisible(fields[1]));
    ControlRef hit = nullptr;
    // The point is 10 across and 5 down inside the shared field rectangle.
    EXPECT_EQ(FindControl(Pt(content.left + 20, content.top + 15), window, &hit), kControlEditTextPart);
    EXPECT_EQ(hit, fields[1]);
    // Tab moves the focus only among the fields of the pane on show.
    AdvanceKeyboardFocus(window);
    ControlRef focus = nullptr;
    GetKeyboardFocus(window, &focus);
    EXPECT_EQ(focus, fields[1]);
}

TEST_F(TabsTest, TabsCarryTheirNamesAndEnabledStates)
{
    // The version is filled in before the call, because it tells the control which form of record
    // it is given.
    ControlTabInfoRecV1 v1{kControlTabInfoVersionOne, 0, nullptr};
    ASSERT_EQ(GetControlData(tabs, 2, kControlTabInfoTag, sizeof v1, &v1, nullptr), noErr);
    EXPECT_EQ(platform::cf::ToUTF8(v1.name), "Markers");
    // The name read back is the caller's to release.
    CFRelease(v1.name);
    // A version zero name is a Pascal string: the first byte is its length, 7 here.
    ControlTabInfoRec v0{kControlTabInfoVersionZero, 0, "\x07Regions"};
    ASSERT_EQ(SetControlData(tabs, 2, kControlTabInfoTag, sizeof v0, &v0), noErr);
    v1.name = CFSTR("Loops \xE2\x80\x94 all");
    ASSERT_EQ(SetControlData(tabs, 3, kControlTabInfoTag, sizeof v1, &v1), noErr);
    // Tab 3 was named through the other form of record, so reading it this way converts the name.
    // The dash takes three bytes in UTF-8 and becomes the single byte 0xD1.
    ControlTabInfoRec back{kControlTabInfoVersionZero, 0, {}};
    ASSERT_EQ(GetControlData(tabs, 2, kControlTabInfoTag, sizeof back, &back, nullptr), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.name + 1), back.name[0]), "Regions");
    ASSERT_EQ(GetControlData(tabs, 3, kControlTabInfoTag, sizeof back, &back, nullptr), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.name + 1), back.name[0]),
              "Loops \xD1 all"); // Mac Roman
    // Starting from true means a call that wrote nothing would fail the check.
    Boolean enabled = true;
    ASSERT_EQ(GetControlData(tabs, 3, kControlTabEnabledFlagTag, sizeof enabled, &enabled, nullptr), noErr);
    EXPECT_FALSE(enabled);
    // Tabs are named by their number; there is no tab 0 or 4, and a record of the wrong size is refused.
    EXPECT_EQ(SetControlData(tabs, 4, kControlTabInfoTag, sizeof v0, &v0), paramErr);
    EXPECT_EQ(GetControlData(tabs, 0, kControlTabInfoTag, sizeof back, &back, nullptr), paramErr);
    EXPECT_EQ(SetControlData(tabs, 1, kControlTabInfoTag, 2, &v0), paramErr);
    Rect r{};
    // The content rectangle can be read but not set.
    EXPECT_EQ(SetControlData(tabs, 0, kControlTabContentRectTag, sizeof r, &r), errDataNotSupported);
}

TEST_F(TabsTest, NewControlMakesTabsFromItsMaximum)
{
    Rect r{10, 10, 100, 200};
    // The value 2 chooses the second tab, and the maximum 2 sets how many there are.
    ControlRef small = NewControl(window, &r, nullptr, true, 2, 0, 2, kControlTabSmallProc, 0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(GetControlValue(small), 2);
    // Raising the maximum adds tabs, so tab 4 can then be given a record.
    SetControlMaximum(small, 4);
    ControlTabInfoRec info{kControlTabInfoVersionZero, 0, "\x04Four"};
    EXPECT_EQ(SetControlData(small, 4, kControlTabInfoTag, sizeof info, &info), noErr);
    EXPECT_EQ(NewControl(window, &r, nullptr, true, 1, 0, 2, kControlTabSmallProc + 2, 0), nullptr);
    ControlTabEntry entry{nullptr, CFSTR("South"), true};
    ControlRef south = nullptr;
    // The direction 1 is refused with an error, though the size, count and entry are of the kind
    // accepted in SetUp.
    EXPECT_EQ(CreateTabsControl(window, &r, kControlTabSizeLarge, 1, 1, &entry, &south), paramErr);
}

} // namespace
