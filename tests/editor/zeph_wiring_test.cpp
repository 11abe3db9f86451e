// The editor's wiring: the hooks through which the lower layers reach the higher ones are installed by
// the layers' wiring functions, which the program's start-up calls, and by nothing before that. This
// program runs from the plain test main (it links the shell, not the whole-editor test main), so
// nothing has wired the layers when the test starts.

#include "editor/common/apm_progress.h"
#include "editor/common/common_upcalls.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_upcalls.h"
#include "editor/documents/documents_upcalls.h"
#include "editor/events/events_upcalls.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/formats_upcalls.h"
#include "editor/playback/playback.h"
#include "editor/playback/playback_upcalls.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/playlist_upcalls.h"
#include "editor/plugins/plugins_upcalls.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/rur_window_events.h"
#include "editor/windows/windows_upcalls.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// One hook of each layer that offers a way to read it back: whether it is installed now.
struct InstalledHook
{
    std::string layer;
    std::function<bool()> installed;
};

std::vector<InstalledHook> ReadableHooks()
{
    return {
        {"playback (the idle work)", [] { return RUR_IdleWork() != nullptr; }},
        {"windows (the playlist window's routines)", [] { return APS_WindowRoutines().create != nullptr; }},
        {"events (the windows' handlers)", [] { return RUR_WindowEvents().installWindowHandler != nullptr; }},
        {"shell (the progress hooks)", [] { return APM_ProgressHooks().transport != nullptr; }},
    };
}

TEST(ZephWiring, TheHooksAreInstalledByTheWiringAndByNothingBefore)
{
    for (const InstalledHook& hook : ReadableHooks())
        EXPECT_FALSE(hook.installed()) << hook.layer << " was installed before the wiring ran";
    InstallZephServices();
    for (const InstalledHook& hook : ReadableHooks())
        EXPECT_TRUE(hook.installed()) << hook.layer << " was not installed by the wiring";
}

// Stand-ins for the serving layers' routines: only their addresses matter here.
void Forget(const RURFile*) {}
const RURWin* Playing()
{
    return nullptr;
}
int16_t Count()
{
    return 0;
}
int16_t OtherCount()
{
    return 7;
}
void Nothing() {}

// An install that leaves a member unset fails, names the first unset member of its interface, and leaves
// what was installed before as it was; a complete one is installed.
TEST(ZephWiring, AnInterfaceWithAMemberUnsetIsRefusedByName)
{
    InstallZephServices();
    const DocumentsUpcalls::Playback complete{&Playing, &Count, &Nothing, &Nothing};
    ASSERT_TRUE(InstallDocumentsUpcalls(complete));

    struct Case
    {
        std::vector<int> unset; // members by their place in the struct
        const char* message;
    };
    const Case cases[] = {
        {{0}, "documents' upcalls from playback: playingDocument is not set\n"},
        {{1}, "documents' upcalls from playback: queuedCount is not set\n"},
        {{2}, "documents' upcalls from playback: forgetQueued is not set\n"},
        {{3}, "documents' upcalls from playback: disposeOutput is not set\n"},
        {{3, 2}, "documents' upcalls from playback: forgetQueued is not set\n"},
    };
    for (const Case& c : cases)
    {
        DocumentsUpcalls::Playback playback = complete;
        playback.queuedCount = &OtherCount; // what a refused install would have put in
        for (int member : c.unset)
        {
            if (member == 0)
                playback.playingDocument = nullptr;
            else if (member == 1)
                playback.queuedCount = nullptr;
            else if (member == 2)
                playback.forgetQueued = nullptr;
            else
                playback.disposeOutput = nullptr;
        }
        testing::internal::CaptureStderr();
        EXPECT_FALSE(InstallDocumentsUpcalls(playback)) << c.message;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(TheDocumentsUpcalls().playback.queuedCount, &Count) << c.message;
    }

    testing::internal::CaptureStderr();
    EXPECT_FALSE(InstallDocumentsUpcalls(DocumentsUpcalls::Formats{}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "documents' upcalls from formats: forgetCompressed is not set\n");
    EXPECT_TRUE(InstallDocumentsUpcalls(DocumentsUpcalls::Formats{&Forget}));
    EXPECT_EQ(TheDocumentsUpcalls().formats.forgetCompressed, &Forget);

    // A member of a struct within the interface counts as one of its own.
    DocumentsUpcalls::Windows windows = TheDocumentsUpcalls().windows;
    windows.view.updateLists = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InstallDocumentsUpcalls(windows));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "documents' upcalls from windows: view.updateLists is not set\n");
    EXPECT_NE(TheDocumentsUpcalls().windows.view.updateLists, nullptr);
    InstallZephServices(); // the program's own routines again, in place of the stand-ins
}

