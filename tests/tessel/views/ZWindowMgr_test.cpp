// Window types, document maps and the window manager: reading them, the window list and its current
// window, the tree walks and the document messages.

#include "tests/tessel/views/views_test_support.h"

#include "tessel/documents/ZDocument.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;

namespace
{

// An attribute that the map leaves out places no demand on the document. One that is given must
// match, so docname="Audio" fits the typed document and refuses the untyped one. The value of show
// is matched by case: "true" gives 1 and "TRUE" gives 0.
TEST(ZDocumentMap, MatchesTypeAndClassOnlyWhereItNamesThem)
{
    ViewsApp app;
    ZDocument typed(ReadXML("<doctype name=\"d\"/>"), &app);
    typed.SetType("Audio");
    ZDocument untyped(ReadXML("<doctype name=\"e\"/>"), &app);
    struct Case
    {
        const char* xml;
        bool typedFits, untypedFits;
        int32_t show;
    } cases[] = {
        {"<documenttype winname=\"w\"/>", true, true, 0},
        {"<documenttype docname=\"Audio\" show=\"true\"/>", true, false, 1},
        {"<documenttype docname=\"\" show=\"TRUE\"/>", false, false, 0},
        {"<documenttype docclass=\"ZDocumentClass\"/>", true, true, 0},
        {"<documenttype docclass=\"ZAudioDocumentClass\"/>", false, false, 0},
        {"<documenttypes/>", true, true, 0}, // wrong tag: an empty map
    };
    for (const auto& c : cases)
    {
        ZDocumentMap map(ReadXML(c.xml));
        EXPECT_EQ(map.Accepts(&typed), c.typedFits) << c.xml;
        EXPECT_EQ(map.Accepts(&untyped), c.untypedFits) << c.xml;
        EXPECT_EQ(map.mShow, c.show) << c.xml;
    }
}

// The type keeps its XML and builds a separate window from it on each call. A type without a class
// gives null, while a class the registry does not know throws, so callers have to allow for both
// outcomes.
TEST(ZWindowType, MakesAWindowPerCallAndNothingWithoutAClass)
{
    ViewsApp app;
    ZWindowType type(ReadXML("<windowtype name=\"t\" class=\"ZWindowClass\"><rect width=\"10\" height=\"10\"/>"
                             "</windowtype>"));
    boost::shared_ptr<ZWindow> one = type.CreateInstance(&app);
    boost::shared_ptr<ZWindow> two = type.CreateInstance(&app);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());
    // Opening a system window is a later step that the window manager takes for windows it opens
    // for a document.
    EXPECT_EQ(one->SysWindow(), nullptr) << "the type makes the object only";
    ZWindowType classless(ReadXML("<windowtype name=\"t\"/>"));
    EXPECT_FALSE(classless.CreateInstance(&app));
    ZWindowType unknown(ReadXML("<windowtype name=\"t\" class=\"Nope\"/>"));
    EXPECT_EQ(Thrown([&] { unknown.CreateInstance(&app); }), "-1 Unregistered Class found in xml\n");
}

// The width of 301 is odd on purpose, so that halving it in the preset test shows which way the
// result is rounded.
const char* const kManager = "<windowmanager name=\"wm\"><windowtypes>"
                             "<windowtype name=\"doc\" class=\"ZWindowClass\"><rect width=\"301\" height=\"200\"/>"
                             "</windowtype>"
                             "<windowtype name=\"tool\" class=\"ZWindowClass\" tool=\"true\" child=\"true\">"
                             "<rect width=\"50\" height=\"50\"/></windowtype>"
                             "</windowtypes></windowmanager>";

