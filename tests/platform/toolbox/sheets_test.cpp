// Standard sheets on a window, answered by injected clicks and keys: the control-hit event with the
// button's command, the parent kept from clicks while the sheet is up, and the command sent on when no
// handler takes the hit.

#include "platform/toolbox/Dialogs.h"
#include "toolbox_fixture.h"

namespace test = platform::toolbox::test;

namespace
{

// The tests put a standard alert sheet on a parent window, inject clicks or keys, then pull events
// so that the toolbox runs the handlers. A handler on the sheet's window records the command of
// the button that was hit, and one on the parent's window records a command that was sent on, each
// in its own static. Handlers must be installed before the pull, because the hit happens during it
// and the checks read the statics afterwards.
uint32_t sCommandHit = 0;
uint32_t sCommandProcessed = 0;

// A null keep makes the handler close the sheet itself; any other pointer leaves it up. Returning
// noErr marks the hit as handled either way, so the command is not sent on.
OSStatus TakeHit(EventHandlerCallRef, EventRef event, void* keep)
{
    ControlRef control = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr,
                      &control);
    // The command is read before the sheet is disposed of, because the control goes with its
    // window.
    GetControlCommandID(control, &sCommandHit);
    if (!keep)
    {
        WindowRef sheet = GetControlOwner(control);
        HideSheetWindow(sheet);
        DisposeWindow(sheet);
    }
    return noErr;
}

OSStatus TakeCommand(EventHandlerCallRef, EventRef event, void*)
{
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                      &command);
    sCommandProcessed = command.commandID;
    return noErr;
}

class SheetTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        // Statics outlive the fixture object, so a value from an earlier test could otherwise
        // satisfy a check.
        sCommandHit = sCommandProcessed = 0;
        parent = Make(kDocumentWindowClass, Rect{100, 100, 400, 700});
        Drain();
    }
    DialogRef MakeSheet(bool withOther)
    {
        AlertStdCFStringAlertParamRec param;
        GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
        param.defaultText = CFSTR("Save");
        param.cancelText = CFSTR("Cancel");
        param.otherText = withOther ? CFSTR("Don't Save") : nullptr;
        param.defaultButton = 1;
        param.cancelButton = 2;
        DialogRef sheet = nullptr;
        // The parent's event target is given here so that a command no hit handler takes arrives
        // there.
        EXPECT_EQ(CreateStandardSheet(kAlertCautionAlert, CFSTR("Save changes?"), nullptr, &param,
                                      GetWindowEventTarget(parent), &sheet),
                  noErr);
        EXPECT_EQ(ShowSheetWindow(GetDialogWindow(sheet), parent), noErr);
        return sheet;
    }
    // The global centre of a sheet's item.
    Point Centre(DialogRef sheet, DialogItemIndex item)
    {
        Rect box, content;
        GetDialogItem(sheet, item, nullptr, nullptr, &box);
        GetWindowBounds(GetDialogWindow(sheet), kWindowContentRgn, &content);
        // The item's box is relative to the window's content: a box from 20 to 80 across in
        // content starting at 300 has its centre at 300 + 50 = 350.
        return Pt(content.left + (box.left + box.right) / 2, content.top + (box.top + box.bottom) / 2);
    }
    // Pulls events as a program's loop does, until none is left.
    static std::vector<EventRecord> Pull()
    {
        // An event the sheet takes is missing from this list, which is how the tests see that it
        // was swallowed.
        std::vector<EventRecord> got;
        EventRecord e;
        while (GetNextEvent(everyEvent, &e))
            got.push_back(e);
        return got;
    }
    WindowRef parent = nullptr;
};

TEST_F(SheetTest, AClickAnswersWithTheButtonsCommand)
{
    DialogRef sheet = MakeSheet(true);
    EventTypeSpec hit{kEventClassControl, kEventControlHit};
    InstallEventHandler(GetWindowEventTarget(GetDialogWindow(sheet)), TakeHit, 1, &hit, nullptr, nullptr);
    test::Click(Centre(sheet, 3));
    Pull();
    EXPECT_EQ(sCommandHit, kHICommandOther);
    EXPECT_EQ(GetDialogWindow(sheet), nullptr); // the handler disposed of it
}

TEST_F(SheetTest, KeysAnswerTheDefaultAndCancelButtons)
{
    struct Case
    {
        uint8_t key;
        char ch;
        EventModifiers modifiers;
        uint32_t command;
    };
    for (Case c : {Case{36, '\r', 0, kHICommandOK}, Case{53, 27, 0, kHICommandCancel},
                   Case{47, '.', cmdKey, kHICommandCancel}})
    {
        SCOPED_TRACE(c.key);
        // Two cases expect the cancel command, so a leftover value could let the later one pass
        // without a hit.
        sCommandHit = 0;
        DialogRef sheet = MakeSheet(false);
        EventTypeSpec hit{kEventClassControl, kEventControlHit};
        InstallEventHandler(GetWindowEventTarget(GetDialogWindow(sheet)), TakeHit, 1, &hit, nullptr, nullptr);
        test::Type(c.key, c.ch, c.modifiers);
        for (const EventRecord& e : Pull())
            EXPECT_NE(e.what, keyDown); // the sheet took the key
        EXPECT_EQ(sCommandHit, c.command);
    }
}

TEST_F(SheetTest, TheParentTakesNoClicksWhileTheSheetIsUp)
{
    DialogRef sheet = MakeSheet(false);
    // The parent's content spans 100 to 700 across and 100 to 400 down, so the point lies 20
    // pixels above its bottom edge.
    test::Click(Pt(150, 380)); // in the parent, below the sheet
    for (const EventRecord& e : Pull())
        EXPECT_NE(e.what, mouseDown);
    EXPECT_NE(GetDialogWindow(sheet), nullptr);
}

TEST_F(SheetTest, UnhandledHitsSendTheCommandAndCloseTheSheet)
{
    EventTypeSpec process{kEventClassCommand, kEventCommandProcess};
    // The sheet gets no hit handler in this test, so the command has to reach the parent.
    InstallEventHandler(GetWindowEventTarget(parent), TakeCommand, 1, &process, nullptr, nullptr);
    DialogRef sheet = MakeSheet(false);
    test::Click(Centre(sheet, 2));
    Pull();
    EXPECT_EQ(sCommandProcessed, kHICommandCancel);
    EXPECT_EQ(GetDialogWindow(sheet), nullptr);
}

TEST_F(SheetTest, AHandlerThatKeepsTheSheetLeavesItUp)
{
    DialogRef sheet = MakeSheet(false);
    EventTypeSpec hit{kEventClassControl, kEventControlHit};
    // Only the address matters; TakeHit does not read the value.
    int keep = 1;
    InstallEventHandler(GetWindowEventTarget(GetDialogWindow(sheet)), TakeHit, 1, &hit, &keep, nullptr);
    test::Click(Centre(sheet, 1));
    Pull();
    EXPECT_EQ(sCommandHit, kHICommandOK);
    EXPECT_TRUE(IsWindowVisible(GetDialogWindow(sheet)));
}

} // namespace