// After the wiring, every interface that can be read back is complete: installing what is there again
// passes the same check that refuses a member unset.
TEST(ZephWiring, TheWiringLeavesNoInterfaceIncomplete)
{
    InstallZephServices();
    const DocumentsUpcalls documents = TheDocumentsUpcalls();
    EXPECT_TRUE(InstallDocumentsUpcalls(documents.formats));
    EXPECT_TRUE(InstallDocumentsUpcalls(documents.playback));
    EXPECT_TRUE(InstallDocumentsUpcalls(documents.windows));
    const PlaylistUpcalls playlist = ThePlaylistUpcalls();
    EXPECT_TRUE(InstallPlaylistUpcalls(playlist.playback));
    EXPECT_TRUE(InstallPlaylistUpcalls(playlist.windows));
    EXPECT_TRUE(InstallPlaylistUpcalls(playlist.processing));
    EXPECT_TRUE(InstallPlaylistUpcalls(playlist.dialogs));
    EXPECT_TRUE(InstallPlaylistUpcalls(playlist.shell));
    const CommonUpcalls common = TheCommonUpcalls();
    EXPECT_TRUE(InstallCommonUpcalls(common.playback));
    EXPECT_TRUE(InstallCommonUpcalls(common.processing));
    EXPECT_TRUE(InstallCommonUpcalls(common.dialogs));
    EXPECT_TRUE(InstallCommonUpcalls(common.plugins));
    EXPECT_TRUE(InstallCommonUpcalls(common.shell));
    EXPECT_TRUE(InstallEventsUpcalls(TheEventsUpcalls().shell));
    EXPECT_TRUE(InstallPluginsUpcalls(ThePluginsUpcalls().dialogs));
    EXPECT_TRUE(InstallWindowsUpcalls(WindowsUpcalls::Plugins{RUR_InsertMIDISink()}));
    EXPECT_TRUE(InstallPlaybackUpcalls(PlaybackUpcalls::Windows{ThePlayback().render.sDrawing}));
    EXPECT_TRUE(InstallPlaybackUpcalls(PlaybackUpcalls::Events{ThePlayback().scrub.sScrubTimeChooser}));
    EXPECT_TRUE(InstallFormatsUpcalls(FormatsUpcalls::Dialogs{TheFileFormats().mp3.sSettingsDialog}));
}