TEST(ZWindowManager, CurrentWindowWrapsBothWays)
{
    ViewsApp app;
    ZWindowManager manager(ReadXML(kManager), &app);
    EXPECT_EQ(manager.NumWindows(), 0);
    EXPECT_FALSE(manager.Window(0));
    // With no windows the index still moves, to 0 and then to -1. It can therefore name a window
    // that does not exist, and the code that uses it has to check first, as closing the current
    // window does.
    manager.NextWindow();
    EXPECT_EQ(manager.CurrentIndex(), 0);
    manager.PrevWindow();
    EXPECT_EQ(manager.CurrentIndex(), -1);
    manager.CloseCurrentWindow(); // names no window: nothing

    manager.NewWindow("doc");
    manager.NewWindow("doc");
    manager.NewWindow("doc");
    // No window type has this name, so nothing is added and nothing is thrown. The count stays at
    // 3.
    manager.NewWindow("nobody");
    ASSERT_EQ(manager.NumWindows(), 3);
    // The title is made from the manager's name and a number that starts at 1, so the window at
    // index 1 is number 2.
    EXPECT_STREQ(manager.Window(1)->mName, "Untitled wm 2");
    // An index past the end goes to the first window and a negative one to the last. It is not a
    // remainder: with 3 windows, 5 gives 0, where 5 % 3 would give 2.
    const std::pair<int, int> moves[] = {{5, 0}, {-3, 2}, {1, 1}};
    for (auto [to, expected] : moves)
    {
        manager.SetCurrentWindow(to);
        EXPECT_EQ(manager.CurrentIndex(), expected) << to;
    }
    manager.SetCurrentWindow(2);
    manager.NextWindow();
    EXPECT_EQ(manager.CurrentIndex(), 0);
    // Closing index 0 of three leaves two windows, and the index stays at 0, now naming the next
    // one. Closing index 1 of two leaves no window there, so the index drops to 0.
    manager.CloseCurrentWindow();
    EXPECT_EQ(manager.NumWindows(), 2);
    EXPECT_EQ(manager.CurrentIndex(), 0);
    manager.SetCurrentWindow(1);
    manager.CloseCurrentWindow();
    EXPECT_EQ(manager.CurrentIndex(), 0);
}

TEST(ZWindowManager, SizePresetsUseTheNormalSize)
{
    ViewsApp app;
    ZWindowManager manager(ReadXML(kManager), &app);
    manager.NewWindow("doc");
    boost::shared_ptr<ZWindow> w = manager.Window(0);
    // The order matters: the double size follows the half size and must still be 602 by 400.
    // Working from the current 150 by 100 would give 300 by 200. Half of 301 is cut down to 150.
    const struct
    {
        long code;
        ZRect expected;
    } presets[] = {{ZWINHALFNORMALSIZE, ZRect(0, 0, 150, 100)},
                   {ZWINDOUBLENORMALSIZE, ZRect(0, 0, 602, 400)},
                   {ZWINNORMALSIZE, ZRect(0, 0, 301, 200)}};
    for (const auto& p : presets)
    {
        auto m = Message(p.code);
        // For the size commands the name is the window's own title, and the manager uses it to
        // pick the window to resize.
        m->AddObject("WindowName", Str("Untitled wm 1"));
        manager.HandleZMessage(m);
        EXPECT_EQ(w->Bounds(), p.expected) << p.code;
    }
    EXPECT_EQ(Thrown([&] { manager.HandleZMessage(Message(ZWINNORMALSIZE)); }),
              "-1 Couldn't find WindowName in message");
}

