#pragma once
// A playlist over real documents on the headless screen: documents over test signals, each in a window
// of its own (events name their documents by window), with regions; the playlist made as the New menu
// makes it, as a record without its window (the model alone: the window has tests of its own, and
// without it the questions are alerts the fixture answers). Alerts are recorded and answered with
// their default button unless a test scripts them.

#include "editor/documents/rur_markers.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/playlist/playlist_upcalls.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_envfiles.h"
#include "editor/events/rur_databrowser.h"
#include "list_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

class PlaylistTest : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        // The window's routines as the wiring installed them, and the same making no window: a new
        // record then has none, as when no routines are installed.
        mWindowed = ThePlaylistUpcalls().windows;
        PlaylistUpcalls::Windows windowless = mWindowed;
        windowless.window.create = [](PlaylistRecord*) -> Boolean { return true; };
        ASSERT_TRUE(InstallPlaylistUpcalls(windowless));
        gDefaultGapTime = 0.0f;
        ThePreferences().gDefaultInXFadeTime = ThePreferences().gDefaultOutXFadeTime = 0.0f;
        gEditingTextInDrawer = 0;
        plUnitsV = 2;
        kbdOPT = 0;
    }

    void TearDown() override
    {
        if (mShippedConfigSet && mShippedHadConfig)
            setenv("XDG_CONFIG_HOME", mShippedOldConfig.c_str(), 1);
        else if (mShippedConfigSet)
            unsetenv("XDG_CONFIG_HOME");
        if (currPL)
            APS_DisposePlaylistRecord(currPL);
        for (WindowRef w : mWindows)
            DisposeWindow(w);
        for (int16_t i = 0; i < numRURWin; ++i)
            gafmWin[i].window = nullptr;
        mWindows.clear();
        EXPECT_TRUE(InstallPlaylistUpcalls(mWindowed));
        ListTest::TearDown();
    }

    // A document over a test signal, in a window of its own.
    RURWin* Doc(int32_t frames, int16_t bits = 16, double rate = 44100.0, int16_t channels = 2)
    {
        RURWin* w = MakeDocument(MakeSignal(bits, channels, frames, rate));
        Rect content{60, 40, 460, 640};
        EXPECT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
            noErr);
        mWindows.push_back(w->window);
        return w;
    }

    // A region of the document; its table index.
    static int16_t Region(RURWin* w, int32_t start, int32_t end, const char* name)
    {
        const int16_t id = RUR_NewRegion(w, start, end, 0, 0, name, false, false);
        EXPECT_GT(id, 0);
        return RUR_FindRegion(w, id);
    }

    // A new playlist as the New menu makes it; audioCD chooses the CD rules.
    PlaylistRecord* NewPlaylist(bool audioCD)
    {
        PlaylistRecord* p = APS_NewPlaylist();
        EXPECT_NE(p, nullptr);
        if (p)
            p->audioCD = audioCD ? 1 : 0;
        return p;
    }

    static int16_t Add(PlaylistRecord* p, RURWin* w, int16_t region)
    {
        return APS_AddRegionToPlaylist(p, int16_t(w - gafmWin), region);
    }

    // Back-to-back regions of the given lengths in one document, each added as an event named e0, e1 ...
    void AddEvents(PlaylistRecord* p, RURWin* w, const std::vector<int32_t>& lengths)
    {
        int32_t at = 0;
        for (size_t i = 0; i < lengths.size(); ++i)
        {
            const std::string name = "e" + std::to_string(i);
            ASSERT_EQ(Add(p, w, Region(w, at, at + lengths[i], name.c_str())), 1);
            at += lengths[i];
        }
    }

    static std::vector<std::string> Names(const PlaylistRecord* p)
    {
        std::vector<std::string> out;
        for (int16_t i = 0; i < p->eventCount; ++i)
            out.push_back(APS_GetEvent(p, i)->name);
        return out;
    }

    static const SDDoor& Door(const PlaylistRecord* p, int16_t i) { return *SD_GetDoor(p->timeline, i); }

    // The crossfade presets of the playlist toolbar as the program has them at start-up: the shipped
    // envelope files installed into a preferences folder of the test's own, loaded by name.
    void InstallShippedCrossfades()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        mShippedOldConfig = old ? old : "";
        mShippedConfigSet = true;
        mShippedHadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
        ASSERT_EQ(APM_InstallEnvelopePresets(ZEPH_RESOURCES_DIR "/Zeph Envelopes"), 5);
        // The presets load through the processing's loader, which the wiring installed.
        ASSERT_EQ(ThePlaylistUpcalls().processing.loadEnvelopePreset, &LoadEnvelopePreset);
    }

    std::vector<std::string> AlertTitles() const
    {
        std::vector<std::string> out;
        for (const auto& a : mAlerts)
            out.push_back(a.title);
        return out;
    }

    std::vector<WindowRef> mWindows;
    PlaylistUpcalls::Windows mWindowed{};
    std::string mShippedOldConfig;
    bool mShippedConfigSet = false, mShippedHadConfig = false;
};