// Each interface checks its members: empty, it is refused naming its first member; as the wiring
// installed it but for its last member, it is refused naming that one. What was installed stays.
TEST(ZephWiring, EachInterfaceNamesItsFirstAndLastMemberWhenUnset)
{
    InstallZephServices();
    struct Case
    {
        std::function<bool()> install;
        const char* message;
    };
    const Case cases[] = {
        {[] { return InstallEventsUpcalls(EventsUpcalls::Shell{}); },
         "the event handlers' upcalls from the shell: routeMouseDown is not set\n"},
        {[]
         {
             EventsUpcalls::Shell shell = TheEventsUpcalls().shell;
             shell.bounce = nullptr;
             return InstallEventsUpcalls(shell);
         },
         "the event handlers' upcalls from the shell: bounce is not set\n"},
        {[] { return InstallPlaylistUpcalls(PlaylistUpcalls::Windows{}); },
         "the playlist's upcalls from windows: window.create is not set\n"},
        {[]
         {
             PlaylistUpcalls::Windows windows = ThePlaylistUpcalls().windows;
             windows.drawerEditing = nullptr;
             return InstallPlaylistUpcalls(windows);
         },
         "the playlist's upcalls from windows: drawerEditing is not set\n"},
        {[] { return InstallPlaylistUpcalls(PlaylistUpcalls::Processing{}); },
         "the playlist's upcalls from processing: loadEnvelopePreset is not set\n"},
        {[]
         {
             DocumentsUpcalls::Windows windows = TheDocumentsUpcalls().windows;
             windows.askPastePan = nullptr;
             return InstallDocumentsUpcalls(windows);
         },
         "documents' upcalls from windows: askPastePan is not set\n"},
        {[]
         {
             CommonUpcalls::Shell shell = TheCommonUpcalls().shell;
             shell.progress.batchCancel = nullptr;
             return InstallCommonUpcalls(shell);
         },
         "common's upcalls from the shell: progress.batchCancel is not set\n"},
        {[] { return InstallCommonUpcalls(CommonUpcalls::Playback{}); },
         "common's upcalls from playback: idleWork is not set\n"},
        {[] { return InstallPlaybackUpcalls(PlaybackUpcalls::Windows{}); },
         "playback's upcalls from windows: drawing.drawClock is not set\n"},
        {[] { return InstallPlaybackUpcalls(PlaybackUpcalls::Windows{{ThePlayback().render.sDrawing.drawClock, nullptr}}); },
         "playback's upcalls from windows: drawing.drawDoors is not set\n"},
        {[] { return InstallPlaybackUpcalls(PlaybackUpcalls::Events{}); },
         "playback's upcalls from the event handlers: chooseScrubTime is not set\n"},
        {[] { return InstallWindowsUpcalls(WindowsUpcalls::Plugins{}); },
         "the windows' upcalls from plugins: insertMIDISink is not set\n"},
        {[] { return InstallFormatsUpcalls(FormatsUpcalls::Dialogs{}); },
         "the formats' upcalls from dialogs: mp3Settings is not set\n"},
        {[] { return InstallPluginsUpcalls(PluginsUpcalls::Dialogs{}); },
         "the plug-in hosts' upcalls from dialogs: showReport is not set\n"},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.install()) << c.message;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // Nothing refused was installed: the wiring's own routines are all still there.
    EXPECT_NE(TheEventsUpcalls().shell.routeMouseDown, nullptr);
    EXPECT_NE(TheEventsUpcalls().shell.bounce, nullptr);
    EXPECT_NE(APS_WindowRoutines().create, nullptr);
    EXPECT_NE(ThePlaylistUpcalls().windows.drawerEditing, nullptr);
    EXPECT_NE(TheDocumentsUpcalls().windows.askPastePan, nullptr);
    EXPECT_NE(RUR_IdleWork(), nullptr);
    EXPECT_NE(APM_ProgressHooks().batchCancel, nullptr);
    EXPECT_NE(ThePlayback().render.sDrawing.drawDoors, nullptr);
    EXPECT_NE(RUR_InsertMIDISink(), nullptr);
    EXPECT_NE(ThePluginsUpcalls().dialogs.showReport, nullptr);
}

// A layer's wiring answers a refused install by ending the start-up with a failure and a reason.
TEST(ZephWiringDeathTest, AnIncompleteWiringRefusesToStart)
{
    EXPECT_EXIT(RUR_RefuseToStart("playback"), testing::ExitedWithCode(EXIT_FAILURE),
                "Zeph cannot start: the playback layer's wiring left a call to it unset");
}

} // namespace