TEST(ZWindowManager, DocumentsOpenRetargetAndCloseWindows)
{
    platform::toolbox::test::Reset();
    ViewsApp app;
    // Two maps apply to a document of type Audio: the one that names the type and opens "doc", and
    // the one without a docname, which fits all documents and opens "tool". One ZDOCUMENTNEW
    // therefore opens two windows, in the order of the maps.
    ZWindowManager manager(ReadXML("<windowmanager name=\"wm\"><documenttypes>"
                                   "<documenttype docname=\"Audio\" winname=\"doc\" show=\"true\"/>"
                                   "<documenttype winname=\"tool\"/>"
                                   "</documenttypes><windowtypes>"
                                   "<windowtype name=\"doc\" class=\"ZWindowClass\"><rect width=\"100\" height=\"80\"/>"
                                   "<documentchange><documenttype docname=\"Audio\" show=\"true\"/></documentchange>"
                                   "</windowtype>"
                                   "<windowtype name=\"tool\" class=\"ZWindowClass\" tool=\"true\" child=\"true\">"
                                   "<rect width=\"50\" height=\"50\"/></windowtype>"
                                   "</windowtypes></windowmanager>"),
                           &app);
    boost::shared_ptr<ZDocument> audio(new ZDocument(ReadXML("<doctype name=\"a\"/>"), &app));
    audio->SetType("Audio");
    boost::shared_ptr<ZDocument> other(new ZDocument(ReadXML("<doctype name=\"b\"/>"), &app));

    auto opened = Message(ZDOCUMENTNEW);
    // The item's name depends on the message: "Document" when a document opens, "NewDocument" when
    // it changes and "CloseDocument" when it closes. A wrong name counts as a missing item.
    opened->AddObject("Document", audio);
    manager.HandleZMessage(opened);
    ASSERT_EQ(manager.NumWindows(), 2);
    boost::shared_ptr<ZWindow> doc = manager.Window(0), tool = manager.Window(1);
    EXPECT_TRUE(doc->SysWindow() && doc->IsShowing());
    EXPECT_EQ(tool->SysWindow(), nullptr) << "a child window gets no system window from the manager";
    EXPECT_EQ(doc->Document(), audio.get());
    EXPECT_TRUE(doc->IsReady());

    auto nothing = Message(ZDOCUMENTNEW);
    // A null document is accepted and opens nothing, unlike a missing item, which throws.
    nothing->AddObject("Document", static_cast<ZDocument*>(nullptr));
    manager.HandleZMessage(nothing);
    EXPECT_EQ(manager.NumWindows(), 2);

    auto changed = Message(ZDOCUMENTCHANGED);
    changed->AddObject("NewDocument", audio);
    manager.HandleZMessage(changed);
    EXPECT_EQ(doc->Document(), audio.get());

    // Closing the document takes its window away; the tool window showing it stays listed.
    auto closed = Message(ZDOCUMENTCLOSED);
    closed->AddObject("CloseDocument", audio);
    // The bare address is kept for comparison only. The test's own reference is dropped before the
    // message goes out, so it does not keep the window alive once the manager lets go of it.
    ZWindow* gone = doc.get();
    doc.reset();
    manager.HandleZMessage(closed);
    EXPECT_EQ(manager.NumWindows(), 1);
    EXPECT_NE(manager.Window(0).get(), gone);
    EXPECT_EQ(manager.Window(0).get(), tool.get());

    auto closedOther = Message(ZDOCUMENTCLOSED);
    // No window was ever opened for this document, so closing it must leave the list alone.
    closedOther->AddObject("CloseDocument", other);
    manager.HandleZMessage(closedOther);
    EXPECT_EQ(manager.NumWindows(), 1);
    EXPECT_EQ(Thrown([&] { manager.HandleZMessage(Message(ZDOCUMENTCLOSED)); }),
              "-1 Couldn't find CloseDocument in message");
}

TEST(ZWindowManager, ToolListsAndTheTreeOfManagers)
{
    ViewsApp app;
    // The frame type carries a window manager of its own, so each frame window brings an inner
    // manager whose windows are one level further down. Both types are MDI frames, but only
    // "frame" is a tool as well.
    ZWindowManager manager(ReadXML("<windowmanager name=\"top\"><windowtypes>"
                                   "<windowtype name=\"frame\" class=\"ZWindowClass\" mdiframe=\"true\" tool=\"true\">"
                                   "<rect width=\"10\" height=\"10\"/><windowmanagers>"
                                   "<windowmanager name=\"inner\"><windowtypes>"
                                   "<windowtype name=\"palette\" class=\"ZWindowClass\" tool=\"true\">"
                                   "<rect width=\"5\" height=\"5\"/></windowtype></windowtypes></windowmanager>"
                                   "</windowmanagers></windowtype>"
                                   "<windowtype name=\"plain\" class=\"ZWindowClass\" mdiframe=\"true\">"
                                   "<rect width=\"10\" height=\"10\"/></windowtype>"
                                   "</windowtypes></windowmanager>"),
                           &app);
    manager.NewWindow("frame");
    manager.NewWindow("plain");
    boost::shared_ptr<ZWindow> frame = manager.Window(0);
    ASSERT_EQ(frame->NumWindowManagers(), 1);
    ZWindowManager* inner = frame->WindowManager(0);
    EXPECT_EQ(inner->ParentWindow(), frame.get());
    inner->NewWindow("palette");
    boost::shared_ptr<ZWindow> palette = inner->Window(0);

    auto names = [](ZList<boost::shared_ptr<ZWindow>> list) {
        std::string out;
        // The callback returns true to keep the walk going. The names are joined in list order, so
        // the comparisons below check order and duplicates too.
        list.ForEach([&](const boost::shared_ptr<ZWindow>& w) {
            out += std::string(w->mName) + ";";
            return true;
        });
        return out;
    };
    // Windows of inner managers come before the manager's own, so the palette precedes the frame
    // that contains it. Passing true adds the MDI frames. "Untitled top 1" is both a tool and a
    // frame and then appears twice, so callers cannot treat the list as free of duplicates.
    EXPECT_EQ(names(manager.GetToolWindowList(false)), "Untitled inner 1;Untitled top 1;");
    EXPECT_EQ(names(manager.GetToolWindowList(true)),
              "Untitled inner 1;Untitled top 1;Untitled top 1;Untitled top 2;");

    // A named manager command travels down to the manager that bears the name.
    inner->NewWindow("palette");
    auto next = Message(ZWINNEXT);
    // Here "WindowName" holds the name of a manager and not a window title. The top manager's name
    // does not match, so it passes the command down and its own index stays at 0, while the inner
    // one steps from 0 to 1.
    next->AddObject("WindowName", Str("inner"));
    manager.HandleZMessage(next);
    EXPECT_EQ(inner->CurrentIndex(), 1);
    EXPECT_EQ(manager.CurrentIndex(), 0);
    auto tile = Message(ZWINTILEH);
    tile->AddObject("WindowName", Str("top"));
    // The exception comes from the tiling itself, which shows that the command reached the manager
    // called "top" and was not dropped for want of a match.
    EXPECT_EQ(Thrown([&] { manager.HandleZMessage(tile); }), "-2 Implement ZWindow::TileChildWindows");
}

TEST(ZWindowManager, ShowDialogRefusesWhatIsNotTheDialogAskedFor)
{
    ViewsApp app;
    ZWindowManager manager(ReadXML(kManager), &app);
    // The app in these tests serves resources from mTexts by file name. Only dialogs.xml is
    // entered, so asking for missing.xml fails to load and throws.
    app.mTexts["dialogs.xml"] = "<windowtype name=\"About\" class=\"ZWindowClass\"><rect width=\"10\" height=\"10\">"
                                "</rect></windowtype>";
    EXPECT_EQ(Thrown([&] { manager.ShowDialog(Str("About"), Str("missing.xml"), nullptr); }),
              "-1 Application failed to load XML setup resource.");
    // Here the resource loads, but its window type is called About. A name that does not match
    // returns false and throws nothing, so a caller has to check the result as well as catch
    // exceptions.
    EXPECT_FALSE(manager.ShowDialog(Str("Other"), Str("dialogs.xml"), nullptr));
    EXPECT_FALSE(manager.ShowDialog(Str("About"), Str("dialogs.xml"), nullptr))
        << "a plain window is no dialog to run";
    EXPECT_EQ(Thrown([&] { manager.HandleZMessage(Message(ZSHOWDIALOG)); }), "-1 Couldn't find DialogName in message");
}

} // namespace
